// The daily shift sheet: what activation and the date picker show, acceptance by double-click,
// and delete with the rewrite of the worker's day cell.
#include "app/main_window.h"
#include "shift/shift_record_editor.h"
#include "support/fixtures.h"
#include "support/test_program.h"
#include "timesheet/monthly_timesheet.h"
#include "ui/data_module.h"
#include "ui/dataset_model.h"
#include "ui/forms.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QTest>

using fixtures::Record;

// Drives the program's main window through its widgets and the shared data module, against a
// database that init empties before each test, checking both the screen and the rows left in
// accounts_dep.smena and accounts_dep.h_tabel.
class MainWindowTest : public QObject {
    Q_OBJECT
    TForm1 *main = nullptr;
    // Worker ids created once in initTestCase; they stay 0 until then, so no test may use them
    // earlier.
    int ivanov = 0, petrov = 0, onil = 0;
    int cutting = 0, painting = 0;
    // 5 March 2024 is a Tuesday and 9 March a Saturday; tests that need the days-off box clear use
    // the Tuesday.
    const QDate tuesday{2024, 3, 5};
    const QDate saturday{2024, 3, 9};

    // The session is reset first so that no field set by an earlier login carries over; the role
    // is whatever roleForLogin gives the text.
    void login(const QString &text) {
        main->session = Session{};
        main->session.login = text;
        main->session.role = roleForLogin(text);
    }
    // Setting the program's today before activation matters: activation moves the sheet to the new
    // today when it was showing the old one.
    void showDay(const QDate &day) {
        testing::setToday(day);
        main->FormActivate();
    }
    // Writes one h_tabel row with the day's column set to value and one other day set to 4: d1, or
    // d2 when the day itself is the 1st. For 5 March this gives d5=value and d1=4, the untouched
    // day that deleteRewritesDayCell checks.
    void writeCell(int worker, int shift, const QDate &date, const QString &value) {
        fixtures::exec(QString("insert into accounts_dep.h_tabel(smena, w_id, month, year, d%1, d%2) "
                               "values(%3, %4, %5, %6, %7, 4)")
                           .arg(date.day())
                           .arg(date.day() == 1 ? 2 : 1)
                           .arg(shift)
                           .arg(worker)
                           .arg(date.month())
                           .arg(date.year())
                           .arg(value));
    }

private slots:
    // QtTest runs initTestCase once, init before every test function, and each _data function
    // feeds its test one row at a time.
    void initTestCase();
    void init();
    void dayOffFollowsTheDay_data();
    void dayOffFollowsTheDay();
    void shiftListsShowTheDay();
    void acceptance_data();
    void acceptance();
    void foremanDoubleClickDoesNothing();
    void deleteRewritesDayCell_data();
    void deleteRewritesDayCell();
    void deleteAnsweredNo();
    void deleteOfAnAcceptedRecordSaysSo();
    void deleteOnEmptyListAsksNothing();
    void failedDeleteChangesNothing();
    void changeReturnsToNotedRow();
    void datePickerReloads_data();
    void datePickerReloads();
    void okColourKeptOnSelectedRow();
    void everyGridHeadingIsReadable();
};

void MainWindowTest::initTestCase() {
    testing::startProgram("main_window");
    main = forms().Form1;
    // All four shift queries get the same "ok" parameter before any list is loaded.
    for (int n = 1; n <= 4; ++n)
        forms().DataModule6->shiftQuery(n).setParam("ok", "ta");
    ivanov = fixtures::worker("Иванов И.И.");
    petrov = fixtures::worker("Петров П.П.");
    onil = fixtures::worker("О'Нил Д.");
    const int product = fixtures::product("СТ-101");
    // The two price rows of one product; the records below point at them by these ids, and the
    // delete tests tell records apart by them.
    cutting = fixtures::priceRow(product, fixtures::operationType("Резка"), 1, 10);
    painting = fixtures::priceRow(product, fixtures::operationType("ПОКРАСКА"), 0, 12.5);
}

// Every test starts from empty shift and timesheet tables, no messages, shift 1, the box clear and
// the same login, so no test depends on the order they run in.
void MainWindowTest::init() {
    testing::messages().clear();
    fixtures::exec("delete from accounts_dep.smena");
    fixtures::exec("delete from accounts_dep.h_tabel");
    main->CBox1->setChecked(false);
    main->selectShift(1);
    login("31620574");
}

