/*
 * Builds the one-line rounding band that the printed reports share; its amount is shown with two
 * decimals.
 */
#include "reports/printed_style.h"

ReportBand roundingBand(const QString &difference, const QRectF &captionMm, const QRectF &amountMm, double pt,
                        bool boldCaption, Qt::Alignment amountAlignment) {
    ReportBand b;
    // The band's height comes from the amount's box only, so a taller caption box does not make
    // the band taller.
    b.height = amountMm.height();
    b.printWhen = difference + " <> 0";
    b.items << label("Округление:", captionMm, pt, boldCaption)
            << field(difference, amountMm, pt, false, amountAlignment, "#0.00");
    return b;
}
