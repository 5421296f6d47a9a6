/*
 * A dialog that prints the four period reports, exports the product summary to a spreadsheet and
 * holds the pay statements' month, year and worker choice. A report button passes its
 * SummaryReport and its own query to runReport. runReport refuses a reversed period, binds the
 * dates and builds a statement that may be read in portions, restricted by product kind. If a
 * previewer is installed it hands over the whole prepared report; otherwise it reads rows on a
 * background connection and previews from the first page. statementMonthChosen_ keeps the
 * statements' month following the first date until the clerk picks a month, and is reset on each
 * hide.
 */
#include "reports/summary_reports_window.h"

#include "core/formatting.h"
#include "reports/engine/background_rows.h"
#include "reports/engine/report_preview.h"
#include "reports/spreadsheet_export.h"
#include "reports/summary_report_layouts.h"
#include "ui/data_module.h"
#include "ui/date_typing.h"
#include "ui/editor_dialog.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/seams.h"
#include "ui/window_lock.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Tests take the whole prepared report instead of the preview window.
std::function<void(const PreparedReport &, const QString &)> &previewerRef() {
    // One holder shared by every window of this class; while it is empty, runReport takes the
    // background-read and preview path.
    static std::function<void(const PreparedReport &, const QString &)> p;
    return p;
}
} // namespace

void TForm18::setPreviewer(std::function<void(const PreparedReport &, const QString &)> previewer) {
    previewerRef() = std::move(previewer);
}

const std::function<void(const PreparedReport &, const QString &)> &TForm18::previewer() {
    return previewerRef();
}