void MainWindowTest::dayOffFollowsTheDay_data() {
    QTest::addColumn<QDate>("todayBefore"); // the sheet showed it as today
    QTest::addColumn<QDate>("chosen");      // then the user chose this day (null: none)
    QTest::addColumn<bool>("tickedBefore");
    QTest::addColumn<QDate>("todayNow"); // when a window closed over the sheet
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<bool>("afterActivation");
    QTest::addColumn<bool>("afterPicking");
    // These locals shadow the members of the same name; Sunday and Monday are 10 and 11 March.
    const QDate tuesday(2024, 3, 5), saturday(2024, 3, 9), sunday(2024, 3, 10), monday(2024, 3, 11);
    // The day the user chose stays, and its box as the user left it (a holiday ticked, a working
    // Saturday unticked); picking a date sets the box from the day.
    QTest::newRow("a working saturday")
        << saturday << QDate() << false << saturday << saturday << false << true;
    // A plain weekday keeps the box clear both after activation and after a pick.
    QTest::newRow("weekday, box clear")
        << tuesday << QDate() << false << tuesday << tuesday << false << false;
    QTest::newRow("weekday, a holiday ticked")
        << tuesday << QDate() << true << tuesday << tuesday << true << false;
    // A day the user picked survives activation even when today is a Sunday, and its box stays
    // clear.
    QTest::newRow("a past day chosen on a sunday")
        << sunday << tuesday << false << sunday << tuesday << false << false;
    QTest::newRow("a past day chosen, the calendar day changed")
        << sunday << tuesday << false << monday << tuesday << false << false;
    // The sheet showed today and the calendar day changed: it shows the new today with its state,
    // or the next record, saved on a weekday, would be paid double.
    QTest::newRow("from a sunday to a monday")
        << sunday << QDate() << true << monday << monday << false << false;
    // The sheet followed today onto a Sunday, so activation ticks the box, and a pick of that
    // Sunday ticks it too.
    QTest::newRow("from a saturday to a sunday")
        << saturday << QDate() << false << sunday << sunday << true << true;
}

void MainWindowTest::dayOffFollowsTheDay() {
    QFETCH(QDate, todayBefore);
    QFETCH(QDate, chosen);
    QFETCH(bool, tickedBefore);
    QFETCH(QDate, todayNow);
    QFETCH(QDate, shown);
    QFETCH(bool, afterActivation);
    QFETCH(bool, afterPicking);
    testing::setToday(todayBefore);
    // The picker starts on todayBefore so that the first activation treats the sheet as showing
    // today.
    main->DateT->setDate(todayBefore);
    main->FormActivate();
    QCOMPARE(main->DateT->date(), todayBefore);
    // DateTCloseUp is what closing the picker calls, so it stands for the user choosing that day.
    if (chosen.isValid()) {
        main->DateT->setDate(chosen);
        main->DateTCloseUp();
    }
    // The box is set after the pick, which overrides whatever the pick set from the day.
    main->CBox1->setChecked(tickedBefore);
    testing::setToday(todayNow);
    main->FormActivate();
    QCOMPARE(main->DateT->date(), shown);
    QCOMPARE(main->CBox1->isChecked(), afterActivation);
    // The first shift list must have been loaded for the day shown, not only the picker moved.
    QCOMPARE(forms().DataModule6->Smena1.param("data").toDate(), shown);
    // Closing the picker again sets the box from the shown day alone.
    main->DateTCloseUp();
    QCOMPARE(main->CBox1->isChecked(), afterPicking);
}

