/*
 * A dialog that closes or reopens one month of the timesheet records. prepare stores the mode and
 * session, offers a month and shows its state. showState reads the month's closing from the
 * database and enables the action button only when the action would change it. Button1Click asks
 * for confirmation, then closes or reopens the month and rereads the state before accepting.
 * month() and year() come from the two boxes, and every query here uses them. mode_ and session_
 * carry prepare's choice to the click, so prepare must run before the window is shown; launch does
 * that with today's date.
 */
#include "timesheet/month_closing_window.h"

#include "core/acceptance_mark.h"
#include "core/formatting.h"
#include "core/roles.h"
#include "timesheet/closed_months.h"
#include "ui/data_module.h"
#include "ui/editor_dialog.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/seams.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

MonthClosingWindow::MonthClosingWindow(QWidget *parent) : QDialog(parent) {
    setObjectName("MonthClosingWindow");
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems(monthNames());
    SpinYear = new QSpinBox(this);
    SpinYear->setObjectName("SpinYear");
    // QSpinBox clamps any value outside this range to the nearest bound, including a year that
    // prepare sets.
    SpinYear->setRange(2007, 2100);
    auto *monthLabel = new QLabel("Месяц", this);
    monthLabel->setBuddy(ComboBox1);
    auto *yearLabel = new QLabel("Год", this);
    yearLabel->setBuddy(SpinYear);
    grid->addWidget(monthLabel, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(yearLabel, 0, 2);
    grid->addWidget(SpinYear, 0, 3);
    layout->addLayout(grid);
    LabelState = new QLabel(this);
    LabelState->setObjectName("LabelState");
    LabelState->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    layout->addWidget(LabelState);
    const SaveCancelRow row = addSaveCancelRow(this, layout, "Закрыть месяц", "Отмена");
    Button1 = row.save;
    Button2 = row.cancel;
    // The tab order runs month, then year, then the action button, so the keyboard reaches the
    // choice before the action.
    setTabOrder(ComboBox1, SpinYear);
    setTabOrder(SpinYear, Button1);
    setMinimumWidth(360);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    // The state follows the chosen month however it was chosen.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, guarded([this] { showState(); }));
    connect(SpinYear, &QSpinBox::valueChanged, this, guarded([this] { showState(); }));
}

int MonthClosingWindow::month() const {
    // The box's index counts from 0 in the order of monthNames(), so index 0 gives month 1.
    return ComboBox1->currentIndex() + 1;
}

int MonthClosingWindow::year() const {
    return SpinYear->value();
}

void MonthClosingWindow::prepare(Mode mode, const QDate &day, const Session &session) {
    mode_ = mode;
    session_ = session;
    const QString caption = mode == Close ? QStringLiteral("Закрыть месяц") : QStringLiteral("Открыть месяц");
    setWindowTitle(caption);
    Button1->setText(caption);
    // Opening is offered for the latest closed month, closing for the one whose wages are paid now.
    QDate offered = QDate(day.year(), day.month(), 1).addMonths(-1);
    if (mode == Reopen) {
        const QDate latest = latestClosedMonth(forms().DataModule6->ADO_DB);
        // When no valid latest closed month comes back, reopening also offers the month before
        // today's.
        if (latest.isValid())
            offered = latest;
    }
    {
        // Both boxes are silenced so that setting them does not run showState with a half-set
        // month (new month, old year); showState runs once below with both in place.
        const QSignalBlocker quietMonth(ComboBox1);
        const QSignalBlocker quietYear(SpinYear);
        ComboBox1->setCurrentIndex(offered.month() - 1);
        SpinYear->setValue(offered.year());
    }
    showState();
}

void MonthClosingWindow::launch(Mode mode, const Session &session) {
    prepare(mode, today(), session);
    showModal(this);
}

void MonthClosingWindow::showState() {
    const MonthClosing state = monthClosing(forms().DataModule6->ADO_DB, month(), year());
    if (!state.closed)
        LabelState->setText("Месяц открыт");
    else
        LabelState->setText(QString("Месяц закрыт %1%2")
                                .arg(state.at.toString("dd.MM.yyyy hh:mm"))
                                .arg(state.by.isEmpty() ? QString() : " (" + state.by + ")"));
    // The accessible name follows the text, so a screen reader reads the current state.
    LabelState->setAccessibleName(LabelState->text());
    // Closing a closed month or opening an open one has nothing to do.
    Button1->setEnabled(state.closed == (mode_ == Reopen));
}

QString MonthClosingWindow::unacceptedRecordsText(Database &db) {
    // Said before the question: once the month is closed the warehouse can no longer accept them,
    // and the administrator may want them accepted first.
    const QDate first(year(), month(), 1);
    // Groups the month's unaccepted smena records by worker name, using the table number where the
    // person has no caption, and numbers the names alphabetically. The outer row gives the total
    // record count, the first ten names with their counts, and the number of workers.
    QSqlQuery q = db.run(
        "select coalesce(sum(n), 0), string_agg(fio || ' - ' || n, ', ' order by fio) filter (where rn <= "
        "10), "
        "count(*) from (select coalesce(nullif(trim(p.s_caption), ''), 'таб. № ' || s.w_id) as fio, count(*) "
        "as n, "
        "row_number() over (order by coalesce(nullif(trim(p.s_caption), ''), 'таб. № ' || s.w_id)) as rn "
        "from accounts_dep.smena s left join cmn_contractor.person p on p.id = s.w_id "
        "where s.data >= :first and s.data < :next and not " +
            acceptedMarkSql("s.ok") +
            " "
            "group by 1) x",
        {{"first", first}, {"next", first.addMonths(1)}});
    // If there is no row or the sum is zero, nothing is unaccepted, and the closing question gets
    // no extra paragraph.
    if (!q.next() || q.value(0).toLongLong() == 0)
        return {};
    const qint64 records = q.value(0).toLongLong(), workers = q.value(2).toLongLong();
    QString names = q.value(1).toString();
    // For example, 13 workers shows ten names followed by " и ещё 3".
    if (workers > 10)
        names += QString(" и ещё %1").arg(workers - 10);
    return QString("Склад не принял записей месяца: %1 (%2). После закрытия принять их будет нельзя.\n\n")
        .arg(records)
        .arg(names);
}

void MonthClosingWindow::Button1Click() {
    Database &db = forms().DataModule6->ADO_DB;
    const QString period = ComboBox1->currentText() + ' ' + QString::number(year());
    if (mode_ == Close) {
        // The warning paragraph, when there is one, comes before the question itself.
        if (!askYesNo(unacceptedRecordsText(db) + "Закрыть месяц " + period +
                          "? Записи месяца нельзя будет изменить.",
                      "Закрыть месяц"))
            return;
        // The closing is stored with the actor text built from the session given to prepare.
        closeMonth(db, month(), year(), actorText(session_));
    } else {
        if (!askYesNo("Открыть месяц " + period + " для изменений?", "Открыть месяц"))
            return;
        reopenMonth(db, month(), year());
    }
    // Rereads the state so the label and button match the database after the change.
    showState();
    accept();
}
