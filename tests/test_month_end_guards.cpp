// Writes that must not change paid wages or another workstation's work: saves, deletes and
// acceptance of rows changed elsewhere since they were read, and every writing action in a closed
// month, from the program's windows and from plain SQL.
#include "app/main_window.h"
#include "app/startup.h"
#include "core/db_error.h"
#include "refbooks/groups_list.h"
#include "refbooks/products_list.h"
#include "refbooks/workers_list.h"
#include "shift/shift_record_editor.h"
#include "support/fixtures.h"
#include "support/test_program.h"
#include "timesheet/closed_months.h"
#include "timesheet/household_entry_editor.h"
#include "timesheet/household_work_list.h"
#include "timesheet/month_closing_window.h"
#include "timesheet/monthly_timesheet.h"
#include "timesheet/timesheet_by_time.h"
#include "ui/data_module.h"
#include "ui/forms.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSysInfo>
#include <QTableView>
#include <QTest>

using fixtures::exec;
using fixtures::scalar;

// A test class that shares one running program across its slots: initTestCase starts it and adds
// the fixture rows once, and init resets the records, entries, timesheet rows and closed months
// before each slot and each data row. A second data module on its own connection writes behind the
// first one's back. This is what makes a row stale in the first workstation's open lists, and it
// also lets a month be closed from elsewhere while an editor is open.
class MonthEndGuardsTest : public QObject {
    Q_OBJECT
    TDataModule6 *dm = nullptr;
    TDataModule6 *other = nullptr; // a second workstation on its own connection
    TForm1 *main = nullptr;
    TForm25 *household = nullptr;
    // Ids of the fixture workers and of the cutting price row. They are set once in initTestCase
    // and used by every slot.
    int ivanov = 0, petrov = 0, cutting = 0;
    qint64 shelf = 0;
    qint64 shelves = 0;
    // Ids of the shift record and household entry that init creates again before every slot.
    int record = 0, entry = 0;
    // March is the month the slots close; April stays open. init sets today to the day after
    // april, 2024-04-03, so March is last month.
    const QDate march{2024, 3, 5};
    const QDate april{2024, 4, 2};

    // Everything a refused action must leave as it was: records, entries, timesheet rows, history.
    static QString snapshot() {
        // Hashes the text of every row of the three guarded tables, ordered by id, together with
        // the count of history rows. History rows for closed_month are left out, so closing or
        // reopening a month changes nothing here, but any record, entry, cell or history write
        // does.
        return scalar(
                   "select md5(concat((select string_agg(s::text, '|' order by id) from "
                   "accounts_dep.smena s), "
                   "(select string_agg(f::text, '|' order by id) from accounts_dep.fatigue f), "
                   "(select string_agg(h::text, '|' order by id) from accounts_dep.h_tabel h), "
                   "(select count(*) from accounts_dep.change_history where table_name <> 'closed_month')))")
            .toString();
    }
    // Gives an empty string when nothing was shown, so a missing message fails the comparison
    // instead of reading past the list.
    QString lastMessage() const {
        const auto &shown = testing::messages().shown;
        return shown.isEmpty() ? QString() : shown.last().text;
    }
    // Picks the date and runs the calendar's close-up handler, which reloads the sheet as a user's
    // pick would; then it shows shift 1.
    void showShiftSheet(const QDate &day) {
        main->DateT->setDate(day);
        main->DateTCloseUp();
        main->selectShift(1);
    }
    // The activation handler reads the list again for the date just set.
    void showHousehold(const QDate &day) {
        household->setListDate(day);
        household->FormActivate();
    }
    // These writes bypass the first data module, so its open datasets keep the rows as they were
    // read, now stale.
    void otherWrites(const QString &sql) { other->ADO_DB.run(sql); }
    // As the grid's double-click runs it: through the top-level handler.
    void doubleClick() {
        main->DBGrid2->setFocus();
        // Emits the grid's signal with the current row, so the same handler a mouse double-click
        // reaches runs on the selected record.
        emit main->DBGrid2->doubleClicked(main->DBGrid2->currentIndex());
    }

private slots:
    // QtTest runs initTestCase once, init before each slot and each of its data rows, and
    // cleanupTestCase after the last slot.
    void initTestCase();
    void init();
    void cleanupTestCase();
    void staleSaveWritesNothing_data();
    void staleSaveWritesNothing();
    void acceptanceOnAStaleList_data();
    void acceptanceOnAStaleList();
    void closedMonthRefusesTheWindows_data();
    void closedMonthRefusesTheWindows();
    void closedMonthRefusesPlainSql_data();
    void closedMonthRefusesPlainSql();
    void closingAndReopeningThroughTheWindow();
    void closedMonthIsShownAsBefore();
};