// The two summary queries share the name t_Report but are separate datasets. The export query runs
// on the reports database, the others on ADO_DB.
TForm18::TForm18(QWidget *parent)
    : QDialog(parent), t_Report16(forms().DataModule6->ADO_DB, "t_Report"),
      t_Report17(forms().DataModule6->ADO_DB, "t_Report"), w_Report(forms().DataModule6->ADO_DB, "w_Report"),
      i_Report(forms().DataModule6->ADO_DB, "i_Report"),
      XLS_Rep(forms().DataModule6->reportsDatabase(), "XLS_Rep") {
    setObjectName("Form18");
    setWindowTitle("Отчеты (8)");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Each query starts with its report's own text; boundStatement later compares the query's text
    // with this to decide whether to read in portions.
    t_Report16.setSql(TForm16().sql);
    t_Report17.setSql(TForm17().sql);
    w_Report.setSql(TForm20().sql);
    i_Report.setSql(TForm21().sql);
    XLS_Rep.setSql(summaryExportSql());

    auto *layout = new QVBoxLayout(this);
    RadioGroup1 = boldGroupBox("Вид продукции", this);
    auto *kinds = new QVBoxLayout(RadioGroup1);
    KindAll = new QRadioButton("Все", RadioGroup1);
    KindFinished = new QRadioButton("Готовая продукция", RadioGroup1);
    KindBlanks = new QRadioButton("Заготовки", RadioGroup1);
    for (QRadioButton *b : {KindAll, KindFinished, KindBlanks})
        kinds->addWidget(b);
    KindAll->setChecked(true);
    layout->addWidget(RadioGroup1);

    GroupBox1 = boldGroupBox("Период отбора", this);
    auto *period = new QHBoxLayout(GroupBox1);
    // Builds one label-and-date pair; the label's buddy lets its caption lead focus to the date.
    auto date = [&](QDateEdit *&d, const char *name, const QString &caption) {
        auto *l = new QLabel(caption, GroupBox1);
        d = new QDateEdit(GroupBox1);
        acceptTypedDates(d);
        d->setObjectName(name);
        d->setCalendarPopup(true);
        d->setDisplayFormat("dd.MM.yyyy");
        l->setBuddy(d);
        period->addWidget(l);
        period->addWidget(d);
    };
    date(DTPicker1, "DTPicker1", "с");
    date(DTPicker2, "DTPicker2", "по");
    // The second date is not included: the days the reports cover are said beside the dates, so
    // that a clerk who sets the month's last day sees at once that it is left out.
    LabelCovers = new QLabel(GroupBox1);
    LabelCovers->setObjectName("LabelCovers");
    LabelCovers->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    LabelCovers->setFocusPolicy(Qt::TabFocus);
    period->addWidget(LabelCovers);
    for (QDateEdit *d : {DTPicker1, DTPicker2})
        connect(d, &QDateEdit::dateChanged, this, [this] { showCoveredDays(); });
    showCoveredDays();
    layout->addWidget(GroupBox1);

    Button4 = addPanelButton(this, layout, "Button4", "Отчет по рабочим");
    Button2 = addPanelButton(this, layout, "Button2", "Отчет по продукции");
    Button1 = addPanelButton(this, layout, "Button1", "Детальный отчет по рабочим");
    Button3 = addPanelButton(this, layout, "Button3", "Детальный отчет по продукции");
    // Must run after DTPicker1 exists, because it connects to its dateChanged. It must also run
    // before the tab order below, which uses MonthBox, YearBox and the worker controls it creates.
    buildPayStatements(layout);
    Button6 = addPanelButton(this, layout, "Button6", "Excel (0 из 0)");
    Button5 = addPanelButton(this, layout, "Button5", "Выход");
    // Tab goes down the window, but Excel (Button6) comes after Exit (Button5).
    setTabOrder(KindAll, DTPicker1);
    setTabOrder(DTPicker1, DTPicker2);
    setTabOrder(DTPicker2, LabelCovers);
    setTabOrder(LabelCovers, Button4);
    setTabOrder(Button4, Button2);
    setTabOrder(Button2, Button1);
    setTabOrder(Button1, Button3);
    setTabOrder(Button3, MonthBox);
    setTabOrder(MonthBox, YearBox);
    setTabOrder(YearBox, AllWorkers);
    setTabOrder(AllWorkers, OneWorker);
    setTabOrder(OneWorker, WorkerEdit);
    setTabOrder(WorkerEdit, Button8);
    setTabOrder(Button8, Button7);
    setTabOrder(Button7, Button5);
    setTabOrder(Button5, Button6);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button4, &QPushButton::clicked, this, guarded([this] { runReport(TForm16(), t_Report16); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { runReport(TForm17(), t_Report17); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { runReport(TForm20(), w_Report); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { runReport(TForm21(), i_Report); }));
    connect(Button6, &QPushButton::clicked, this, guarded([this] { Button6Click(); }));
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
    // The worker picker and pay statements are callbacks set from outside; while one is unset its
    // button does nothing.
    connect(Button8, &QPushButton::clicked, this, guarded([this] {
                if (pickWorker)
                    pickWorker();
            }));
    connect(Button7, &QPushButton::clicked, this, guarded([this] {
                if (payStatements)
                    payStatements();
            }));
}

void TForm18::buildPayStatements(QVBoxLayout *layout) {
    GroupBox2 = boldGroupBox("Расчетные листки", this);
    auto *form = new QGridLayout(GroupBox2);
    auto *monthLabel = new QLabel("Месяц", GroupBox2);
    MonthBox = new QComboBox(GroupBox2);
    MonthBox->setObjectName("MonthBox");
    MonthBox->addItems(monthNames());
    monthLabel->setBuddy(MonthBox);
    auto *yearLabel = new QLabel("Год", GroupBox2);
    YearBox = new QSpinBox(GroupBox2);
    YearBox->setObjectName("YearBox");
    YearBox->setRange(1000, 9999);
    yearLabel->setBuddy(YearBox);
    AllWorkers = new QRadioButton("Все рабочие", GroupBox2);
    AllWorkers->setObjectName("AllWorkers");
    OneWorker = new QRadioButton("Рабочий:", GroupBox2);
    OneWorker->setObjectName("OneWorker");
    WorkerEdit = new QLineEdit(GroupBox2);
    WorkerEdit->setObjectName("WorkerEdit");
    WorkerEdit->setReadOnly(true);
    WorkerEdit->setAccessibleName("Рабочий");
    WorkerEdit->setPlaceholderText("не выбран");
    Button8 = new QPushButton("Выбрать…", GroupBox2);
    Button8->setObjectName("Button8");
    Button8->setAccessibleName("Выбрать рабочего");
    Button7 = new QPushButton("Расчетные листки", GroupBox2);
    Button7->setObjectName("Button7");
    // Enter in the window is not taken by these as it would be by a dialog's first button.
    for (QPushButton *b : {Button7, Button8})
        b->setAutoDefault(false);
    AllWorkers->setChecked(true);
    form->addWidget(monthLabel, 0, 0);
    form->addWidget(MonthBox, 0, 1);
    form->addWidget(yearLabel, 0, 2);
    form->addWidget(YearBox, 0, 3);
    form->addWidget(AllWorkers, 1, 0, 1, 4);
    form->addWidget(OneWorker, 2, 0);
    form->addWidget(WorkerEdit, 2, 1, 1, 2);
    form->addWidget(Button8, 2, 3);
    form->addWidget(Button7, 3, 0, 1, 4);
    // The name field belongs to the one-worker choice; the month follows the period's first date
    // as the launcher sets it, and stays as the user then chooses.
    auto follow = [this] { WorkerEdit->setEnabled(OneWorker->isChecked()); };
    connect(OneWorker, &QRadioButton::toggled, this, follow);
    follow();
    // Until the clerk chooses a month of their own in this opening of the window.
    connect(DTPicker1, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (statementMonthChosen_)
            return;
        // Without the blockers, this programmatic change would fire the handlers below and mark
        // the month as chosen by the clerk.
        const QSignalBlocker quietMonth(MonthBox), quietYear(YearBox);
        // Months are 1-based and the box's items 0-based: month 3 selects index 2.
        MonthBox->setCurrentIndex(d.month() - 1);
        YearBox->setValue(d.year());
    });
    connect(MonthBox, &QComboBox::currentIndexChanged, this, [this] { statementMonthChosen_ = true; });
    connect(YearBox, &QSpinBox::valueChanged, this, [this] { statementMonthChosen_ = true; });
    // These calls are not blocked, so they fire the handlers that set statementMonthChosen_ to
    // true; the next line resets it so the month keeps following the first date.
    MonthBox->setCurrentIndex(DTPicker1->date().month() - 1);
    YearBox->setValue(DTPicker1->date().year());
    statementMonthChosen_ = false;
    layout->addWidget(GroupBox2);
}

int TForm18::statementMonth() const {
    return MonthBox->currentIndex() + 1;
}

int TForm18::statementYear() const {
    return YearBox->value();
}

void TForm18::setStatementWorker(Id id, const QString &name) {
    StatementWorker = id;
    WorkerEdit->setText(name);
    OneWorker->setChecked(true);
}

void TForm18::applyRole(Role role) {
    // Only Foreman and Warehouse are restricted. Button3, the detailed report by products, stays
    // enabled for them.
    const bool restricted = role == Role::Foreman || role == Role::Warehouse;
    for (QPushButton *b : {Button1, Button2, Button4, Button6})
        b->setEnabled(!restricted);
    // Those who may read the detailed report by workers may read the statements it agrees with.
    GroupBox2->setEnabled(!restricted);
    // Warehouse always reports finished products only: the kind is forced to index 1 and the group
    // is disabled so it cannot be changed back.
    if (role == Role::Warehouse)
        setKindIndex(1);
    RadioGroup1->setEnabled(role != Role::Warehouse);
}

int TForm18::kindIndex() const {
    // Index 0 is all kinds, 1 finished products, 2 blanks; setKindIndex treats any other value as
    // 0.
    return KindFinished->isChecked() ? 1 : (KindBlanks->isChecked() ? 2 : 0);
}

void TForm18::setKindIndex(int index) {
    (index == 1 ? KindFinished : (index == 2 ? KindBlanks : KindAll))->setChecked(true);
}

void TForm18::bindPeriod(Dataset &query, int parameters) {
    // Odd-numbered parameters take the first date and even ones the second. With 4 parameters:
    // data1 and data3 are the start, data2 and data4 the end.
    for (int k = 1; k <= parameters; ++k)
        query.setParam(QString("data%1").arg(k), k % 2 ? DTPicker1->date() : DTPicker2->date());
}

void TForm18::applyKind(Dataset &query) {
    const int kind = kindIndex();
    // Kind 1 keeps rows with naimen=0 and kind 2 rows with naimen=1; kind 0 turns filtering off
    // instead of leaving an empty filter active.
    query.setFilter(kind == 1 ? "naimen=0" : (kind == 2 ? "naimen=1" : ""));
    query.setFiltered(kind != 0);
}

void TForm18::showCoveredDays() {
    LabelCovers->setText(coveredDaysText(DTPicker1->date(), DTPicker2->date()));
    LabelCovers->setAccessibleName(LabelCovers->text());
}

QString TForm18::periodTitle(const QString &prefix) const {
    // The office's short date form, whatever the workstation's locale; then the days covered.
    return prefix + sqlDate(DTPicker1->date()) + " по " + sqlDate(DTPicker2->date()) + " (" +
           coveredDaysText(DTPicker1->date(), DTPicker2->date()) + ")";
}

// The query is closed first so its parameters can be rebound. The kind becomes a field and value
// restriction on the rows, the same mapping as applyKind. Kind 1 gives ("naimen", 0), kind 2 gives
// ("naimen", 1), and kind 0 gives an empty field, meaning no restriction.
TForm18::BoundStatement TForm18::boundStatement(const SummaryReport &report, Dataset &query) {
    query.close();
    bindPeriod(query, report.parameters);
    const int kind = kindIndex();
    // The last two members are the keys and portion statements; left empty, the statement is read
    // whole.
    PortionedStatement statement{query.sqlText(), query.boundParams(), {}, {}};
    // Read in portions when the query is the report's own (a query given another text is read whole).
    if (query.sqlText() == report.sql.join('\n')) {
        statement.keysSql = report.keysSql;
        statement.portionSql = report.portionSql;
    }
    return {statement, kind == 0 ? QString() : QStringLiteral("naimen"), kind == 2 ? 1 : 0};
}

// The source is fetched before the query is bound. The title is kept in preparedTitle_ because
// runReport passes it to the installed previewer after prepare returns.
std::unique_ptr<ReportPreparation> TForm18::startPreparation(const SummaryReport &report, Dataset &query) {
    // The rows are read as they come and drawn at once: a year's report never holds them all.
    const TDataModule6::ReportsSource source = forms().DataModule6->reportsSource();
    const BoundStatement s = boundStatement(report, query);
    auto rows = std::make_unique<QueryRows>(forms().DataModule6->reportsDatabase(), s.statement, s.onlyField,
                                            s.onlyValue);
    preparedTitle_ = withNote(periodTitle(report.titlePrefix), source);
    return std::make_unique<ReportPreparation>(report.layout(preparedTitle_), std::move(rows));
}

// Reads and lays out every row before returning, under a wait cursor; only the previewer path uses
// it.
PreparedReport TForm18::prepare(const SummaryReport &report, Dataset &query) {
    WaitCursor wait;
    std::unique_ptr<ReportPreparation> preparation = startPreparation(report, query);
    preparation->finish();
    return preparation->report();
}

QString TForm18::withNote(const QString &title, const TDataModule6::ReportsSource &source) {
    // A note is joined with a full stop: title "T" and note "N" give "T. N".
    return source.dataNote.isEmpty() ? title : title + QStringLiteral(". ") + source.dataNote;
}

void TForm18::hideEvent(QHideEvent *e) {
    // The next opening's period sets the statements' month again.
    statementMonthChosen_ = false;
    // Resetting before the base handler means a reopened window follows the first date again, even
    // if the clerk picked a month last time.
    QDialog::hideEvent(e);
}

bool TForm18::periodRefused() {
    // Equal dates are accepted; only a start after the end is refused, with a message naming both
    // dates.
    if (DTPicker1->date() <= DTPicker2->date())
        return false;
    showError(QString("Начало периода (с %1) позже его конца (по %2): отчет не построен. Исправьте даты.")
                  .arg(sqlDate(DTPicker1->date()), sqlDate(DTPicker2->date())),
              "Отчеты");
    return true;
}

bool TForm18::statementYearRefused() {
    // The box takes any four digits, so that a year out of range is said rather than silently
    // replaced by the one before.
    const int year = YearBox->value();
    // The spin box allows 1000 to 9999, a wider range than this check accepts, so an out-of-range
    // year reaches this message.
    if (year >= kFirstStatementYear && year <= kLastStatementYear)
        return false;
    showError(QString("Год %1 вне допустимого диапазона (%2-%3).")
                  .arg(year)
                  .arg(kFirstStatementYear)
                  .arg(kLastStatementYear),
              "Расчетные листки");
    return true;
}

void TForm18::runReport(const SummaryReport &report, Dataset &query) {
    if (periodRefused())
        return;
    // With a previewer installed the whole report is prepared synchronously and nothing runs in
    // the background.
    if (previewerRef()) {
        const PreparedReport prepared = prepare(report, query);
        previewerRef()(prepared, preparedTitle_);
        return;
    }
    // The statement runs on a connection of its own while the window says that it works and can
    // stop it: a big year takes seconds before its first row.
    const TDataModule6::ReportsSource source = forms().DataModule6->reportsSource();
    const QString title = withNote(periodTitle(report.titlePrefix), source);
    const BoundStatement s = boundStatement(report, query);
    auto rows =
        std::make_unique<BackgroundRows>(source.connectionString, s.statement, s.onlyField, s.onlyValue);
    // When the wait ends with false, the report is dropped without any preview.
    if (!waitForStatement(*rows, title))
        return;
    // A failure of the background statement surfaces here as an exception, before any layout work
    // starts.
    rows->throwIfFailed();
    auto preparation = std::make_unique<ReportPreparation>(report.layout(title), std::move(rows));
    {
        // The wait cursor covers only the first page's layout; the preparation is then moved into
        // the preview along with its rows.
        WaitCursor wait;
        preparation->makeFirstPage();
    }
    previewReport(std::move(preparation), title);
}

void TForm18::Button6Click() {
    if (periodRefused())
        return;
    // The lock holds for the whole export, while processEvents below keeps the window repainting.
    const WindowLock lock(this);
    XLS_Rep.close();
    // Read where the reports read (a standby when there is one); a lag is said before.
    forms().DataModule6->reportsSource();
    // The export statement always has two parameters, data1 the start and data2 the end, and is
    // filtered by kind like the reports.
    bindPeriod(XLS_Rep, 2);
    applyKind(XLS_Rep);
    XLS_Rep.open();
    SpreadsheetApp &app = sharedSpreadsheetApp();
    // A return of -1 means no workbook was opened; the query is closed and nothing is written.
    if (SpreadsheetExport::OpenWorkbook(app, "") == -1) {
        XLS_Rep.close();
        return;
    }
    using SpreadsheetExport::WriteCell;
    const int lines = XLS_Rep.recordCount();
    // The caption shows progress as rows written out of the query's record count, starting from 0.
    Button6->setText(QString("Excel (0 из %1)").arg(lines));
    const QStringList headings{"Наименование", "Операция", "Вид продукции", "Коробки", "Кол-во"};
    for (int c = 0; c < headings.size(); ++c)
        WriteCell(app, 1, c + 1, 1, headings[c]);
    // Row 1 holds the headings, so data starts at row 2; row - 1 is the number of records written
    // so far.
    int row = 2;
    // Mass is written with the workstation's decimal separator rather than always a point.
    const QChar point = QLocale().decimalPoint().at(0);
    for (XLS_Rep.first(); !XLS_Rep.eof(); XLS_Rep.next(), ++row) {
        const int color = XLS_Rep.asInt("color");
        QString operation = XLS_Rep.text("vid").trimmed();
        // Colour 1 adds " (грунт)", another positive value such as 5 adds " (цвет: 5)", and 0 or
        // less adds nothing.
        if (color > 0)
            operation += color == 1 ? QString(" (грунт)") : QString(" (цвет: %1)").arg(color);
        WriteCell(app, 1, 1, row, XLS_Rep.text("nom"));
        WriteCell(app, 1, 2, row, operation);
        WriteCell(app, 1, 3, row, productKindName(XLS_Rep.asInt("naimen")));
        WriteCell(app, 1, 4, row, shortestNumber(XLS_Rep.asDouble("mass"), point));
        // The quantity is rounded to a whole number; mass is not rounded.
        WriteCell(app, 1, 5, row, QString::number(qRound64(XLS_Rep.asDouble("kolvo"))));
        Button6->setText(QString("Excel (%1 из %2)").arg(row - 1).arg(lines));
        // Lets the progress caption repaint during a long export.
        QApplication::processEvents();
    }
    // The workbook is shown only after every row is written.
    SpreadsheetExport::SetVisible(app, true);
    XLS_Rep.close();
}
