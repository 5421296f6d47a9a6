/*
 * The dialog edits one team piece job. The constructor builds the form and the members table.
 * prepareAdd or prepareChange fills them while filling_ is set, after readCatalog loads the
 * catalog of the job's date. Each later edit calls showShares, which runs typedJob over the
 * widgets and shows the price, the team's amount and each member's share. save runs the same
 * typedJob, shows the first refusal and focuses its widget; otherwise it passes the job to
 * saveBrigadeJob, with before_ for a change or null for a new job. filling_ is the shared flag
 * that mutes itemChanged handling and share updates while the code itself writes the widgets.
 */
#include "shift/brigade_job_editor.h"

#include "core/formatting.h"
#include "core/wage_rules.h"
#include "shift/piece_pricing.h"
#include "shift/record_checks.h"
#include "ui/data_module.h"
#include "ui/date_typing.h"
#include "ui/guard.h"
#include "ui/input_checks.h"
#include "ui/seams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {
// The order of the Members table's four columns. The constructor creates the table with these
// headers, and addMemberRow makes ShareColumn read-only.
enum Column { WorkerColumn, HoursColumn, KtuColumn, ShareColumn };

// КТУ is kept in hundredths, so 105 is shown as 1.05 with two decimals.
QString ktuText(int hundredths) {
    return decimalText(hundredths / 100.0, 2);
}

// Roubles from kopecks: 12345 is shown as 123.45.
QString kopecksText(qint64 kopecks) {
    return decimalText(kopecks / 100.0, 2);
}

// A typed КТУ in hundredths, within 0..2 by the step; nullopt otherwise.
std::optional<int> typedKtu(const QString &text) {
    // A blank КТУ counts as 1, the same 100 hundredths that a new row starts with.
    const std::optional<double> v = parseDecimal(text.trimmed().isEmpty() ? QStringLiteral("1") : text);
    if (!v)
        return std::nullopt;
    // The value is scaled to hundredths and then rounded. The 1e-6 tolerance absorbs binary error:
    // 1.1 * 100 is 110.00000000000001, which is accepted as 110. Typing 0.333 gives 33.3, which is
    // refused as finer than a hundredth. After that the value must lie within
    // 0..kMostKtuHundredths and be a multiple of kKtuStepHundredths.
    const double hundredths = *v * 100;
    const long long h = std::llround(hundredths);
    if (std::fabs(hundredths - double(h)) > 1e-6 || h < 0 || h > kMostKtuHundredths ||
        h % kKtuStepHundredths != 0)
        return std::nullopt;
    return int(h);
}

// The worker's cell is typed with the workers' names offered, as on a job card.
class WorkerCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Filled by readCatalog from the catalog of the job's date. Until the first read it is empty,
    // and the completer offers nothing.
    QStringList choices;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only the worker column gets a completer; hours and КТУ keep the plain editor. The
        // completer is a child of the editor, so it goes away with it. Matching is
        // case-insensitive and by substring, so a fragment from the middle of a name finds it.
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && index.column() == WorkerColumn) {
            auto *completer = new QCompleter(choices, line);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            completer->setFilterMode(Qt::MatchContains);
            line->setCompleter(completer);
        }
        return editor;
    }
};

QLineEdit *lineEdit(QWidget *parent, const char *name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}
} // namespace