void MainWindowTest::shiftListsShowTheDay() {
    fixtures::record({.worker = petrov,
                      .priceRow = cutting,
                      .date = tuesday,
                      .quantity = 10,
                      .defects = 1,
                      .ok = "ok",
                      .price = 1.005});
    fixtures::record({.worker = onil, .priceRow = painting, .date = tuesday, .ok = "no", .color = 1026});
    fixtures::record({.worker = ivanov, .priceRow = cutting, .date = tuesday, .shift = 3});
    fixtures::record({.worker = ivanov, .priceRow = cutting, .date = tuesday, .shift = 4, .hours = 2});
    // A record of the next day, which the Tuesday lists must not show.
    fixtures::record({.worker = ivanov, .priceRow = cutting, .date = tuesday.addDays(1)});
    // A record without a mark is not listed.
    fixtures::record({.worker = ivanov, .priceRow = painting, .date = tuesday, .ok = QString()});

    // The sheet opens on today; the picker brings up the day asked for.
    showDay(tuesday.addDays(7));
    QCOMPARE(forms().DataModule6->Smena1.recordCount(), 0);
    main->DateT->setDate(tuesday);
    main->DateTCloseUp();
    TDataModule6 &dm = *forms().DataModule6;
    // Shift 1 holds Petrov and О'Нил; Иванов's unmarked painting record and his Wednesday record
    // drop out, and shifts 3 and 4 have one record each.
    QCOMPARE(dm.Smena1.recordCount(), 2);
    QCOMPARE(dm.Smena2.recordCount(), 0);
    QCOMPARE(dm.Smena3.recordCount(), 1);
    QCOMPARE(dm.Smena4.recordCount(), 1);

    QAbstractItemModel *grid = main->DBGrid2->model();
    QCOMPARE(grid, main->DataSource1);
    // Titles are read through AccessibleTextRole, so headings shown with line breaks still compare
    // as one string each.
    QCOMPARE(grid->columnCount(), 12);
    QStringList titles;
    for (int c = 0; c < grid->columnCount(); ++c)
        titles << grid->headerData(c, Qt::Horizontal, Qt::AccessibleTextRole).toString();
    QCOMPARE(titles, (QStringList{"Фамилия И.О.", "Марка изделия", "Операция", "Вид", "Цвет", "Часы",
                                  "Кол-во", "Брак", "Итого (р.)", "Премия (%)", "OK", "Заведен"}));
    // The tenth column exists in the model but is hidden on screen.
    QVERIFY(main->DBGrid2->isColumnHidden(9));
    QCOMPARE(main->DBGrid2->columnWidth(0), 250);
    QCOMPARE(main->DBGrid2->columnWidth(11), 72);

    // Rows by name: О'Нил before Петров.
    QCOMPARE(grid->index(0, 0).data().toString(), "О'Нил Д.");
    // The colour code shows as its plain number.
    QCOMPARE(grid->index(0, 4).data().toString(), "1026");
    QCOMPARE(grid->index(0, 3).data().toString(), "Готовая продукция");
    QCOMPARE(grid->index(1, 3).data().toString(), "Заготовки");
    // (10 - 1) * 1.005 = 9.045, rounded to 2 decimals.
    QCOMPARE(dm.Smena1.valueAt(1, dm.Smena1.fieldIndex("summa")).toString(), "9.05");
    // Money on screen always has two decimals: 10 pieces at 10 read "100.00", not "100".
    QCOMPARE(grid->index(0, 8).data().toString(), "100.00");
    QCOMPARE(grid->index(1, 8).data().toString(), "9.05");
    QCOMPARE(grid->index(1, 11).data().toString(), "05.03.2024");
    // The mark column is red for "no" and dark green and bold for "ok".
    QCOMPARE(grid->index(0, 10).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QCOMPARE(grid->index(1, 10).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGreen));
    QVERIFY(grid->index(1, 10).data(Qt::FontRole).value<QFont>().bold());

    // Choosing shift 3 switches both the shift number and the model the grid shows; only the
    // chosen button is highlighted.
    main->RadioButton3->click();
    QCOMPARE(main->ShiftNumber, 3);
    QCOMPARE(main->DBGrid2->model(), main->DataSource3);
    QVERIFY(main->RadioButton3->font().bold() || main->RadioButton3->styleSheet().contains("bold"));
    QVERIFY(main->RadioButton1->styleSheet().isEmpty());
}

