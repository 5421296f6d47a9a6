/*
 * Builds the analysis dialog. Its period, product-group, operation and worker filters become an
 * AnalysisRequest, and build() turns that into the statement and column list for the current page.
 * It runs them through the shared runner, which is either one set with setRunner or the
 * reports-server path with its waiting window, and hands the returned table to that page's fill
 * method. Each AnalysisPage owns its chart views, read-only table models, status line and export
 * buttons, and the PNG, PDF, clipboard and spreadsheet exports work only from its title, chart
 * views and models. A page's "builtFor" property records the period, filters and page name it was
 * built for, so switching tabs rebuilds only stale pages. launch() reloads the filters and resets
 * every page before the dialog is shown.
 */
#include "reports/analysis_window.h"

#include "core/formatting.h"
#include "reports/engine/background_rows.h"
#include "reports/spreadsheet_export.h"
#include "ui/data_module.h"
#include "ui/date_typing.h"
#include "ui/editor_dialog.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/seams.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSqlQuery>
#include <QStackedBarSeries>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {
// A function-local static, created on first use and shared by every window. It starts empty, and
// build() then falls back to runOnReportsServer; setRunner replaces it.
AnalysisWindow::Runner &runner() {
    static AnalysisWindow::Runner r;
    return r;
}

// The program's runner: the reports' connection, with the window that shows the wait and stops it.
std::optional<AnalysisTable> runOnReportsServer(const AnalysisStatement &st, const QStringList &columns,
                                                const QString &title) {
    // The reports source is read on each run and gives both the connection string and the note
    // about data age that is copied onto the result.
    const TDataModule6::ReportsSource source = forms().DataModule6->reportsSource();
    BackgroundRows rows(source.connectionString, st.sql, st.params);
    // A false return means the wait ended without rows; the resulting nullopt makes build() show
    // the stopped state and leave the page unbuilt.
    if (!waitForStatement(rows, title))
        return std::nullopt;
    // A failed statement surfaces here as an exception, after the wait has ended; build() catches
    // it only to set the page's failure text and then rethrows.
    rows.throwIfFailed();
    // The wait cursor lives until the function returns, so it covers the reading of every row into
    // the table.
    WaitCursor wait;
    AnalysisTable table = readAnalysisTable(rows, columns);
    // The note travels with the table so that build() can append it to the page title and to the
    // status line.
    table.dataNote = source.dataNote;
    return table;
}

// Fills and patterns that stay apart in black-and-white print.
QBrush printableBrush(int i) {
    // Style and grey are both picked by i % 5, so indexes five apart look the same. For example, i
    // = 7 gives grey 40 with BDiagPattern, the same as i = 2.
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::Dense4Pattern, Qt::BDiagPattern,
                                            Qt::CrossPattern, Qt::Dense6Pattern};
    static const int greys[] = {70, 150, 40, 110, 190};
    const int g = greys[i % 5];
    return QBrush(QColor(g, g, g), styles[i % 5]);
}
// Sets are created unparented. Once appended, the series owns them; fillEarnings deletes the one
// set it may leave unappended.
QBarSet *barSet(const QString &label, int i) {
    auto *set = new QBarSet(label);
    set->setBrush(printableBrush(i));
    set->setPen(QPen(Qt::black, 0.8));
    return set;
}
// Points are drawn so that a line with a single point, such as a one-day period, is still visible.
QLineSeries *lineSeries(const QString &name, Qt::PenStyle style = Qt::SolidLine) {
    auto *line = new QLineSeries;
    line->setName(name);
    line->setPen(QPen(Qt::black, 2, style));
    line->setPointsVisible(true);
    return line;
}
QValueAxis *valueAxis(const QString &title, double low, double high) {
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    // When high is above low, the top gets 5 % headroom, so low 0 and high 2000 become 0 to 2100
    // before nice numbers round the range. When the data are flat, for example all zeros, the
    // range becomes low to low + 1, so the axis is never empty.
    axis->setRange(low, high > low ? high * 1.05 : low + 1);
    axis->applyNiceNumbers();
    axis->setLabelFormat("%.0f");
    return axis;
}
QBarCategoryAxis *categoryAxis(const QString &title, const QStringList &categories) {
    auto *axis = new QBarCategoryAxis;
    axis->setTitleText(title);
    axis->append(categories);
    // Labels stand vertical only above twelve categories, so the twelve-month year chart keeps
    // horizontal labels. The histogram overrides the angle afterwards.
    if (categories.size() > 12)
        axis->setLabelsAngle(-90);
    return axis;
}

// Bars over categories, with a line over the same categories on the bars' axis or on one of its
// own at the right (nullptr: none).
void plot(QChart *chart, QAbstractBarSeries *bars, QBarCategoryAxis *x, QValueAxis *y,
          QLineSeries *line = nullptr, QValueAxis *right = nullptr) {
    chart->addSeries(bars);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    // A chart with bars alone needs only the two axes above.
    if (!line)
        return;
    chart->addSeries(line);
    // The right axis is added only when given. Otherwise the line is measured on the bars' left
    // axis, as the norm line at 100 % is.
    if (right)
        chart->addAxis(right, Qt::AlignRight);
    line->attachAxis(x);
    line->attachAxis(right ? right : y);
}

