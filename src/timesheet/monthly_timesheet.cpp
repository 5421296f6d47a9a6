/*
 * A monthly timesheet window over four views of the month's h_tabel rows: piecework, household
 * work, average-piece work and overall. Each view is a Dataset with fixed SQL from viewSql and its
 * own DatasetModel, and one grid shows whichever view CurrentView names. prepare sets Tag and
 * CurrentView, attaches that model, sets the month and year boxes and calls monthRefresh.
 * monthRefresh binds the month, reopens the view and the footer totals, checks for missing
 * piecework rows and ends in applyColumns. Changing either box runs monthRefresh again. The
 * buttons reopen the view, rebuild the household rows, or write the rows to a spreadsheet.
 */
#include "timesheet/monthly_timesheet.h"

#include "core/db_error.h"
#include "core/formatting.h"
#include "core/money_rule.h"
#include "reports/spreadsheet_export.h"
#include "timesheet/month_rebuild.h"
#include "ui/data_module.h"
#include "ui/dataset_model.h"
#include "ui/editor_dialog.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/input_checks.h"
#include "ui/seams.h"
#include "ui/window_lock.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Grid columns: the name, the night flag, days 1..31, then money, hours and money per hour.
constexpr int kNameColumn = 0;
// These are column indices as the constructor builds them: name 0, night 1, days 1..31 at 2..32,
// then money 33, hours 34 and per hour 35. Day d is therefore column d+1.
constexpr int kNightColumn = 1;
constexpr int kFirstDayColumn = 2;
constexpr int kPerHourColumn = 35;
// Widths are in pixels. applyColumns also uses them to widen the name column by the width of the
// hidden columns.
constexpr int kNameWidth = 208;
constexpr int kDayWidth = 20;

// Every view selects all 31 days whatever the month's length. Every item but the last ends with a
// comma, so the list stops right before the FROM line.
QStringList dayLines() {
    QStringList lines;
    for (int d = 1; d <= 31; ++d)
        lines << QString("\tsum(h.d%1)\td%1%2").arg(d).arg(d < 31 ? "," : "");
    return lines;
}

// The month's pay lines of some kinds (night: for household kinds), summed per worker.
QString monthLinesSql(const QString &kinds) {
    // pay_lines gets :d_date2 as the month's first day and :d_date1 as the next month's first day,
    // as bindMonth and monthRefresh set them. %1 is the filter on the line kinds.
    return QString("with l as (select w_id, night, sum(hours) t, sum(amount) m from accounts_dep.pay_lines("
                   "cast(:d_date2 as date), cast(:d_date1 as date)) where %1 group by w_id, night)")
        .arg(kinds);
}

// Money per hour of a worker's lines, in kopecks.
const QString kPerHour =
    "case when coalesce(min(l.t),0)=0 then 0 else accounts_dep.kopecks(coalesce(min(l.m)/"
    "min(l.t),0))::numeric(10,2) end average_price,";

// The household and average-piece views share this text. They differ only in the pay-line kind
// summed and the i_type of rows listed. Lines join the row with the same night flag, so a worker's
// day and night rows get separate totals. min() lifts the l values into the grouped select.
QString householdSql(int type) {
    const QString t = QString::number(type);
    QStringList lines{
        monthLinesSql(QString("kind=%1").arg(type == kHouseholdWork ? kHouseholdLines : kAveragePieceLines)),
        "select p.s_caption fio, p.id,h.i_type, case when h.i_night=0 then 'дн.' else 'ноч.' end as s_night, "
        "h.i_night, min(l.t) i_time, accounts_dep.kopecks(min(l.m))::numeric(10,2) f_price,",
        kPerHour,
    };
    // The day sums close the select list; the item before them ends with a comma.
    lines << dayLines();
    lines << "from  cmn_contractor.person p join accounts_dep.h_tabel h on h.w_id=p.id"
          << "left join l on l.w_id=p.id and l.night=h.i_night"
          << "where h.year=:i_year and h.month=:i_month and i_type=" + t + " "
          << "group by p.id, p.s_caption, h.i_type, h.i_night"
          << "order by fio";
    return lines.join('\n');
}
} // namespace