void MonthEndGuardsTest::initTestCase() {
    testing::startProgram("month_end_guards");
    dm = forms().DataModule6;
    main = forms().Form1;
    household = forms().Form25;
    main->session.login = "31620574";
    // Each of the four shift queries gets its "ok" parameter set before any sheet is shown.
    for (int n = 1; n <= 4; ++n)
        dm->shiftQuery(n).setParam("ok", "ta");
    ivanov = fixtures::worker("Иванов И.И.");
    petrov = fixtures::worker("О'Нил П.П.");
    shelf = fixtures::product("СТ-101");
    cutting = fixtures::priceRow(shelf, fixtures::operationType("Резка"), 0, 10);
    shelves = fixtures::group("Стеллажи");
    // 7777 is the id the household entry and its timesheet row use in init; 7778 is added with its
    // own rate.
    fixtures::priceRow(7777, 7777, 0, 150);
    fixtures::priceRow(7778, 7778, 0, 125);
    // Constructed with no parent, so cleanupTestCase deletes it. It connects with the first
    // module's connection string: same database, separate session.
    other = new TDataModule6(nullptr, "workstation_b");
    prepareStatements(*other);
    other->ADO_DB.connect(dm->ADO_DB.connectionString());
}

void MonthEndGuardsTest::cleanupTestCase() {
    delete other;
}

// Runs before every slot and data row, so each starts from one March record, one March entry and
// their two timesheet rows.
void MonthEndGuardsTest::init() {
    testing::messages().clear();
    testing::setToday(april.addDays(1));
    // closed_month is emptied first. With March still closed from an earlier slot, the deletes
    // below would be refused like any other write in a closed month.
    exec("delete from accounts_dep.closed_month");
    exec("delete from accounts_dep.smena");
    exec("delete from accounts_dep.fatigue");
    exec("delete from accounts_dep.h_tabel");
    // One record and one entry, with their day cells as the editors leave them.
    record = fixtures::record({ivanov, cutting, march, 1, 10, 0, 8});
    entry = fixtures::entry({ivanov, shelves, 7777, march, 2});
    // d5 is the cell of the 5th, the day of both the record and the entry. The shift row carries 8
    // and the household row, typed 7777, carries 2.
    exec(QString("insert into accounts_dep.h_tabel(w_id, smena, month, year, d5) values (%1, 1, 3, 2024, 8)")
             .arg(ivanov));
    exec(QString("insert into accounts_dep.h_tabel(w_id, smena, i_type, i_night, month, year, d5) values "
                 "(%1, 0, 7777, 0, 3, 2024, 2)")
             .arg(ivanov));
    // Both lists are read again after the reset, so no slot begins with rows left over from the
    // one before.
    showShiftSheet(march);
    showHousehold(march);
}

// "elsewhere" is the other workstation's write and "left" reads back what it left, which the
// refused action must not touch.
void MonthEndGuardsTest::staleSaveWritesNothing_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<QString>("left");
    // What the other workstation wrote stays; the refused save adds nothing.
    QTest::newRow("shift record saved, changed elsewhere")
        << "shift save"
        << "update accounts_dep.smena set kol_vo=55, time=6"
        << "select kol_vo::text || '/' || time from accounts_dep.smena";
    QTest::newRow("shift record saved, deleted elsewhere") << "shift save"
                                                           << "delete from accounts_dep.smena"
                                                           << "select count(*)::text from accounts_dep.smena";
    QTest::newRow("shift record deleted, changed elsewhere")
        << "shift delete"
        << "update accounts_dep.smena set kol_vo=55, time=6"
        << "select kol_vo::text || '/' || time from accounts_dep.smena";
    QTest::newRow("household entry saved, changed elsewhere") << "household save"
                                                              << "update accounts_dep.fatigue set cnt=5"
                                                              << "select cnt::text from accounts_dep.fatigue";
    QTest::newRow("household entry saved, deleted elsewhere")
        << "household save"
        << "delete from accounts_dep.fatigue"
        << "select count(*)::text from accounts_dep.fatigue";
    QTest::newRow("household entry deleted, changed elsewhere")
        << "household delete"
        << "update accounts_dep.fatigue set cnt=5"
        << "select cnt::text from accounts_dep.fatigue";
}

