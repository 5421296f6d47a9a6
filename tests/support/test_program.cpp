/*
 * Runs the program under test through its seams. Message boxes go to a recording object,
 * termination requests are counted instead of carried out, and each modal dialog runs the one
 * script last set by onModal, or is rejected. Databases are copied from a template by psql through
 * bash. startProgramOn installs the seams and a fixed build stamp before createForms. The picking
 * helpers pair onModal scripts with clicks: each script is set before the click that opens its
 * dialog, and it drives that dialog's list and buttons.
 */
#include "support/test_program.h"

#include "app/startup.h"
#include "refbooks/groups_list.h"
#include "refbooks/workers_list.h"
#include "shift/price_list.h"
#include "shift/shift_record_editor.h"
#include "timesheet/household_entry_editor.h"
#include "timesheet/household_work_list.h"
#include "ui/data_module.h"
#include "ui/forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace testing {

RecordingMessages &messages() {
    static RecordingMessages m;
    return m;
}

int &terminations() {
    static int n = 0;
    return n;
}

void typeText(QWidget *widget, const QString &text) {
    // Each character is sent as a key event with key code 0 and the character as its text, so
    // characters without their own Qt key, such as Cyrillic letters, still arrive.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(0), QString(ch), Qt::NoModifier);
}

QString sourceDir() {
    return QStringLiteral(PIECEWORK_SOURCE_DIR);
}

int shell(const QString &command) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("/bin/bash", {"-c", command});
    p.waitForFinished(-1);
    // The wait has no time limit; a bash that crashed or was killed gives -1 instead of an exit
    // code.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

static const char *const kPsql = "PGPASSWORD=tulwexa PGOPTIONS='-c client_min_messages=warning' psql -q -h "
                                 "127.0.0.1 -p 5432 -U sys -v ON_ERROR_STOP=1";

int psql(const QString &name, const QString &sql) {
    QString quoted = sql;
    // Each single quote becomes close-quote, escaped quote, reopen, so the statement stays one
    // single-quoted bash argument; for example 'a' becomes '\''a'\''.
    quoted.replace('\'', "'\\''");
    return shell(QString("%1 -d piecework_%2 -c '%3'").arg(kPsql, name, quoted));
}

QString createDatabase(const QString &name) {
    const QString db = "piecework_" + name;
    const QString psql = QString(kPsql) + " -d postgres";
    const int rc =
        shell(QString("%1 -c 'drop database if exists %2 with (force)' -c 'create database %2 template "
                      "piecework_template'")
                  .arg(psql, db));
    if (rc != 0)
        qFatal("could not create the test database %s (is the cluster running? scripts/db template)",
               qPrintable(db));
    return db;
}

QStringList argumentsFor(const QString &database) {
    return {database, "127.0.0.1"};
}

static std::function<int(QDialog *)> g_nextModal;

void onModal(std::function<int(QDialog *)> script) {
    g_nextModal = std::move(script);
}

void setToday(const QDate &date) {
    // The clock is fixed at 10:00 on the given day for every later reading.
    seams::setClock([date] { return QDateTime(date, QTime(10, 0)); });
}

ExportDesk::ExportDesk() {
    // HOME and TMPDIR stay on the temporary directory after the desk is gone; the viewer is
    // unhooked in the destructor because it dies with the desk.
    qputenv("HOME", home.path().toUtf8());
    qputenv("TMPDIR", home.path().toUtf8());
    seams::setSpreadsheetViewer(&viewer);
}

ExportDesk::~ExportDesk() {
    seams::setSpreadsheetViewer(nullptr);
}

void startProgram(const QString &name) {
    const QString db = createDatabase(name);
    if (!startProgramOn(db))
        qFatal("the program did not start against %s", qPrintable(db));
}

bool startProgramOn(const QString &database) {
    seams::setMessages(&messages());
    seams::setTerminator([] { ++terminations(); });
    seams::setModalRunner([](QDialog *d) {
        // The script is moved out and cleared before it runs, so it serves one dialog only and may
        // itself set the script for a dialog it opens; with none set, the dialog counts as
        // rejected.
        auto script = std::move(g_nextModal);
        g_nextModal = nullptr;
        return script ? script(d) : int(QDialog::Rejected);
    });
    // The build stamp is fixed before the forms are created, so every run reports the same one.
    seams::setBuildStamp(20240101, 3600);
    if (!createForms(argumentsFor(database))) {
        qWarning("the program did not start against %s", qPrintable(database));
        return false;
    }
    return true;
}

void pickWorkerAndOperation(qint64 worker, int priceRow) {
    // The script captures by reference, which holds only because it runs inside the click below,
    // while worker and priceRow are still alive. It locates the worker, then Form5's Button2 ends
    // the list, and the list's result is passed on.
    onModal([&](QDialog *list) {
        forms().DataModule6->Workers.locate("id", worker);
        forms().Form5->Button2->click();
        return list->result();
    });
    forms().Form11->Button3->click();
    onModal([&](QDialog *list) {
        forms().DataModule6->Oper.locate("id", priceRow);
        forms().Form4->Button2->click();
        return list->result();
    });
    forms().Form11->Button4->click();
}

void addHouseholdEntry(qint64 worker, qint64 group, int type, const QString &hours, bool night) {
    TForm24 &editor = *forms().Form24;
    // The outer script runs inside the household list's Button5 and sets each inner script just
    // before the editor button that opens that list. Each click uses up the pending script, so the
    // order of onModal and click must stay as it is. The editor's result is returned once Button1
    // has been clicked.
    onModal([&](QDialog *d) {
        onModal([&](QDialog *list) {
            forms().DataModule6->Workers.locate("id", worker);
            forms().Form5->Button2->click();
            return list->result();
        });
        editor.Button3->click();
        onModal([&](QDialog *list) {
            forms().Form26->item.locate("id", group);
            forms().Form26->Button3->click();
            return list->result();
        });
        editor.Button4->click();
        editor.cb_type_work->setCurrentIndex(editor.cb_type_work->findData(type));
        editor.CBox1->setChecked(night);
        editor.Edit6->setText(hours);
        editor.Button1->click();
        return d->result();
    });
    forms().Form25->Button5->click();
}

} // namespace testing
