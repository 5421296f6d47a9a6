#pragma once
// "Ввод смены": a shift's job cards typed into one grid, many records at once, by keyboard first
// (Enter or Tab to the next cell and on to a new row; F4 or Alt+Down for the completion list;
// Ctrl+D as in the row above; Delete takes the row out; Ctrl+V pastes rows from a spreadsheet as new
// rows; Ctrl+Z takes back a paste or a delete; F8 goes to the next refused row; F5 reads the
// catalog again).
// Each row is checked as it is left; "Записать" saves them all with their day cells, or nothing.
#include "core/id.h"
#include "shift/job_card.h"
#include "shift/job_card_catalog.h"
#include "shift/shift_record_editor.h"

#include <QDialog>
#include <QTableView>
#include <functional>
#include <memory>

class JobCardModel;
class JobCardDelegate;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class BrigadeJobEditor;
class QPushButton;
class QStringListModel;

// The grid's keys: moving on from the last cell of a row goes to the next row, a new one at the
// end; Delete, Ctrl+D, F4 and Ctrl+V do what the window says.
class JobCardGrid : public QTableView {
    Q_OBJECT
public:
    explicit JobCardGrid(QWidget *parent = nullptr);
    std::function<void()> removeRow, copyAbove, openList, paste, undo;
    std::function<void()> appendRow;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyboardSearch(const QString &search) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
};

class ShiftEntryWindow : public QDialog {
    Q_OBJECT
public:
    explicit ShiftEntryWindow(QWidget *parent = nullptr);
    ~ShiftEntryWindow() override;

    // Opens on the sheet's day, shift and day-off box with an empty card; the workers, products
    // and price rows are read now.
    void prepare(const SheetDay &sheet);
    // Called after a save, so that the sheet shows the new records.
    std::function<void()> saved;

    QDateEdit *DateEdit;
    QComboBox *ShiftBox;
    QCheckBox *DayOffBox;
    JobCardGrid *Grid;
    QLabel *StatusLine;
    QPushButton *SaveButton;
    QPushButton *BrigadeButton; // "Бригадой": the card as one brigade job
    QPushButton *CloseButton;

    JobCard &card() { return *card_; }
    JobCardModel &model() { return *model_; }
    JobCardDay day() const;
    // "Записать": true when the rows were saved.
    bool save();
    // "Бригадой": the card's workers (with their hours) as the members of one brigade job, whose
    // product, operation, pieces, defects and colour are the first row's; the job editor opens
    // with them, and a saved job empties the card. editor: the editor to prepare (tests).
    void enterAsBrigade(BrigadeJobEditor *editor = nullptr);
    // Rows from a spreadsheet (tab-separated: number, mark, operation, pieces, defects, hours and,
    // if any, colour) put in as new rows at the current row, which moves down with the rows
    // below it (an empty current row is taken by them); each checked as a typed one.
    void pasteText(const QString &text);
    // Ctrl+Z: the card as it was before the last paste or row delete.
    void undo();
    // F5, each save, and a save the database refused for its prices: the workers, products and
    // prices read again, every row found and priced again; the rows whose price changed are marked
    // (the next save takes them as they now are). Their numbers. checkAll: every row checked again
    // even when no price changed (a save checks them itself).
    QList<int> rereadCatalog(bool checkAll = true);
    // The row's check, as when it is left.
    void checkRows(const QList<int> &rows);

    void reject() override;

private:
    std::unique_ptr<JobCardCatalog> catalog_;
    std::unique_ptr<JobCard> card_;
    JobCardModel *model_ = nullptr;
    JobCardDelegate *delegate_ = nullptr;
    void showStatus();
    void dayChanged();
    // The workers, products and price rows read, and the lists of the cells' editors made of them.
    void readCatalog();
    // The catalog read anew (for the card's date) and the typed rows found in it again.
    void readCatalogAgain();
    // The card before a paste or a row delete, for Ctrl+Z (the newest last).
    void keepForUndo();
    QVector<QVector<JobCardRow>> undo_;
    QString savedNote_; // what the last save wrote, until a row is typed
};
