#pragma once
// What the printed reports and the pay statements share: A4 portrait's printable width, the
// backgrounds of a title, a group's heading, a total and the report's footer, and the line that
// says how much the lines in kopecks lack of the exact total printed under them.
#include "reports/engine/report_layout.h"

#include <QColor>

// A4 portrait within 10 mm margins.
constexpr double kPortraitWidthMm = 190;

inline const QColor kTitleBackground(0xF4, 0xF4, 0xF4);
inline const QColor kGroupBackground(0xE0, 0xE0, 0xE0);
inline const QColor kTotalBackground(0xEF, 0xEF, 0xEF);
inline const QColor kReportFooterBackground(0xDC, 0xDC, 0xDC);

// "Округление:" and the difference (an expression of the layout's fields), printed only when the
// difference is not 0: then the column adds up to the exact total rounded once under it.
ReportBand roundingBand(const QString &difference, const QRectF &captionMm, const QRectF &amountMm, double pt,
                        bool boldCaption, Qt::Alignment amountAlignment);