// All widgets get object names, so that tests can find them by name.
BrigadeJobEditor::BrigadeJobEditor(TDataModule6 &dm, QWidget *parent) : QDialog(parent), dm_(dm) {
    setObjectName("BrigadeJobEditor");
    setWindowTitle("Бригадный наряд");
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    DateEdit = new QDateEdit(this);
    DateEdit->setObjectName("DateEdit");
    DateEdit->setDisplayFormat("dd.MM.yyyy");
    DateEdit->setCalendarPopup(true);
    acceptTypedDates(DateEdit);
    ShiftBox = new QComboBox(this);
    ShiftBox->setObjectName("ShiftBox");
    // Item i stands for shift i + 1. prepareAdd and prepareChange clamp the shift to 1..4 and
    // subtract 1, and typedJob adds the 1 back.
    ShiftBox->addItems({"Смена №1", "Смена №2", "Смена №3", "Переработка"});
    DayOffBox = new QCheckBox("&Выходной", this);
    DayOffBox->setObjectName("DayOffBox");
    ProductEdit = lineEdit(this, "ProductEdit");
    OperationEdit = lineEdit(this, "OperationEdit");
    PiecesEdit = lineEdit(this, "PiecesEdit");
    DefectsEdit = lineEdit(this, "DefectsEdit");
    ColourEdit = lineEdit(this, "ColourEdit");
    PriceLabel = new QLabel(this);
    PriceLabel->setObjectName("PriceLabel");
    PriceLabel->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    form->addRow("&Дата:", DateEdit);
    form->addRow("С&мена:", ShiftBox);
    form->addRow("", DayOffBox);
    form->addRow("&Изделие:", ProductEdit);
    form->addRow("&Операция:", OperationEdit);
    form->addRow("&Кол-во:", PiecesEdit);
    form->addRow("&Брак:", DefectsEdit);
    form->addRow("&Цвет (RAL):", ColourEdit);
    form->addRow("Цена и сумма:", PriceLabel);
    layout->addLayout(form);

    auto *membersCaption = new QLabel("&Участники (таб. № или фамилия, часы, КТУ):", this);
    layout->addWidget(membersCaption);
    Members = new QTableWidget(0, 4, this);
    Members->setObjectName("Members");
    Members->setAccessibleName("Участники наряда");
    Members->setHorizontalHeaderLabels({"Работник", "Часы", "КТУ", "Доля, р."});
    Members->horizontalHeader()->setSectionResizeMode(WorkerColumn, QHeaderView::Stretch);
    Members->verticalHeader()->setVisible(false);
    // Tab leaves the table instead of walking its cells, so the form keeps one tab order.
    Members->setTabKeyNavigation(false);
    // The table owns the delegate. readCatalog casts the item delegate back to WorkerCellDelegate,
    // so installing another delegate here would break that cast.
    Members->setItemDelegate(new WorkerCellDelegate(Members));
    membersCaption->setBuddy(Members);
    layout->addWidget(Members, 1);

    auto *buttons = new QHBoxLayout;
    AddMemberButton = new QPushButton("&Новый участник (Insert)", this);
    AddMemberButton->setObjectName("AddMemberButton");
    AddMemberButton->setShortcut(Qt::Key_Insert);
    RemoveMemberButton = new QPushButton("Уб&рать участника", this);
    RemoveMemberButton->setObjectName("RemoveMemberButton");
    SaveButton = new QPushButton("&Сохранить", this);
    SaveButton->setObjectName("SaveButton");
    CancelButton = new QPushButton("Отмена", this);
    CancelButton->setObjectName("CancelButton");
    for (QPushButton *b : {AddMemberButton, RemoveMemberButton, SaveButton, CancelButton}) {
        // With autoDefault off, Enter typed in a field does not press a focused button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    resize(640, 560);

    // Colour is left out here because it does not change the price or the shares.
    for (QLineEdit *e : {ProductEdit, OperationEdit, PiecesEdit, DefectsEdit})
        connect(e, &QLineEdit::textChanged, this, [this] { showShares(); });
    connect(ShiftBox, &QComboBox::currentIndexChanged, this, [this] { showShares(); });
    connect(DayOffBox, &QCheckBox::toggled, this, [this] { showShares(); });
    // Prices are those of the job's date: another date reads them again.
    connect(DateEdit, &QDateEdit::dateChanged, this, guarded([this] {
                // prepareAdd and prepareChange set the date with filling_ on and then call
                // readCatalog themselves, so the catalog is read only once per preparation.
                if (!filling_)
                    readCatalog();
            }));
    connect(ProductEdit, &QLineEdit::editingFinished, this, [this] {
        // The operation choices depend on the product, so a completer for the typed product's
        // operations is set each time the product field is left.
        if (const CardProduct *p = catalog_.product(ProductEdit->text()).item)
            OperationEdit->setCompleter(new QCompleter(catalog_.operationChoices(p->id), OperationEdit));
    });
    // A worker typed by number or name is shown as found ("Иванов И.И. (1000)"), so that a
    // mistyped one is seen before the save.
    connect(Members, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Setting the found text below emits itemChanged again. filling_ makes that second call
        // return at once, and it also ignores the rows written by addMemberRow.
        if (filling_)
            return;
        if (item->column() == WorkerColumn)
            if (const CardWorker *w = catalog_.worker(item->text()).item) {
                filling_ = true;
                item->setText(QString("%1 (%2)").arg(w->fio).arg(w->id));
                filling_ = false;
            }
        showShares();
    });
    connect(AddMemberButton, &QPushButton::clicked, this, [this] {
        // A blank worker (0), 0 hours and КТУ 100, which is 1.00.
        addMemberRow({0, 0, 100});
        Members->setCurrentCell(Members->rowCount() - 1, WorkerColumn);
        Members->setFocus();
    });
    connect(RemoveMemberButton, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no cell is current, and then nothing is removed.
        if (Members->currentRow() >= 0)
            Members->removeRow(Members->currentRow());
        showShares();
    });
    connect(SaveButton, &QPushButton::clicked, this, guarded([this] {
                if (save())
                    accept();
            }));
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void BrigadeJobEditor::readCatalog() {
    // Reading the catalog again replaces both the workers offered in the table and the products
    // offered in ProductEdit.
    catalog_ = JobCardCatalog::read(dm_.ADO_DB, DateEdit->date());
    // The static_cast relies on the constructor having installed WorkerCellDelegate.
    static_cast<WorkerCellDelegate *>(Members->itemDelegate())->choices = catalog_.workerChoices();
    auto *products = new QCompleter(catalog_.productChoices(), ProductEdit);
    products->setCaseSensitivity(Qt::CaseInsensitive);
    ProductEdit->setCompleter(products);
    // This returns at once while filling_ is set, as it is during preparation.
    showShares();
}