// A new chart in the view (the one before it deleted), its legend below.
QChart *freshChart(QChartView *view, const QString &title) {
    auto *chart = new QChart;
    chart->setTitle(title);
    // Read by its title, with the page's name the view was given first.
    const QString page = view->property("page").toString();
    view->setAccessibleName(title.isEmpty() ? page : page + ": " + title);
    chart->setAnimationOptions(QChart::NoAnimation);
    // Axis numbers as a Russian reader reads them: "1 500 000", not "1500000".
    chart->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    chart->setLocalizeNumbers(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The new chart is installed before the old one is deleted, so the view never points at a
    // freed chart. The old chart's series and axes go with it, because a chart owns what was added
    // to it.
    QChart *old = view->chart();
    view->setChart(chart);
    delete old;
    return chart;
}

// A NULL becomes an empty cell. Otherwise the value is shown with two decimals through
// decimalText.
QString money(const QVariant &v) {
    return v.isNull() ? QString() : decimalText(v.toDouble(), 2);
}
QString whole(const QVariant &v) {
    // qRound64 rounds to the nearest whole number, so 2.4 gives "2" and 2.5 gives "3".
    return v.isNull() ? QString() : QString::number(qRound64(v.toDouble()));
}
QString percent(const QVariant &v) {
    // NULL fulfilment or share shows a dash. The dash matches fillModel's number pattern and is
    // therefore right-aligned like the numbers around it.
    return v.isNull() ? QStringLiteral("—") : decimalText(v.toDouble(), 1);
}

void fillModel(QStandardItemModel *model, const QStringList &headers, const QList<QStringList> &rows) {
    // clear() drops the header labels as well as the rows, which is why the headers are set again
    // on every fill.
    model->clear();
    model->setHorizontalHeaderLabels(headers);
    for (const QStringList &r : rows) {
        QList<QStandardItem *> items;
        for (int c = 0; c < r.size(); ++c) {
            auto *item = new QStandardItem(r[c]);
            item->setEditable(false);
            // Numbers to the right, as in the reports; names and dates to the left.
            static const QRegularExpression number(QStringLiteral(R"(^(-?\d+([.,]\d+)?|—)$)"));
            // The first column is never right-aligned, even when it looks numeric. The pattern
            // accepts "-12", "3,5" and "—", but not text containing spaces or letters.
            if (c > 0 && number.match(r[c]).hasMatch())
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        model->appendRow(items);
    }
}

QString periodLabel(const QDate &d, bool byMonth) {
    // Short labels for the chart axis only; fillOutput writes the table's day column with the full
    // sqlDate form.
    return byMonth ? d.toString("MM.yyyy") : d.toString("dd.MM");
}
} // namespace

AnalysisPage::AnalysisPage(const QString &pageName, int chartCount, int tableCount, QWidget *parent)
    : QWidget(parent), name(pageName) {
    setObjectName(pageName);
    auto *layout = new QVBoxLayout(this);
    // A strip above the charts, hidden unless a page puts its own controls there; only the Defects
    // page shows it, for the Pareto choice.
    extra = new QWidget(this);
    auto *extraLayout = new QHBoxLayout(extra);
    extraLayout->setContentsMargins(0, 0, 0, 0);
    extra->hide();
    layout->addWidget(extra);
    auto *chartRow = new QHBoxLayout;
    for (int i = 0; i < chartCount; ++i) {
        auto *view = new QChartView(this);
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(260);
        // freshChart reads this "page" property to build the view's accessible name from the page
        // name and the chart title.
        view->setProperty("page", name);
        view->setAccessibleName(name);
        chartRow->addWidget(view);
        charts << view;
    }
    // Charts and tables share the height three to two.
    layout->addLayout(chartRow, 3);
    State = addStatusLine(this, layout, "State");
    auto *tableRow = new QHBoxLayout;
    for (int i = 0; i < tableCount; ++i) {
        auto *table = new QTableView(this);
        // Each model is parented to its table and is filled only through fillModel; its items are
        // never editable.
        auto *model = new QStandardItemModel(table);
        table->setModel(model);
        table->setAccessibleName(QString("%1: таблица %2").arg(name).arg(i + 1));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Tab leaves the table for the next control; the arrows walk its cells.
        table->setTabKeyNavigation(false);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        tableRow->addWidget(table);
        tables << table;
        models << model;
    }
    layout->addLayout(tableRow, 2);
    auto *buttons = new QHBoxLayout;
    // Each with a letter of its own in the window (the filters take с, п, г, в, р; "Построить" т).
    SavePng = addPanelButton(this, buttons, "SavePng", "Сохранить &изображение (PNG)…");
    SavePdf = addPanelButton(this, buttons, "SavePdf", "Сохранить &документ (PDF)…");
    Copy = addPanelButton(this, buttons, "Copy", "&Копировать");
    ToWorkbook = addPanelButton(this, buttons, "ToWorkbook", "Т&аблицу в Excel");
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Proposes a file in the Documents folder named by the page's title, which build() sets. An
    // empty path means the dialog was cancelled, and nothing is written.
    auto ask = [this](const QString &caption, const QString &suffix) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(this, caption, folder + "/" + title + "." + suffix,
                                            suffix.toUpper() + " (*." + suffix + ")");
    };
    connect(SavePng, &QPushButton::clicked, this, guarded([this, ask] {
                const QString path = ask("Сохранить PNG", "png");
                // An error is shown only when a path was chosen and the save reported failure.
                if (!path.isEmpty() && !savePng(path))
                    showError("Не удалось записать файл " + path, "Анализ");
            }));
    connect(SavePdf, &QPushButton::clicked, this, guarded([this, ask] {
                const QString path = ask("Сохранить PDF", "pdf");
                if (!path.isEmpty() && !savePdf(path))
                    showError("Не удалось записать файл " + path, "Анализ");
            }));
    connect(Copy, &QPushButton::clicked, this, guarded([this] { copyToClipboard(); }));
    connect(ToWorkbook, &QPushButton::clicked, this, guarded([this] { exportTables(); }));
    // The state is said when the window is opened (launch): nothing drawn at start-up.
}