// Each view sums the month's pay lines once per worker and joins them to the worker's rows: a
// subquery per worker made the view grow faster than the workshop. Exact sums, rounded once.
QString TForm27::viewSql(Mode mode) {
    QStringList lines;
    switch (mode) {
    // Here the lines join on the worker alone, without the night flag, and only rows with i_type 0
    // are listed.
    case Piecework:
        lines << monthLinesSql(pieceWorkSql("kind"))
              << "select p.s_caption fio, p.id,h.i_type, min(l.t) i_time, "
                 "accounts_dep.kopecks(min(l.m))::numeric(10,2) f_price,"
              << kPerHour;
        lines << dayLines();
        lines << "from  cmn_contractor.person p join accounts_dep.h_tabel h on h.w_id=p.id"
              << "left join l on l.w_id=p.id"
              << "where h.year=:i_year and h.month=:i_month and i_type=0"
              << "group by p.id, p.s_caption, h.i_type"
              << "order by fio";
        return lines.join('\n');
    case Household:
        return householdSql(kHouseholdWork);
    case AveragePiece:
        return householdSql(kAveragePieceWork);
    // The hours and money are coalesced to 0, since a worker taken in for back pay may have no
    // lines counted as hours.
    case Overall:
        // A worker paid back pay in the month has a line even without hours in it.
        lines << "with l as (select w_id, sum(hours) t, sum(amount) m, bool_or(kind=" +
                     QString::number(kBackPayLines) +
                     ") b from accounts_dep.pay_lines("
                     "cast(:d_date2 as date), cast(:d_date1 as date)) group by w_id)"
              << "select p.s_caption fio, p.id, coalesce(min(l.t),0) i_time,"
              << "accounts_dep.kopecks(coalesce(min(l.m),0))::numeric(10,2) f_price,";
        lines << dayLines();
        // The worker set is the union of anyone with an h_tabel row in the month and anyone whose
        // lines include back pay (l.b). h is then left-joined, so such a worker's day cells stay
        // empty.
        lines << "from (select h0.w_id from accounts_dep.h_tabel h0 where h0.year=:i_year and "
                 "h0.month=:i_month "
                 "union select l.w_id from l where l.b) k join cmn_contractor.person p on p.id=k.w_id"
              << "left join accounts_dep.h_tabel h on h.w_id=k.w_id and h.year=:i_year and h.month=:i_month"
              << "left join l on l.w_id=k.w_id"
              << "group by p.id, p.s_caption"
              << "order by fio"
              << "";
        return lines.join('\n');
    }
    // Reached only by a value outside the four modes.
    return {};
}