void BrigadeJobEditor::addMemberRow(const BrigadeMember &m) {
    // The previous value is saved and restored, so the method works both inside a preparation,
    // where filling_ is already on, and from the add button, where it is off.
    const bool was = filling_;
    filling_ = true;
    const int row = Members->rowCount();
    Members->insertRow(row);
    QString worker;
    // A worker of 0 leaves the cell blank. A number not in the catalog stays a bare number, so
    // typedJob refuses that row when it is saved.
    if (m.worker != 0) {
        const CardWorker *w = catalog_.worker(QString::number(m.worker)).item;
        worker = w ? QString("%1 (%2)").arg(w->fio).arg(w->id) : QString::number(m.worker);
    }
    Members->setItem(row, WorkerColumn, new QTableWidgetItem(worker));
    Members->setItem(row, HoursColumn, new QTableWidgetItem(QString::number(m.hours)));
    Members->setItem(row, KtuColumn, new QTableWidgetItem(ktuText(m.ktuHundredths)));
    auto *share = new QTableWidgetItem;
    // Only showShares writes the share cell.
    share->setFlags(share->flags() & ~Qt::ItemIsEditable);
    Members->setItem(row, ShareColumn, share);
    filling_ = was;
}

void BrigadeJobEditor::prepareAdd(const QDate &date, int shift, bool dayOff,
                                  const QVector<BrigadeMember> &members) {
    // An empty before_ makes save insert a new job instead of updating one.
    before_.reset();
    saved_ = 0;
    filling_ = true;
    DateEdit->setDate(date);
    // The shift is clamped to 1..4: shift 7 selects index 3, "Переработка", and shift 0 selects
    // index 0.
    ShiftBox->setCurrentIndex(qBound(1, shift, 4) - 1);
    DayOffBox->setChecked(dayOff);
    for (QLineEdit *e : {ProductEdit, OperationEdit, PiecesEdit, DefectsEdit, ColourEdit})
        e->clear();
    Members->setRowCount(0);
    // The catalog is read before the rows are added, so the members' numbers turn into names from
    // the catalog of this date.
    readCatalog();
    for (const BrigadeMember &m : members)
        addMemberRow(m);
    // An empty job still opens with one blank row to type into.
    if (members.isEmpty())
        addMemberRow({0, 0, 100});
    filling_ = false;
    setWindowTitle("Бригадный наряд: новый");
    showShares();
    ProductEdit->setFocus();
}