// Leaves the page blank, with empty charts and tables and a message. The export buttons are
// disabled here and are enabled again only by a build that found data.
void AnalysisPage::showState(const QString &text) {
    for (QChartView *view : charts)
        freshChart(view, QString());
    for (QStandardItemModel *m : models)
        m->clear();
    setStatusText(State, text);
    for (QPushButton *b : {SavePng, SavePdf, Copy, ToWorkbook})
        b->setEnabled(false);
}

QImage AnalysisPage::picture() const {
    // The charts side by side under a heading with the page, the period and the filters: a saved
    // or copied picture says what it shows.
    QList<QPixmap> parts;
    // Views are laid out left to right: the width is the sum of their widths and the height is the
    // tallest one. Two 600×400 views give a 1200-wide strip, 400 high.
    int width = 0, height = 0;
    for (QChartView *view : charts) {
        const QPixmap p = view->grab();
        parts << p;
        width += p.width();
        height = std::max(height, p.height());
    }
    QFont font = this->font();
    font.setBold(true);
    font.setPointSize(std::max(11, font.pointSize() + 2));
    const QFontMetrics metrics(font);
    // The image is at least wide enough for the heading plus 12 px on each side, and at least 1 px
    // wide, so a page without charts still gives a valid image.
    width = std::max({width, metrics.horizontalAdvance(title) + 24, 1});
    const int heading = metrics.height() + 16;
    // The image height is at least 1 below the heading, for the same reason.
    QImage image(width, heading + std::max(height, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(12, 0, width - 24, heading), Qt::AlignLeft | Qt::AlignVCenter, title);
    int x = 0;
    for (const QPixmap &p : parts) {
        painter.drawPixmap(x, heading, p);
        x += p.width();
    }
    return image;
}

bool AnalysisPage::savePng(const QString &path) const {
    return picture().save(path, "PNG");
}

bool AnalysisPage::savePdf(const QString &path) const {
    // The charts drawn as vectors (sharp at any zoom and in print), the page's tables beneath.
    QPdfWriter pdf(path);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Piecework"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    // At 300 dpi, every coordinate below is in device pixels within the viewport, which is the A4
    // landscape page inside the 12 mm margins.
    pdf.setResolution(300);
    QPainter painter;
    // begin() fails when the file cannot be opened for writing; false makes the button's handler
    // report it.
    if (!painter.begin(&pdf))
        return false;
    const QRect page = painter.viewport();
    QFont headingFont = painter.font();
    headingFont.setPointSize(12);
    headingFont.setBold(true);
    painter.setFont(headingFont);
    const int headingHeight = painter.fontMetrics().height() * 2;
    painter.drawText(QRect(0, 0, page.width(), headingHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    // The charts get 11/20 of the page height below the heading and equal shares of its width. For
    // example, a 3200-px-wide viewport with two charts gives each one a 1600-px slot.
    const int chartsHeight = page.height() * 11 / 20;
    const int chartWidth = charts.isEmpty() ? page.width() : page.width() / int(charts.size());
    for (int i = 0; i < charts.size(); ++i)
        charts[i]->render(&painter, QRectF(i * chartWidth, headingHeight, chartWidth, chartsHeight),
                          charts[i]->viewport()->rect(), Qt::KeepAspectRatio);
    // The tables: a line per row, columns of equal share, a new page when one is full.
    QFont cellFont = painter.font();
    cellFont.setPointSize(8);
    cellFont.setBold(false);
    QFont headFont = cellFont;
    headFont.setBold(true);
    painter.setFont(cellFont);
    const int line = painter.fontMetrics().height() + 6;
    int y = headingHeight + chartsHeight + line;
    // Called before each row. It starts a new page when the next line would pass the bottom and
    // restarts y at the top. If the writer cannot add a page, it gives up.
    const auto newPageIfFull = [&] {
        if (y + line <= page.height())
            return true;
        if (!pdf.newPage())
            return false;
        y = 0;
        return true;
    };
    for (const QStandardItemModel *m : models) {
        if (m->rowCount() == 0)
            continue;
        // A model with rows still gets at least one column, so the division for the cell width
        // cannot be by zero. For example, a 3200 px width over 12 columns gives 266-px cells with
        // 258 px of text.
        const int columns = std::max(1, m->columnCount());
        const int cell = page.width() / columns;
        const auto drawRow = [&](const QStringList &texts, bool head) {
            if (!newPageIfFull())
                return false;
            painter.setFont(head ? headFont : cellFont);
            // Texts longer than their cell are cut with an ellipsis. The first column is
            // left-aligned and the others right-aligned, whatever their content.
            for (int c = 0; c < texts.size(); ++c)
                painter.drawText(QRect(c * cell + 4, y, cell - 8, line),
                                 (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                                 painter.fontMetrics().elidedText(texts[c], Qt::ElideRight, cell - 8));
            // A rule under each row, header included.
            painter.drawLine(0, y + line, page.width(), y + line);
            y += line;
            return true;
        };
        QStringList heads;
        for (int c = 0; c < columns; ++c)
            heads << m->headerData(c, Qt::Horizontal).toString();
        if (!drawRow(heads, true))
            return false;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList texts;
            for (int c = 0; c < columns; ++c)
                texts << (m->item(r, c) ? m->item(r, c)->text() : QString());
            if (!drawRow(texts, false))
                return false;
        }
        // One blank line separates consecutive tables.
        y += line;
    }
    // The result of end() reports whether the document was finished.
    return painter.end();
}

void AnalysisPage::copyToClipboard() const {
    QApplication::clipboard()->setImage(picture());
}

void AnalysisPage::exportTables() const {
    SpreadsheetApp &app = sharedSpreadsheetApp();
    // A return of -1 means no workbook could be opened, and nothing is written.
    if (SpreadsheetExport::OpenWorkbook(app, "") == -1)
        return;
    // Rows are counted from 1. The title takes row 1, and each table then gets a blank row, its
    // header row and its data rows. A three-row table puts its headers in row 3 and its data in
    // rows 4 to 6, and the next table's headers go in row 8.
    int row = 1;
    SpreadsheetExport::WriteCell(app, 1, 1, row++, title, {false, false, true});
    for (QStandardItemModel *m : models) {
        ++row;
        for (int c = 0; c < m->columnCount(); ++c)
            SpreadsheetExport::WriteCell(app, 1, c + 1, row, m->headerData(c, Qt::Horizontal).toString(),
                                         {false, true, true});
        ++row;
        for (int r = 0; r < m->rowCount(); ++r, ++row)
            for (int c = 0; c < m->columnCount(); ++c)
                SpreadsheetExport::WriteCell(app, 1, c + 1, row, m->item(r, c)->text(),
                                             {c == 0, true, false});
    }
    SpreadsheetExport::SetVisible(app, true);
}

void AnalysisWindow::setRunner(Runner r) {
    // Every window shares the replaced runner. A runner that tests false sends build() back to
    // runOnReportsServer.
    runner() = std::move(r);
}

AnalysisWindow::AnalysisWindow(QWidget *parent) : QDialog(parent) {
    setObjectName("Analysis");
    setWindowTitle("Анализ");
    auto *layout = new QVBoxLayout(this);
    auto *filters = new QGridLayout;
    // Each label is the buddy of its control, so the ampersand letter in the label moves focus to
    // that control.
    auto labelled = [&](const QString &text, QWidget *w, int row, int column) {
        auto *l = new QLabel(text, this);
        l->setBuddy(w);
        filters->addWidget(l, row, column);
        filters->addWidget(w, row, column + 1);
    };
    FromDate = new QDateEdit(this);
    ToDate = new QDateEdit(this);
    for (QDateEdit *d : {FromDate, ToDate}) {
        acceptTypedDates(d);
        d->setCalendarPopup(true);
        d->setDisplayFormat("dd.MM.yyyy");
    }
    FromDate->setObjectName("FromDate");
    ToDate->setObjectName("ToDate");
    CoveredDays = new QLabel(this);
    GroupBox = new QComboBox(this);
    OperationBox = new QComboBox(this);
    WorkerBox = new QComboBox(this);
    GroupBox->setObjectName("GroupBox");
    OperationBox->setObjectName("OperationBox");
    WorkerBox->setObjectName("WorkerBox");
    labelled("&с", FromDate, 0, 0);
    labelled("&по", ToDate, 0, 2);
    // The covered-days count sits beside the dates and spans two grid columns; the Build button
    // spans both filter rows.
    filters->addWidget(CoveredDays, 0, 4, 1, 2);
    labelled("&Группа изделий", GroupBox, 1, 0);
    labelled("&Вид операции", OperationBox, 1, 2);
    labelled("&Рабочий", WorkerBox, 1, 4);
    BuildButton = new QPushButton("Пос&троить", this);
    BuildButton->setObjectName("BuildButton");
    BuildButton->setDefault(true);
    filters->addWidget(BuildButton, 0, 6, 2, 1);
    layout->addLayout(filters);

    Pages = new QTabWidget(this);
    Pages->setObjectName("Pages");
    Output = new AnalysisPage("Выработка", 1, 1, Pages);
    Norms = new AnalysisPage("Нормы", 1, 1, Pages);
    Defects = new AnalysisPage("Брак", 1, 2, Pages);
    Earnings = new AnalysisPage("Заработок", 2, 2, Pages);
    for (AnalysisPage *p : {Output, Norms, Defects, Earnings})
        Pages->addTab(p, p->name);
    // The Pareto choice lives in the Defects page's extra strip. Its layout is the QHBoxLayout the
    // page constructor created, which is why the cast holds.
    ParetoBox = new QComboBox(Defects->extra);
    ParetoBox->setObjectName("ParetoBox");
    ParetoBox->addItems({"по видам операций", "по группам изделий"});
    auto *paretoLabel = new QLabel("Парето &брака", Defects->extra);
    paretoLabel->setBuddy(ParetoBox);
    Defects->extra->layout()->addWidget(paretoLabel);
    Defects->extra->layout()->addWidget(ParetoBox);
    static_cast<QHBoxLayout *>(Defects->extra->layout())->addStretch(1);
    Defects->extra->show();
    layout->addWidget(Pages, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    CloseButton = addPanelButton(this, bottom, "CloseButton", "&Закрыть");
    layout->addLayout(bottom);
    resize(1200, 820);

    // "по" is the last day taken, as a Russian reader takes it.
    auto covered = [this] {
        CoveredDays->setText("(" + coveredDays() + ")");
        CoveredDays->setAccessibleName(CoveredDays->text());
    };
    // Either date edit recomputes the day count shown beside them.
    connect(FromDate, &QDateEdit::dateChanged, this, covered);
    connect(ToDate, &QDateEdit::dateChanged, this, covered);
    connect(BuildButton, &QPushButton::clicked, this, guarded([this] { buildCurrent(); }));
    // Ctrl+Tab and Ctrl+Shift+Tab switch the pages from any control, a table's too.
    for (const auto &[keys, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1}}) {
        auto *key = new QShortcut(keys, this);
        // step is copied under a new name because a lambda cannot capture a structured binding
        // before C++20. The modulo wraps in both directions: from page 0 with step -1 over four
        // pages, (0 - 1 + 4) % 4 = 3 gives the last page.
        connect(key, &QShortcut::activated, this, [this, step = step] {
            Pages->setCurrentIndex((Pages->currentIndex() + step + Pages->count()) % Pages->count());
        });
    }
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // A page shown for the first time since the period or the filters changed is built.
    connect(Pages, &QTabWidget::currentChanged, this, guarded([this] {
                auto *page = static_cast<AnalysisPage *>(Pages->currentWidget());
                // periodText carries the dates, the day count and every chosen filter name, so a
                // change to any of them makes a page built earlier stale. Only a stale page is
                // rebuilt when shown.
                if (page->property("builtFor").toString() != periodText() + "|" + page->name)
                    buildCurrent();
            }));
    connect(ParetoBox, &QComboBox::currentIndexChanged, this, guarded([this] {
                // Switching the Pareto kind redraws from the last Defects result without querying
                // again, and does nothing before the first successful Defects build.
                if (!lastDefects_.rows.isEmpty())
                    fillDefects(lastDefects_);
            }));
}

void AnalysisWindow::readFilters() {
    Database &db = forms().DataModule6->ADO_DB;
    auto fill = [&db](QComboBox *box, const QString &sql) {
        // The selected id is kept across the reload. If it is gone, findData gives -1, and the
        // clamp selects "(все)".
        const QVariant kept = box->currentData();
        box->clear();
        // The first item carries id 0, which request() passes on as the value for the unfiltered
        // case.
        box->addItem("(все)", QVariant::fromValue<qint64>(0));
        QSqlQuery q = db.run(sql);
        while (q.next())
            box->addItem(q.value(1).toString().trimmed(),
                         QVariant::fromValue<qint64>(q.value(0).toLongLong()));
        box->setCurrentIndex(std::max(0, box->findData(kept)));
    };
    fill(GroupBox,
         "select distinct id_nom, nom from accounts_dep.izdel where id_nom is not null order by nom");
    fill(OperationBox, "select id, vid from accounts_dep.vid_oper order by vid");
    fill(WorkerBox, "select id, fio from accounts_dep.person order by fio, id");
}

void AnalysisWindow::launch(const QDate &from, const QDate &last) {
    // Filters are reloaded first so that lists changed since the last opening are current, while
    // earlier choices that still exist stay selected.
    readFilters();
    FromDate->setDate(from);
    ToDate->setDate(last);
    for (AnalysisPage *p : {Output, Norms, Defects, Earnings}) {
        // Clearing builtFor makes every page stale. A page shown later is built at once, but the
        // page current at opening waits for the Build button.
        p->setProperty("builtFor", QString());
        p->showState("Нажмите «Построить».");
    }
    showModal(this);
}

AnalysisRequest AnalysisWindow::request() const {
    AnalysisRequest r;
    r.from = FromDate->date();
    // For example, the 1st to the 31st of a month is sent as the 1st up to, but not including, the
    // 1st of the next month.
    r.to = ToDate->date().addDays(1); // the statements take the day after the last
    r.group = GroupBox->currentData().toLongLong();
    r.operation = OperationBox->currentData().toLongLong();
    r.worker = WorkerBox->currentData().toLongLong();
    // The shift length comes from the reports policy; fillNorms repeats it in the status text.
    r.shiftHours = forms().DataModule6->reportsPolicy.shiftHours;
    return r;
}

QString AnalysisWindow::coveredDays() const {
    // The count is inclusive, so one day from and to the same date counts 1. A start after the end
    // would go negative and is shown as 0 days.
    const qint64 days = FromDate->date().daysTo(ToDate->date()) + 1;
    return countText(std::max<qint64>(0, days), "день", "дня", "дней");
}

QString AnalysisWindow::periodText() const {
    QString text =
        QString("с %1 по %2 (%3)").arg(sqlDate(FromDate->date()), sqlDate(ToDate->date()), coveredDays());
    for (QComboBox *box : {GroupBox, OperationBox, WorkerBox})
        if (box->currentIndex() > 0)
            text += ", " + box->currentText();
    return text;
}

bool AnalysisWindow::buildCurrent() {
    return build(static_cast<AnalysisPage *>(Pages->currentWidget()));
}

bool AnalysisWindow::build(AnalysisPage *page) {
    // The date order is checked before any query; build() also returns false when the run is
    // stopped.
    if (FromDate->date() > ToDate->date()) {
        showError(
            QString("Начало периода (с %1) позже его конца (по %2): анализ не построен. Исправьте даты.")
                .arg(sqlDate(FromDate->date()), sqlDate(ToDate->date())),
            "Анализ");
        page->showState("Период задан неверно: начало позже конца.");
        return false;
    }
    const AnalysisRequest r = request();
    AnalysisStatement st;
    QStringList columns;
    // Each branch picks the statement and the column names that readAnalysisTable takes, and that
    // the matching fill method then reads by name through at().
    if (page == Output) {
        st = outputStatement(r);
        columns = {"period", "good1",  "good2",  "good3", "good4",   "good", "money1",
                   "money2", "money3", "money4", "money", "workers", "total"};
    } else if (page == Norms) {
        st = normsStatement(r);
        columns = {"w_id", "fio", "operation", "good", "expected", "fulfilment", "without_norm"};
    } else if (page == Defects) {
        st = defectsStatement(r);
        columns = {"kind", "category", "w_id", "pieces", "defects", "share", "cumulative", "rate"};
    } else {
        st = earningsStatement(r);
        columns = {"kind", "w_id", "fio", "month", "money", "hours", "per_hour"};
    }
    // The title is set before the run, so the waiting window and later exports name the page,
    // period and filters.
    page->title = QString("Анализ. %1, %2").arg(page->name, periodText());
    // Cleared before running, so a failure or a stop leaves the page stale and it is rebuilt next
    // time it is shown.
    page->setProperty("builtFor", QString());
    std::optional<AnalysisTable> table;
    try {
        const Runner &run = runner() ? runner() : Runner(runOnReportsServer);
        table = run(st, columns, page->title);
    } catch (...) {
        page->showState("Не построено: запрос к базе данных не выполнен (причина в сообщении).");
        throw;
    }
    if (!table) {
        page->showState("Построение остановлено: данные не показаны.");
        return false;
    }
    // Set only after rows arrived, including a result with no data, so an empty period is not
    // queried again on a tab switch.
    page->setProperty("builtFor", periodText() + "|" + page->name);
    // The page and its exports say how old a lagging standby's data are, as the reports do.
    if (!table->dataNote.isEmpty())
        page->title += QStringLiteral(". ") + table->dataNote;
    const auto sayDataAge = [&] {
        if (table->dataNote.isEmpty())
            return;
        const QString said = page->State->text();
        // The note is added after the fill methods have written the status line. A separator is
        // added unless the text already ends with a full stop.
        setStatusText(page->State, said + (said.endsWith('.') ? QStringLiteral(" ") : QStringLiteral(". ")) +
                                       table->dataNote + '.');
    };
    // On the Earnings page only kind 1 rows are per-worker data. Its other rows feed the year
    // chart, so that page is still filled when it has no worker rows.
    const bool none =
        page == Earnings
            ? std::none_of(table->rows.begin(), table->rows.end(),
                           [&](const QVector<QVariant> &row) { return row.value(0).toInt() == 1; })
            : table->rows.isEmpty();
    if (none && page != Earnings) {
        page->showState("Нет данных за период");
        sayDataAge();
        return true;
    }
    for (QPushButton *b : {page->SavePng, page->SavePdf, page->Copy, page->ToWorkbook})
        b->setEnabled(true);
    if (page == Output)
        fillOutput(*table);
    else if (page == Norms)
        fillNorms(*table);
    else if (page == Defects) {
        // Kept so that changing the Pareto choice can redraw without a new query.
        lastDefects_ = *table;
        fillDefects(*table);
    } else
        fillEarnings(*table);
    // No work in the period: the year's chart still shows the months around it.
    if (none)
        setStatusText(page->State, QStringLiteral("Нет данных за период"));
    sayDataAge();
    return true;
}

void AnalysisWindow::fillOutput(const AnalysisTable &t) {
    // Whether rows are months or days is decided by outputByMonth for the current request, and
    // that one answer names the chart, the axis, the table column and the status line.
    const bool byMonth = outputByMonth(request());
    QChart *chart = freshChart(Output->charts[0], "Выработка по " + QString(byMonth ? "месяцам" : "дням"));
    auto *bars = new QStackedBarSeries;
    const QStringList shifts{"Смена 1", "Смена 2", "Смена 3", "Переработка"};
    // Set s shows column money(s + 1), so the four shifts stack into each period's bar.
    for (int s = 0; s < 4; ++s)
        bars->append(barSet(shifts[s] + ", р.", s));
    QLineSeries *workers = lineSeries("Рабочих, чел.", Qt::DashLine);
    QStringList categories;
    QList<QStringList> rows;
    double most = 0, mostWorkers = 0;
    for (int i = 0; i < t.rows.size(); ++i) {
        const QString label = periodLabel(t.at(i, "period").toDate(), byMonth);
        categories << label;
        for (int s = 0; s < 4; ++s)
            bars->barSets()[s]->append(t.at(i, QString("money%1").arg(s + 1)).toDouble());
        workers->append(i, t.at(i, "workers").toDouble());
        // The left axis is scaled by the period's "money" total, which is the height of the
        // stacked bar; the workers line gets its own right axis.
        most = std::max(most, t.at(i, "money").toDouble());
        mostWorkers = std::max(mostWorkers, t.at(i, "workers").toDouble());
        // Twelve cells per row: the period, five piece counts, five sums and the worker count, in
        // the order of the twelve headers below.
        QStringList row{byMonth ? t.at(i, "period").toDate().toString("MM.yyyy")
                                : sqlDate(t.at(i, "period").toDate())};
        for (const char *c : {"good1", "good2", "good3", "good4", "good"})
            row << whole(t.at(i, c));
        for (const char *c : {"money1", "money2", "money3", "money4", "money"})
            row << money(t.at(i, c));
        row << whole(t.at(i, "workers"));
        rows << row;
    }
    plot(chart, bars, categoryAxis(byMonth ? "Месяц" : "День", categories), valueAxis("Сумма, р.", 0, most),
         workers, valueAxis("Рабочих, чел.", 0, mostWorkers));
    fillModel(Output->models[0],
              {byMonth ? "Месяц" : "День", "Годные, шт.: смена 1", "смена 2", "смена 3", "переработка",
               "всего", "Сумма, р.: смена 1", "смена 2", "смена 3", "переработка", "всего", "Рабочих"},
              rows);
    // The period's exact sum rounded once (not the sum of the rounded days).
    const QVariant total = t.rows.isEmpty() ? QVariant(0) : t.at(0, "total");
    setStatusText(Output->State, QString("%1: %2; сумма %3 р.")
                                     .arg(byMonth ? "По месяцам" : "По дням")
                                     .arg(countText(t.rows.size(), "строка", "строки", "строк"))
                                     .arg(russianNumber(total.toDouble(), 2)));
}

void AnalysisWindow::fillNorms(const AnalysisTable &t) {
    QList<QStringList> rows;
    struct Fulfilment {
        QString name;
        double value;
    };
    QList<Fulfilment> workers;
    qint64 withoutNorm = 0;
    for (int i = 0; i < t.rows.size(); ++i) {
        // A row with a NULL operation is a worker's total over all operations; other rows are per
        // operation, with the worker's name left blank.
        const bool total = t.at(i, "operation").isNull();
        rows << QStringList{total ? t.at(i, "fio").toString() : QString(),
                            total ? QStringLiteral("все операции") : t.at(i, "operation").toString(),
                            whole(t.at(i, "good")),
                            whole(t.at(i, "expected")),
                            percent(t.at(i, "fulfilment")),
                            whole(t.at(i, "without_norm"))};
        if (total) {
            withoutNorm += t.at(i, "without_norm").toLongLong();
            // Only totals with a fulfilment value reach the chart; the without-norm counts of all
            // totals are summed for the status line.
            if (!t.at(i, "fulfilment").isNull())
                workers << Fulfilment{t.at(i, "fio").toString(), t.at(i, "fulfilment").toDouble()};
        }
    }
    // Descending by fulfilment; the stable sort keeps equal values in statement order.
    std::stable_sort(workers.begin(), workers.end(),
                     [](const Fulfilment &a, const Fulfilment &b) { return a.value > b.value; });
    QChart *chart = freshChart(Norms->charts[0], "Выполнение норм по рабочим");
    auto *bars = new QStackedBarSeries;
    QBarSet *low = barSet("ниже 80 %", 2), *normal = barSet("от 80 до 150 %", 1),
            *high = barSet("выше 150 %", 4);
    QStringList names;
    // most starts at 100 so the norm line stays inside the axis even when every worker is below
    // it.
    double most = 100;
    int lows = 0, highs = 0;
    for (const Fulfilment &f : workers) {
        names << f.name;
        // Each worker has a nonzero value in exactly one of the three stacked sets, so every bar
        // has one fill. Exactly 80 and exactly 150 count as normal, while 150.1 counts as high.
        low->append(f.value < 80 ? f.value : 0);
        normal->append(f.value >= 80 && f.value <= 150 ? f.value : 0);
        high->append(f.value > 150 ? f.value : 0);
        lows += f.value < 80;
        highs += f.value > 150;
        most = std::max(most, f.value);
    }
    bars->append(low);
    bars->append(normal);
    bars->append(high);
    QLineSeries *norm = lineSeries("норма, 100 %");
    // The line runs from the left edge of the first category to the right edge of the last. With
    // no workers it still spans -0.5 to 0.5.
    norm->append(-0.5, 100);
    norm->append(std::max<qsizetype>(names.size(), 1) - 0.5, 100);
    plot(chart, bars, categoryAxis("Рабочий", names), valueAxis("Выполнение, %", 0, most), norm);
    fillModel(Norms->models[0],
              {"Рабочий", "Операция", "Годные, шт.", "По норме, шт.", "Выполнение, %", "Без норм, записей"},
              rows);
    setStatusText(Norms->State,
                  QString("Норма - наименьшая норма строки прейскуранта, штук за смену %1 ч. Ниже 80 %: %2; "
                          "выше 150 % (проверьте часы): %3. Без норм: %4.")
                      .arg(request().shiftHours)
                      .arg(countText(lows, "рабочий", "рабочих", "рабочих"))
                      .arg(countText(highs, "рабочий", "рабочих", "рабочих"))
                      .arg(countText(withoutNorm, "запись", "записи", "записей")));
}

void AnalysisWindow::fillDefects(const AnalysisTable &t) {
    // Index 0 shows kind 1, operations, and index 1 shows kind 2, product groups; kind 3 rows are
    // per-worker and always fill the second table.
    const int kind = ParetoBox->currentIndex() + 1;
    QChart *chart = freshChart(Defects->charts[0], QString("Брак %1 (Парето)").arg(ParetoBox->currentText()));
    auto *bars = new QBarSeries;
    QBarSet *defects = barSet("Брак, шт.", 0);
    QLineSeries *cumulative = lineSeries("Накоплено, %", Qt::DashLine);
    QStringList categories;
    QList<QStringList> pareto, workers;
    double most = 0;
    qint64 total = 0;
    for (int i = 0; i < t.rows.size(); ++i) {
        const int k = t.at(i, "kind").toInt();
        if (k == kind) {
            categories << t.at(i, "category").toString();
            defects->append(t.at(i, "defects").toDouble());
            // The cumulative share comes from the statement and is drawn at the category's
            // position, on the fixed 0 to 100 axis on the right.
            cumulative->append(categories.size() - 1, t.at(i, "cumulative").toDouble());
            most = std::max(most, t.at(i, "defects").toDouble());
            // Only rows of the chosen kind are summed, so the status line gives the defects of
            // that breakdown.
            total += t.at(i, "defects").toLongLong();
            pareto << QStringList{t.at(i, "category").toString(), whole(t.at(i, "defects")),
                                  percent(t.at(i, "share")), percent(t.at(i, "cumulative"))};
        } else if (k == 3) {
            workers << QStringList{t.at(i, "category").toString(), whole(t.at(i, "pieces")),
                                   whole(t.at(i, "defects")), percent(t.at(i, "rate"))};
        }
    }
    bars->append(defects);
    auto *share = new QValueAxis;
    share->setTitleText("Накоплено, %");
    share->setRange(0, 100);
    share->setLabelFormat("%.0f");
    plot(chart, bars, categoryAxis(kind == 1 ? "Вид операции" : "Группа изделий", categories),
         valueAxis("Брак, шт.", 0, most), cumulative, share);
    fillModel(Defects->models[0],
              {kind == 1 ? "Вид операции" : "Группа изделий", "Брак, шт.", "Доля, %", "Накоплено, %"},
              pareto);
    fillModel(Defects->models[1], {"Рабочий", "Штук", "Брак, шт.", "Брак, %"}, workers);
    setStatusText(Defects->State, categories.isEmpty() ? QStringLiteral("Брака за период нет.")
                                                       : QString("Брак за период: %1 шт.").arg(total));
}

void AnalysisWindow::fillEarnings(const AnalysisTable &t) {
    // The worker filter's id, which is 0 for "(все)". A worker counts as chosen only if a kind 1
    // row with that id has a per-hour value.
    const Id chosen = request().worker;
    QList<QStringList> workers, months;
    QVector<double> perHour;
    double chosenValue = -1;
    QString chosenName;
    QChart *year = freshChart(Earnings->charts[1],
                              QString("Заработок цеха по месяцам %1 г.").arg(request().from.year()));
    auto *moneyBars = new QBarSeries;
    QBarSet *moneySet = barSet("Сумма, р.", 1);
    QLineSeries *hours = lineSeries("Часы", Qt::DashLine);
    QStringList monthNames;
    // Rows other than kind 1 are monthly totals keyed by their month number; a later row for the
    // same month replaces an earlier one.
    QHash<int, int> yearRows; // month -> its row
    double mostMoney = 0, mostHours = 0;
    for (int i = 0; i < t.rows.size(); ++i) {
        if (t.at(i, "kind").toInt() == 1) {
            workers << QStringList{t.at(i, "fio").toString(), money(t.at(i, "money")),
                                   whole(t.at(i, "hours")), money(t.at(i, "per_hour"))};
            if (!t.at(i, "per_hour").isNull()) {
                perHour << t.at(i, "per_hour").toDouble();
                if (t.at(i, "w_id").toLongLong() == chosen) {
                    chosenValue = perHour.last();
                    chosenName = t.at(i, "fio").toString();
                }
            }
        } else {
            yearRows.insert(t.at(i, "month").toDate().month(), i);
        }
    }
    // All twelve months of the year, those without work at zero.
    for (int month = 1; month <= 12; ++month) {
        // The year is that of the period's start, and months missing from the result are drawn and
        // listed at zero.
        const QString name = QDate(request().from.year(), month, 1).toString("MM.yyyy");
        const int i = yearRows.value(month, -1);
        const double m = i < 0 ? 0 : t.at(i, "money").toDouble(), h = i < 0 ? 0 : t.at(i, "hours").toDouble();
        monthNames << name;
        moneySet->append(m);
        hours->append(month - 1, h);
        mostMoney = std::max(mostMoney, m);
        mostHours = std::max(mostHours, h);
        months << QStringList{name, i < 0 ? money(0) : money(t.at(i, "money")),
                              i < 0 ? whole(0) : whole(t.at(i, "hours"))};
    }
    moneyBars->append(moneySet);
    plot(year, moneyBars, categoryAxis("Месяц", monthNames), valueAxis("Сумма, р.", 0, mostMoney), hours,
         valueAxis("Часы, ч", 0, mostHours));

    // The workshop's money per hour in ten equal bins (fewer for few workers); the chosen worker's
    // bin apart.
    QChart *histogram = freshChart(Earnings->charts[0], "Заработок в час по рабочим");
    auto *bins = new QStackedBarSeries;
    QBarSet *others = barSet("Рабочих", 1),
            *own = barSet(chosenName.isEmpty() ? "Выбранный рабочий" : chosenName, 2);
    QStringList binNames;
    if (!perHour.isEmpty()) {
        const double low = *std::min_element(perHour.begin(), perHour.end());
        const double high = *std::max_element(perHour.begin(), perHour.end());
        // Up to ten bins, but no more bins than workers. Equal values give a single bin of width
        // 1.
        const int count = high > low ? std::min<int>(10, int(perHour.size())) : 1;
        const double width = count > 1 ? (high - low) / count : 1;
        QVector<int> counts(count, 0);
        int chosenBin = -1;
        // For example, with low 100, high 300 and ten workers, the width is 20 and 219.9 falls in
        // bin 5. The top value, 300, would fall in bin 10 and is clamped into the last bin, 9.
        auto binOf = [&](double v) { return std::min(count - 1, int(std::floor((v - low) / width))); };
        for (double v : perHour)
            ++counts[binOf(v)];
        if (chosenValue >= 0) {
            chosenBin = binOf(chosenValue);
            // The chosen worker is taken out of the common count and drawn as a separate set
            // stacked in the same bin, so the bin's height is unchanged.
            --counts[chosenBin];
        }
        for (int b = 0; b < count; ++b) {
            binNames << (count > 1 ? QString("%1-%2").arg(decimalText(low + b * width, 0),
                                                          decimalText(low + (b + 1) * width, 0))
                                   : decimalText(low, 0));
            others->append(counts[b]);
            own->append(b == chosenBin ? 1 : 0);
        }
    }
    bins->append(others);
    // The chosen worker's bar only when a worker with hours is chosen.
    if (chosenValue >= 0)
        bins->append(own);
    else
        delete own;
    QBarCategoryAxis *hx = categoryAxis("Заработок в час, р.", binNames);
    hx->setLabelsAngle(-45);
    hx->setTruncateLabels(false);
    // The axis is at least 1 worker high, so an empty histogram still has a range.
    double tallest = 1;
    for (int b = 0; b < others->count(); ++b)
        tallest = std::max(tallest, others->at(b) + (chosenValue >= 0 ? own->at(b) : 0));
    plot(histogram, bins, hx, valueAxis("Рабочих, чел.", 0, tallest));
    fillModel(Earnings->models[0], {"Рабочий", "Сумма, р.", "Часы", "В час, р."}, workers);
    fillModel(Earnings->models[1], {"Месяц", "Сумма, р.", "Часы"}, months);
    QString state = QString("Рабочих с часами: %1.").arg(perHour.size());
    if (chosenValue >= 0) {
        const auto above =
            std::count_if(perHour.begin(), perHour.end(), [&](double v) { return v > chosenValue; });
        state += QString(" %1: %2 р. в час, %3-е место из %4.")
                     .arg(chosenName, russianNumber(chosenValue, 2))
                     .arg(above + 1)
                     .arg(perHour.size());
    }
    setStatusText(Earnings->State, state);
}
