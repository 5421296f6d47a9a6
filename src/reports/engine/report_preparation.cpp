#include "reports/engine/report_preparation.h"

#include "reports/engine/expression.h"

#include <QHash>
#include <limits>
#include <memory>

namespace {
// A band made ready: its expressions parsed once, with a running total for every sum() in it.
struct ReadyBand {
    const ReportBand *band = nullptr;
    QVector<ReportExpression> expressions; // one per item; empty for labels
    QVector<QVector<double>> totals;       // per item, per sum()
    QVector<int> styles;                   // per item, its look in the report, once known
    int backStyle = -1;
    ReportExpression when; // printWhen, with its totals after the items' (the last of totals)

    explicit ReadyBand(const ReportBand &b) : band(&b), styles(b.items.size(), -1) {
        for (const ReportItem &item : b.items) {
            expressions.append(item.kind == ReportItem::Expression ? ReportExpression(item.text)
                                                                   : ReportExpression());
            totals.append(QVector<double>(expressions.last().sumCount(), 0.0));
        }
        if (!b.printWhen.isEmpty()) {
            when = ReportExpression(b.printWhen);
            whenTotals.fill(0.0, when.sumCount());
        }
    }
    void accumulate(const ReportContext &row) {
        for (int i = 0; i < expressions.size(); ++i)
            for (int k = 0; k < expressions[i].sumCount(); ++k)
                totals[i][k] += expressions[i].evaluateSumArgument(k, row).toNumber();
        for (int k = 0; k < when.sumCount(); ++k)
            whenTotals[k] += when.evaluateSumArgument(k, row).toNumber();
    }
    void reset() {
        for (auto &t : totals)
            t.fill(0.0);
        whenTotals.fill(0.0);
    }
    // Whether the band prints for this row: always, unless its condition says otherwise.
    bool prints(ReportContext ctx) const {
        if (band->isEmpty())
            return false;
        if (when.isEmpty())
            return true;
        ctx.sums = &whenTotals;
        const ReportValue v = when.evaluate(ctx);
        return v.isText ? !v.text.isEmpty() : !v.isNull && v.number != 0;
    }
    double height(const ReportContext &ctx) const { return prints(ctx) ? band->height : 0; }

private:
    QVector<double> whenTotals;
};

class Preparer {
public:
    Preparer(const ReportLayout &layout, ReportRows &rows)
        : layout_(layout), rows_(rows), reportHeader_(layout.reportHeader), child_(layout.child),
          pageHeader_(layout.pageHeader), detail_(layout.detail),
          beforeReportFooter_(layout.beforeReportFooter), reportFooter_(layout.reportFooter),
          pageFooter_(layout.pageFooter) {
        for (const ReportGroup &g : layout.groups) {
            groupKeys_.append(ReportExpression(g.expression));
            headers_.append(ReadyBand(g.header));
            beforeFooters_.append(ReadyBand(g.beforeFooter));
            footers_.append(ReadyBand(g.footer));
            groupStartRow_.append(0);
            keepLines_ = std::max(keepLines_, g.keepLinesWithFooter);
            if (g.startsNewPage && sectionGroup_ < 0) {
                sectionGroup_ = int(groupKeys_.size()) - 1;
                sectionTitle_ = ReportExpression(g.sectionTitle);
            }
        }
        open_.fill(false, layout.groups.size());
        report_.sectioned = sectionGroup_ >= 0;
        report_.landscape = layout.landscape;
        report_.pageMm = layout.landscape ? QSizeF(297, 210) : QSizeF(210, 297);
    }

