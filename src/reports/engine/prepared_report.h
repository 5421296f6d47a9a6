#pragma once
// A report once prepared: its pages of drawn items, which the preview, the printer and a PDF all
// paint, and tests read.
#include <QColor>
#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>

struct DrawnItem {
    QRectF mm; // on the page
    QString text;
    double pt = 9;
    bool bold = false;
    Qt::Alignment align;
    QColor background;
    int frame = 0;
};

// A drawn item as stored: a year's report has millions of them, so the texts of a page share one
// string and the looks (size, weight, alignment, background, frame) a table of the report.
struct PackedItem {
    static constexpr double kUnitsPerMm = 50; // positions to a fiftieth of a millimetre
    qint32 textStart, textLength;
    qint16 x, y, w, h;
    qint16 style;
};

struct PreparedPage {
    QString text;
    QVector<PackedItem> packed;
    int size() const { return int(packed.size()); }
};

// The pages of one value of the group that starts each value on a new page (a worker's statement).
struct ReportSection {
    int firstPage = 0; // 0-based
    int pageCount = 0;
    QString title;
};

struct PreparedReport {
    QSizeF pageMm;
    bool landscape = false;
    QVector<PreparedPage> pages;
    QVector<DrawnItem> styles; // the looks, without position and text
    bool sectioned = false;    // the layout makes sections (they are listed as they end)
    QVector<ReportSection> sections;

    int pageCount() const { return int(pages.size()); }
    DrawnItem item(int page, int index) const;
    void add(const DrawnItem &item);
    // The same, split: the look's index (added when new), then an item of that look, so that a
    // layout's item finds its look once rather than once for every row.
    int styleOf(const DrawnItem &look);
    void add(const QRectF &mm, const QString &text, int style);
    // Takes the last page's items from index on off the page, as they were drawn (to be drawn
    // again on the next).
    struct LooseItem {
        QRectF mm;
        QString text;
        int style = 0;
    };
    QVector<LooseItem> takeLastItems(int from);
    // Gives an item drawn before another text (one known only later, as a page count).
    void setText(int page, int index, const QString &text);
    // The texts of a page in drawing order (top to bottom within each band).
    QStringList texts(int page) const;

private:
    // Where each text already on the last page starts: a text repeated on a page (a kind, an
    // operation, a zero) is stored once.
    QHash<QString, qint32> pageTexts_;
    int pageTextsOf_ = -1;
};
