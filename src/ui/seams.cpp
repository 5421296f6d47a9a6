#include "ui/seams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>

namespace {
seams::Messages *g_messages = nullptr;
std::function<int(QDialog *)> g_modal;
} // namespace

namespace {
// LibreOffice when it is installed, otherwise whatever the desktop opens workbooks with.
struct DesktopSpreadsheetViewer : seams::SpreadsheetViewer {
    static QString office() {
        for (const char *name : {"libreoffice", "soffice", "localc"}) {
            const QString path = QStandardPaths::findExecutable(name);
            if (!path.isEmpty())
                return path;
        }
        return {};
    }
    bool available() override {
        if (!office().isEmpty())
            return true;
        QProcess query;
        query.start("xdg-mime", {"query", "default",
                                 "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"});
        return query.waitForFinished(3000) && !query.readAllStandardOutput().trimmed().isEmpty();
    }
    bool open(const QString &path) override {
        const QString program = office();
        if (!program.isEmpty())
            return QProcess::startDetached(program, {"--calc", path});
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};
DesktopSpreadsheetViewer g_desktopViewer;
seams::SpreadsheetViewer *g_viewer = nullptr;
} // namespace

namespace seams {
void setSpreadsheetViewer(SpreadsheetViewer *viewer) {
    g_viewer = viewer;
}
SpreadsheetViewer &spreadsheetViewer() {
    return g_viewer ? *g_viewer : g_desktopViewer;
}
void setMessages(Messages *messages) {
    g_messages = messages;
}
void setModalRunner(std::function<int(QDialog *)> runner) {
    g_modal = std::move(runner);
}
} // namespace seams

void showError(const QString &text, const QString &title) {
    // While a box is open its event loop runs the timers and queued clicks: a lost connection
    // would stack a box of the same text for each. One is shown until it is closed.
    static QStringList open;
    if (open.contains(text))
        return;
    open << text;
    const auto closed = qScopeGuard([&] { open.removeOne(text); });
    if (g_messages) {
        g_messages->error(text, title);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void showInfo(const QString &text, const QString &title) {
    if (g_messages) {
        g_messages->info(text, title);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

int askChoice(const QString &text, const QString &title, const QStringList &buttons) {
    if (g_messages)
        return g_messages->choose(text, title, buttons);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, QApplication::activeWindow());
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i)
        made << box.addButton(buttons[i],
                              i + 1 == buttons.size() ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    if (!made.isEmpty())
        box.setEscapeButton(made.last());
    box.exec();
    const int chosen = int(made.indexOf(box.clickedButton()));
    return chosen < 0 ? int(buttons.size()) - 1 : chosen;
}

void openFolder(const QString &path) {
    if (g_messages)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool askYesNo(const QString &text, const QString &title) {
    if (g_messages)
        return g_messages->yesNo(text, title);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    return box.exec() == QMessageBox::Yes;
}

bool askBeforeLosing(const QString &text, const QString &title) {
    if (g_messages)
        return g_messages->yesNo(text, title);
    // "Нет" is the default and the Escape answer, and neither button has an accelerator: Enter,
    // Escape or a window's Alt+letter pressed on from typing never throws the work away.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

int showModal(QDialog *dialog) {
    if (g_modal) {
        // As exec() does: the result of an earlier showing does not count for this one.
        dialog->setResult(0);
        return g_modal(dialog);
    }
    // The window the dialog covered takes the keys back; without a window manager nobody else
    // gives them back.
    const QPointer<QWidget> covered = QApplication::activeWindow();
    const int result = dialog->exec();
    if (covered && covered != dialog && covered->isVisible())
        covered->activateWindow();
    return result;
}

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}
