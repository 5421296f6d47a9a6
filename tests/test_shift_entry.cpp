// "Ввод смены": a job card of 20 records typed key by key into the shown window gives the same
// sheet, day cells and "Табель сделка" as the same records entered through the record editor; bad
// rows are marked and nothing is saved; pasted rows are checked as typed ones; a duplicate saved
// meanwhile by another workstation keeps the card whole; the roles that may add records see it.
#include "app/main_window.h"
#include "core/db_error.h"
#include "core/formatting.h"
#include "refbooks/workers_list.h"
#include "shift/job_card_model.h"
#include "shift/piece_pricing.h"
#include "shift/price_list.h"
#include "shift/shift_entry_window.h"
#include "support/fixtures.h"
#include "support/test_program.h"
#include "timesheet/closed_months.h"
#include "timesheet/monthly_timesheet.h"
#include "ui/data_module.h"
#include "ui/forms.h"
#include "ui/seams.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleTableCellInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using fixtures::scalar;

class ShiftEntryTest : public QObject {
    Q_OBJECT
    TDataModule6 *dm = nullptr;
    TForm1 *main = nullptr;
    ShiftEntryWindow *entry = nullptr;
    QList<int> workers;
    int cutting = 0, painting = 0, bending = 0, cuttingOther = 0;
    const QDate day{2026, 11, 10}; // a Tuesday
    int keystrokes = 0;

    // One key to whatever has the focus, counted.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
        ++keystrokes;
    }
    void type(const QString &text) {
        for (const QChar ch : text) {
            testing::typeText(QApplication::focusWidget(), QString(ch));
            ++keystrokes;
        }
    }
    // A cell typed and left with Enter.
    void cell(const QString &text) {
        type(text);
        key(Qt::Key_Return);
    }
    // The window as "Ввод смены" of the sheet opens it on the sheet's day and third shift, shown
    // and active, with script run in it.
    void inWindow(const std::function<void()> &script) {
        main->DateT->setDate(day);
        main->DateTCloseUp();
        main->RadioButton3->setChecked(true);
        testing::onModal([&](QDialog *d) {
            d->show();
            d->activateWindow();
            if (!QTest::qWaitForWindowActive(d))
                qWarning("the window did not become active");
            script();
            d->hide();
            return int(QDialog::Accepted);
        });
        main->Button9->click();
    }
    // The rows of the card as given, each a list of typed texts in the paste order.
    void fill(const QList<QStringList> &rows) {
        QString text;
        for (const QStringList &r : rows)
            text += r.join('\t') + '\n';
        entry->Grid->setCurrentIndex(entry->model().index(0, 0));
        entry->pasteText(text);
    }
    int records() { return scalar("select count(*) from accounts_dep.smena").toInt(); }
    // The sheet's third shift, "Табель сделка" and the day cells, as texts, row by row.
    QStringList shown() {
        QStringList out;
        main->DateT->setDate(day);
        main->DateTCloseUp();
        Dataset &sheet = dm->shiftQuery(3);
        for (sheet.first(); !sheet.eof(); sheet.next())
            out << QString("sheet %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9")
                       .arg(sheet.text("fio"), sheet.text("marka"), sheet.text("vid"), sheet.text("color"),
                            sheet.text("time"), sheet.text("kol_vo"), sheet.text("brak"), sheet.text("summa"))
                       .arg(scalar(QString("select cena from accounts_dep.smena where id=%1")
                                       .arg(sheet.asId("id")))
                                .toString());
        TForm27 &views = *forms().Form27;
        views.prepare(TForm27::Piecework, day);
        Dataset &v = *views.CurrentView;
        for (v.first(); !v.eof(); v.next())
            out << QString("timesheet %1 | %2 | %3").arg(v.text("id"), v.text("i_time"), v.text("f_price"));
        v.close();
        const QVariant cells =
            scalar("select string_agg(w_id||':'||smena||':'||coalesce(d10,-1), ',' order by "
                   "w_id, smena) from accounts_dep.h_tabel");
        out << "cells " + cells.toString();
        out.sort();
        return out;
    }
    void clearRecords() {
        fixtures::exec("delete from accounts_dep.smena");
        fixtures::exec("delete from accounts_dep.h_tabel");
    }

private slots:
    void initTestCase();
    void init();
    void jobCardTypedByKeysAsTheEditorEntersIt();
    void badRowsMarkedNothingSaved_data();
    void badRowsMarkedNothingSaved();
    void pastedRowsCheckedAsTyped();
    void duplicateSavedMeanwhileKeepsTheCard();
    void keysOfTheGrid();
    void closingWithUnsavedRowsAsks();
    void pastingNeverTypesOver();
    void refusedRowsCountNothingAndFollowTheDay();
    void repeatingRowsCheckedAsShown();
    void pricesChangedMeanwhile();
    void everyRowWalksTheSameCells();
    void nextRefusedRowAndAWideList();
    void readByAScreenReader();
    void roles();
};