void MainWindowTest::acceptance_data() {
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("after");
    // Any nonzero key is sent to the grid as a key press on the current row.
    QTest::addColumn<int>("key"); // 0: the double-click; else the key pressed on the row
    QTest::newRow("new record accepted") << "no"
                                         << "ok" << 0;
    // Keyboard users accept with Enter or Space on the row, as the mouse does with a double-click.
    QTest::newRow("accepted by Enter") << "no"
                                       << "ok" << int(Qt::Key_Return);
    QTest::newRow("withdrawn by Space") << "ok"
                                        << "no" << int(Qt::Key_Space);
    // Every mark other than the accepted ones turns into "ok"; both "ok" and "да" turn into "no".
    QTest::newRow("empty mark accepted") << ""
                                         << "ok" << 0;
    QTest::newRow("other mark accepted") << "xyz"
                                         << "ok" << 0;
    QTest::newRow("accepted withdrawn") << "ok"
                                        << "no" << 0;
    QTest::newRow("older accepted form withdrawn") << "да"
                                                   << "no" << 0;
}

void MainWindowTest::acceptance() {
    QFETCH(QString, mark);
    QFETCH(QString, after);
    QFETCH(int, key);
    // Acceptance is tried under this login's role; the default login from init is not used.
    login("tivon");
    fixtures::record({.worker = ivanov, .priceRow = cutting, .date = tuesday});
    fixtures::record({.worker = petrov, .priceRow = cutting, .date = tuesday, .ok = mark});
    fixtures::record({.worker = onil, .priceRow = painting, .date = tuesday});
    showDay(tuesday);
    Dataset &q = forms().DataModule6->Smena1;
    // Only Petrov's record carries the row's mark; the two others keep the default, so the count
    // at the end shows which record changed.
    QVERIFY(q.locate("w_id", petrov));
    const int row = q.recNo();
    if (key == 0)
        main->DBGrid2DblClick();
    else
        QTest::keyClick(main->DBGrid2, Qt::Key(key));
    QCOMPARE(
        fixtures::scalar(QString("select ok from accounts_dep.smena where w_id=%1").arg(petrov)).toString(),
        after);
    // After the write the list stays on the same row and shows the new mark without a move.
    QCOMPARE(q.recNo(), row);
    QCOMPARE(q.text("ok"), after);
    // The window's current query must still be the first shift's list.
    QCOMPARE(main->CurrentShiftQuery, &q);
    // Only that record changed.
    QCOMPARE(fixtures::scalar("select count(*) from accounts_dep.smena where ok='no'").toInt(),
             after == "no" ? 3 : 2);
}

void MainWindowTest::foremanDoubleClickDoesNothing() {
    // Under this login's role, neither the double-click nor Enter or Space may change the default
    // mark "no".
    login("quorbel");
    fixtures::record({.worker = ivanov, .priceRow = cutting, .date = tuesday});
    showDay(tuesday);
    main->DBGrid2DblClick();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space})
        QTest::keyClick(main->DBGrid2, key);
    QCOMPARE(fixtures::scalar("select ok from accounts_dep.smena").toString(), "no");
}

void MainWindowTest::deleteRewritesDayCell_data() {
    QTest::addColumn<int>("shift");
    QTest::addColumn<QList<int>>("hours");
    QTest::addColumn<QVariant>("cellAfter");
    // The last record of the day empties the cell; the other days of the row stay.
    QTest::newRow("last record") << 1 << QList<int>{8} << QVariant();
    // Records of 5 and 3 hours: deleting the 5-hour one leaves the cell at 3.
    QTest::newRow("one of several") << 1 << QList<int>{5, 3} << QVariant(3);
    // The same rule holds on shift 4: 2 and 1 hours leave 1.
    QTest::newRow("overtime") << 4 << QList<int>{2, 1} << QVariant(1);
}