TForm27::TForm27(QWidget *parent)
    : QDialog(parent), H_Tabel0(forms().DataModule6->ADO_DB, "H_Tabel0"),
      H_Tabel7777(forms().DataModule6->ADO_DB, "H_Tabel7777"),
      H_Tabel7778(forms().DataModule6->ADO_DB, "H_Tabel7778"),
      H_Tabel_all(forms().DataModule6->ADO_DB, "H_Tabel_all"), q_year(forms().DataModule6->ADO_DB, "q_year"),
      monthTotals(forms().DataModule6->ADO_DB, "monthTotals") {
    setObjectName("Form27");
    // Each view's SQL is set once here; switching months changes only its parameters.
    H_Tabel0.setSql({viewSql(Piecework)});
    H_Tabel7777.setSql({viewSql(Household)});
    H_Tabel7778.setSql({viewSql(AveragePiece)});
    H_Tabel_all.setSql({viewSql(Overall)});
    // These are the years that have timesheet rows. fillYears adds the wanted year when it is
    // missing.
    q_year.setSql({"select distinct ht.year from accounts_dep.h_tabel ht order by year"});
    // The month's totals of each kind and of all: the exact sums of its lines, rounded once, in
    // one walk over the month's pay lines.
    const QString kindTotal = "accounts_dep.kopecks(sum(amount) filter (where %1))::numeric(20,2) as %2, ";
    // Builds one select with each kind's sum through a filter plus the total of all lines.
    // kindTotal's %1 is the filter and %2 the alias. prepend puts "select " before the first
    // column only.
    monthTotals.setSql(
        {kindTotal.arg(QString("kind=%1").arg(kAveragePieceLines), "price8").prepend("select ") +
         kindTotal.arg(QString("kind=%1").arg(kHouseholdLines), "price7") +
         kindTotal.arg(pieceWorkSql("kind"), "price") +
         "accounts_dep.kopecks(sum(amount))::numeric(20,2) as all_price from "
         "accounts_dep.pay_lines(cast(:d_date2 as date), cast(:d_date1 as date))"});

    auto *layout = new QVBoxLayout(this);
    DBGrid = newRowGrid(this, "DBGrid");
    DBGrid->setItemDelegate(new OwnColourDelegate(DBGrid));
    useOfficeGridFont(DBGrid);
    // The day columns are 20 px wide. Without elision their text is clipped rather than replaced
    // by an ellipsis.
    DBGrid->setTextElideMode(Qt::ElideNone);
    layout->addWidget(DBGrid, 1);

    // All four models share this column list; applyColumns hides the columns a mode or month does
    // not use.
    QVector<GridColumn> columns{{"fio", "Фамилия И. О.", kNameWidth}, {"s_night", " ", 30, Qt::AlignCenter}};
    for (int d = 1; d <= 31; ++d)
        columns.append({QString("d%1").arg(d), QString::number(d), kDayWidth, Qt::AlignCenter});
    columns.append({"f_price", "Итого (р.)", 66, Qt::AlignRight | Qt::AlignVCenter, true, true});
    columns.append({"i_time", "Итого (ч.)", 66, Qt::AlignCenter});
    columns.append({"average_price", "Час (р.)", 66, Qt::AlignCenter, true, true});
    for (Dataset *view : {&H_Tabel0, &H_Tabel7777, &H_Tabel7778, &H_Tabel_all}) {
        auto *model = new DatasetModel(view, columns, this);
        // Weekends in red; the three totals bold on their own background.
        auto weekendDay = [this](int column) {
            // For example, column 2 is day 1 and column 32 is day 31. In a 30-day month day 31
            // fails the daysInMonth check before a date is built. year() and month() are read at
            // each call, so the red follows the boxes.
            const int day = column - kFirstDayColumn + 1;
            return day >= 1 && day <= 31 && QDate(year(), month(), 1).daysInMonth() >= day &&
                   isWeekend(QDate(year(), month(), day));
        };
        model->setCellStyle([weekendDay](int, const GridColumn &col, int role) -> QVariant {
            const bool total = col.field == QLatin1String("f_price") ||
                               col.field == QLatin1String("i_time") ||
                               col.field == QLatin1String("average_price");
            if (total && role == Qt::FontRole) {
                QFont f;
                f.setBold(true);
                return f;
            }
            if (total && role == Qt::BackgroundRole)
                return QColor(225, 228, 255);
            // Day fields are named d1..d31. The number after "d" maps the field back to its grid
            // column for weekendDay.
            if (role == Qt::ForegroundRole && col.field.startsWith('d') &&
                weekendDay(kFirstDayColumn + col.field.mid(1).toInt() - 1))
                return QColor(Qt::red);
            return {};
        });
        model->setHeaderStyle([weekendDay](int column, int role) -> QVariant {
            if (role == Qt::ForegroundRole && weekendDay(column))
                return QColor(Qt::red);
            return {};
        });
        models_.append(model);
    }

    auto *footer = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems(monthNames());
    ComboBox1->setAccessibleName("Месяц");
    cb_year = new QComboBox(this);
    cb_year->setObjectName("cb_year");
    cb_year->setAccessibleName("Год");
    footer->addWidget(ComboBox1);
    footer->addWidget(cb_year);
    // Adds a bold caption and a bold, selectable value label to the footer, and stores the value
    // label in the referenced member. The caption is the label's buddy, and the label takes the
    // caption as its accessible name.
    auto total = [&](QLabel *&value, const char *name, const QString &caption) {
        auto *title = new QLabel(caption, this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        value = new QLabel(this);
        value->setObjectName(name);
        value->setFont(bold);
        value->setMinimumWidth(90);
        value->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        title->setBuddy(value);
        value->setAccessibleName(caption);
        footer->addSpacing(12);
        footer->addWidget(title);
        footer->addWidget(value);
    };
    // The order matches the totals table in monthRefresh, which fills these labels from
    // monthTotals.
    total(Label8, "Label8", "Ср. сдел.:");
    total(Label7, "Label7", "Хоз. работы:");
    total(Label, "Label", "Сделка:");
    total(LabelAll, "LabelAll", "Итого:");
    footer->addStretch(1);
    layout->addLayout(footer);
    // The piecework footer sums every record of the month, the grid lists the workers that have a
    // shift row: workers whose rows are missing are counted without being shown.
    LabelMissing = new QLabel(this);
    LabelMissing->setObjectName("LabelMissing");
    LabelMissing->setWordWrap(true);
    LabelMissing->setStyleSheet("QLabel { color: red; }");
    LabelMissing->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    LabelMissing->setFocusPolicy(Qt::TabFocus);
    // Stays hidden until showMissingRows finds workers without rows.
    LabelMissing->hide();
    layout->addWidget(LabelMissing);

    auto *buttons = new QHBoxLayout;
    Button2 = addPanelButton(this, buttons, "Button2", "Excel");
    Button5 = addPanelButton(this, buttons, "Button5", "Обновить");
    Button3 = addPanelButton(this, buttons, "Button3", "Перестроить");
    // The rebuild shows this bar and hides it again however it ends.
    PB = new QProgressBar(this);
    PB->setObjectName("PB");
    PB->setAccessibleName("Перестроение месяца");
    PB->hide();
    buttons->addWidget(PB, 1);
    buttons->addStretch(1);
    Button1 = addPanelButton(this, buttons, "Button1", "Выход");
    layout->addLayout(buttons);
    resize(1280, 600);

    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button5, &QPushButton::clicked, this, guarded([this] { Button5Click(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { Button3Click(); }));
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    // The month follows the boxes however they are changed (keyboard, mouse, screen reader).
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, guarded([this] { monthRefresh(); }));
    // Each box has its own connection; prepare and fillYears silence them while they set the
    // boxes.
    connect(cb_year, &QComboBox::currentIndexChanged, this, guarded([this] { monthRefresh(); }));
}

int TForm27::month() const {
    return ComboBox1->currentIndex() + 1;
}

int TForm27::year() const {
    // Before fillYears has put any year in the box (index -1), the current year is used. Otherwise
    // the item's data holds the year as an int.
    return cb_year->currentIndex() < 0 ? today().year() : cb_year->currentData().toInt();
}

// Returns nullptr for a view without a model; the constructor gives a model to each of the four
// views.
DatasetModel *TForm27::modelOf(Dataset *view) const {
    for (DatasetModel *m : models_)
        if (m->dataset() == view)
            return m;
    return nullptr;
}

// Widens the name column by the columns the mode hides: 30 for the night column in piecework, and
// 30 + 66 in the overall view, which also hides the per-hour column.
int TForm27::baseNameWidth() const {
    switch (Tag) {
    case Piecework:
        return kNameWidth + 30;
    case Overall:
        return kNameWidth + 30 + 66;
    default:
        return kNameWidth;
    }
}

// The box is silenced so that clearing and refilling it does not run monthRefresh; the caller
// refreshes once afterwards.
void TForm27::fillYears(int wanted) {
    const QSignalBlocker quiet(cb_year);
    q_year.close();
    q_year.open();
    QList<int> years;
    for (q_year.first(); !q_year.eof(); q_year.next())
        years << q_year.asInt("year");
    // A year without timesheet rows yet (a new year) is offered too: its grid and rebuild work.
    if (!years.contains(wanted)) {
        years << wanted;
        std::sort(years.begin(), years.end());
    }
    cb_year->clear();
    for (int y : years)
        cb_year->addItem(QString::number(y), y);
    // findData always finds the wanted year, since the list was made to contain it.
    cb_year->setCurrentIndex(cb_year->findData(wanted));
}

// CurrentView and its model are set before the boxes, and the month box is set while silenced.
// monthRefresh therefore runs once, at the end, with month, year and view all in place.
void TForm27::prepare(Mode mode, const QDate &day) {
    Tag = mode;
    switch (mode) {
    case Piecework:
        setWindowTitle("Табель сделка (27)");
        CurrentView = &H_Tabel0;
        break;
    case Household:
        setWindowTitle("Табель хоз. работы (27)");
        CurrentView = &H_Tabel7777;
        break;
    case AveragePiece:
        setWindowTitle("Табель ср. сдельная (27)");
        CurrentView = &H_Tabel7778;
        break;
    case Overall:
        setWindowTitle("Общий табель (27)");
        CurrentView = &H_Tabel_all;
        break;
    }
    modelOf(CurrentView)->attach(DBGrid);
    {
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->setCurrentIndex(day.month() - 1);
    }
    fillYears(day.year());
    monthRefresh();
}

void TForm27::launch(Mode mode) {
    prepare(mode, today());
    showModal(this);
    // After the modal run the view and the year list are closed, so the next launch opens them
    // fresh.
    CurrentView->close();
    q_year.close();
}

void TForm27::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Shown before prepare has chosen a view, there is nothing to attach.
    if (!CurrentView)
        return;
    modelOf(CurrentView)->attach(DBGrid);
    applyColumns();
}

