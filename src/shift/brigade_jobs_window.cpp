/*
 * Lists one day's brigade jobs in a grid and lets the user add, change or delete them or flip
 * their warehouse mark, then reloads the list after each action. refresh fills lines_ from the
 * database, and the grid rows mirror it by index: jobAt, followCurrent and currentJob all read
 * lines_ at the grid's current row, so the two are always rebuilt together. Before a change,
 * deletion or flip, currentJob reads the job again and compares its row version with the listed
 * one. showDay sets the shift and day-off box that new jobs take, and it should be called before
 * the first add.
 */
#include "shift/brigade_jobs_window.h"

#include "core/formatting.h"
#include "core/row_version.h"
#include "shift/brigade_job_editor.h"
#include "timesheet/closed_months.h"
#include "ui/data_module.h"
#include "ui/dataset_model.h"
#include "ui/date_typing.h"
#include "ui/guard.h"
#include "ui/seams.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const QStringList kTitles{"№",    "Смена", "Изделие", "Операция",  "Кол-во",
                          "Брак", "Цена",  "Сумма",   "Участники", "OK"};

// Shift 4 is shown by name; every other shift is shown as its number.
QString shiftText(int shift) {
    return shift == 4 ? QStringLiteral("Переработка") : QString::number(shift);
}
} // namespace

