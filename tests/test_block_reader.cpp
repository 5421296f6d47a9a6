// Rows read a block at a time give what the driver gives row by row; a value cut to its buffer or
// a row the driver marks as failed ends the reading with a message, never a short or wrong report.
#include "core/block_reader.h"
#include "core/database.h"
#include "core/db_error.h"
#include "support/test_program.h"
#include "ui/data_module.h"
#include "ui/forms.h"

#include <QTest>
#include <sqlext.h>

class BlockReaderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testing::startProgram("block_reader"); }

    // More rows than one block holds, nulls, Cyrillic text and exact numbers. (Each row's status
    // must be written by the driver: the reading fills them with kStatusNotWritten first.)
    void sameAsRowByRow() {
        Database &db = forms().DataModule6->ADO_DB;
        const QString sql = "select g, case when g % 7 = 0 then null else 'Иванов ' || g end as fio, "
                            "(g * 1.0001)::numeric(12,4) as price from generate_series(1, 1300) g";
        QStringList expected, got;
        QSqlQuery plain = db.run(sql);
        while (plain.next())
            expected << QString("%1|%2|%3")
                            .arg(plain.value(0).toString(),
                                 plain.value(1).isNull() ? "null" : plain.value(1).toString(),
                                 plain.value(2).toString());
        QSqlQuery q = db.run(sql);
        BlockReader reader(db, q);
        while (reader.next())
            got << QString("%1|%2|%3")
                       .arg(reader.value(0).toString(),
                            reader.value(1).isNull() ? "null" : reader.value(1).toString(),
                            reader.value(2).toString());
        QCOMPARE(got.size(), 1300);
        QCOMPARE(got, expected);
    }

    void longerThanItsCellIsAnError() {
        Database &db = forms().DataModule6->ADO_DB;
        QSqlQuery q = db.run("select repeat('я', 5000) as caption");
        BlockReader reader(db, q);
        QString error;
        try {
            reader.next();
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY2(error.startsWith("Значение поля «caption» длиннее"), qPrintable(error));
    }

    void rowStatuses_data() {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("all read") << QList<int>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS} << true;
        QTest::newRow("read with information")
            << QList<int>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO} << true;
        QTest::newRow("a failed row inside")
            << QList<int>{SQL_ROW_SUCCESS, SQL_ROW_ERROR, SQL_ROW_SUCCESS} << false;
        QTest::newRow("no row where one was counted") << QList<int>{SQL_ROW_SUCCESS, SQL_ROW_NOROW} << false;
        // The reading fills the statuses with this before each block: one the driver left is no success.
        QTest::newRow("not written by the driver") << QList<int>{SQL_ROW_SUCCESS, kStatusNotWritten} << false;
    }

    void rowStatuses() {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, accepted);
        QVector<unsigned short> block;
        for (const int s : statuses)
            block << static_cast<unsigned short>(s);
        bool passed = true;
        try {
            checkRowStatuses(block.constData(), static_cast<unsigned long>(block.size()));
        } catch (const DbError &e) {
            passed = false;
            QVERIFY2(e.text().endsWith("отчет не построен."), qPrintable(e.text()));
        }
        QCOMPARE(passed, accepted);
    }
};

QTEST_MAIN(BlockReaderTest)
#include "test_block_reader.moc"