void TForm27::applyColumns() {
    // Attaching a model resets the columns to their defaults: the mode and the month set them again.
    DBGrid->setColumnHidden(kNightColumn, Tag == Piecework || Tag == Overall);
    DBGrid->setColumnHidden(kPerHourColumn, Tag == Overall);
    const int days = QDate(year(), month(), 1).daysInMonth();
    for (int d = 1; d <= 31; ++d)
        DBGrid->setColumnHidden(kFirstDayColumn + d - 1, d > days);
    // For example, a 28-day month hides days 29 to 31, so in household mode the name column is 208
    // + 3 × 20 = 268 px.
    DBGrid->setColumnWidth(kNameColumn, baseNameWidth() + kDayWidth * (31 - days));
    modelOf(CurrentView)->restyle();
}

void TForm27::done(int result) {
    // Resets the export button's progress caption so the next opening shows plain "Excel".
    Button2->setText("Excel");
    QDialog::done(result);
}

// Lower bounds are the month's first day and upper bounds the next month's first day, a half-open
// range. For month 12, addMonths moves into January of the next year.
void TForm27::bindMonth(Dataset &view, int month, int year) {
    const QDate first(year, month, 1);
    view.setParam("i_month", month);
    view.setParam("i_year", year);
    for (const char *lower : {"d_date2", "d_date4", "d_date6", "d_date8"})
        view.setParam(lower, first);
    for (const char *upper : {"d_date1", "d_date3", "d_date5", "d_date7"})
        view.setParam(upper, first.addMonths(1));
}

