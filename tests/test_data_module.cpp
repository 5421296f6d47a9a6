// The shared data module: decimal separators, the duplicate check, and the Dataset the windows
// browse (record numbers, locate, client-side filter).
#include "app/login_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "core/db_error.h"
#include "core/formatting.h"
#include "reports/change_history_window.h"
#include "shift/shift_record_editor.h"
#include "support/fixtures.h"
#include "support/test_program.h"
#include "timesheet/household_work_list.h"
#include "ui/data_module.h"
#include "ui/dataset_model.h"
#include "ui/forms.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

// Qt Test runs the slots in their declared order, and every slot shares the program's one data
// module. Rows and open datasets left behind by one slot carry over to the next, so the declared
// order matters.
class DataModuleTest : public QObject {
    Q_OBJECT
    TDataModule6 *dm = nullptr;
private slots:
    void initTestCase();
    void replaceDecimalSeparator_data();
    void replaceDecimalSeparator();
    void checkDuplicate();
    void browseAndLocate();
    void filter_data();
    void filter();
    void gridFollowsCurrentRow();
    void reopenShowsNoStaleRows();
    void changedRowsReadAsAWholeRereadWould();
    void numbersAreNeverCut();
    void moneyRoundsOnItsDigits_data();
    void moneyRoundsOnItsDigits();
    void statementErrorCarriesDatabaseText();
    void shiftListsMatchWorkersBothWays();
    // Last: it ends the program's windows.
    void windowsGoInReverseOrderBeforeTheConnection();
};

void DataModuleTest::initTestCase() {
    testing::startProgram("data_module");
    dm = forms().DataModule6;
    // Five names with mixed case, a lowercase initial and an apostrophe. The locate and filter
    // rows depend on them, and browseAndLocate and filter expect a count of 5.
    for (const char *fio : {"Иванов И.И.", "иволгин П.П.", "О'Нил Д.", "Петров А.А.", "Яковлев С.С."})
        fixtures::worker(QString::fromUtf8(fio));
}

void DataModuleTest::replaceDecimalSeparator_data() {
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("comma to point") << "."
                                    << "12,5"
                                    << "12.5";
    QTest::newRow("point to comma") << ","
                                    << "12.5"
                                    << "12,5";
    // Only the first separator is replaced, and a comma wins over a point.
    QTest::newRow("only the comma") << "."
                                    << "1,2.5"
                                    << "1.2.5";
    // Only the first comma changes: "1,2,5" becomes "1.2,5".
    QTest::newRow("only the first comma") << "."
                                          << "1,2,5"
                                          << "1.2,5";
    QTest::newRow("no separator") << "."
                                  << "12"
                                  << "12";
    // An empty delimiter removes the separator.
    QTest::newRow("empty delimiter") << ""
                                     << "12,5"
                                     << "125";
}

void DataModuleTest::replaceDecimalSeparator() {
    QFETCH(QString, delimiter);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Delimiter is state the module keeps for everyone, so it is saved and put back for the slots
    // that run later.
    const QString saved = dm->Delimiter;
    dm->Delimiter = delimiter;
    QCOMPARE(dm->ReplaceDecimalSeparator(text), expected);
    dm->Delimiter = saved;
}

void DataModuleTest::checkDuplicate() {
    auto &msgs = testing::messages();
    msgs.clear();
    // The count is zero, so the check returns false and shows no message.
    QVERIFY(!dm->CheckDuplicate("select count(id) as cnt from accounts_dep.person where fio='Никто'",
                                "Позиция с такими параметрами уже заведена!"));
    QVERIFY(msgs.shown.isEmpty());
    // Control must be closed again after each check, whatever the result.
    QVERIFY(!dm->Control.isOpen());

    // The apostrophe is doubled because SQL escapes it that way. One row matches, so the check
    // returns true and shows exactly one error.
    QVERIFY(dm->CheckDuplicate("select count(id) as cnt from accounts_dep.person where fio='О''Нил Д.'",
                               "Позиция с такими параметрами уже заведена!"));
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].kind, "error");
    QCOMPARE(msgs.shown[0].title, "Ошибка");
    QCOMPARE(msgs.shown[0].text, "Позиция с такими параметрами уже заведена!");
    QVERIFY(!dm->Control.isOpen());
}