void ShiftEntryTest::initTestCase() {
    testing::startProgram("shift_entry");
    testing::setToday(day.addDays(1));
    dm = forms().DataModule6;
    main = forms().Form1;
    entry = forms().ShiftEntry;
    main->session.login = "31620574";
    main->applyRole(Role::Foreman);
    for (int n = 1; n <= 4; ++n)
        dm->shiftQuery(n).setParam("ok", "ta");
    for (int n = 1; n <= 20; ++n)
        workers << fixtures::worker(QString("Рабочий %1 %2.").arg(QChar(0x0410 + n)).arg(n));
    const qint64 shelf = fixtures::product("ПЛ-1");
    const qint64 frame = fixtures::product("РМ-7 краска");
    cutting = fixtures::priceRow(shelf, fixtures::operationType("Резка"), 0, 12.3457);
    cuttingOther = fixtures::priceRow(frame, fixtures::operationType("Резка"), 0, 7.5);
    painting = fixtures::priceRow(frame, fixtures::operationType("Покраска"), 0, 10.0431);
    bending = fixtures::operationType("Гибка"); // no price row of either product
}

void ShiftEntryTest::init() {
    testing::messages().clear();
    clearRecords();
    keystrokes = 0;
}

// The job card: 20 workers on cutting ПЛ-1 in the third shift (x1.2), then 3 of them on painting
// the frame in a colour. Each row by keys alone: the worker's number, the mark and operation on the
// first row only (the rows after repeat them), pieces, defects left empty, hours.
void ShiftEntryTest::jobCardTypedByKeysAsTheEditorEntersIt() {
    struct Card {
        int worker;
        QString mark, operation, pieces, defects, colour, hours;
    };
    QList<Card> card;
    for (int i = 0; i < 17; ++i)
        card << Card{workers[i],
                     i == 0 ? "ПЛ-1" : "",
                     i == 0 ? "Резка" : "",
                     QString::number(10 + i),
                     i % 5 == 0 ? "1" : "",
                     "",
                     QString::number(1 + i % 8)};
    for (int i = 17; i < 20; ++i)
        card << Card{workers[i],
                     i == 17 ? "РМ-7 краска" : "",
                     i == 17 ? "Покраска" : "",
                     QString::number(i),
                     "",
                     "9003",
                     "4"};
    int savedKeys = 0;
    QString status;
    inWindow([&] {
        QCOMPARE(entry->DateEdit->date(), day);
        QCOMPARE(entry->ShiftBox->currentText(), "Смена №3");
        QVERIFY(entry->Grid->hasFocus());
        for (const Card &c : card) {
            cell(QString::number(c.worker));
            cell(c.mark);
            cell(c.operation);
            cell(c.pieces);
            cell(c.defects);
            cell(c.colour); // walked on every row; it takes typing on a paint operation only
            cell(c.hours);
        }
        // 21 rows: the empty one the last Enter opened is not saved.
        QCOMPARE(entry->model().rowCount(), 21);
        QCOMPARE(entry->card().filledRows().size(), 20);
        key(Qt::Key_S, Qt::ControlModifier);
        savedKeys = keystrokes;
        status = entry->StatusLine->text();
    });
    QCOMPARE(records(), 20);
    QVERIFY2(status.startsWith("Записано записей: 20 на сумму "), qPrintable(status));
    // Each cell's keys and its Enter (an Enter alone for a repeated mark or operation, no defects
    // or no colour: every row walks the same seven cells), and Ctrl+S.
    int expected = 1;
    for (const Card &c : card)
        expected += QString::number(c.worker).size() + c.mark.size() + c.operation.size() + c.pieces.size() +
                    c.defects.size() + c.colour.size() + c.hours.size() + 7;
    QCOMPARE(savedKeys, expected);
    qInfo("keystrokes for the job card of 20 records: %d (%.1f a record)", savedKeys, savedKeys / 20.0);
    const QStringList byGrid = shown();
    QVERIFY2(byGrid.size() >= 20 + 20 + 1, qPrintable(byGrid.join("\n")));

    // The same card through the record editor.
    clearRecords();
    for (const Card &c : card) {
        const int row = c.mark == "ПЛ-1" || (c.mark.isEmpty() && c.colour.isEmpty()) ? cutting : painting;
        testing::onModal([&](QDialog *d) {
            testing::pickWorkerAndOperation(c.worker, row);
            forms().Form11->Edit3->setText(c.pieces);
            forms().Form11->Edit4->setText(c.defects.isEmpty() ? "0" : c.defects);
            forms().Form11->Edit5->setText(c.colour);
            forms().Form11->Edit6->setText(c.hours);
            forms().Form11->Button1->click();
            return d->result();
        });
        main->Button1->click();
    }
    QCOMPARE(records(), 20);
    QCOMPARE(shown(), byGrid);
}