    // Prepares up to count more rows (the report's header first, its footers after the last row);
    // false once the report is complete.
    bool step(qint64 count) {
        if (!started_) {
            started_ = true;
            more_ = nextRow();
            any_ = more_;
            startPage(context(any_ ? Current : NoRow));
            place(reportHeader_, context(any_ ? Current : NoRow));
            place(child_, context(any_ ? Current : NoRow));
        }
        for (qint64 i = 0; i < count && more_; ++i) {
            const ReportContext row = context(Current);
            QStringList keys;
            for (const ReportExpression &k : groupKeys_)
                keys << k.evaluate(row).toText();
            int changed = 0; // outermost group whose value changed
            if (!first_) {
                changed = int(keys.size());
                for (int g = 0; g < keys.size(); ++g)
                    if (keys[g] != previousKeys_[g]) {
                        changed = g;
                        break;
                    }
                // The footers print the values of the group that just ended.
                closeGroups(changed, context(Previous));
            }
            // A new section starts on a page of its own.
            if (sectionGroup_ >= 0 && changed <= sectionGroup_) {
                if (!first_) {
                    finishPage();
                    closeSection();
                    startPage(row);
                }
                sectionStart_ = int(report_.pages.size()) - 1;
                title_ = sectionTitle_.isEmpty() ? QString() : sectionTitle_.evaluate(row).toText();
                inSection_ = true;
            }
            // A group header is never left alone at a page's foot: it moves on with its first row.
            double opening = detail_.band->isEmpty() ? 0 : detail_.band->height;
            for (int g = changed; g < headers_.size(); ++g)
                opening += headers_[g].band->isEmpty() ? 0 : headers_[g].band->height;
            breakPageUnlessFits(opening, row);
            // Where this row's bands begin, should the footers after it need them on the next page.
            if (keepLines_ > 0) {
                lines_.append(
                    {int(report_.pages.size()) - 1, report_.pages.last().size(), y_, rowNumber_, changed});
                if (lines_.size() > keepLines_)
                    lines_.removeFirst();
            }
            for (int g = changed; g < headers_.size(); ++g) {
                place(headers_[g], row);
                open_[g] = true;
                groupStartRow_[g] = rowNumber_;
            }
            for (int g = 0; g < footers_.size(); ++g) {
                beforeFooters_[g].accumulate(row);
                footers_[g].accumulate(row);
            }
            beforeReportFooter_.accumulate(row);
            reportFooter_.accumulate(row);
            place(detail_, row);
            previousKeys_ = keys;
            first_ = false;
            more_ = nextRow();
        }
        if (more_)
            return true;
        if (!finished_) {
            // After the walk the last row is the previous one.
            if (any_)
                closeGroups(0, context(Previous));
            place(beforeReportFooter_, context(any_ ? Previous : NoRow));
            place(reportFooter_, context(any_ ? Previous : NoRow));
            finishPage();
            closeSection();
            finished_ = true;
        }
        return false;
    }

    bool finished() const { return finished_; }
    // Pages before the first whose page count is still to be filled in.
    int resolvedPages() const {
        return deferred_.isEmpty() ? int(report_.pages.size()) : deferred_.first().page;
    }
    const PreparedReport &report() const { return report_; }
    PreparedReport take() { return std::move(report_); }

private:
    enum Which { Current, Previous, NoRow };
    // A field's column, looked up by name once per report rather than once per row.
    int column(const QString &name) {
        const auto known = columns_.constFind(name);
        if (known != columns_.cend())
            return *known;
        const int col = rows_.fieldIndex(name);
        if (col < 0)
            throw ReportError{QStringLiteral("%1: поле '%2' не найдено").arg(layout_.name, name)};
        columns_.insert(name, col);
        return col;
    }
    // The current row's values, each converted once however many items show or sum it.
    const ReportValue &currentValue(int col) {
        if (cachedRow_ != rowNumber_) {
            cachedRow_ = rowNumber_;
            cached_.resize(rows_.fieldCount());
            known_.fill(false, rows_.fieldCount());
        }
        if (!known_[col]) {
            cached_[col] = ReportValue::fromField(rows_.current(col), rows_.numeric(col));
            known_[col] = true;
        }
        return cached_[col];
    }
    ReportContext context(int which) {
        ReportContext ctx;
        ctx.page = int(report_.pages.size());
        ctx.at = [this, which](int col) {
            // A report without rows prints zero totals, not empty ones.
            if (which == NoRow)
                return rows_.numeric(col) ? ReportValue::of(0.0) : ReportValue::of(QString());
            if (which == Current)
                return currentValue(col);
            return ReportValue::fromField(rows_.previous(col), rows_.numeric(col));
        };
        ctx.columnOf = [this](const QString &name) { return column(name); };
        return ctx;
    }
    bool nextRow() {
        ++rowNumber_;
        return rows_.next();
    }

    // Closes the groups from the innermost out to group from, each with its footers.
    void closeGroups(int from, const ReportContext &lastRow) {
        keepLinesWithFooters(from, lastRow);
        for (int g = int(footers_.size()) - 1; g >= from; --g) {
            place(beforeFooters_[g], lastRow);
            place(footers_[g], lastRow);
            beforeFooters_[g].reset();
            footers_[g].reset();
            open_[g] = false;
        }
    }