void DataModuleTest::browseAndLocate() {
    Dataset &w = dm->Workers;
    w.close();
    w.open();
    // recNo counts from 1. After open, the dataset sits on the first of the five rows.
    QCOMPARE(w.recordCount(), 5);
    QCOMPARE(w.recNo(), 1);
    w.moveTo(4);
    QCOMPARE(w.recNo(), 4);
    // Moving past the end stops at the last row: 99 gives 5.
    w.moveTo(99);
    QCOMPARE(w.recNo(), 5);
    w.next();
    QVERIFY(w.eof());
    // The match ignores case in both the field name ("FIO") and the Cyrillic value.
    QVERIFY(w.locate("FIO", "о'нил д."));
    QCOMPARE(w.text("fio"), "О'Нил Д.");
    // A failed locate leaves the current row where it was.
    QVERIFY(!w.locate("fio", "Никто"));
    QCOMPARE(w.text("fio"), "О'Нил Д.");
    w.close();
    QVERIFY(w.isEmpty());
    QVERIFY(w.value("fio").isNull());
}

void DataModuleTest::filter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // The filter uses SQL-like syntax, is applied on the client side, and ignores case for
    // Cyrillic text.
    QTest::newRow("prefix ignores case") << "fio like 'ив%'" << QStringList{"Иванов И.И.", "иволгин П.П."};
    QTest::newRow("apostrophe") << "fio like 'о''н%'" << QStringList{"О'Нил Д."};
    QTest::newRow("contains") << "fio like '%ов%'"
                              << QStringList{"Иванов И.И.", "Петров А.А.", "Яковлев С.С."};
    QTest::newRow("equal") << "fio='петров а.а.'" << QStringList{"Петров А.А."};
    QTest::newRow("empty filter shows all")
        << "" << QStringList{"Иванов И.И.", "иволгин П.П.", "О'Нил Д.", "Петров А.А.", "Яковлев С.С."};
    QTest::newRow("nothing") << "fio like 'Щ%'" << QStringList{};
}

void DataModuleTest::filter() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    Dataset &w = dm->Workers;
    // The filter is set while the dataset is closed, so it applies as the dataset opens.
    w.close();
    w.setFilter(filter);
    w.setFiltered(true);
    w.open();
    QStringList names;
    for (w.first(); !w.eof(); w.next())
        names << w.text("fio");
    // Both lists are sorted because the test does not check the order of the rows.
    names.sort(Qt::CaseInsensitive);
    QStringList sorted = expected;
    sorted.sort(Qt::CaseInsensitive);
    QCOMPARE(names, sorted);
    // Turning the filter off on the open dataset brings back all five rows without a reopen.
    w.setFiltered(false);
    QCOMPARE(w.recordCount(), 5);
    w.close();
}

void DataModuleTest::gridFollowsCurrentRow() {
    Dataset &w = dm->Workers;
    w.open();
    // The second column's spec ends in false, and the view is checked to hide that column.
    DatasetModel model(&w, {{"fio", "ФИО", 200}, {"id", "id", 50, Qt::AlignRight, false}});
    QTableView view;
    model.attach(&view);
    QVERIFY(view.isColumnHidden(1));
    QCOMPARE(view.columnWidth(0), 200);
    // Record 3 is view row 2, because the grid counts rows from 0. Selecting view row 1 then moves
    // the dataset to record 2, so the two follow each other both ways.
    w.moveTo(3);
    QCOMPARE(view.currentIndex().row(), 2);
    view.selectRow(1);
    QCOMPARE(w.recNo(), 2);
    QCOMPARE(model.index(1, 0).data().toString(), w.text("fio"));
    // Tab leaves the read-only grid for the next control.
    QWidget window;
    // The view is put in a window next to a line edit so that Tab has somewhere to go.
    view.setParent(&window);
    auto *next = new QLineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Tab);
    QVERIFY(next->hasFocus());
    // The view is detached before the window is destroyed, because the window would otherwise
    // delete the view, which lives on the stack.
    view.setParent(nullptr);
    w.close();
    // Closing the dataset empties the model.
    QCOMPARE(model.rowCount(), 0);
}