void ShiftEntryTest::badRowsMarkedNothingSaved_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<int>("bad");    // the row marked
    QTest::addColumn<int>("column"); // its cell
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("before"); // run once the window is open (another workstation's work)
    const QString w1 = QString::number(workers[0]), w2 = QString::number(workers[1]);
    const QStringList good{w2, "ПЛ-1", "Резка", "10", "0", "8"};
    auto rows = [&](const QStringList &bad) { return QList<QStringList>{good, bad}; };
    QTest::newRow("unknown number") << rows({"999999", "ПЛ-1", "Резка", "10", "0", "8"}) << 1
                                    << int(CardWorkerColumn) << "Нет рабочего с таб. № 999999."
                                    << "";
    // Pasted, a name is taken whole or not at all (typed, its start is enough: keysOfTheGrid).
    QTest::newRow("the start of a name pasted")
        << rows({"Рабочий В", "ПЛ-1", "Резка", "10", "0", "8"}) << 1 << int(CardWorkerColumn)
        << QString("Рабочего «Рабочий В» нет; так начинаются: Рабочий В 2. (%1). Укажите таб. № или имя "
                   "полностью.")
               .arg(workers[1])
        << "";
    QTest::newRow("unknown mark") << rows({w1, "ХХ-0", "Резка", "10", "0", "8"}) << 1 << int(CardMarkColumn)
                                  << "Неизвестная марка изделия «ХХ-0»."
                                  << "";
    QTest::newRow("no price") << rows({w1, "ПЛ-1", "Гибка", "10", "0", "8"}) << 1 << int(CardOperationColumn)
                              << "Для изделия «ПЛ-1» и операции «Гибка» нет цены в прейскуранте."
                              << "";
    QTest::newRow("defects above pieces") << rows({w1, "ПЛ-1", "Резка", "10", "11", "8"}) << 1
                                          << int(CardDefectsColumn) << "Брак не может быть больше количества!"
                                          << "";
    QTest::newRow("25 hours") << rows({w1, "ПЛ-1", "Резка", "10", "0", "25"}) << 1 << int(CardHoursColumn)
                              << "В одной записи не может быть больше 24 часов!"
                              << "";
    QTest::newRow("letters in pieces")
        << rows({w1, "ПЛ-1", "Резка", "десять", "0", "8"}) << 1 << int(CardPiecesColumn)
        << "Кол-во: целое число штук от 0 до 1000000, без запятых и знаков (введено: "
           "«десять»)."
        << "";
    QTest::newRow("a duplicate within the card")
        << rows(good) << 1 << int(CardWorkerColumn) << "Позиция с такими параметрами уже заведена в строке 1!"
        << "";
    QTest::newRow("a duplicate of a saved record")
        << rows({w1, "ПЛ-1", "Резка", "5", "0", "2"}) << 1 << int(CardWorkerColumn)
        << "Позиция с такими параметрами уже заведена!"
        << QString("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
                   "time, ok) select %1, i_id, id, 14.8148, 3, 0, '2026-11-10', 3, 0, 4, 'no' from "
                   "accounts_dep.oper where id=%2")
               .arg(w1)
               .arg(cutting);
    // 20 hours in the first shift and household work; 8 more here would make 28.
    QTest::newRow("a day past 24 hours")
        << rows({w1, "ПЛ-1", "Резка", "5", "0", "8"}) << 1 << int(CardHoursColumn)
        << QString(
               "У работника %1 за 10.11.2026 уже записано 20 ч во всех сменах и хоз. работах; с этой записью "
               "будет 28 ч, а в сутках 24 часа.")
               .arg(scalar(QString("select fio from accounts_dep.person where id=%1").arg(w1))
                        .toString()
                        .trimmed())
        << QString("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
                   "time, ok) select %1, i_id, id, 12.3457, 3, 0, '2026-11-10', 1, 0, 20, 'no' from "
                   "accounts_dep.oper where id=%2")
               .arg(w1)
               .arg(cutting);
    QTest::newRow("a closed month") << rows({w1, "ПЛ-1", "Резка", "5", "0", "8"}) << 0
                                    << int(CardWorkerColumn) << "Месяц закрыт для изменений: 10.11.2026."
                                    << "insert into accounts_dep.closed_month(year, month, closed_by) values "
                                       "(2026, 11, 'проверка')";
}