    // When the footers about to close a group that keeps lines with them do not fit below, its
    // last lines on this page go over to the next one first, with any headers they began.
    void keepLinesWithFooters(int from, const ReportContext &lastRow) {
        int keeping = -1;
        for (int g = from; g < footers_.size() && keeping < 0; ++g)
            if (layout_.groups[g].keepLinesWithFooter > 0)
                keeping = g;
        if (keeping < 0)
            return;
        double height = 0;
        for (int g = from; g < footers_.size(); ++g)
            height += beforeFooters_[g].height(lastRow) + footers_[g].height(lastRow);
        if (y_ + height <= contentBottom() + 0.001)
            return;
        const int page = int(report_.pages.size()) - 1;
        qsizetype first = lines_.size();
        // The lines go back no further than the last one that began a group: above it the headers
        // repeated on the next page would show the values of the lines after it.
        for (int kept = 0; first > 0 && kept < layout_.groups[keeping].keepLinesWithFooter; ++kept) {
            const Line &line = lines_[first - 1];
            if (line.page != page || line.row < groupStartRow_[keeping])
                break;
            --first;
            if (line.headersFrom < headers_.size())
                break;
        }
        // Nothing to move, or nothing would stay above: the footers take the next page as they are.
        if (first == lines_.size() || lines_[first].y <= pageTop_ + 0.001)
            return;
        const Line start = lines_[first];
        const double end = y_;
        const QVector<PreparedReport::LooseItem> moved = report_.takeLastItems(start.index);
        // Items whose text waits for the section's page count go along.
        QVector<int> waiting;
        for (int i = 0; i < deferred_.size(); ++i)
            if (deferred_[i].page == page && deferred_[i].index >= start.index)
                waiting << i;
        y_ = start.y;
        finishPage();
        // The headers the moved lines begin are among them: not repeated above them.
        startPage(lastRow, start.headersFrom);
        const double dy = y_ - start.y;
        const int base = report_.pages.last().size();
        for (const PreparedReport::LooseItem &item : moved)
            report_.add(item.mm.translated(0, dy), item.text, item.style);
        for (int i : waiting) {
            deferred_[i].index += base - start.index;
            deferred_[i].page = page + 1;
        }
        y_ = end + dy;
        lines_.clear();
    }

    // The section's pages are known now: its items that show them are filled in.
    void closeSection() {
        const int count = int(report_.pages.size()) - sectionStart_;
        for (const Deferred &d : deferred_) {
            ReportContext ctx;
            ctx.page = d.page + 1;
            ctx.groupPage = d.page - sectionStart_ + 1;
            ctx.groupPages = count;
            report_.setText(d.page, d.index, shown(d.expression->evaluate(ctx), d.mask));
        }
        deferred_.clear();
        if (inSection_)
            report_.sections.append({sectionStart_, count, title_});
        inSection_ = false;
        sectionStart_ = int(report_.pages.size());
    }

    static QString shown(const ReportValue &v, const QString &mask) {
        return v.isText ? v.text : (v.isNull ? QString() : formatReportNumber(v.number, mask));
    }

    double contentBottom() const {
        return report_.pageMm.height() - layout_.margin -
               (pageFooter_.band->isEmpty() ? 0 : pageFooter_.band->height);
    }

    // repeatBelow: the open groups whose headers repeat at the top are those before it.
    void startPage(const ReportContext &ctx, int repeatBelow = std::numeric_limits<int>::max()) {
        // A page's text and items grow by doubling: a finished page gives the slack back (a year's
        // report holds thousands of pages).
        if (!report_.pages.isEmpty()) {
            report_.pages.last().text.squeeze();
            report_.pages.last().packed.squeeze();
        }
        report_.pages.append(PreparedPage{});
        y_ = layout_.margin;
        if (!pageHeader_.band->isEmpty()) {
            ReportContext c = ctx;
            c.page = int(report_.pages.size());
            draw(pageHeader_, c);
        }
        // The groups the page goes on with say again what it continues.
        for (int g = 0; g < headers_.size() && g < repeatBelow; ++g)
            if (open_[g] && layout_.groups[g].repeatsOnEachPage)
                draw(headers_[g], ctx);
        pageTop_ = y_;
    }

    void finishPage() {
        if (pageFooter_.band->isEmpty())
            return;
        ReportContext c;
        c.page = int(report_.pages.size());
        y_ = report_.pageMm.height() - layout_.margin - pageFooter_.band->height;
        draw(pageFooter_, c);
    }

    // Starts a new page when height does not fit below; a fresh page takes whatever comes.
    void breakPageUnlessFits(double height, const ReportContext &ctx) {
        if (y_ + height > contentBottom() + 0.001 && y_ > pageTop_ + 0.001) {
            finishPage();
            startPage(ctx);
        }
    }

    void place(ReadyBand &band, const ReportContext &ctx) {
        if (!band.prints(ctx))
            return;
        breakPageUnlessFits(band.band->height, ctx);
        draw(band, ctx);
    }