// A column of numbers fits its widest value, also after the list is read again with a wider one,
// and every value reads whole in its tooltip: no digit is ever cut.
void DataModuleTest::numbersAreNeverCut() {
    Dataset sums(dm->ADO_DB, "sums");
    sums.setSql({"select 'Иванов И.И.' as fio, 2001.5::numeric as summ union all select 'Петров П.П.', 5"});
    // A width of 30 is too narrow on purpose. The test expects this money column to grow to its
    // widest value, while the text column keeps its 60.
    GridColumn money{"summ", "Сумма", 30, Qt::AlignRight | Qt::AlignVCenter};
    money.money = true;
    DatasetModel model(&sums, {{"fio", "ФИО", 60}, money});
    QTableView view;
    model.attach(&view);
    sums.open();
    const QFontMetrics metrics(view.font());
    // A row fits when the column is at least as wide as the shown text and the tooltip holds that
    // same text.
    auto fits = [&](int row) {
        const QString text = model.index(row, 1).data().toString();
        return view.columnWidth(1) >= metrics.horizontalAdvance(text) &&
               model.index(row, 1).data(Qt::ToolTipRole).toString() == text;
    };
    QVERIFY(fits(0) && fits(1));
    QCOMPARE(view.columnWidth(0), 60); // text columns keep their width
    sums.close();
    // Reading again with a 14-digit sum means the column has to widen a second time.
    sums.setSql({"select 'Иванов И.И.' as fio, 123456789012.34::numeric as summ"});
    sums.open();
    // Removing every non-digit strips the separators and must leave all 14 digits, so none is lost
    // or changed.
    QCOMPARE(model.index(0, 1).data().toString().remove(QRegularExpression("\\D")), "12345678901234");
    QVERIFY(fits(0));
}

// Money is rounded once, half away from zero, on the exact decimal the database gives: a big sum
// read through a double moved a kopeck (123456789012.34 showed as ...,35).
void DataModuleTest::moneyRoundsOnItsDigits_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown"); // with a point for the separator
    QTest::newRow("big") << QVariant("123456789012.34") << "123456789012.34";
    QTest::newRow("half up") << QVariant("2.675") << "2.68";
    QTest::newRow("below half") << QVariant("2.6749999") << "2.67";
    // The carry spreads through every digit: 99.995 becomes 100.00.
    QTest::newRow("carry") << QVariant("99.995") << "100.00";
    QTest::newRow("negative half") << QVariant("-0.125") << "-0.13";
    // A negative value that rounds to zero is shown without a minus sign.
    QTest::newRow("negative to zero") << QVariant("-0.004") << "0.00";
    QTest::newRow("whole") << QVariant("7") << "7.00";
    // As a double, 2.675 is stored just below 2.675, so rounding the binary value would give 2.67.
    // The row expects 2.68.
    QTest::newRow("a double") << QVariant(2.675) << "2.68";
}

void DataModuleTest::moneyRoundsOnItsDigits() {
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    // The locale's decimal point is swapped for '.', so the expected strings hold in any locale.
    QCOMPARE(moneyText(value).replace(QLocale().decimalPoint().at(0), '.'), shown);
}