BrigadeJobsWindow::BrigadeJobsWindow(TDataModule6 &dm, Role role, QWidget *parent)
    : QDialog(parent), dm_(dm), role_(role) {
    setObjectName("BrigadeJobsWindow");
    setWindowTitle("Бригадные наряды");
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *dateLabel = new QLabel("Д&ата:", this);
    DateEdit = new QDateEdit(this);
    DateEdit->setObjectName("DateEdit");
    DateEdit->setDisplayFormat("dd.MM.yyyy");
    DateEdit->setCalendarPopup(true);
    acceptTypedDates(DateEdit);
    dateLabel->setBuddy(DateEdit);
    top->addWidget(dateLabel);
    top->addWidget(DateEdit);
    top->addStretch(1);
    layout->addLayout(top);
    auto *gridLabel = new QLabel("&Наряды дня:", this);
    layout->addWidget(gridLabel);
    Grid = newRowTable(this, "Grid", "Бригадные наряды дня", kTitles);
    Grid->setTabKeyNavigation(false);
    // Column 8 holds the members, the longest text, so it takes whatever width the other columns
    // leave.
    Grid->horizontalHeader()->setSectionResizeMode(8, QHeaderView::Stretch);
    gridLabel->setBuddy(Grid);
    layout->addWidget(Grid, 1);
    StatusLine = new QLabel(this);
    StatusLine->setObjectName("StatusLine");
    layout->addWidget(StatusLine);
    auto *buttons = new QHBoxLayout;
    AddButton = new QPushButton("&Добавить", this);
    AddButton->setObjectName("AddButton");
    ChangeButton = new QPushButton("&Изменить", this);
    ChangeButton->setObjectName("ChangeButton");
    DeleteButton = new QPushButton("&Удалить", this);
    DeleteButton->setObjectName("DeleteButton");
    AcceptButton = new QPushButton("&Принять / снять отметку", this);
    AcceptButton->setObjectName("AcceptButton");
    CloseButton = new QPushButton("Закрыть", this);
    CloseButton->setObjectName("CloseButton");
    // Only the action buttons lose auto-default, so that focus passing over one of them does not
    // make Enter add, change, delete or flip a job.
    for (QPushButton *b : {AddButton, ChangeButton, DeleteButton, AcceptButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    resize(1000, 460);

    const bool admin = role == Role::Administrator;
    AddButton->setEnabled(admin || role == Role::Foreman);
    ChangeButton->setEnabled(admin);
    DeleteButton->setEnabled(admin);
    AcceptButton->setEnabled(admin || role == Role::Warehouse);

    Editor = new BrigadeJobEditor(dm, this);
    // Following the current cell only reads lines_ and the date, so unlike the database-touching
    // slots it is not wrapped in guarded.
    connect(DateEdit, &QDateEdit::dateChanged, this, guarded([this] { refresh(); }));
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] { followCurrent(); });
    connect(AddButton, &QPushButton::clicked, this, guarded([this] { add(); }));
    connect(ChangeButton, &QPushButton::clicked, this, guarded([this] { change(); }));
    connect(DeleteButton, &QPushButton::clicked, this, guarded([this] { remove(); }));
    connect(AcceptButton, &QPushButton::clicked, this, guarded([this] { flipAcceptance(); }));
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

void BrigadeJobsWindow::showDay(const QDate &day, int shift, bool dayOff) {
    shift_ = shift;
    dayOff_ = dayOff;
    {
        // The blocker stops setDate from firing dateChanged, so refresh runs exactly once, and it
        // still runs when the date did not change, which dateChanged alone would miss.
        const QSignalBlocker quiet(DateEdit);
        DateEdit->setDate(day);
    }
    refresh();
    Grid->setFocus();
}

void BrigadeJobsWindow::refresh() {
    // The id is taken before lines_ is replaced, because jobAt reads the old list; the same job is
    // selected again if it is still listed, otherwise the first row is, and no row at all when the
    // day is empty.
    const Id kept = jobAt(Grid->currentRow());
    lines_ = brigadeJobsOfDay(dm_.ADO_DB, DateEdit->date());
    // Clearing to zero rows first drops the old items before the new rows are filled.
    Grid->setRowCount(0);
    Grid->setRowCount(int(lines_.size()));
    int current = lines_.isEmpty() ? -1 : 0;
    for (int row = 0; row < lines_.size(); ++row) {
        const BrigadeJobLine &l = lines_[row];
        const QStringList cells{QString::number(l.id),
                                shiftText(l.shift),
                                l.product,
                                l.operation,
                                QString::number(l.pieces),
                                QString::number(l.defects),
                                displayText(l.price),
                                decimalText(l.amount.toDouble(), 2),
                                l.members,
                                l.accepted ? QStringLiteral("ok") : QStringLiteral("no")};
        for (int c = 0; c < cells.size(); ++c)
            Grid->setItem(row, c, new QTableWidgetItem(cells[c]));
        if (l.id == kept)
            current = row;
    }
    // setCurrentCell fires currentCellChanged only when the cell moves, so followCurrent is called
    // here as well, which also covers an empty day.
    if (current >= 0)
        Grid->setCurrentCell(current, 0);
    followCurrent();
}

Id BrigadeJobsWindow::jobAt(int row) const {
    return row >= 0 && row < lines_.size() ? lines_[row].id : 0;
}

void BrigadeJobsWindow::followCurrent() {
    const int row = Grid->currentRow();
    // The three-argument arg fills %2, %3 and %4 in one pass, so a '%' sequence inside an
    // operation name is not substituted again.
    StatusLine->setText(row >= 0 && row < lines_.size()
                            ? QString("Наряд №%1: %2, сумма %3 р.; участники: %4")
                                  .arg(lines_[row].id)
                                  .arg(lines_[row].operation, decimalText(lines_[row].amount.toDouble(), 2),
                                       lines_[row].members)
                            : QString("Нарядов за %1 нет").arg(DateEdit->date().toString("dd.MM.yyyy")));
}

BrigadeJob BrigadeJobsWindow::currentJob() const {
    const int row = Grid->currentRow();
    // With no current row, the result is an empty job whose id of 0 makes each caller do nothing.
    if (row < 0 || row >= lines_.size())
        return {};
    BrigadeJob job = readBrigadeJob(dm_.ADO_DB, lines_[row].id);
    // Changed or deleted since the list read it: what the user looks at is not the job any more.
    if (job.id == 0 || job.version != lines_[row].version)
        requireRowWritten(0);
    return job;
}

void BrigadeJobsWindow::add() {
    // A new job is checked against the month of the date shown; change and remove check the stored
    // job's own date.
    refuseIfMonthClosed(dm_.ADO_DB, DateEdit->date());
    Editor->prepareAdd(DateEdit->date(), shift_, dayOff_);
    // The list is read again only when the editor was accepted; a cancelled editor leaves the grid
    // as it was.
    if (showModal(Editor) == QDialog::Accepted)
        refreshAfterSaved([this] { refresh(); });
    Grid->setFocus();
}

void BrigadeJobsWindow::change() {
    const BrigadeJob job = currentJob();
    if (job.id == 0)
        return;
    refuseIfMonthClosed(dm_.ADO_DB, job.date);
    Editor->prepareChange(job);
    if (showModal(Editor) == QDialog::Accepted)
        refreshAfterSaved([this] { refresh(); });
    Grid->setFocus();
}

void BrigadeJobsWindow::remove() {
    const BrigadeJob job = currentJob();
    if (job.id == 0)
        return;
    refuseIfMonthClosed(dm_.ADO_DB, job.date);
    // A job already accepted by the warehouse gets a question that says so before it can be
    // deleted.
    const QString question = job.accepted ? QString("Наряд №%1 принят складом. Удалить наряд?").arg(job.id)
                                          : QString("Удалить наряд №%1?").arg(job.id);
    if (!askYesNo(question, QStringLiteral("Удаление")))
        return;
    // The job goes with the version it was read at, so it is deleted as the user saw it.
    deleteBrigadeJob(dm_, job);
    refreshAfterSaved([this] { refresh(); });
}

void BrigadeJobsWindow::flipAcceptance() {
    const BrigadeJob job = currentJob();
    if (job.id == 0)
        return;
    ::flipBrigadeAcceptance(dm_.ADO_DB, job);
    refreshAfterSaved([this] { refresh(); });
}