void TForm27::openNamingTheMonth(Dataset &view) {
    try {
        view.open();
    } catch (const DbError &e) {
        // A sum past what the view's columns hold: the server's words name no month.
        if (!isNumericOverflow(e))
            throw;
        // The overflow is replaced by an error naming the month and year shown in the boxes.
        throw DbError(QString("Табель за %1 %2 не может быть рассчитан: суммы записей месяца больше, чем "
                              "помещается в табель. Проверьте записи месяца с очень большим количеством или "
                              "ценой.")
                          .arg(monthNames().value(month() - 1))
                          .arg(year()));
    }
}

// Does nothing before prepare has chosen a view.
void TForm27::monthRefresh() {
    if (!CurrentView)
        return;
    const QDate first(year(), month(), 1);
    const QDate next = first.addMonths(1);
    Dataset &view = *CurrentView;
    // The view is closed before the new parameters are bound, so they take effect on the next
    // open.
    view.close();
    bindMonth(view, month(), year());
    openNamingTheMonth(view);

    // The totals need only the pay-line bounds, so they get just d_date2 and d_date1.
    monthTotals.close();
    monthTotals.setParam("d_date2", first);
    monthTotals.setParam("d_date1", next);
    openNamingTheMonth(monthTotals);
    const struct {
        const char *field;
        QLabel *value;
    } totals[] = {{"price8", Label8}, {"price7", Label7}, {"price", Label}, {"all_price", LabelAll}};
    for (const auto &t : totals)
        t.value->setText(monthTotals.isEmpty() ? QString() : moneyText(monthTotals.value(t.field)));

    showMissingRows(first, next);
    // applyColumns comes last, after the new month may have changed how many days are shown.
    applyColumns();
}

// Only the piecework mode counts anything; in the other modes the label is always hidden. The
// count covers distinct workers with a smena record in the half-open month range but no h_tabel
// row of i_type 0 for the month.
void TForm27::showMissingRows(const QDate &first, const QDate &next) {
    int missing = 0;
    if (Tag == Piecework) {
        QSqlQuery q = forms().DataModule6->ADO_DB.run(
            "select count(distinct s.w_id) from accounts_dep.smena s where s.data>=:d1 and s.data<:d2 and "
            "not exists (select 1 from accounts_dep.h_tabel h where h.w_id=s.w_id and h.month=:m and "
            "h.year=:y and h.i_type=0)",
            {{"d1", first}, {"d2", next}, {"m", month()}, {"y", year()}});
        missing = q.next() ? q.value(0).toInt() : 0;
    }
    LabelMissing->setText(missing == 0 ? QString()
                                       : QString("В сумме «Сделка» учтены записи смен работников без строки "
                                                 "табеля (%1): их нет в списке. Перестройте месяц в окне "
                                                 "«Табель по времени» (кнопка «Перестроить»).")
                                             .arg(missing));
    LabelMissing->setAccessibleName(LabelMissing->text());
    // The label takes space only when there is something to say.
    LabelMissing->setVisible(missing > 0);
}