// Each stale case is refused with the stale-row error, the other write stays, and the timesheet
// cells keep their earlier values.
void MonthEndGuardsTest::staleSaveWritesNothing() {
    QFETCH(QString, action);
    QFETCH(QString, elsewhere);
    QFETCH(QString, left);
    // coalesce turns an emptied cell into -1, so a cleared cell still changes the aggregated text.
    const QString cells =
        "select string_agg(coalesce(d5, -1)::text, ',' order by id) from accounts_dep.h_tabel";
    const QString cellsBefore = scalar(cells).toString();
    bool editorClosed = false;
    if (action == "shift save") {
        // Rejected is set before the save, so the result only turns Accepted if the editor's save
        // handler accepts. The other write happens after the editor has loaded the row but before
        // the user saves.
        testing::onModal([&](QDialog *d) {
            // The user corrects the record while the other workstation writes it.
            d->setResult(QDialog::Rejected);
            otherWrites(elsewhere);
            forms().Form11->Edit3->setText("12");
            forms().Form11->Edit6->setText("4");
            forms().Form11->Button1->click();
            editorClosed = d->result() == QDialog::Accepted;
            return d->result();
        });
        main->Button2->click();
    } else if (action == "shift delete") {
        // For deletes there is no editor: the other write comes first, then the delete button,
        // whose confirmation is answered yes.
        otherWrites(elsewhere);
        testing::messages().answers = {true};
        main->Button3->click();
    } else if (action == "household save") {
        testing::onModal([&](QDialog *d) {
            d->setResult(QDialog::Rejected);
            otherWrites(elsewhere);
            forms().Form24->Edit6->setText("7");
            forms().Form24->Button1->click();
            editorClosed = d->result() == QDialog::Accepted;
            return d->result();
        });
        household->Button6->click();
    } else {
        otherWrites(elsewhere);
        testing::messages().answers = {true};
        household->Button7->click();
    }
    QCOMPARE(lastMessage(), kStaleRowMessage);
    QCOMPARE(testing::messages().shown.last().title, "Ошибка");
    // The editor stays open with what the user typed; nothing of the refused save was written.
    QVERIFY(!editorClosed);
    // Delete rows expect no rows left. The shift update expects the other's values, for example
    // 55/6 and not the typed 12/4. The entry update expects the other's 5.
    const QString expected = elsewhere.startsWith("delete") ? "0"
                             : elsewhere.contains("kol_vo") ? "55/6"
                                                            : "5";
    QCOMPARE(scalar(left).toString(), expected);
    QCOMPARE(scalar(cells).toString(), cellsBefore);
    // Once the list is read again, the save goes through.
    if (!elsewhere.startsWith("delete") && action == "shift save") {
        testing::messages().clear();
        showShiftSheet(march);
        testing::onModal([&](QDialog *d) {
            forms().Form11->Edit3->setText("12");
            forms().Form11->Button1->click();
            return d->result();
        });
        main->Button2->click();
        QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(lastMessage()));
        QCOMPARE(scalar(left).toString(), "12/6");
    }
}

// The double-click toggles the mark. mark is the value after the refused click, and afterRefresh
// is the value after a click on the reread list. For "quantity changed" that goes from no to ok,
// and for "accepted elsewhere" from ok to no.
void MonthEndGuardsTest::acceptanceOnAStaleList_data() {
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<QString>("mark");         // after the refused double-click
    QTest::addColumn<QString>("afterRefresh"); // after "Обновить" and a double-click
    // Without the check the double-click would accept a quantity the user never saw...
    QTest::newRow("quantity changed elsewhere") << "update accounts_dep.smena set kol_vo=100"
                                                << "no"
                                                << "ok";
    // ... or flip a mark it no longer knows.
    QTest::newRow("accepted elsewhere") << "update accounts_dep.smena set ok='ok'"
                                        << "ok"
                                        << "no";
    // With the row gone, the mark query's coalesce yields an empty string both times.
    QTest::newRow("deleted elsewhere") << "delete from accounts_dep.smena"
                                       << ""
                                       << "";
}