void DataModuleTest::reopenShowsNoStaleRows() {
    Dataset &w = dm->Workers;
    w.open();
    const int before = w.recordCount();
    fixtures::exec("delete from accounts_dep.person where fio='Яковлев С.С.'");
    // The dataset sits on what was its last row. That row is gone after the delete, so
    // reopenKeepingPlace has to settle on the new last row, before - 1.
    w.moveTo(before);
    w.reopenKeepingPlace();
    QCOMPARE(w.recordCount(), before - 1);
    QCOMPARE(w.recNo(), before - 1);
    QVERIFY(!w.locate("fio", "Яковлев С.С."));
    w.close();
}

// After a save the list reads only the rows that are new or changed: a record changed, one
// deleted, one added between others, and (on a day where a record shows under two persons) the
// whole list. Each time the rows, their order and the place are what a whole re-read gives.
void DataModuleTest::changedRowsReadAsAWholeRereadWould() {
    // One price row serves every record of the day, so the rows differ only by worker and
    // quantity.
    const int row = fixtures::priceRow(fixtures::product("ПР-5"), fixtures::operationType("Гибка"), 0, 10);
    const QDate day(2024, 4, 9);
    QList<int> workers, records;
    for (const char *fio : {"Антонов А.А.", "Борисов Б.Б.", "Волков В.В.", "Гусев Г.Г."})
        workers << fixtures::worker(fio);
    for (int w : {workers[0], workers[1], workers[3]})
        records << fixtures::record({.worker = w, .priceRow = row, .date = day});
    Dataset &list = dm->shiftQuery(1);
    list.close();
    list.setParam("data", day);
    list.setParam("ok", "ta");
    list.open();
    // The list is left on row 2 so the test can check that rereadChangedRows keeps its place.
    list.moveTo(2);
    // Each row becomes its cells joined by "|". The compare therefore covers every field, the row
    // order and the row count.
    auto shown = [](Dataset &d) {
        QStringList out;
        for (int r = 0; r < d.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < d.fieldCount(); ++c)
                cells << d.valueAt(r, c).toString();
            out << cells.join('|');
        }
        return out;
    };
    // A fresh dataset with the same SQL and parameters gives the reference a full re-read would
    // produce.
    auto wholeReread = [&] {
        Dataset again(dm->ADO_DB, "again");
        again.setSql({list.sqlText()});
        again.setParam("data", day);
        again.setParam("ok", "ta");
        again.open();
        return shown(again);
    };
    // Three kinds of change at once: records[0] gets kol_vo 12, records[2] is deleted, and a
    // record for workers[2] is added. 3 - 1 + 1 leaves 3 rows.
    fixtures::exec(QString("update accounts_dep.smena set kol_vo=12 where id=%1").arg(records[0]));
    fixtures::exec(QString("delete from accounts_dep.smena where id=%1").arg(records[2]));
    fixtures::record({.worker = workers[2], .priceRow = row, .date = day});
    list.rereadChangedRows();
    QCOMPARE(shown(list), wholeReread());
    QCOMPARE(list.recordCount(), 3);
    // The place stays on row 2 even though rows around it changed. The first row is the one
    // updated to 12.
    QCOMPARE(list.recNo(), 2);
    QCOMPARE(list.text("kol_vo").toInt(), 10);
    list.first();
    QCOMPARE(list.text("kol_vo").toInt(), 12);
    // Nothing changed: nothing moves.
    list.rereadChangedRows();
    QCOMPARE(shown(list), wholeReread());
    list.close();
}

void DataModuleTest::statementErrorCarriesDatabaseText() {
    try {
        // An unknown column makes the statement fail. The DbError carries the database's own text,
        // which names the column, and connectionLost() tells this apart from a lost connection.
        dm->lookup("select nothing_here from accounts_dep.person", "x");
        QFAIL("no error raised");
    } catch (const DbError &e) {
        QVERIFY2(e.text().contains("nothing_here"), qPrintable(e.text()));
        QVERIFY(!e.connectionLost());
    }
    // The connection is still usable.
    QCOMPARE(fixtures::scalar("select 1").toInt(), 1);
}