void ShiftEntryTest::badRowsMarkedNothingSaved() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(int, bad);
    QFETCH(int, column);
    QFETCH(QString, message);
    QFETCH(QString, before);
    int saved = 0;
    inWindow([&] {
        if (!before.isEmpty())
            fixtures::exec(before);
        saved = records();
        fill(rows);
        QVERIFY(!entry->save());
        const JobCardRow &row = entry->card().rows[bad];
        QCOMPARE(row.error, message);
        QCOMPARE(row.errorColumn, column);
        // The cell is red and says why; the row's texts are as typed.
        const QModelIndex marked = entry->model().index(bad, column);
        QVERIFY(entry->model().data(marked, Qt::BackgroundRole).isValid());
        QCOMPARE(entry->model().data(marked, Qt::ToolTipRole).toString(), message);
        QVERIFY(entry->model().data(marked, Qt::AccessibleDescriptionRole).toString().contains(message));
        const QList<int> pasteOrder{CardWorkerColumn, CardMarkColumn,    CardOperationColumn,
                                    CardPiecesColumn, CardDefectsColumn, CardHoursColumn};
        for (int c = 0; c < 6; ++c)
            QCOMPARE(entry->card().rows[bad].typed[pasteOrder[c]], rows[bad][c]);
        QVERIFY2(entry->StatusLine->text().startsWith("Ничего не записано."),
                 qPrintable(entry->StatusLine->text()));
        QCOMPARE(entry->model().rowCount(), 2);
        entry->model().clear();
    });
    QCOMPARE(records(), saved);
    fixtures::exec("delete from accounts_dep.closed_month");
}

// 30 rows from a spreadsheet, three of them bad: exactly those three are marked.
void ShiftEntryTest::pastedRowsCheckedAsTyped() {
    QList<QStringList> rows;
    for (int i = 0; i < 30; ++i)
        rows << (i < 20 ? QStringList{QString::number(workers[i]), "ПЛ-1", "Резка", "12", "", "4"}
                        : QStringList{QString::number(workers[i - 20]), "РМ-7 краска", "Покраска", "12", "",
                                      "4", "1"});
    rows[4][0] = "Неизвестный Н.Н.";
    rows[11][3] = "1,5";
    rows[25][5] = "30";
    inWindow([&] {
        fill(rows);
        QList<int> marked;
        for (int r = 0; r < entry->card().rows.size(); ++r)
            if (!entry->card().rows[r].error.isEmpty())
                marked << r;
        QCOMPARE(marked, (QList<int>{4, 11, 25}));
        QVERIFY2(entry->StatusLine->text().startsWith("Вставлено строк: 30, с ошибками: 3."),
                 qPrintable(entry->StatusLine->text()));
        // Once mended, the card is saved whole.
        entry->model().setData(entry->model().index(4, CardWorkerColumn), QString::number(workers[4]),
                               Qt::EditRole);
        entry->model().setData(entry->model().index(11, CardPiecesColumn), "15", Qt::EditRole);
        entry->model().setData(entry->model().index(25, CardHoursColumn), "3", Qt::EditRole);
        QVERIFY(entry->save());
    });
    QCOMPARE(records(), 30);
}

// Another workstation saves one of the card's records after the card's rows were checked and
// before "Записать": nothing is saved, that row is marked, the rest are kept as typed.
void ShiftEntryTest::duplicateSavedMeanwhileKeepsTheCard() {
    QList<QStringList> rows;
    for (int i = 0; i < 10; ++i)
        rows << QStringList{QString::number(workers[i]), "ПЛ-1", "Резка", "7", "0", "3"};
    inWindow([&] {
        fill(rows);
        QCOMPARE(entry->card().filledRows().size(), 10);
        for (const JobCardRow &r : entry->card().rows)
            QVERIFY(r.error.isEmpty());
        QCOMPARE(testing::psql(
                     "shift_entry",
                     QString("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, "
                             "smena, color, time, ok) select %1, i_id, id, 14.8148, 7, 0, '2026-11-10', 3, "
                             "0, 3, 'no' from accounts_dep.oper where id=%2")
                         .arg(workers[5])
                         .arg(cutting)),
                 0);
        QVERIFY(!entry->save());
        for (int r = 0; r < 10; ++r)
            QCOMPARE(entry->card().rows[r].error.isEmpty(), r != 5);
        QCOMPARE(entry->card().rows[5].error, "Позиция с такими параметрами уже заведена!");
        QCOMPARE(entry->card().filledRows().size(), 10);
        QCOMPARE(entry->card().rows[9].typed[CardPiecesColumn], "7");
        entry->model().clear();
    });
    QCOMPARE(records(), 1);
    // The other workstation's record is the only one of the day: its cell was not touched here.
    QCOMPARE(scalar("select count(*) from accounts_dep.h_tabel").toInt(), 0);
}