void MainWindowTest::deleteRewritesDayCell() {
    QFETCH(int, shift);
    QFETCH(QList<int>, hours);
    QFETCH(QVariant, cellAfter);
    int total = 0;
    // Each of О'Нил's records gets its own price row so the cutting one can be located; Иванов's
    // uses painting only.
    const int rows[] = {cutting, painting};
    for (int i = 0; i < hours.size(); ++i) {
        fixtures::record(
            {.worker = onil, .priceRow = rows[i], .date = tuesday, .shift = shift, .hours = hours[i]});
        total += hours[i];
    }
    // Another worker's cell of the same day must not move.
    fixtures::record({.worker = ivanov, .priceRow = painting, .date = tuesday, .shift = shift, .hours = 6});
    // The cell starts as the sum of the worker's hours, as a real save would leave it.
    writeCell(onil, shift, tuesday, QString::number(total));
    writeCell(ivanov, shift, tuesday, "6");

    showDay(tuesday);
    main->selectShift(shift);
    Dataset &q = forms().DataModule6->shiftQuery(shift);
    // The first of the worker's records goes: the one priced by the cutting row.
    QVERIFY(q.locate("o_id", cutting));
    QCOMPARE(q.asInt("w_id"), onil);
    // The queued answer says yes to the confirmation question.
    testing::messages().answers = {true};
    main->Button3->click();

    QCOMPARE(testing::messages().shown.size(), 1);
    QCOMPARE(testing::messages().shown[0].kind, "question");
    QCOMPARE(testing::messages().shown[0].text, "Удалить позицию из списка?");
    QCOMPARE(testing::messages().shown[0].title, "Удаление");
    QCOMPARE(
        fixtures::scalar(QString("select count(*) from accounts_dep.smena where w_id=%1").arg(onil)).toInt(),
        hours.size() - 1);
    // The list is reloaded: О'Нил's remaining records plus Иванов's one, which for {5, 3} is 1 + 1
    // = 2.
    QCOMPARE(q.recordCount(), hours.size());
    const QVariant cell = fixtures::dayCell(onil, shift, tuesday);
    QCOMPARE(cell.isNull(), cellAfter.isNull());
    if (!cellAfter.isNull())
        QCOMPARE(cell.toInt(), cellAfter.toInt());
    // 1 March, written as 4 by writeCell, must come through untouched.
    QCOMPARE(fixtures::dayCell(onil, shift, tuesday.addDays(-4)).toInt(), 4);
    QCOMPARE(fixtures::dayCell(ivanov, shift, tuesday).toInt(), 6);
}

void MainWindowTest::deleteAnsweredNo() {
    fixtures::record({.worker = ivanov, .priceRow = cutting, .date = tuesday});
    showDay(tuesday);
    // Answering no leaves both the table and the loaded list as they were.
    testing::messages().answers = {false};
    main->Button3->click();
    QCOMPARE(testing::messages().shown.size(), 1);
    QCOMPARE(fixtures::scalar("select count(*) from accounts_dep.smena").toInt(), 1);
    QCOMPARE(forms().DataModule6->Smena1.recordCount(), 1);
}

// Deleting an accepted record: the question says it is accepted.
void MainWindowTest::deleteOfAnAcceptedRecordSaysSo() {
    fixtures::record({.worker = ivanov, .priceRow = cutting, .date = tuesday, .ok = "ok"});
    showDay(tuesday);
    testing::messages().answers = {false};
    main->Button3->click();
    // value(0) yields an empty message when none was shown, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(testing::messages().shown.value(0).text, "Позиция принята складом. Удалить позицию из списка?");
    QCOMPARE(fixtures::scalar("select count(*) from accounts_dep.smena").toInt(), 1);
}

void MainWindowTest::deleteOnEmptyListAsksNothing() {
    showDay(tuesday);
    // With an empty list neither the delete nor the change button may ask or report anything.
    main->Button3->click();
    main->Button2->click();
    QVERIFY(testing::messages().shown.isEmpty());
}