    void draw(ReadyBand &band, const ReportContext &rowCtx) {
        const ReportBand &b = *band.band;
        const double left = layout_.margin;
        const double width = report_.pageMm.width() - 2 * layout_.margin;
        if (b.background.isValid() || b.frame) {
            if (band.backStyle < 0) {
                DrawnItem back;
                back.background = b.background;
                back.frame = b.frame;
                band.backStyle = report_.styleOf(back);
            }
            report_.add(QRectF(left, y_, width, b.height), QString(), band.backStyle);
        }
        ReportContext ctx = rowCtx;
        ctx.page = int(report_.pages.size());
        ctx.groupPage = ctx.page - sectionStart_;
        for (int i = 0; i < b.items.size(); ++i) {
            const ReportItem &item = b.items[i];
            if (band.styles[i] < 0) {
                DrawnItem look;
                look.pt = item.pt;
                look.bold = item.bold;
                look.align = item.align;
                look.background = item.background;
                look.frame = item.frame;
                band.styles[i] = report_.styleOf(look);
            }
            const ReportExpression &e = band.expressions[i];
            QString text;
            if (item.kind == ReportItem::Label) {
                text = item.text;
            } else if (e.usesGroupPages()) {
                // Filled in once the section's last page is known.
                deferred_.append({int(report_.pages.size()) - 1, report_.pages.last().size(), &e, item.mask});
            } else {
                ctx.sums = &band.totals[i];
                text = shown(e.evaluate(ctx), item.mask);
            }
            report_.add(item.mm.translated(left, y_), text, band.styles[i]);
        }
        y_ += b.height;
    }

    const ReportLayout &layout_;
    ReportRows &rows_;
    ReadyBand reportHeader_, child_, pageHeader_, detail_, beforeReportFooter_, reportFooter_, pageFooter_;
    QVector<ReportExpression> groupKeys_;
    QVector<ReadyBand> headers_, beforeFooters_, footers_;
    QVector<qint64> groupStartRow_; // the row each open group's value began with
    // The last lines placed (as many as a group keeps with its footers): where each began.
    struct Line {
        int page, index;
        double y;
        qint64 row;
        int headersFrom; // the groups whose headers it began
    };
    QList<Line> lines_;
    int keepLines_ = 0;
    PreparedReport report_;
    double y_ = 0, pageTop_ = 0;
    QVector<bool> open_; // groups whose header printed and footer not yet
    int sectionGroup_ = -1;
    ReportExpression sectionTitle_;
    int sectionStart_ = 0; // the first page (0-based) of the section being made
    bool inSection_ = false;
    QString title_;
    struct Deferred {
        int page, index;
        const ReportExpression *expression;
        QString mask;
    };
    QVector<Deferred> deferred_;
    bool started_ = false, finished_ = false, more_ = false, any_ = false, first_ = true;
    QStringList previousKeys_;
    QHash<QString, int> columns_;
    qint64 rowNumber_ = 0, cachedRow_ = -1;
    QVector<ReportValue> cached_;
    QVector<bool> known_;
};
} // namespace

struct ReportPreparation::State {
    ReportLayout layout;
    std::unique_ptr<ReportRows> rows;
    std::unique_ptr<Preparer> preparer;
};

ReportPreparation::ReportPreparation(ReportLayout layout, std::unique_ptr<ReportRows> rows)
    : state_(std::make_unique<State>()) {
    state_->layout = std::move(layout);
    state_->rows = std::move(rows);
    state_->preparer = std::make_unique<Preparer>(state_->layout, *state_->rows);
}

ReportPreparation::~ReportPreparation() = default;

bool ReportPreparation::step(qint64 rows) {
    return state_->preparer->step(rows);
}

void ReportPreparation::makeFirstPage() {
    // A few rows at a time: the rows after the first page may still be on their way.
    while (madePages() < 1 && step(8)) {
    }
}

void ReportPreparation::finish() {
    while (step(std::numeric_limits<qint64>::max())) {
    }
}

bool ReportPreparation::finished() const {
    return state_->preparer->finished();
}

const PreparedReport &ReportPreparation::report() const {
    return state_->preparer->report();
}

int ReportPreparation::madePages() const {
    const int pages = report().pageCount();
    return finished() ? pages : std::max(0, std::min(pages - 1, state_->preparer->resolvedPages()));
}

PreparedReport prepareReport(const ReportLayout &layout, ReportRows &rows) {
    Preparer preparer(layout, rows);
    while (preparer.step(std::numeric_limits<qint64>::max())) {
    }
    return preparer.take();
}

PreparedReport prepareReport(const ReportLayout &layout, Dataset &rows) {
    DatasetRows walk(rows);
    return prepareReport(layout, walk);
}