// Ctrl+D copies the cell above, Delete takes the row out, F4 opens the list of the cell, a name's
// start finds its worker, and a row's mark and operation left empty repeat the row above.
void ShiftEntryTest::keysOfTheGrid() {
    inWindow([&] {
        JobCardModel &m = entry->model();
        cell(QString::number(workers[0]));
        cell("пл-1");
        cell("рез");
        cell("5");
        cell("");
        cell(""); // the colour, walked
        cell("2");
        QCOMPARE(m.data(m.index(0, CardNameColumn), Qt::DisplayRole).toString(),
                 scalar(QString("select fio from accounts_dep.person where id=%1").arg(workers[0]))
                     .toString()
                     .trimmed());
        QCOMPARE(m.data(m.index(0, CardPriceColumn), Qt::DisplayRole).toString(), priceDisplay(14.8148));
        QCOMPARE(m.data(m.index(0, CardAmountColumn), Qt::DisplayRole).toString(), "74.07");
        // The second row: the worker by the start of the name; pieces as above by Ctrl+D.
        type("Рабочий В");
        key(Qt::Key_Return);
        QCOMPARE(m.data(m.index(1, CardNameColumn), Qt::DisplayRole).toString(), "Рабочий В 2.");
        // Typed by name, the cell shows the number it was found to be; the typed text stays.
        QCOMPARE(m.data(m.index(1, CardWorkerColumn), Qt::DisplayRole).toString(),
                 QString::number(workers[1]));
        QCOMPARE(entry->card().rows[1].typed[CardWorkerColumn], "Рабочий В");
        QCOMPARE(entry->Grid->currentIndex(), m.index(1, CardMarkColumn));
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(entry->card().rows[1].typed[CardPiecesColumn], "5");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        QCOMPARE(entry->card().rows[1].error, QString());
        // A row that passes shows the mark and operation in full, as found, and a repeating row
        // the row above's; what was typed stays as typed.
        QCOMPARE(m.data(m.index(0, CardMarkColumn), Qt::DisplayRole).toString(), "ПЛ-1");
        QCOMPARE(entry->card().rows[0].typed[CardMarkColumn], "пл-1");
        QCOMPARE(m.data(m.index(1, CardOperationColumn), Qt::DisplayRole).toString(), "Резка");
        QCOMPARE(entry->card().rows[1].typed[CardOperationColumn], QString());
        // F4 on the operation of the third row lists the operations of the mark typed there.
        cell(QString::number(workers[2]));
        cell("РМ-7 краска");
        key(Qt::Key_F4);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && editor->completer() && editor->completer()->popup()->isVisible());
        QCOMPARE(editor->completer()->completionCount(), 2);
        editor->completer()->popup()->hide();
        key(Qt::Key_Escape);
        // Delete takes the current row out; the rows below move up.
        entry->Grid->setCurrentIndex(m.index(1, CardWorkerColumn));
        key(Qt::Key_Delete);
        QCOMPARE(entry->card().rows[1].typed[CardMarkColumn], "РМ-7 краска");
        QCOMPARE(m.rowCount(), 2);
        // The first row, left, took nothing from above; the repeated row shows its mark.
        entry->model().clear();
    });
    QCOMPARE(records(), 0);
}

void ShiftEntryTest::closingWithUnsavedRowsAsks() {
    // The real question, answered by keys a foreman typing on would press: Enter, then Alt+Д
    // (the window's "Дата"), keep the card; only "Да" chosen by the arrows closes it.
    inWindow([&] {
        fill({{QString::number(workers[0]), "ПЛ-1", "Резка", "5", "0", "2"}});
        seams::setMessages(nullptr);
        QStringList seen;
        const auto answer = [&](const QList<QPair<int, Qt::KeyboardModifiers>> &keys) {
            QTimer::singleShot(100, [&, keys] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                seen << box->text();
                for (const auto &[k, mods] : keys) {
                    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : box;
                    if (box->isVisible() && k > 0x7f)
                        QTest::sendKeyEvent(QTest::Click, to, Qt::Key(k), QString(QChar(k)), mods);
                    else if (box->isVisible())
                        QTest::keyClick(to, Qt::Key(k), mods);
                    else
                        seen << "closed by an earlier key";
                }
                if (box->isVisible())
                    QTest::keyClick(box, Qt::Key_Escape);
            });
        };
        entry->Grid->setCurrentIndex(entry->model().index(0, CardPiecesColumn));
        entry->Grid->setFocus();
        answer({{Qt::Key_Return, Qt::NoModifier}});
        QTest::keyClick(entry->Grid, Qt::Key_Escape);
        QVERIFY(entry->isVisible());
        answer({{0x0414, Qt::AltModifier}, {0x0434, Qt::AltModifier}});
        QTest::keyClick(entry->Grid, Qt::Key_Escape);
        QVERIFY(entry->isVisible());
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0].startsWith("Строки карточки не записаны (1)."));
        QCOMPARE(entry->card().filledRows().size(), 1);
        answer({{Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}});
        QTest::keyClick(entry->Grid, Qt::Key_Escape);
        QVERIFY(!entry->isVisible());
        QCOMPARE(entry->card().filledRows().size(), 0);
        seams::setMessages(&testing::messages());
        entry->show();
        fill({{QString::number(workers[0]), "ПЛ-1", "Резка", "5", "0", "2"}});
        testing::messages().answers = {false};
        entry->reject();
        QVERIFY(entry->isVisible());
        QVERIFY(testing::messages().shown.last().text.startsWith("Строки карточки не записаны (1)."));
        QCOMPARE(entry->card().filledRows().size(), 1);
        testing::messages().answers = {true};
        entry->reject();
        QCOMPARE(entry->card().filledRows().size(), 0);
    });
    QCOMPARE(records(), 0);
}