void MonthEndGuardsTest::acceptanceOnAStaleList() {
    QFETCH(QString, elsewhere);
    QFETCH(QString, mark);
    QFETCH(QString, afterRefresh);
    // max over the table's single row; coalesce covers the empty table of the deleted case.
    const QString markNow = "select coalesce(max(ok), '') from accounts_dep.smena";
    otherWrites(elsewhere);
    doubleClick();
    QCOMPARE(lastMessage(), kStaleRowMessage);
    QCOMPARE(scalar(markNow).toString(), mark);
    // "Обновить" reads the list again; then the double-click works on what it shows.
    testing::messages().clear();
    main->Button8->click();
    doubleClick();
    QVERIFY(testing::messages().shown.isEmpty());
    QCOMPARE(scalar(markNow).toString(), afterRefresh);
}

void MonthEndGuardsTest::closedMonthRefusesTheWindows_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("add a shift record") << "add";
    QTest::newRow("save a record after the month was closed elsewhere") << "save after close";
    QTest::newRow("move an April record into March") << "move in";
    QTest::newRow("change a shift record") << "change";
    QTest::newRow("delete a shift record") << "delete";
    QTest::newRow("accept a shift record") << "accept";
    QTest::newRow("add a household entry") << "household add";
    QTest::newRow("change a household entry") << "household change";
    QTest::newRow("delete a household entry") << "household delete";
    QTest::newRow("recalculate the average piece rate") << "average rate";
    QTest::newRow("rebuild the shift rows") << "rebuild shifts";
    QTest::newRow("rebuild the household rows") << "rebuild household";
    // The product's records go with it: not while one of them lies in a closed month.
    QTest::newRow("delete a product with records") << "product delete";
}

// An April record is added before March closes. The "move in" case edits it, and the final check
// proves April still takes writes.
void MonthEndGuardsTest::closedMonthRefusesTheWindows() {
    QFETCH(QString, action);
    const int aprilRecord = fixtures::record({petrov, cutting, april, 1, 3, 0, 2});
    bool editorShown = false;
    // Here the month closes through the other connection while the editor is open, so the editor
    // does open and the refusal comes at the save. The slot returns early because the steps below
    // close March first.
    if (action == "save after close") {
        // This workstation still shows March open; another closes it while the editor is open.
        testing::onModal([&](QDialog *d) {
            editorShown = true;
            closeMonth(other->ADO_DB, 3, 2024, "7093");
            forms().Form11->Edit3->setText("12");
            forms().Form11->Button1->click();
            return d->result();
        });
        const QString before = snapshot();
        main->Button2->click();
        QVERIFY(editorShown);
        QCOMPARE(lastMessage(), kClosedMonthMessage);
        QCOMPARE(snapshot(), before);
        return;
    }
    // March closed, the sheet on April: the April record's date is set to March in the editor, and
    // the save must still be refused.
    if (action == "move in") {
        closeMonth(dm->ADO_DB, 3, 2024, "7093");
        showShiftSheet(april);
        QVERIFY(dm->Smena1.locate("id", aprilRecord));
        testing::onModal([&](QDialog *d) {
            forms().Form11->DTimeP->setDate(march);
            // Yes to a date outside the sheet's month: the closed month still refuses it.
            testing::messages().answers = {true};
            forms().Form11->Button1->click();
            return d->result();
        });
        const QString before = snapshot();
        main->Button2->click();
        QCOMPARE(lastMessage(), kClosedMonthMessage);
        QCOMPARE(snapshot(), before);
        return;
    }
    // Every remaining case closes March through this workstation before acting, so the refusal
    // must come before any editor opens.
    closeMonth(dm->ADO_DB, 3, 2024, "7093");
    const QString before = snapshot();
    // Editors must not even open: the user hears it before typing anything.
    testing::onModal([&](QDialog *d) {
        editorShown = true;
        return d->result();
    });
    // Yes to each question, so a refusal cannot come from a declined confirmation.
    testing::messages().answers = {true, true, true};
    if (action == "add")
        main->Button1->click();
    else if (action == "change")
        main->Button2->click();
    else if (action == "delete")
        main->Button3->click();
    else if (action == "accept")
        doubleClick();
    else if (action == "household add")
        household->Button5->click();
    else if (action == "household change")
        household->Button6->click();
    else if (action == "household delete")
        household->Button7->click();
    else if (action == "average rate")
        household->Button1->click();
    else if (action == "rebuild shifts") {
        forms().Form19->chooseMonth(march);
        forms().Form19->Button1->click();
    } else if (action == "rebuild household") {
        forms().Form27->prepare(TForm27::Household, march);
        forms().Form27->Button3->click();
    } else if (action == "product delete") {
        // Closing and opening the product list reads it again, so it holds the fixture product and
        // locate can reach it.
        dm->Izdel.close();
        dm->Izdel.open();
        QVERIFY(dm->Izdel.locate("id", shelf));
        forms().Form3->Button3->click();
    }
    QVERIFY(!editorShown);
    // One refusal (a product delete asks its questions first).
    int errors = 0;
    for (const Message &m : testing::messages().shown)
        errors += m.kind == "error";
    QCOMPARE(errors, 1);
    QCOMPARE(lastMessage(), kClosedMonthMessage);
    QCOMPARE(testing::messages().shown.last().title, "Ошибка");
    QCOMPARE(snapshot(), before);
    // April stays open: the same kind of write goes through there.
    testing::messages().clear();
    // The April double-click must pass and mark the April record, proving the refusal is about
    // March only.
    showShiftSheet(april);
    doubleClick();
    QVERIFY(testing::messages().shown.isEmpty());
    QCOMPARE(scalar(QString("select ok from accounts_dep.smena where id=%1").arg(aprilRecord)).toString(),
             "ok");
}

