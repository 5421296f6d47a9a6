/*
 * Stores a prepared report compactly as packed items. Each item is a text span in its page's
 * shared string, a position in fiftieths of a millimetre, and an index into a table of looks.
 * Items are added to the last page only. Repeated texts on that page are stored once, through a
 * hash that is reset whenever a new page becomes the last. item() unpacks an entry back into a
 * full DrawnItem.
 */
#include "reports/engine/prepared_report.h"

#include <cmath>

static qint16 units(double mm) {
    // Clamped to ±600 mm, so that 600 × 50 = 30000 fits a qint16. 12.34 mm becomes 617 units, and
    // mmOf turns it back into 12.34.
    return qint16(std::lround(qBound(-600.0, mm, 600.0) * PackedItem::kUnitsPerMm));
}
static double mmOf(qint16 units) {
    return units / PackedItem::kUnitsPerMm;
}

static bool sameLook(const DrawnItem &a, const DrawnItem &b) {
    return a.pt == b.pt && a.bold == b.bold && a.align == b.align && a.background == b.background &&
           a.frame == b.frame;
}

void PreparedReport::add(const DrawnItem &item) {
    add(item.mm, item.text, styleOf(item));
}

int PreparedReport::styleOf(const DrawnItem &look) {
    // The looks of a report are few: a short search finds them.
    for (int i = 0; i < styles.size(); ++i)
        if (sameLook(styles[i], look))
            return i;
    // The kept look loses its text and position, so the table holds only the look.
    DrawnItem kept = look;
    kept.text.clear();
    kept.mm = QRectF();
    styles.append(kept);
    return int(styles.size()) - 1;
}

void PreparedReport::add(const QRectF &mm, const QString &text, int style) {
    PreparedPage &page = pages.last();
    // A new last page starts an empty hash, because stored offsets are valid only within one
    // page's string.
    if (pageTextsOf_ != pages.size() - 1) {
        pageTexts_.clear();
        pageTextsOf_ = int(pages.size()) - 1;
    }
    // An empty text gets the string's current end and a length of 0, and nothing is appended.
    qint32 start = qint32(page.text.size());
    if (!text.isEmpty()) {
        const auto known = pageTexts_.constFind(text);
        if (known != pageTexts_.cend()) {
            start = known.value();
        } else {
            pageTexts_.insert(text, start);
            page.text += text;
        }
    }
    page.packed.append({start, qint32(text.size()), units(mm.x()), units(mm.y()), units(mm.width()),
                        units(mm.height()), qint16(style)});
}

QVector<PreparedReport::LooseItem> PreparedReport::takeLastItems(int from) {
    QVector<LooseItem> out;
    const int page = int(pages.size()) - 1;
    for (int i = from; i < pages[page].size(); ++i) {
        const PackedItem &p = pages[page].packed[i];
        out.append({item(page, i).mm, pages[page].text.mid(p.textStart, p.textLength), p.style});
    }
    // Their texts stay in the page's string, unused: cheaper than moving the rest.
    pages[page].packed.resize(from);
    return out;
}

void PreparedReport::setText(int page, int index, const QString &text) {
    PreparedPage &p = pages[page];
    PackedItem &item = p.packed[index];
    // The new text is appended and not entered in the hash. The item's old text stays in the
    // string, unused.
    item.textStart = qint32(p.text.size());
    item.textLength = qint32(text.size());
    p.text += text;
}

DrawnItem PreparedReport::item(int page, int index) const {
    const PackedItem &p = pages[page].packed[index];
    DrawnItem d = styles[p.style];
    d.mm = QRectF(mmOf(p.x), mmOf(p.y), mmOf(p.w), mmOf(p.h));
    d.text = pages[page].text.mid(p.textStart, p.textLength);
    return d;
}

QStringList PreparedReport::texts(int page) const {
    QStringList out;
    if (page < 0 || page >= pages.size())
        return out;
    for (const PackedItem &p : pages[page].packed)
        if (p.textLength > 0)
            out << pages[page].text.mid(p.textStart, p.textLength);
    return out;
}
