#pragma once
// "Бригадный наряд": one piece job of a team: date, shift, day-off box, product, operation, pieces,
// defects and colour as a record has them, and its members (worker, hours, КТУ). The price and
// each member's share are shown as they are typed; the database derives both on the save.
#include "shift/brigade_jobs.h"
#include "shift/job_card_catalog.h"

#include <QDialog>
#include <optional>

class TDataModule6;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class BrigadeJobEditor : public QDialog {
    Q_OBJECT
public:
    explicit BrigadeJobEditor(TDataModule6 &dm, QWidget *parent = nullptr);

    // A new job of this day and shift; members typed beforehand (from a job card) come in rows.
    void prepareAdd(const QDate &date, int shift, bool dayOff, const QVector<BrigadeMember> &members = {});
    // A saved job, as read.
    void prepareChange(const BrigadeJob &job);
    // The product, operation and pieces to start with, as typed on a job card.
    void startWith(const QString &product, const QString &operation, const QString &pieces,
                   const QString &defects, const QString &colour);

    QDateEdit *DateEdit;
    QComboBox *ShiftBox;
    QCheckBox *DayOffBox;
    QLineEdit *ProductEdit, *OperationEdit, *PiecesEdit, *DefectsEdit, *ColourEdit;
    QLabel *PriceLabel;    // the price and the team's amount
    QTableWidget *Members; // Работник | Часы | КТУ | Доля, р.
    QPushButton *AddMemberButton, *RemoveMemberButton, *SaveButton, *CancelButton;

    // The job saved last (0: none).
    Id savedJob() const { return saved_; }
    // Checks what is typed and saves it; false (with the message shown) when refused.
    bool save();

private:
    TDataModule6 &dm_;
    JobCardCatalog catalog_;
    std::optional<BrigadeJob> before_;
    Id saved_ = 0;
    bool filling_ = false;

    void readCatalog();
    void addMemberRow(const BrigadeMember &m);
    // What is typed as a job, or the first refusal (with the widget to go back to).
    std::optional<QString> typedJob(BrigadeJob &job, QWidget *&field) const;
    void showShares();
};