// Each statement touches March. "move a record out" moves the March record to April, which is
// refused because the row lies in the closed month.
void MonthEndGuardsTest::closedMonthRefusesPlainSql_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("insert a record")
        << "insert into accounts_dep.smena(data, smena, w_id, time) values ('2024-03-06', 1, 1, 8)";
    QTest::newRow("change a record") << "update accounts_dep.smena set kol_vo=1";
    QTest::newRow("accept a record") << "update accounts_dep.smena set ok='ok'";
    QTest::newRow("move a record out") << "update accounts_dep.smena set data='2024-04-01'";
    QTest::newRow("delete a record") << "delete from accounts_dep.smena";
    QTest::newRow("insert an entry")
        << "insert into accounts_dep.fatigue(id_o, id_p, d_date, i_mnth, i_year, cnt) "
           "values (7777, 1, '2024-03-06', 3, 2024, 1)";
    QTest::newRow("change an entry") << "update accounts_dep.fatigue set cnt=9";
    QTest::newRow("delete an entry") << "delete from accounts_dep.fatigue";
    QTest::newRow("insert a timesheet row")
        << "insert into accounts_dep.h_tabel(w_id, smena, month, year, d1) values (1, 2, 3, 2024, 8)";
    QTest::newRow("change a day cell") << "update accounts_dep.h_tabel set d5=1";
    QTest::newRow("delete timesheet rows") << "delete from accounts_dep.h_tabel";
}

// psql exits non-zero on the refused statement. The program's driver raises DbError whose text is
// the same closed-month message. After reopenMonth, psql exits 0 and the hash changes.
void MonthEndGuardsTest::closedMonthRefusesPlainSql() {
    QFETCH(QString, sql);
    closeMonth(dm->ADO_DB, 3, 2024, "7093");
    const QString before = snapshot();
    QVERIFY(testing::psql("month_end_guards", sql) != 0);
    QCOMPARE(snapshot(), before);
    // Through the program's own driver the answer is the same message.
    try {
        other->ADO_DB.run(sql);
        QFAIL("the write went through");
    } catch (const DbError &e) {
        QCOMPARE(e.text(), kClosedMonthMessage);
    }
    QCOMPARE(snapshot(), before);
    // Opened again, the month takes the write.
    reopenMonth(dm->ADO_DB, 3, 2024);
    QCOMPARE(testing::psql("month_end_guards", sql), 0);
    QVERIFY(snapshot() != before);
}

