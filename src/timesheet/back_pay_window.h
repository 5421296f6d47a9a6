#pragma once
// "Перерасчёты": the back-pay lines a price valid from a past date wrote for records of closed
// months. A negative line waits for the administrator ("на утверждении"): "Утвердить" deducts it in
// its month, "Отклонить" never does; the database keeps who decided and when.
#include "core/id.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

class BackPayWindow : public QDialog {
    Q_OBJECT
public:
    explicit BackPayWindow(QWidget *parent = nullptr);

    QCheckBox *PendingOnly; // "Только на утверждении"
    QTableWidget *Grid;
    QLabel *StatusLine;
    QPushButton *ApproveButton; // "Утвердить"
    QPushButton *RefuseButton;  // "Отклонить"
    QPushButton *CloseButton;

    void refresh();
    // Decides the current line: approve (true) or refuse.
    void decide(bool approve);
    // The line of a grid row; 0 when none.
    Id lineAt(int row) const;

private:
    void followCurrent();
};
