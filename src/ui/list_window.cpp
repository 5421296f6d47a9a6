/*
 * Implements the filter field and the base of the reference lists. A PrefixFilterEdit rewrites its
 * dataset's filter on every text change and passes Up and Down to the dataset, so the grid row
 * moves while the focus stays in the field. Subclasses build a list in order: the constructor,
 * bindDataset (which creates the model and Edit1), their own panel buttons, then finishPanel,
 * which needs Edit1. Tag holds the mode, and it chooses which pickTargets entry handToOpener
 * calls.
 */
#include "ui/list_window.h"

#include "ui/editor_dialog.h"

#include "ui/seams.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// For example, O'Neil becomes 'O''Neil'.
QString sqlQuoted(const QString &text) {
    return '\'' + QString(text).replace('\'', "''") + '\'';
}

PrefixFilterEdit::PrefixFilterEdit(Dataset *dataset, const QString &field, QWidget *parent, Match match)
    : QLineEdit(parent), dataset_(dataset), field_(field), match_(match) {
    connect(this, &QLineEdit::textChanged, this, &PrefixFilterEdit::applyFilter);
}

void PrefixFilterEdit::applyFilter(const QString &text) {
    // For Contains, a text of blanks only clears the filter, since '% %' would keep only values
    // holding a blank. For Prefix, any non-empty text, even a single blank, is applied as a
    // prefix.
    if (match_ == Contains ? text.trimmed().isEmpty() : text.isEmpty()) {
        dataset_->setFiltered(false);
        return;
    }
    // Typing "Ив" gives the condition field like 'Ив%' for Prefix and field like '%Ив%' for
    // Contains.
    dataset_->setFilter(field_ + " like " + sqlQuoted((match_ == Contains ? "%" : "") + text + '%'));
    dataset_->setFiltered(true);
}

void PrefixFilterEdit::keyPressEvent(QKeyEvent *e) {
    switch (e->key()) {
    case Qt::Key_Up:
        dataset_->prior();
        return;
    case Qt::Key_Down:
        dataset_->next();
        return;
    case Qt::Key_Backspace:
        QLineEdit::keyPressEvent(e);
        return;
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (cursorKeysEdit_)
            QLineEdit::keyPressEvent(e);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // The dialog's default and cancel buttons and the focus chain answer these.
        e->ignore();
        return;
    default:
        break;
    }
    // Only a printable character typed without Control or Alt edits the text, so the window's
    // shortcuts never end up in the field.
    const QString typed = e->text();
    if (!typed.isEmpty() && typed.at(0).isPrint() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        QLineEdit::keyPressEvent(e);
    // Every other key (cursor keys, Delete, Home, End) has no effect here.
}

ReferenceListWindow::ReferenceListWindow(const QString &objectName, QWidget *parent) : QDialog(parent) {
    setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    DBGrid1 = newRowGrid(this, "DBGrid1");
    layout->addWidget(DBGrid1, 1);
    panel_ = new QHBoxLayout;
    layout->addLayout(panel_);
}

void ReferenceListWindow::bindDataset(Dataset *dataset, QVector<GridColumn> columns,
                                      const QString &filterField, PrefixFilterEdit::Match match) {
    model_ = new DatasetModel(dataset, std::move(columns), this);
    model_->attach(DBGrid1);
    Edit1 = new PrefixFilterEdit(dataset, filterField, this, match);
    Edit1->setObjectName("Edit1");
}

QPushButton *ReferenceListWindow::panelButton(const char *name, const QString &caption) {
    return addPanelButton(this, panel_, name, caption);
}

void ReferenceListWindow::addToPanel(QWidget *widget) {
    panel_->addWidget(widget);
}

void ReferenceListWindow::finishPanel() {
    // The filter field takes the stretch and fills the free width between the panel buttons and
    // "Выход".
    panel_->addWidget(Edit1, 1);
    panel_->addSpacing(20);
    Button4 = panelButton("Button4", "Выход");
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

bool ReferenceListWindow::handToOpener(Id id, const QString &text) {
    const PickTarget target = pickTargets.value(Tag);
    if (!target)
        return false;
    target(id, text);
    return true;
}

void ReferenceListWindow::runAsPicker(const PickerSetup &setup) {
    Tag = setup.mode;
    Dataset &rows = *dataset();
    // Closing before opening reruns the query, so each showing lists the rows as they are now.
    rows.close();
    rows.open();
    setup.choose->setText("Выбрать");
    setup.choose->setDefault(true);
    setup.choose->show();
    for (QPushButton *b : setup.hidden)
        b->hide();
    Edit1->show();
    Edit1->clear();
    showModal(this);
    setup.choose->setDefault(false);
    if (setup.hideFilterAfter)
        Edit1->hide();
    if (setup.closeAfter)
        rows.close();
}

void ReferenceListWindow::setPickerButtons(QPushButton *choose, const QList<QPushButton *> &changing) {
    choose_ = choose;
    changing_ = changing;
}

void ReferenceListWindow::pick(int mode, bool keepFilterShown, bool keepOpen) {
    Q_ASSERT(choose_);
    // keepFilterShown and keepOpen are inverted into PickerSetup's hide and close flags;
    // setPickerButtons must have been called first.
    runAsPicker({mode, choose_, changing_, !keepFilterShown, !keepOpen});
}

void ReferenceListWindow::runForMaintenance(QPushButton *change, const QList<QPushButton *> &shown,
                                            QPushButton *defaultButton) {
    Tag = 0;
    Dataset &rows = *dataset();
    rows.close();
    rows.open();
    change->setDefault(false);
    change->setText("Изменить");
    for (QPushButton *b : shown)
        b->show();
    if (defaultButton)
        defaultButton->setDefault(true);
    showModal(this);
    rows.close();
}

void ReferenceListWindow::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Focus goes to the filter only while it is shown, so typing filters at once; after a pick
    // that hid it, the field stays hidden.
    if (Edit1->isVisibleTo(this))
        Edit1->setFocus();
}

void fillLookup(QComboBox *box, Dataset &rows, const QString &captionField, const QString &keyField) {
    // The chosen key is saved before the box is cleared. After refilling, findData looks it up
    // again and gives -1, meaning no choice, when the key is no longer among the rows.
    const QVariant chosen = box->currentData();
    box->clear();
    for (rows.first(); !rows.eof(); rows.next())
        box->addItem(rows.text(captionField), rows.value(keyField));
    box->setCurrentIndex(chosen.isValid() ? box->findData(chosen) : -1);
}