// Reopens only the current view. The footer totals and the missing-row count are not read again.
void TForm27::Button5Click() {
    if (!CurrentView)
        return;
    CurrentView->close();
    openNamingTheMonth(*CurrentView);
}

void TForm27::Button3Click() {
    if (!CurrentView)
        return;
    CurrentView->close();
    // The view is closed before the rebuild rewrites its rows. RebuildHouseholdRows refuses a
    // closed month and shows PB while it works. The lambda captures by reference because it runs
    // inside this call.
    runThenReopen({CurrentView}, [&] { RebuildHouseholdRows(*forms().DataModule6, month(), year(), PB); });
    // This window rebuilds the household rows only: the clerk is told, and where the shift rows are.
    showInfo(QString("Перестроены строки хоз. работ за %1 %2. Строки смен перестраиваются в окне «Табель по "
                     "времени» (кнопка «Перестроить»).")
                 .arg(monthNames().value(month() - 1))
                 .arg(year()),
             "Перестроить");
}

// Row 1 holds the month and year, row 2 the captions, and the records start at row 3. Columns are
// 1 for the name, 2 for the night flag in household modes, 3 to 33 for days 1 to 31, 34 for hours,
// 35 for money, and 36 for the hourly rate except in the overall view.
void TForm27::Button2Click() {
    if (!CurrentView)
        return;
    Dataset &view = *CurrentView;
    // The record position is restored by back() when it is above 0, after the walk or a failed
    // start.
    const int place = view.recNo();
    const WindowLock lock(this);
    SpreadsheetApp app;
    // The grid does not follow the walk through the lines.
    const QSignalBlocker quiet(&view);
    auto back = [&] {
        if (place > 0)
            view.moveTo(place);
    };
    // If OpenWorkbook returns -1, the export ends with the position restored and nothing written.
    if (SpreadsheetExport::OpenWorkbook(app, "") == -1) {
        back();
        return;
    }
    using SpreadsheetExport::WriteCell;
    // The application stays hidden while the cells are written and is shown once the rows are
    // done.
    SpreadsheetExport::SetVisible(app, false);
    const int lines = view.recordCount();
    Button2->setText(QString("Excel (0 из %1)").arg(lines));
    const CellOptions heading{true, true, true};
    WriteCell(app, 1, 1, 1, ComboBox1->currentText() + ' ' + QString::number(year()), heading);
    WriteCell(app, 1, 1, 2, "Фамилия И.О.", heading);
    for (int d = 1; d <= 31; ++d)
        WriteCell(app, 1, 2 + d, 2, QString::number(d), {false, true, true});
    WriteCell(app, 1, 35, 2, "Итого (р.)", heading);
    WriteCell(app, 1, 34, 2, "Итого (ч.)", heading);
    if (Tag != Overall)
        WriteCell(app, 1, 36, 2, "Час (р.)", heading);
    const bool household = Tag == Household || Tag == AveragePiece;
    auto text = [&](const QString &field) {
        const int col = view.fieldIndex(field);
        // A field the view lacks, such as s_night in piecework, gives empty text instead of
        // failing.
        return col < 0 ? QString() : displayText(view.value(field), view.fieldType(col).id());
    };
    int row = 3, written = 0;
    for (view.first(); !view.eof(); view.next(), ++row) {
        WriteCell(app, 1, 1, row, text("fio"), {true, true, false});
        if (household)
            WriteCell(app, 1, 2, row, text("s_night"), {true, true, false});
        for (int d = 1; d <= 31; ++d)
            WriteCell(app, 1, 2 + d, row, text(QString("d%1").arg(d)), {false, true, false});
        WriteCell(app, 1, 34, row, text("i_time"), {false, true, false});
        WriteCell(app, 1, 35, row, text("f_price"), {false, true, false});
        if (Tag != Overall)
            WriteCell(app, 1, 36, row, text("average_price"), {false, true, false});
        // The button caption counts the written rows. processEvents lets the caption repaint
        // during the loop.
        Button2->setText(QString("Excel (%1 из %2)").arg(++written).arg(lines));
        QApplication::processEvents();
    }
    SpreadsheetExport::SetVisible(app, true);
    // The cursor goes back to the record the user was on before the export.
    back();
}
