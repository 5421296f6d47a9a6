#include "shift/job_card_model.h"

#include <algorithm>

#include "core/formatting.h"
#include "shift/piece_pricing.h"

#include <QColor>

namespace {
const char *const kHeadings[CardColumnCount] = {"Таб. №", "Рабочий", "Изделие", "Операция", "Кол-во",
                                                "Брак",   "Цвет",    "Часы",    "Цена",     "Сумма"};
const QColor kRefused(255, 205, 205);
} // namespace

JobCardModel::JobCardModel(JobCard &card, std::function<JobCardDay()> day, QObject *parent)
    : QAbstractTableModel(parent), card_(card), day_(std::move(day)) {
    if (card_.rows.isEmpty())
        card_.rows.resize(1);
}

int JobCardModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(card_.rows.size());
}

int JobCardModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : CardColumnCount;
}

bool JobCardModel::isTyped(int column) {
    return column != CardNameColumn && column != CardPriceColumn && column != CardAmountColumn;
}

QVariant JobCardModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= card_.rows.size())
        return {};
    const JobCardRow &row = card_.rows[index.row()];
    const int column = index.column();
    const bool refused = !row.error.isEmpty() && row.errorColumn == column;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // A mark or operation shows what the row means, in full (repeated from above where left
        // empty); typing into it starts from what was typed.
        if (role == Qt::DisplayRole && (column == CardMarkColumn || column == CardOperationColumn))
            return card_.shownText(index.row(), column);
        // A worker typed by name shows the number it was found to be (the name is beside it).
        if (role == Qt::DisplayRole && column == CardWorkerColumn && row.worker)
            return QString::number(row.worker->id);
        if (isTyped(column))
            return row.typed[column];
        if (column == CardNameColumn)
            return row.worker ? row.worker->fio : QString();
        // A price and an amount only for a row that may be saved: not for an empty row (which
        // would show the row above's), nor for a refused one (which counts for nothing).
        if (row.isEmpty() || (!row.error.isEmpty() && row.errorColumn != CardPriceColumn))
            return QString();
        if (column == CardPriceColumn)
            return row.operation ? priceDisplay(card_.price(row, day_())) : QString();
        if (const QString pay = card_.payText(row, day_()); !pay.isEmpty())
            return moneyText(pay);
        return QString();
    case Qt::ForegroundRole:
        // A repeated mark or operation in grey: it is the row above's.
        if ((column == CardMarkColumn || column == CardOperationColumn) &&
            row.typed[column].trimmed().isEmpty() && !row.isEmpty())
            return QColor(Qt::darkGray);
        return {};
    case Qt::TextAlignmentRole:
        return int((column >= CardPiecesColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return refused ? QVariant(kRefused) : QVariant();
    case Qt::ToolTipRole:
        // The whole row tells why it is refused; a cell too narrow for its text shows it whole.
        if (!row.error.isEmpty())
            return row.error;
        return data(index, Qt::DisplayRole);
    case Qt::AccessibleDescriptionRole:
        return refused ? QString("Ошибка: %1").arg(row.error) : QString();
    default:
        return {};
    }
}

bool JobCardModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !isTyped(index.column()))
        return false;
    JobCardRow &row = card_.rows[index.row()];
    const QString text = value.toString();
    if (row.typed[index.column()] == text)
        return false;
    row.typed[index.column()] = text;
    if (index.column() == CardWorkerColumn)
        row.pastedWorker = false;
    // The rows below that repeat this one's mark and operation show what they will take.
    int last = index.row();
    card_.resolve(index.row());
    for (int below : card_.repeatersOf(index.row())) {
        card_.resolve(below);
        last = below;
    }
    emit dataChanged(this->index(index.row(), 0), this->index(last, CardColumnCount - 1));
    return true;
}

Qt::ItemFlags JobCardModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!isTyped(index.column()))
        return f;
    // The colour takes typing unless the operation is known not to be a paint one (or a colour
    // was typed, to be taken out); the cell is walked either way.
    const JobCardRow &row = card_.rows[index.row()];
    if (index.column() == CardColourColumn && row.operation && !row.takesColour() &&
        row.typed[CardColourColumn].isEmpty())
        return f;
    return f | Qt::ItemIsEditable;
}

QVariant JobCardModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < CardColumnCount ? QString::fromUtf8(kHeadings[section]) : QString();
}

void JobCardModel::appendRows(int count) {
    if (count <= 0)
        return;
    const int first = int(card_.rows.size());
    beginInsertRows({}, first, first + count - 1);
    card_.rows.resize(first + count);
    endInsertRows();
}

void JobCardModel::insertRows(int row, int count) {
    if (count <= 0)
        return;
    row = std::clamp(row, 0, int(card_.rows.size()));
    beginInsertRows({}, row, row + count - 1);
    card_.rows.insert(row, count, JobCardRow{});
    endInsertRows();
}

void JobCardModel::restoreRows(const QVector<JobCardRow> &rows) {
    beginResetModel();
    card_.rows = rows;
    if (card_.rows.isEmpty())
        card_.rows.resize(1);
    endResetModel();
}

void JobCardModel::removeCardRow(int row) {
    if (row < 0 || row >= card_.rows.size())
        return;
    beginRemoveRows({}, row, row);
    card_.rows.removeAt(row);
    endRemoveRows();
    if (card_.rows.isEmpty())
        appendRows(1);
    // The rows below may have repeated it.
    for (int r = 0; r < card_.rows.size(); ++r)
        card_.resolve(r);
    refreshAll();
}

void JobCardModel::refreshAll() {
    if (!card_.rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(card_.rows.size()) - 1, CardColumnCount - 1));
}

void JobCardModel::clear() {
    beginResetModel();
    card_.rows.clear();
    card_.rows.resize(1);
    endResetModel();
}
