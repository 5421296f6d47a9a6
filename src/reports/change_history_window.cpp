/*
 * Lists the recorded changes of a period, for all workers or one, in a grid, and copies that list
 * to a spreadsheet. The grid shows the `history` dataset through a DatasetModel. refresh rebuilds
 * the dataset's statement and parameters from the two dates and the worker box, and it runs
 * whenever any of them changes. launch fills the worker box and sets the period with those signals
 * held back, refreshes once, shows the window modally, and closes the dataset when the window
 * ends.
 */
#include "reports/change_history_window.h"

#include "core/formatting.h"
#include "reports/spreadsheet_export.h"
#include "ui/data_module.h"
#include "ui/dataset_model.h"
#include "ui/date_typing.h"
#include "ui/editor_dialog.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/seams.h"
#include "ui/window_lock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Each field is a column alias of historySql. The export reuses this list for its header row and
// its cells, so a column added here must also be selected there.
QVector<GridColumn> historyColumns() {
    return {
        {"changed", "Время", 150},   {"action_name", "Действие", 100},
        {"kind", "Запись", 82},      {"record_date", "Дата записи", 96},
        {"fio", "Рабочий", 160},     {"account", "Пользователь", 170},
        {"login_role", "Роль", 116}, {"workstation", "Рабочее место", 150},
        {"was", "Было", 200},        {"became", "Стало", 200},
    };
}
} // namespace

ChangeHistoryWindow::ChangeHistoryWindow(QWidget *parent)
    : QDialog(parent), history(forms().DataModule6->ADO_DB, "history") {
    setObjectName("ChangeHistoryWindow");
    setWindowTitle("История изменений");
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto dateEdit = [this](QDateEdit *&e, const char *name) {
        e = new QDateEdit(this);
        acceptTypedDates(e);
        e->setObjectName(name);
        e->setCalendarPopup(true);
        e->setDisplayFormat("dd.MM.yyyy");
    };
    auto labelled = [this, top](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        top->addWidget(l);
        top->addWidget(buddy);
    };
    dateEdit(DTPicker1, "DTPicker1");
    dateEdit(DTPicker2, "DTPicker2");
    ComboWorker = new QComboBox(this);
    ComboWorker->setObjectName("ComboWorker");
    ComboWorker->setMinimumWidth(220);
    labelled("С", DTPicker1);
    labelled("по", DTPicker2);
    labelled("Рабочий", ComboWorker);
    top->addStretch(1);
    layout->addLayout(top);

    DBGrid1 = newRowGrid(this, "DBGrid1");
    DBGrid1->setWordWrap(false);
    DBGrid1->setAccessibleName("История изменений");
    model_ = new DatasetModel(&history, historyColumns(), this);
    model_->attach(DBGrid1);
    layout->addWidget(DBGrid1, 1);

    auto *bottom = new QHBoxLayout;
    Button1 = addPanelButton(this, bottom, "Button1", "Excel");
    bottom->addStretch(1);
    Button2 = addPanelButton(this, bottom, "Button2", "Выход");
    layout->addLayout(bottom);
    resize(1330, 560);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The list follows the period and the worker however they are chosen.
    for (QDateEdit *e : {DTPicker1, DTPicker2})
        connect(e, &QDateEdit::dateChanged, this, guarded([this] { refresh(); }));
    connect(ComboWorker, &QComboBox::currentIndexChanged, this, guarded([this] { refresh(); }));
}