// Through the desktop's accessibility interface: the controls are named by their labels, the grid
// is a table with its headings, each cell reads its text and a refused cell why.
// Ctrl+V puts the rows in at the cursor, the typed rows moving down, on a cell or inside one
// being edited; Ctrl+Z takes back a paste and a row delete.
void ShiftEntryTest::pastingNeverTypesOver() {
    inWindow([&] {
        const QString typed = QString::number(workers[0]);
        cell(typed);
        cell("ПЛ-1");
        cell("Резка");
        cell("5");
        auto column = [&](int c) {
            QStringList out;
            for (const JobCardRow &r : entry->card().rows)
                out << r.typed[c];
            return out;
        };
        QApplication::clipboard()->setText(
            QString("%1\tПЛ-1\tРезка\t7\t\t2\n%2\tПЛ-1\tРезка\t8\t\t2\n").arg(workers[1]).arg(workers[2]));
        entry->Grid->setCurrentIndex(entry->model().index(0, CardPiecesColumn));
        key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(column(CardPiecesColumn).mid(0, 3), (QStringList{"7", "8", "5"}));
        QCOMPARE(entry->card().rows[2].typed[CardWorkerColumn], typed);
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(column(CardPiecesColumn).mid(0, 1), QStringList{"5"});
        QCOMPARE(int(entry->card().filledRows().size()), 1);
        // Inside a cell being typed: the rows, not the clipboard's text in the cell.
        entry->Grid->setCurrentIndex(entry->model().index(0, CardDefectsColumn));
        type("1");
        QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(column(CardPiecesColumn).mid(0, 3), (QStringList{"7", "8", "5"}));
        QCOMPARE(entry->card().rows[2].typed[CardDefectsColumn], "1");
        // A deleted row comes back with Ctrl+Z.
        entry->Grid->setFocus();
        entry->Grid->setCurrentIndex(entry->model().index(2, CardWorkerColumn));
        key(Qt::Key_Delete);
        QCOMPARE(int(entry->card().filledRows().size()), 2);
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(int(entry->card().filledRows().size()), 3);
        QCOMPARE(entry->card().rows[2].typed[CardWorkerColumn], typed);
        entry->model().clear();
    });
    QCOMPARE(records(), 0);
}

// A refused row shows no price or amount and counts nothing in "к начислению", which says the
// refused rows apart; an empty new row shows no price; every row is checked again when the date
// is typed over (a closed month, then an open one).
void ShiftEntryTest::refusedRowsCountNothingAndFollowTheDay() {
    fixtures::exec(
        "insert into accounts_dep.closed_month(year, month, closed_by) values (2026, 10, 'проверка')");
    inWindow([&] {
        fill({{QString::number(workers[0]), "ПЛ-1", "Резка", "5", "0", "2"},
              {"Неизвестный Н.Н.", "ПЛ-1", "Резка", "7", "0", "2"}});
        entry->model().appendRows(1);
        JobCardModel &m = entry->model();
        const QString amount = m.data(m.index(0, CardAmountColumn), Qt::DisplayRole).toString();
        QVERIFY(!amount.isEmpty());
        for (int row : {1, 2})
            for (int c : {CardPriceColumn, CardAmountColumn})
                QCOMPARE(m.data(m.index(row, c), Qt::DisplayRole).toString(), QString());
        entry->Grid->setCurrentIndex(m.index(2, CardWorkerColumn));
        QVERIFY2(entry->StatusLine->text().contains(QString("к начислению %1 р.").arg(amount)) &&
                     entry->StatusLine->text().contains("Строк с ошибками: 1"),
                 qPrintable(entry->StatusLine->text()));
        const auto typeDate = [&](const QString &date) {
            // (A completion list shown by an earlier test leaves no window active on this platform.)
            QApplication::setActiveWindow(entry);
            entry->DateEdit->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), entry->DateEdit);
            QTest::keyClicks(entry->DateEdit, date);
            QTest::keyClick(entry->DateEdit, Qt::Key_Tab);
        };
        typeDate("15.10.2026");
        QCOMPARE(entry->DateEdit->date(), QDate(2026, 10, 15));
        QCOMPARE(entry->card().rows[0].error, kClosedMonthMessage + ": 15.10.2026.");
        typeDate("10.11.2026");
        QCOMPARE(entry->card().rows[0].error, QString());
        QVERIFY(!entry->card().rows[1].error.isEmpty());
        // The line under the grid (which keeps Tab for its cells) is reached by Alt+И.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(0x0418),
                            QString(QChar(0x0438)), Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(entry->StatusLine));
        entry->model().clear();
    });
    fixtures::exec("delete from accounts_dep.closed_month");
    QCOMPARE(records(), 0);
}

