#pragma once
// "Бригадные наряды": the brigade jobs of a day, opened from the day's sheet. The foreman and the
// administrator enter jobs, the administrator changes and deletes them, the warehouse (and the
// administrator) accept them.
#include "core/roles.h"
#include "shift/brigade_jobs.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class TDataModule6;
class BrigadeJobEditor;

class BrigadeJobsWindow : public QDialog {
    Q_OBJECT
public:
    BrigadeJobsWindow(TDataModule6 &dm, Role role, QWidget *parent = nullptr);

    // The jobs of the day; a new job takes the shift and the day-off box.
    void showDay(const QDate &day, int shift, bool dayOff);

    QDateEdit *DateEdit;
    QTableWidget *Grid;
    QLabel *StatusLine;
    QPushButton *AddButton, *ChangeButton, *DeleteButton, *AcceptButton, *CloseButton;
    BrigadeJobEditor *Editor;

    void refresh();
    void add();
    void change();
    void remove();
    void flipAcceptance();
    // The job of a grid row, as the list read it; 0 when none.
    Id jobAt(int row) const;

private:
    TDataModule6 &dm_;
    Role role_;
    int shift_ = 1;
    bool dayOff_ = false;
    QVector<BrigadeJobLine> lines_;
    // The current row's job as the database holds it, refused when it changed since the list read it.
    BrigadeJob currentJob() const;
    void followCurrent();
};