void DataModuleTest::shiftListsMatchWorkersBothWays() {
    // A record's worker is the person with its id or the person whose code is its id; a record
    // matched by two persons shows under each of them.
    const QDate day(2024, 3, 5);
    const int cut = fixtures::priceRow(fixtures::product("СТ-1"), fixtures::operationType("Резка"), 0, 10);
    const int weld = fixtures::priceRow(fixtures::product("АА-2"), fixtures::operationType("Сварка"), 1, 10);
    const int byBoth = fixtures::scalar("select id from accounts_dep.person where fio='Петров А.А.'").toInt();
    // Кодов has code '50000', so worker 50000 matches him by code. Двоев has id 60000 and Вторых
    // has code '60000', so worker 60000 matches both of them. No person matches 70000.
    fixtures::exec(
        "insert into cmn_contractor.person(id, s_caption, s_code) values (777777, 'Кодов К.К.', '50000')");
    fixtures::exec(
        "insert into cmn_contractor.person(id, s_caption, s_code) values (60000, 'Двоев Д.Д.', '990001'), "
        "(888888, 'Вторых В.В.', '60000')");
    // Each worker gets a cut and a weld record in each shift, so every matched person shows
    // exactly two rows in each list.
    for (int shift : {1, 3}) {
        for (int worker : {byBoth, 50000, 60000, 70000}) {
            fixtures::record({.worker = worker, .priceRow = cut, .date = day, .shift = shift});
            fixtures::record({.worker = worker, .priceRow = weld, .date = day, .shift = shift, .color = 5});
        }
    }
    // A third record for 50000 with no ok. It must stay out of the list, which opens with ok "ta",
    // so Кодов still shows twice.
    fixtures::record({.worker = 50000, .priceRow = cut, .date = day, .shift = 1, .ok = QString()});
    for (int n : {1, 3}) {
        Dataset &list = dm->shiftQuery(n);
        list.close();
        list.setParam("data", day);
        list.setParam("ok", "ta");
        list.open();
        QStringList seen;
        for (list.first(); !list.eof(); list.next())
            seen << list.text("fio");
        QCOMPARE(seen, (QStringList{"Вторых В.В.", "Вторых В.В.", "Двоев Д.Д.", "Двоев Д.Д.", "Кодов К.К.",
                                    "Кодов К.К.", "Петров А.А.", "Петров А.А."}));
        if (n == 1) {
            // Shift 1 orders within a worker by mark, operation, kind and colour.
            list.first();
            // Within Вторых, АА-2 (the weld) comes before СТ-1 (the cut) because the rows are
            // ordered by mark.
            QCOMPARE(list.text("marka"), "АА-2");
        }
        list.close();
    }
}

void DataModuleTest::windowsGoInReverseOrderBeforeTheConnection() {
    Forms &f = forms();
    QStringList gone;
    const std::pair<QObject *, QString> watched[] = {
        {f.Form1, "main"},       {f.Form23, "login"},          {f.Form11, "editor"},
        {f.Form25, "household"}, {f.ChangeHistory, "history"}, {f.DataModule6, "data module"}};
    // Each destroyed signal appends that object's name. gone outlives the destroyForms call, so
    // capturing it by reference works.
    for (const auto &[object, name] : watched)
        connect(object, &QObject::destroyed, this, [&gone, name = name] { gone << name; });
    destroyForms();
    // Windows are destroyed in the reverse of this list, and the data module, which holds the
    // connection, goes last.
    QCOMPARE(gone, (QStringList{"history", "household", "editor", "login", "main", "data module"}));
    // forms() clears its pointers once their objects are gone.
    QVERIFY(!forms().Form1 && !forms().DataModule6);
}

// QTEST_MAIN provides a GUI application, which the shown views and windows need.
QTEST_MAIN(DataModuleTest)
#include "test_data_module.moc"