// Each setText emits textChanged, and unless filling_ is set, the handler recomputes the shares.
// The final call covers ColourEdit, which has no such connection.
void BrigadeJobEditor::startWith(const QString &product, const QString &operation, const QString &pieces,
                                 const QString &defects, const QString &colour) {
    ProductEdit->setText(product);
    OperationEdit->setText(operation);
    PiecesEdit->setText(pieces);
    DefectsEdit->setText(defects);
    ColourEdit->setText(colour);
    showShares();
}

void BrigadeJobEditor::prepareChange(const BrigadeJob &job) {
    // before_ keeps the job as read, including its version. saveBrigadeJob uses that version to
    // detect a change made in between, and uses the dates and members to clear the cells the job
    // leaves.
    before_ = job;
    saved_ = 0;
    filling_ = true;
    DateEdit->setDate(job.date);
    ShiftBox->setCurrentIndex(qBound(1, job.shift, 4) - 1);
    DayOffBox->setChecked(job.dayOff);
    Members->setRowCount(0);
    readCatalog();
    QString product, operation;
    // The texts shown are found by scanning the catalog's choices for the product id and the
    // operation row of the job. If the catalog of this date lacks either one, the field stays
    // blank and save refuses it.
    for (const QString &p : catalog_.productChoices())
        if (const CardProduct *found = catalog_.product(p).item; found && found->id == job.product) {
            product = p;
            for (const QString &o : catalog_.operationChoices(found->id))
                if (const CardOperation *op = catalog_.operation(*found, o).item;
                    op && op->row == job.operation)
                    operation = o;
        }
    ProductEdit->setText(product);
    OperationEdit->setText(operation);
    PiecesEdit->setText(QString::number(job.pieces));
    DefectsEdit->setText(QString::number(job.defects));
    ColourEdit->setText(QString::number(job.colour));
    for (const BrigadeMember &m : job.members)
        addMemberRow(m);
    filling_ = false;
    setWindowTitle(QString("Бригадный наряд №%1").arg(job.id));
    showShares();
    ProductEdit->setFocus();
}

std::optional<QString> BrigadeJobEditor::typedJob(BrigadeJob &job, QWidget *&field) const {
    // job is filled step by step. field is moved to each widget before its check, so on a refusal
    // it names the widget to go back to.
    job.date = DateEdit->date();
    job.shift = ShiftBox->currentIndex() + 1;
    job.dayOff = DayOffBox->isChecked();
    const Found<CardProduct> product = catalog_.product(ProductEdit->text());
    field = ProductEdit;
    if (!product.item)
        return product.error.isEmpty() ? QStringLiteral("Укажите изделие") : product.error;
    const Found<CardOperation> operation = catalog_.operation(*product.item, OperationEdit->text());
    field = OperationEdit;
    if (!operation.item)
        return operation.error.isEmpty() ? QStringLiteral("Укажите операцию") : operation.error;
    // An operation can exist without a list price for the date, and such a job cannot be priced.
    if (!operation.item->listPrice)
        return QStringLiteral("У операции нет цены в прейскуранте на ") +
               DateEdit->date().toString("dd.MM.yyyy");
    job.product = product.item->id;
    job.operation = operation.item->row;
    // The price is rounded to 4 decimals before the pieces and defects are checked against it.
    job.price = round4(recordPrice(*operation.item->listPrice, job.dayOff, job.shift));
    RecordNumbers numbers;
    if (const auto refusal =
            checkRecordNumbers(PiecesEdit->text(), DefectsEdit->text(), QString(), job.price, numbers)) {
        field = refusal->field == RecordField::Pieces ? PiecesEdit : DefectsEdit;
        return refusal->message;
    }
    job.pieces = numbers.pieces;
    job.defects = int(numbers.defects);
    field = ColourEdit;
    const QString colour = ColourEdit->text().trimmed();
    // A blank colour means 0, no colour. Negative or non-whole input is refused.
    const std::optional<int> c = colour.isEmpty() ? std::optional<int>(0) : parseWholeNumber(colour);
    if (!c || *c < 0)
        return QStringLiteral("Цвет: целое число не меньше 0 (0 — без цвета)");
    job.colour = *c;
    field = Members;
    job.members.clear();
    // Duplicates are refused below. This matches the (job_id, w_id) conflict target that
    // brigade_jobs.cpp uses when it writes members.
    QSet<Id> seen;
    for (int row = 0; row < Members->rowCount(); ++row) {
        const QString typed =
            Members->item(row, WorkerColumn) ? Members->item(row, WorkerColumn)->text() : QString();
        const QString hours =
            Members->item(row, HoursColumn) ? Members->item(row, HoursColumn)->text() : QString();
        const QString ktu = Members->item(row, KtuColumn) ? Members->item(row, KtuColumn)->text() : QString();
        // A row is skipped only when both the worker and the hours are blank; a КТУ typed alone
        // does not make a member. The row numbers in messages count the skipped rows too, so they
        // match what is on screen.
        if (typed.trimmed().isEmpty() && hours.trimmed().isEmpty())
            continue; // an empty row is no member
        const QString where = QString("Участник в строке %1: ").arg(row + 1);
        const Found<CardWorker> worker = catalog_.worker(typed);
        if (!worker.item)
            return where + (worker.error.isEmpty() ? QStringLiteral("укажите работника") : worker.error);
        if (seen.contains(worker.item->id))
            return where + QStringLiteral("работник уже есть в наряде");
        seen.insert(worker.item->id);
        // Blank hours count as 0. The value must be a whole count of at most kMostHoursInADay.
        const std::optional<qint64> h = parseCount(hours.trimmed().isEmpty() ? QStringLiteral("0") : hours);
        if (!h || *h > kMostHoursInADay)
            return where + QString("часы — целое число от 0 до %1").arg(kMostHoursInADay);
        const std::optional<int> k = typedKtu(ktu);
        if (!k)
            return where + QStringLiteral("КТУ от 0 до 2 с шагом 0,05");
        job.members << BrigadeMember{worker.item->id, int(*h), *k};
    }
    // Splitting a single kopeck shows whether any member can receive a share. An empty result
    // means nobody can.
    if (splitKopecks(1, job.members).isEmpty())
        return QStringLiteral(
            "В наряде нет участника с часами и КТУ больше нуля: сумму не на кого разделить");
    return std::nullopt;
}