void MainWindowTest::failedDeleteChangesNothing() {
    // The day-cell write fails: the delete must not stay behind alone, and the window goes on.
    fixtures::exec("create function accounts_dep.refuse() returns trigger language plpgsql as "
                   "$$ begin raise exception 'timesheet is locked'; end $$");
    fixtures::exec("create trigger refuse before update on accounts_dep.h_tabel "
                   "for each row execute function accounts_dep.refuse()");
    // Two records of one cell, so the delete leaves one and the cell of 10 must be rewritten.
    fixtures::record({.worker = ivanov, .priceRow = cutting, .date = saturday});
    fixtures::record({.worker = ivanov, .priceRow = painting, .date = saturday, .hours = 2});
    writeCell(ivanov, 1, saturday, "10");
    showDay(saturday);
    testing::messages().answers = {true};
    main->Button3->click();
    // The trigger goes right after the click, so the checks and the next action run against a
    // normal table.
    fixtures::exec("drop trigger refuse on accounts_dep.h_tabel");

    // One question, then one error carrying the server's text.
    QCOMPARE(testing::messages().shown.size(), 2);
    QCOMPARE(testing::messages().shown[1].kind, "error");
    QVERIFY2(testing::messages().shown[1].text.contains("timesheet is locked"),
             qPrintable(testing::messages().shown[1].text));
    // Both records remain: the record delete was undone with the failed cell write.
    QCOMPARE(fixtures::scalar("select count(*) from accounts_dep.smena").toInt(), 2);
    QCOMPARE(fixtures::dayCell(ivanov, 1, saturday).toInt(), 10);

    // The next action works.
    testing::messages().clear();
    testing::messages().answers = {true};
    // The same click now deletes, proving the failed one left nothing half-open.
    main->Button3->click();
    QCOMPARE(testing::messages().shown.size(), 1);
    QCOMPARE(fixtures::scalar("select count(*) from accounts_dep.smena").toInt(), 1);
    QCOMPARE(forms().DataModule6->Smena1.recordCount(), 1);
}

void MainWindowTest::changeReturnsToNotedRow() {
    for (int worker : {ivanov, petrov, onil})
        fixtures::record({.worker = worker, .priceRow = cutting, .date = tuesday});
    showDay(tuesday);
    Dataset &q = forms().DataModule6->Smena1;
    // recNo is one-based: record 2 sits on grid row 1, as the last check shows.
    q.moveTo(2);
    const QString fio = q.text("fio");
    TForm11 &editor = *forms().Form11;
    // When the editor opens as a modal dialog, the callback types a quantity of 25, presses its
    // first button and hands back the dialog's result.
    testing::onModal([&](QDialog *d) {
        editor.Edit3->setText("25");
        editor.Button1->click();
        return d->result();
    });
    main->Button2->click();
    QCOMPARE(fixtures::scalar("select count(*) from accounts_dep.smena where kol_vo=25").toInt(), 1);
    QCOMPARE(q.recNo(), 2);
    // The same worker's record is current again, not merely the same position.
    QCOMPARE(q.text("fio"), fio);
    QCOMPARE(main->DBGrid2->currentIndex().row(), 1);
}

void MainWindowTest::datePickerReloads_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter in the field") << "enter";
    QTest::newRow("calendar closed with Esc") << "escape";
    QTest::newRow("calendar closed by a click outside") << "outside";
}

void MainWindowTest::datePickerReloads() {
    QFETCH(QString, how);
    fixtures::record({.worker = ivanov, .priceRow = cutting, .date = tuesday});
    testing::setToday(saturday);
    main->DateT->setDate(saturday);
    // The window must be shown and exposed for real key and mouse events to reach the date field.
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QCOMPARE(forms().DataModule6->Smena1.param("data").toDate(), saturday);
    main->DateT->setFocus();
    // The date is changed by keyboard: four days back. The lists follow each change at once, so
    // "Добавить" can never save to a day they do not show.
    main->DateT->setCurrentSection(QDateTimeEdit::DaySection);
    Dataset &first = forms().DataModule6->Smena1;
    // Saturday 9 goes to 8, 7, 6 and 5 March; the list is reloaded at every step.
    for (int i = 1; i <= 4; ++i) {
        QTest::keyClick(main->DateT, Qt::Key_Down);
        QCOMPARE(first.param("data").toDate(), saturday.addDays(-i));
    }
    QCOMPARE(main->DateT->date(), tuesday);
    QCOMPARE(first.recordCount(), 1);
    // Closing the field (Enter, the calendar) reads nothing a second time.
    int reads = 0;
    // Only reloads after the date reached Tuesday are counted.
    const auto counting = connect(&first, &Dataset::rowsReset, this, [&] { ++reads; });
    if (how == "enter") {
        QTest::keyClick(main->DateT, Qt::Key_Return);
    } else {
        // The drop-down arrow opens the calendar.
        QTest::mouseClick(main->DateT, Qt::LeftButton, {},
                          QPoint(main->DateT->width() - 5, main->DateT->height() / 2));
        // The calendar lives in its own popup window, not inside the main window.
        QWidget *popup = main->DateT->calendarWidget()->window();
        QVERIFY(popup != main);
        QTRY_VERIFY(popup->isVisible());
        if (how == "escape")
            QTest::keyClick(main->DateT->calendarWidget(), Qt::Key_Escape);
        else
            popup->close(); // what a click outside a popup does
        QTRY_VERIFY(!popup->isVisible());
    }
    // A short wait lets any queued reload arrive before the count is read.
    QTest::qWait(50);
    disconnect(counting);
    QCOMPARE(reads, 0);
    QCOMPARE(first.param("data").toDate(), tuesday);
    QCOMPARE(first.recordCount(), 1);
    // Tuesday is a weekday, so the box stays clear.
    QVERIFY(!main->CBox1->isChecked());
    main->hide();
}