// A row with only its operation typed takes the mark of the row above, as it shows; mending the
// row above (typed by keys) mends the rows that repeat it.
void ShiftEntryTest::repeatingRowsCheckedAsShown() {
    inWindow([&] {
        JobCardModel &m = entry->model();
        cell(QString::number(workers[0]));
        cell("НЕТ-ТАКОЙ");
        cell("Резка");
        cell("5");
        cell("");
        cell(""); // the colour, walked
        cell("2");
        cell(QString::number(workers[1]));
        cell("");
        cell("Резка");
        cell("6");
        cell("");
        cell(""); // the colour, walked
        cell("2");
        QCOMPARE(entry->card().rows[0].errorColumn, int(CardMarkColumn));
        QCOMPARE(entry->card().rows[1].errorColumn, int(CardMarkColumn));
        // The first row's mark typed again: both rows pass, the second as it shows.
        entry->Grid->setCurrentIndex(m.index(0, CardMarkColumn));
        cell("ПЛ-1");
        entry->Grid->setCurrentIndex(m.index(2, CardWorkerColumn));
        QCOMPARE(entry->card().rows[0].error, QString());
        QCOMPARE(entry->card().rows[1].error, QString());
        QCOMPARE(m.data(m.index(1, CardMarkColumn), Qt::DisplayRole).toString(), "ПЛ-1");
        QCOMPARE(entry->card().rows[1].typed[CardMarkColumn], QString());
        QCOMPARE(m.data(m.index(1, CardAmountColumn), Qt::DisplayRole).toString(),
                 moneyText(recordPayText(6, entry->card().price(entry->card().rows[1], entry->day()))));
        QVERIFY(entry->save());
    });
    QCOMPARE(
        scalar(QString("select count(*) from accounts_dep.smena where w_id=%1 and kol_vo=6").arg(workers[1]))
            .toInt(),
        1);
}