void BrigadeJobEditor::showShares() {
    if (filling_)
        return;
    BrigadeJob job;
    QWidget *field = nullptr;
    const std::optional<QString> refusal = typedJob(job, field);
    // The amount is shown only for a positive price and at least as many pieces as defects.
    const bool priced = job.price > 0 && job.pieces >= job.defects;
    // The team's amount in kopecks, half a kopeck up, from the price of 4 decimals in whole units.
    const qint64 team =
        priced ? ((job.pieces - job.defects) * std::llround(job.price * 10000) + 50) / 100 : 0;
    PriceLabel->setText(
        priced ? QString("%1 р. за штуку, наряд %2 р.").arg(decimalText(job.price, 4), kopecksText(team))
               : QStringLiteral("—"));
    // The price line can still show an amount when the members are refused, but the shares stay
    // blank then.
    const QVector<qint64> shares = refusal ? QVector<qint64>() : splitKopecks(team, job.members);
    filling_ = true;
    int member = 0;
    // When there is no refusal, every row with a non-blank worker is a member in table order. The
    // running member index therefore matches the order of shares.
    for (int row = 0; row < Members->rowCount(); ++row) {
        QTableWidgetItem *share = Members->item(row, ShareColumn);
        const bool empty =
            !Members->item(row, WorkerColumn) || Members->item(row, WorkerColumn)->text().trimmed().isEmpty();
        if (share)
            share->setText(!shares.isEmpty() && !empty && member < shares.size() ? kopecksText(shares[member])
                                                                                 : QString());
        if (!empty)
            ++member;
    }
    filling_ = false;
}

bool BrigadeJobEditor::save() {
    BrigadeJob job;
    QWidget *field = nullptr;
    if (const std::optional<QString> refusal = typedJob(job, field)) {
        showError(*refusal);
        if (field)
            field->setFocus();
        return false;
    }
    // A present before_ makes saveBrigadeJob update that job and check its version; a null before_
    // makes it insert.
    saved_ = saveBrigadeJob(dm_, job, before_ ? &*before_ : nullptr);
    return true;
}