void MainWindowTest::okColourKeptOnSelectedRow() {
    fixtures::record({.worker = ivanov, .priceRow = cutting, .date = tuesday, .ok = "no"});
    fixtures::record({.worker = petrov, .priceRow = cutting, .date = tuesday, .ok = "ok"});
    showDay(tuesday);
    QAbstractItemModel *grid = main->DBGrid2->model();
    // Each mark cell is painted as selected and active into a white 37 by 20 image through the
    // grid's own delegate; more than five pixels within 40 of the mark's colour on every channel
    // mean the selection highlight did not hide it.
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = grid->index(row, 10);
        const QColor expected = row == 0 ? QColor(Qt::red) : QColor(Qt::darkGreen);
        QStyleOptionViewItem option;
        option.initFrom(main->DBGrid2);
        option.rect = QRect(0, 0, 37, 20);
        option.state |= QStyle::State_Selected | QStyle::State_Active;
        QImage image(37, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        main->DBGrid2->itemDelegateForIndex(index)->paint(&painter, option, index);
        painter.end();
        int own = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - expected.red()) < 40 && qAbs(c.green() - expected.green()) < 40 &&
                    qAbs(c.blue() - expected.blue()) < 40)
                    ++own;
            }
        QVERIFY2(own > 5, qPrintable(QString("row %1: %2 pixels of the mark's colour").arg(row).arg(own)));
    }
}

void MainWindowTest::everyGridHeadingIsReadable() {
    // Every grid of every window, its headings at the widths the window gives: each line of a
    // heading fits its column, and the heading row is tall enough for its lines.
    showDay(tuesday);
    TForm27 &monthly = *forms().Form27;
    // The monthly window is prepared so that its grids have models and column widths to check as
    // well.
    monthly.prepare(TForm27::Piecework, tuesday);
    QStringList cut;
    // Every table view in the application is checked, hidden or not, as long as it has a model.
    for (QWidget *w : QApplication::allWidgets()) {
        auto *grid = qobject_cast<QTableView *>(w);
        if (!grid || !grid->model())
            continue;
        QHeaderView *header = grid->horizontalHeader();
        QAbstractItemModel *m = grid->model();
        // The header margin applies on both sides of a heading.
        const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin);
        for (int c = 0; c < m->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            const QString heading = m->headerData(c, Qt::Horizontal).toString();
            const QVariant font = m->headerData(c, Qt::Horizontal, Qt::FontRole);
            // A font the model gives for the heading wins over the header's own.
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : header->font());
            const QStringList lines = heading.split('\n');
            for (const QString &line : lines)
                if (metrics.horizontalAdvance(line) > grid->columnWidth(c) - margin)
                    cut << QString("%1/%2: %3 (%4 px)")
                               .arg(grid->window()->objectName(), grid->objectName(), line)
                               .arg(grid->columnWidth(c));
            // The header row must be at least as tall as the heading's line count times the font's
            // line height.
            if (header->sizeHint().height() < int(lines.size()) * metrics.height())
                cut << QString("%1/%2: %3 lines in a low heading row")
                           .arg(grid->window()->objectName(), heading)
                           .arg(lines.size());
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    // The monthly window's view is closed so it does not stay open after the test.
    monthly.CurrentView->close();
}

// QTEST_MAIN builds a full application, which the widgets, the window and the painting checks
// need.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
