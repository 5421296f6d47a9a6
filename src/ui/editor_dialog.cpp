/*
 * Builds the widgets that editor dialogs and windows share. Each widget is created with the given
 * window as its parent and is added to the caller's layout, so Qt's parent ownership frees it
 * along with the window. The only button made a default is save; cancel and the panel buttons have
 * auto-default turned off, so Enter in a field presses only the intended button.
 */
#include "ui/editor_dialog.h"

#include <QBoxLayout>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

QGroupBox *boldGroupBox(const QString &title, QWidget *parent) {
    auto *group = new QGroupBox(title, parent);
    group->setStyleSheet("QGroupBox { font-weight: bold; }");
    return group;
}

SaveCancelRow addSaveCancelRow(QDialog *dialog, QBoxLayout *layout, const QString &saveCaption,
                               const QString &cancelCaption, const char *cancelName, bool cancelAtRightEdge) {
    auto *row = new QHBoxLayout;
    auto *save = new QPushButton(saveCaption, dialog);
    save->setObjectName("Button1");
    save->setDefault(true);
    auto *cancel = new QPushButton(cancelCaption, dialog);
    cancel->setObjectName(cancelName);
    cancel->setAutoDefault(false);
    // With cancelAtRightEdge false, a stretch comes first and both buttons sit together at the
    // right. With true, the stretch goes between them, leaving save at the left and cancel at the
    // right edge.
    if (!cancelAtRightEdge)
        row->addStretch(1);
    row->addWidget(save);
    if (cancelAtRightEdge)
        row->addStretch(1);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {save, cancel};
}

QLabel *addStatusLine(QWidget *window, QBoxLayout *layout, const char *name) {
    auto *line = new QLabel(window);
    line->setObjectName(name);
    line->setWordWrap(true);
    // The interaction flags set the label's focus policy themselves: Tab's reach is set after them.
    line->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    line->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(line);
    return line;
}

void setStatusText(QLabel *line, const QString &text) {
    line->setText(text);
    // The accessible name is replaced along with the text, so a screen reader announces the
    // current status rather than the first one.
    line->setAccessibleName(text);
}

QPushButton *addPanelButton(QWidget *window, QBoxLayout *row, const char *name, const QString &caption) {
    auto *b = new QPushButton(caption, window);
    b->setObjectName(name);
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}