// oneWorker adds the :worker condition, and refresh binds that parameter only in the same case, so
// the two must stay paired. Known action and table codes become Russian captions, and unknown
// codes pass through unchanged. was and became call history_values with before and after swapped.
// Rows run newest first, and id breaks ties between changes made in the same instant.
QString ChangeHistoryWindow::historySql(bool oneWorker) {
    return QStringList{
        "select h.id, to_char(h.changed_at, 'DD.MM.YYYY HH24:MI:SS') as changed,",
        "case h.action when 'insert' then 'Добавление' when 'update' then 'Изменение' when 'delete' then "
        "'Удаление' when 'accept' then 'Приемка' when 'unaccept' then 'Снятие приемки' when 'close' then "
        "'Закрытие месяца' when 'open' then 'Открытие месяца' when 'price' then 'Новая цена' when 'approve' "
        "then "
        "'Утверждение' when 'refuse' then 'Отклонение' else h.action end "
        "as action_name,",
        "case h.table_name when 'smena' then 'Смена' when 'fatigue' then 'Хоз. работы' when 'closed_month' "
        "then 'Месяц' when 'norm_price' then 'Цена нормы' when 'back_pay' then 'Перерасчёт' when "
        "'brigade_job' "
        "then 'Бригадный наряд' when 'brigade_member' then 'Участник наряда' else "
        "h.table_name "
        "end as kind,",
        "h.record_id, to_char(h.record_date, 'DD.MM.YYYY') as record_date, p.s_caption as fio, h.login_role,",
        "h.db_user || coalesce(' (' || h.account_name || ')', '') as account, coalesce(h.workstation, '') as "
        "workstation,",
        "accounts_dep.history_values(h.table_name, h.before, h.after) as was,",
        "accounts_dep.history_values(h.table_name, h.after, h.before) as became",
        "from accounts_dep.change_history h left join cmn_contractor.person p on p.id = h.worker_id",
        QString("where h.changed_at >= :date1 and h.changed_at < :date2") +
            (oneWorker ? " and h.worker_id = :worker" : ""),
        "order by h.changed_at desc, h.id desc",
    }
        .join('\n');
}

// Signals are blocked so that clearing and refilling the box do not refresh the grid at each step.
// Entry 0, with id 0, means all workers. If the chosen worker is no longer listed, findData gives
// -1 and qMax falls back to that entry.
void ChangeHistoryWindow::fillWorkers() {
    const QSignalBlocker quiet(ComboWorker);
    const Id chosen = toId(ComboWorker->currentData());
    ComboWorker->clear();
    ComboWorker->addItem("Все рабочие", 0);
    QSqlQuery q = forms().DataModule6->ADO_DB.run("select id, fio from accounts_dep.person order by fio");
    while (q.next())
        ComboWorker->addItem(q.value(1).toString().trimmed(), toId(q.value(0)));
    ComboWorker->setCurrentIndex(qMax(0, ComboWorker->findData(chosen)));
}

// The period runs from the start of day's month to day itself: the 17th gives the 1st to the 17th.
// The pickers are silenced so that the two setDate calls do not each run a refresh, one of them on
// a half-set period.
void ChangeHistoryWindow::prepare(const QDate &day) {
    fillWorkers();
    {
        const QSignalBlocker quiet1(DTPicker1);
        const QSignalBlocker quiet2(DTPicker2);
        DTPicker1->setDate(QDate(day.year(), day.month(), 1));
        DTPicker2->setDate(day);
    }
    refresh();
}

void ChangeHistoryWindow::launch() {
    prepare(today());
    showModal(this);
    history.close();
}

void ChangeHistoryWindow::refresh() {
    WaitCursor wait;
    const Id worker = toId(ComboWorker->currentData());
    history.close();
    history.setSql({historySql(worker != 0)});
    // The statement depends on the worker choice, so old bindings are dropped; otherwise a :worker
    // left from a one-worker list would stay bound after switching to all workers.
    history.clearParams();
    // Whole days: from the start of the first up to the start of the day after the last.
    history.setParam("date1", DTPicker1->date());
    // For a period from the 1st to the 17th, the bounds are midnight of the 1st and midnight of
    // the 18th, so a change at 23:59 on the 17th is listed.
    history.setParam("date2", DTPicker2->date().addDays(1));
    if (worker != 0)
        history.setParam("worker", worker);
    history.open();
}

void ChangeHistoryWindow::Button1Click() {
    WaitCursor wait;
    const WindowLock lock(this);
    SpreadsheetApp &app = sharedSpreadsheetApp();
    if (SpreadsheetExport::OpenWorkbook(app, "") == -1)
        return;
    using SpreadsheetExport::WriteCell;
    const auto columns = historyColumns();
    for (int c = 0; c < columns.size(); ++c)
        WriteCell(app, 1, c + 1, 1, columns[c].title, {false, true, true});
    // The header goes in row 1 and the data from row 2, one row per dataset record in grid order.
    // The dataset's position is saved and restored so that the export leaves the grid's current
    // row where it was.
    const int place = history.recNo();
    int row = 2;
    for (history.first(); !history.eof(); history.next(), ++row)
        for (int c = 0; c < columns.size(); ++c)
            WriteCell(app, 1, c + 1, row, history.text(columns[c].field), {true, true});
    history.moveTo(place);
    SpreadsheetExport::SetVisible(app, true);
}
