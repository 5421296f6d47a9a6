/*
 * Edits the norms of one operation. NormsModel shows a Dataset's norma, price and prize columns
 * plus a trailing blank row for a new norm, and writes each edited cell straight to
 * accounts_dep.norm. Prices are stored as versions dated from the window's day through
 * enterPriceVersion. TForm22 expects showFor to set the operation and today's date before the
 * dataset opens, and the date edit then re-queries the prices valid on the chosen day. After each
 * write the model reopens the dataset itself, with rereading_ set to silence its reset handler,
 * and remaps persistent indexes so the edited cell keeps its place.
 */
#include "shift/norms_window.h"

#include "core/clock.h"
#include "core/formatting.h"
#include "shift/piece_pricing.h"
#include "shift/price_versions.h"
#include "ui/data_module.h"
#include "ui/date_typing.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/seams.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// These arrays are indexed by model column 0 to 2, and column 1 is the price in each; kWidths are
// the column widths in pixels.
const char *const kFields[] = {"norma", "price", "prize"};
const char *const kTitles[] = {"Норматив", "Цена", "Премия, %"};
const int kWidths[] = {133, 105, 82};
} // namespace

NormsModel::NormsModel(Dataset &norm, QObject *parent)
    : QAbstractTableModel(parent), norm_(norm), day_(today()) {
    // Any open or close of the dataset elsewhere rebuilds every row; during reread the model
    // updates itself instead.
    connect(&norm_, &Dataset::rowsReset, this, [this] {
        if (rereading_)
            return;
        beginResetModel();
        rows_ = readRows();
        pendingRows_ = 0;
        endResetModel();
    });
}

// Reads the id and the three fields by name for each record, or nothing when the dataset is
// closed.
QVector<NormsModel::Row> NormsModel::readRows() const {
    QVector<Row> rows;
    if (!norm_.isOpen())
        return rows;
    const int id = norm_.fieldIndex("id");
    int columns[3];
    for (int c = 0; c < 3; ++c)
        columns[c] = norm_.fieldIndex(kFields[c]);
    for (int r = 0; r < norm_.recordCount(); ++r) {
        Row row;
        row.id = toId(norm_.valueAt(r, id));
        for (int c = 0; c < 3; ++c)
            row.values[c] = norm_.valueAt(r, columns[c]);
        rows.append(row);
    }
    return rows;
}

int NormsModel::rowCount(const QModelIndex &parent) const {
    // The count is the norms, plus the blank row, plus pendingRows_, which is 1 only while reread
    // waits for a new norm to appear.
    return parent.isValid() || !norm_.isOpen() ? 0 : int(rows_.size()) + 1 + pendingRows_;
}

int NormsModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 3;
}

QString NormsModel::priceText(double price) {
    QString s = QString::number(price, 'f', 4);
    for (int i = 0; i < 2 && s.endsWith('0'); ++i)
        s.chop(1);
    return s.replace('.', QLocale().decimalPoint().at(0));
}