// Closing and reopening go through the window. With today 2024-04-03 the Close mode proposes March
// 2024, shown open with its button enabled.
void MonthEndGuardsTest::closingAndReopeningThroughTheWindow() {
    MonthClosingWindow &w = *forms().MonthClosing;
    const Session session{"7093", roleForLogin("7093"), QSysInfo::machineHostName()};
    // The menu offers last month: the one whose wages are paid now.
    w.prepare(MonthClosingWindow::Close, april.addDays(1), session);
    QCOMPARE(w.ComboBox1->currentText(), "Март");
    QCOMPARE(w.SpinYear->value(), 2024);
    QCOMPARE(w.LabelState->text(), "Месяц открыт");
    QVERIFY(w.Button1->isEnabled());
    // "No" closes nothing. The question says first how many records the warehouse has not
    // accepted, and whose.
    testing::messages().clear();
    // The first question is answered no: no month is closed. The question starts with the count of
    // March records whose ok is neither 'ok' nor 'да'.
    testing::messages().answers = {false};
    w.Button1->click();
    QCOMPARE(scalar("select count(*) from accounts_dep.closed_month").toInt(), 0);
    const int unaccepted = scalar("select count(*) from accounts_dep.smena where data >= '2024-03-01' and "
                                  "data < '2024-04-01' and ok not in ('ok', 'да')")
                               .toInt();
    QVERIFY(unaccepted > 0);
    QVERIFY2(lastMessage().startsWith(QString("Склад не принял записей месяца: %1 (").arg(unaccepted)),
             qPrintable(lastMessage()));
    QVERIFY2(lastMessage().contains("Закрыть месяц Март 2024?"), qPrintable(lastMessage()));
    testing::messages().answers = {true};
    w.Button1->click();
    // The account is the server's (the database fills it in); the role and the workstation the
    // program names stay beside it; never the login text (the credential).
    const QString actor = fixtures::scalar("select session_user").toString() + " (Администратор, " +
                          QSysInfo::machineHostName() + ")";
    QCOMPARE(scalar("select closed_by from accounts_dep.closed_month where year=2024 and month=3").toString(),
             actor);
    QVERIFY(w.LabelState->text().startsWith("Месяц закрыт "));
    QVERIFY2(w.LabelState->text().endsWith("(" + actor + ")"), qPrintable(w.LabelState->text()));
    // Another month chosen by keyboard shows its own state.
    w.ComboBox1->setCurrentIndex(3);
    QCOMPARE(w.LabelState->text(), "Месяц открыт");
    QVERIFY(w.Button1->isEnabled());
    w.ComboBox1->setCurrentIndex(2);
    QVERIFY(!w.Button1->isEnabled());

    testing::messages().clear();
    doubleClick();
    QCOMPARE(lastMessage(), kClosedMonthMessage);

    // A month closed by an older build, which kept the login text, shows the login's role.
    closeMonth(dm->ADO_DB, 1, 2024, "");
    exec("update accounts_dep.closed_month set closed_by='7093' where year=2024 and month=1");
    w.ComboBox1->setCurrentIndex(0);
    QVERIFY2(w.LabelState->text().endsWith("(Администратор)"), qPrintable(w.LabelState->text()));
    QVERIFY(!w.LabelState->text().contains("7093"));

    // Opening offers the latest closed month, whatever today is.
    w.prepare(MonthClosingWindow::Reopen, QDate(2025, 7, 1), session);
    QCOMPARE(w.windowTitle(), "Открыть месяц");
    QCOMPARE(w.ComboBox1->currentText(), "Март");
    QCOMPARE(w.SpinYear->value(), 2024);
    QVERIFY(w.Button1->isEnabled());
    testing::messages().answers = {true};
    w.Button1->click();
    QCOMPARE(w.LabelState->text(), "Месяц открыт");
    // Only March was opened.
    QCOMPARE(scalar("select string_agg(month::text, ',') from accounts_dep.closed_month").toString(), "1");
    testing::messages().clear();
    // With March open again, the double-click accepts the March record and its ok becomes "ok".
    doubleClick();
    QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(lastMessage()));
    QCOMPARE(scalar("select ok from accounts_dep.smena").toString(), "ok");
}

// Reading a closed month still works: the day's sheet, the household list, the piecework timesheet
// and the timesheet by time each show their one row, with no message.
void MonthEndGuardsTest::closedMonthIsShownAsBefore() {
    closeMonth(dm->ADO_DB, 3, 2024, "7093");
    // The day's sheet, the household list and both timesheets read a closed month as before.
    showShiftSheet(march);
    QCOMPARE(dm->Smena1.recordCount(), 1);
    showHousehold(march);
    QCOMPARE(household->fatigue.recordCount(), 1);
    TForm27 &monthly = *forms().Form27;
    monthly.prepare(TForm27::Piecework, march);
    QCOMPARE(monthly.CurrentView->recordCount(), 1);
    forms().Form19->chooseMonth(march);
    QCOMPARE(dm->H_Tabel_1.recordCount(), 1);
    QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(lastMessage()));
}

QTEST_MAIN(MonthEndGuardsTest)
#include "test_month_end_guards.moc"