// The administrator changes a norm price while a card is typed: Ctrl+S saves nothing and marks the
// row with its new price; the next Ctrl+S saves at the new price. F5 reads the list again at will.
void ShiftEntryTest::pricesChangedMeanwhile() {
    inWindow([&] {
        cell(QString::number(workers[0]));
        cell("ПЛ-1");
        cell("Резка");
        cell("5");
        cell("");
        cell(""); // the colour, walked
        cell("2");
        fixtures::exec(QString("update accounts_dep.norm set price = 20 where o_id = %1").arg(cutting));
        key(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(records(), 0);
        QVERIFY2(testing::messages().shown.last().text.contains("строки 1"),
                 qPrintable(testing::messages().shown.last().text));
        const JobCardRow &row = entry->card().rows[0];
        QCOMPARE(row.errorColumn, int(CardPriceColumn));
        QCOMPARE(entry->model().data(entry->model().index(0, CardPriceColumn), Qt::DisplayRole).toString(),
                 priceDisplay(entry->card().price(row, entry->day())));
        key(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(records(), 1);
        // F5: the list read again, nothing changed, nothing marked.
        cell(QString::number(workers[1]));
        cell("ПЛ-1");
        cell("Резка");
        cell("3");
        key(Qt::Key_F5);
        QCOMPARE(entry->card().rows[0].error, QString());
        QVERIFY2(
            entry->StatusLine->text().startsWith("Справочники перечитаны; цены изменились в строках: нет."),
            qPrintable(entry->StatusLine->text()));
        entry->model().clear();
    });
    QCOMPARE(scalar(QString("select cena from accounts_dep.smena where w_id=%1").arg(workers[0])).toDouble(),
             scalar(QString("select round((20 * 1.2)::numeric, 4)")).toDouble());
    fixtures::exec(QString("update accounts_dep.norm set price = 12.3457 where o_id = %1").arg(cutting));
}

// Typed heads-down, a row walks the same cells whatever its operation turns out to be: a colour
// typed after an operation not found lands in "Цвет", the hours in "Часы"; on a known operation
// that is no paint one the colour's cell takes no typing and is walked all the same.
void ShiftEntryTest::everyRowWalksTheSameCells() {
    inWindow([&] {
        for (const QString &operation : {QString("Сварк"), QString("Резка")}) {
            const int row = entry->Grid->currentIndex().row();
            cell(QString::number(workers[0]));
            cell("ПЛ-1");
            cell(operation);
            cell("5");
            cell("");
            cell("1013");
            cell("2");
            const JobCardRow &r = entry->card().rows[row];
            QCOMPARE(r.typed[CardColourColumn], operation == "Резка" ? QString() : QString("1013"));
            QCOMPARE(r.typed[CardHoursColumn], "2");
            QCOMPARE(entry->Grid->currentIndex(), entry->model().index(row + 1, CardWorkerColumn));
        }
        entry->model().clear();
    });
    QCOMPARE(records(), 0);
}

// F8 goes from refused row to refused row, at the cell that says why; the workers' list is as
// wide as its longest entry, so the number at its end shows.
void ShiftEntryTest::nextRefusedRowAndAWideList() {
    inWindow([&] {
        const QString w = QString::number(workers[0]);
        fill({{w, "ПЛ-1", "Резка", "5", "0", "2"},
              {"999999", "ПЛ-1", "Резка", "5", "0", "2"},
              {QString::number(workers[1]), "ПЛ-1", "Резка", "5", "0", "2"},
              {QString::number(workers[2]), "ХХ-0", "Резка", "5", "0", "2"}});
        JobCardModel &m = entry->model();
        entry->Grid->setFocus();
        entry->Grid->setCurrentIndex(m.index(0, CardPiecesColumn));
        QTest::keyClick(entry->Grid, Qt::Key_F8);
        QCOMPARE(entry->Grid->currentIndex(), m.index(1, CardWorkerColumn));
        QTest::keyClick(entry->Grid, Qt::Key_F8);
        QCOMPARE(entry->Grid->currentIndex(), m.index(3, CardMarkColumn));
        QTest::keyClick(entry->Grid, Qt::Key_F8);
        QCOMPARE(entry->Grid->currentIndex(), m.index(1, CardWorkerColumn));
        // The list of workers on the first row's number cell.
        entry->Grid->setCurrentIndex(m.index(0, CardWorkerColumn));
        QTest::keyClick(entry->Grid, Qt::Key_F4);
        auto *editor = entry->Grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor && editor->completer());
        QAbstractItemView *list = editor->completer()->popup();
        const QString longest =
            QString("Рабочий %1 %2. (%3)").arg(QChar(0x0410 + 20)).arg(20).arg(workers[19]);
        QVERIFY2(list->minimumWidth() > list->fontMetrics().horizontalAdvance(longest),
                 qPrintable(QString::number(list->minimumWidth())));
        QVERIFY(list->minimumWidth() > entry->Grid->columnWidth(CardWorkerColumn));
        list->hide();
        QTest::keyClick(editor, Qt::Key_Escape);
        entry->model().clear();
    });
    QCOMPARE(records(), 0);
}

void ShiftEntryTest::readByAScreenReader() {
    inWindow([&] {
        fill({{QString::number(workers[0]), "ПЛ-1", "Резка", "5", "7", "2"}});
        auto name = [](QObject *o) {
            return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name);
        };
        QCOMPARE(name(entry->DateEdit), "Дата");
        // The list box reads its shift, labelled by its label.
        QAccessibleInterface *shift = QAccessible::queryAccessibleInterface(entry->ShiftBox);
        QCOMPARE(shift->text(QAccessible::Value), "Смена №3");
        const auto labels = shift->relations(QAccessible::Label);
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.first().first->text(QAccessible::Name), "Смена");
        QCOMPARE(name(entry->DayOffBox), "Выходной");
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(entry->Grid);
        QCOMPARE(grid->role(), QAccessible::Table);
        QCOMPARE(grid->text(QAccessible::Name), "Строки карточки");
        QAccessibleTableInterface *table = grid->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->columnCount(), int(CardColumnCount));
        QAccessibleInterface *defects = table->cellAt(0, CardDefectsColumn);
        QCOMPARE(defects->text(QAccessible::Name), "7");
        QVERIFY(defects->text(QAccessible::Description).contains("Брак не может быть больше количества!"));
        const QList<QAccessibleInterface *> heads = defects->tableCellInterface()->columnHeaderCells();
        QCOMPARE(heads.size(), 1);
        QCOMPARE(heads[0]->text(QAccessible::Name), "Брак");
        QCOMPARE(table->cellAt(0, CardNameColumn)->text(QAccessible::Name),
                 scalar(QString("select fio from accounts_dep.person where id=%1").arg(workers[0]))
                     .toString()
                     .trimmed());
        QCOMPARE(name(entry->StatusLine), entry->StatusLine->text());
        entry->model().clear();
    });
}

// The foreman and the administrator see it; the warehouse and the reader do not (the database
// refuses their records: see the rights' test).
void ShiftEntryTest::roles() {
    const struct {
        Role role;
        bool sees;
    } cases[] = {{Role::Foreman, true},
                 {Role::Administrator, true},
                 {Role::Warehouse, false},
                 {Role::ReportReader, false}};
    for (const auto &c : cases) {
        main->applyRole(c.role);
        QCOMPARE(!main->Button9->isHidden(), c.sees);
        QCOMPARE(main->N22->isVisible() && main->N22->isEnabled(), c.sees);
    }
    main->applyRole(Role::Foreman);
}

QTEST_MAIN(ShiftEntryTest)
#include "test_shift_entry.moc"