QVariant NormsModel::data(const QModelIndex &index, int role) const {
    // The blank row and a pending row show nothing.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const QVariant v = rows_[index.row()].values[index.column()];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (v.isNull())
            return QString();
        return index.column() == 1 ? priceText(v.toString().toDouble()) : v.toString();
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant NormsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
        return QString(kTitles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags NormsModel::flags(const QModelIndex &index) const {
    // Every cell takes typing, the blank row included.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool NormsModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    // Accepts the existing rows and the one blank row after them.
    if (!index.isValid() || role != Qt::EditRole || index.row() >= rows_.size() + 1)
        return false;
    const int column = index.column();
    const bool isNew = index.row() >= rows_.size();
    const QVariant old = isNew ? QVariant() : rows_[index.row()].values[column];
    // Example: the stored price 10.5 shows as "10.50". Typing "10,5" differs as text but parses,
    // after rounding to four places, to the stored value, so nothing is written.
    const QString text = value.toString().trimmed();
    // An editor closed without a change writes nothing: a price with more decimals than shown, or
    // one another workstation changed meanwhile, stays as it is.
    if (text == data(index, Qt::EditRole).toString())
        return true;
    QVariant stored;
    // Clearing a cell of the blank row writes nothing. Clearing an existing cell stores a null of
    // the column's type.
    if (text.isEmpty()) {
        if (isNew)
            return true;
        stored = QVariant(column == 1 ? QMetaType(QMetaType::Double) : QMetaType(QMetaType::Int));
    } else if (column == 1) {
        const std::optional<double> price = parseDecimal(text);
        if (!price) {
            showError("Цена должна быть числом.", "Ошибка");
            return false;
        }
        if (!old.isNull() && round4(*price) == old.toString().toDouble())
            return true;
        stored = round4(*price);
    } else {
        const std::optional<int> number = parseWholeNumber(text);
        if (!number) {
            showError("Здесь нужно целое число.", "Ошибка");
            return false;
        }
        // Whole numbers are compared with the stored value as 64-bit integers.
        if (!old.isNull() && qint64(*number) == old.toString().toLongLong())
            return true;
        stored = *number;
    }
    Database &db = forms().DataModule6->ADO_DB;
    const QString field = kFields[column];
    // The refusal comes after parsing, since only an empty text leaves a null to store.
    if (column == 1 && stored.isNull()) {
        showError("Цену нормы нельзя стереть: введите новую цену и дату, с которой она действует.", "Ошибка");
        return false;
    }
    // written turns true only once the statements have run.
    bool written = false;
    runGuarded([&] {
        Id newId = 0;
        if (column == 1) {
            // A price is a version valid from the window's date; a new norm gets it once it exists.
            Id normId = isNew ? 0 : rows_[index.row()].id;
            // A new norm is first inserted with only its operation, so the price version has an id
            // to hang on.
            if (isNew) {
                QSqlQuery q = db.run("insert into accounts_dep.norm(o_id) values (:o_id) returning id",
                                     {{"o_id", operationId_}});
                if (q.next())
                    newId = normId = toId(q.value(0));
            }
            // A new norm counts as written even when enterPriceVersion reports no change.
            written = enterPriceVersion(db, normId, day_, stored.toDouble()) || isNew;
            reread(newId);
            return;
        }
        // The column name comes only from kFields, and the value goes in as a bound parameter.
        if (isNew) {
            QSqlQuery q = db.run(
                QString("insert into accounts_dep.norm(o_id, %1) values (:o_id, :v) returning id").arg(field),
                {{"o_id", operationId_}, {"v", stored}});
            if (q.next())
                newId = toId(q.value(0));
        } else {
            db.run(QString("update accounts_dep.norm set %1=:v where id=:id").arg(field),
                   {{"v", stored}, {"id", rows_[index.row()].id}});
        }
        written = true;
        reread(newId);
    });
    return written;
}

void NormsModel::reread(Id newId) {
    const int before = int(rows_.size());
    // The norm stays in the row where it was typed, the old blank row at index before, and the new
    // blank row goes in after it.
    if (newId != 0) {
        // The new norm keeps the row it was typed in; a fresh empty row follows it.
        beginInsertRows({}, before + 1, before + 1);
        pendingRows_ = 1;
        endInsertRows();
    }
    QVector<Row> fresh;
    // Without this flag, reopening would fire rowsReset and reset the whole grid, losing the
    // current cell.
    rereading_ = true;
    try {
        norm_.close();
        norm_.open();
        rereading_ = false;
        fresh = readRows();
    } catch (...) {
        rereading_ = false;
        beginResetModel();
        rows_.clear();
        pendingRows_ = 0;
        endResetModel();
        throw;
    }
    if (fresh.size() != before + (newId != 0 ? 1 : 0)) {
        // Another workstation added or deleted norms meanwhile: show the rows afresh.
        beginResetModel();
        rows_ = fresh;
        pendingRows_ = 0;
        endResetModel();
        return;
    }
    emit layoutAboutToBeChanged();
    // Old data rows follow their id, the old blank row follows newId, and anything else or any id
    // no longer found maps to the blank row. Example: three norms and a new one with id 42 that
    // sorts first; row 3 moves to 0, rows 0 to 2 move to 1 to 3, and row 4 stays at 4.
    auto rowNow = [&](int oldRow) {
        const Id id = oldRow < before ? rows_[oldRow].id : (oldRow == before ? newId : 0);
        for (int r = 0; id != 0 && r < fresh.size(); ++r)
            if (fresh[r].id == id)
                return r;
        return int(fresh.size()); // the row of a new norm
    };
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex &i : from)
        to << createIndex(rowNow(i.row()), i.column());
    rows_ = fresh;
    pendingRows_ = 0;
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

TForm22::TForm22(QWidget *parent) : QDialog(parent), norm(forms().DataModule6->ADO_DB, "norm") {
    setObjectName("Form22");
    setWindowTitle("Норматив");
    // The price of each norm valid on the window's day.
    norm.setSql({"select n.id, n.o_id, n.norma, v.price, n.prize from accounts_dep.norm n left join lateral "
                 "(select p.price from accounts_dep.norm_price p where p.norm_id = n.id and p.valid_from <= "
                 "cast(:day as date) order by p.valid_from desc limit 1) v on true where n.o_id=:o_id "
                 "order by n.norma, n.id"});
    norm.setParam("day", today());
    auto *layout = new QVBoxLayout(this);
    auto *dayRow = new QHBoxLayout;
    DateEdit1 = new QDateEdit(this);
    DateEdit1->setObjectName("DateEdit1");
    acceptTypedDates(DateEdit1);
    DateEdit1->setCalendarPopup(true);
    DateEdit1->setDisplayFormat("dd.MM.yyyy");
    auto *dayLabel = new QLabel("&Действует с:", this);
    dayLabel->setBuddy(DateEdit1);
    dayRow->addWidget(dayLabel);
    dayRow->addWidget(DateEdit1);
    dayRow->addStretch(1);
    layout->addLayout(dayRow);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName("DBGrid1");
    model_ = new NormsModel(norm, this);
    DBGrid1->setModel(model_);
    DBGrid1->verticalHeader()->setVisible(false);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click only chooses a cell (for "Удалить" too); typing, F2, a double-click or a click on the
    // chosen cell edits it.
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    for (int c = 0; c < 3; ++c)
        DBGrid1->setColumnWidth(c, kWidths[c]);
    layout->addWidget(DBGrid1, 1);
    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton("Сохранить", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("Удалить", this);
    Button2->setObjectName("Button2");
    Button2->setAutoDefault(false);
    Button3 = new QPushButton("История цен", this);
    Button3->setObjectName("Button3");
    Button3->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setFixedSize(420, 330);
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { showPriceHistory(); }));
    // The grid shows the prices of the day however it is chosen; a price typed is valid from it.
    connect(DateEdit1, &QDateEdit::dateChanged, this, guarded([this] {
                model_->setDay(DateEdit1->date());
                if (!norm.isOpen())
                    return;
                norm.setParam("day", DateEdit1->date());
                norm.close();
                norm.open();
            }));
}

void TForm22::showPriceHistory() {
    // The dialog lives on the stack, and the widgets parented to it go with it.
    QDialog history(this);
    history.setWindowTitle("История цен");
    auto *layout = new QVBoxLayout(&history);
    auto *table = new QTableWidget(&history);
    table->setObjectName("PriceHistory");
    table->setAccessibleName("История цен норм операции");
    const QStringList titles{"Норматив", "Действует с", "Цена", "Ввёл", "Когда"};
    table->setColumnCount(int(titles.size()));
    table->setHorizontalHeaderLabels(titles);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    QSqlQuery q = forms().DataModule6->ADO_DB.run(
        "select n.norma, case when p.valid_from = '-infinity' then 'с начала' else to_char(p.valid_from, "
        "'DD.MM.YYYY') end, p.price, p.entered_by, to_char(p.entered_at, 'DD.MM.YYYY HH24:MI') from "
        "accounts_dep.norm n join accounts_dep.norm_price p on p.norm_id = n.id where n.o_id = :o_id "
        "order by n.norma, n.id, p.valid_from",
        {{"o_id", operationId_}});
    while (q.next()) {
        const int r = table->rowCount();
        table->insertRow(r);
        const QString texts[] = {q.value(0).toString(), q.value(1).toString(),
                                 NormsModel::priceText(q.value(2).toDouble()), q.value(3).toString(),
                                 q.value(4).toString()};
        for (int c = 0; c < 5; ++c)
            table->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    auto *close = new QPushButton("Закрыть", &history);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, &history, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    history.resize(560, 320);
    table->setFocus();
    showModal(&history);
}

// Closes first so the new parameters take effect on open. The date is set with signals blocked, so
// the dateChanged handler does not reopen the dataset, and the day is then given to the model and
// the query by hand.
void TForm22::showFor(Id operationId) {
    norm.close();
    operationId_ = operationId;
    norm.setParam("o_id", operationId);
    model_->setOperation(operationId);
    {
        const QSignalBlocker quiet(DateEdit1);
        DateEdit1->setDate(today());
    }
    model_->setDay(today());
    norm.setParam("day", today());
    norm.open();
    showModal(this);
}

void TForm22::Button1Click() {
    // Leaving the current cell writes a value still being edited.
    DBGrid1->setCurrentIndex(QModelIndex());
    Dataset &oper = forms().DataModule6->Oper;
    // Reopens the operations dataset at its place, so it picks up the edited norms.
    oper.reopenKeepingPlace();
    accept();
}

void TForm22::reject() {
    // Esc saves and closes as well.
    runGuarded([this] { Button1Click(); });
}

void TForm22::Button2Click() {
    const QModelIndex current = DBGrid1->currentIndex();
    const Id id = model_->idAt(current.row());
    // Deletes only when more than one norm would be left with one fewer, and only a row with a
    // nonzero id; the dataset is reopened either way.
    if (model_->normCount() > 1 && id != 0)
        forms().DataModule6->ADO_DB.run("delete from accounts_dep.norm where id=:id", {{"id", id}});
    norm.close();
    norm.open();
    // The grid stays on the row number it had, or the last norm.
    if (current.isValid())
        DBGrid1->setCurrentIndex(
            model_->index(std::min(current.row(), std::max(0, model_->normCount() - 1)), current.column()));
}
