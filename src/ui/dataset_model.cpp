/*
 * Presents a Dataset's rows as a read-only table whose columns come from GridColumn specs,
 * together with helpers that build grids and tables with the windows' common settings. attach puts
 * the model into a QTableView, sets widths and palette, and links the grid's selection to the
 * dataset's current record. The dataset numbers records from 1 and the view numbers rows from 0,
 * so every crossing adds or subtracts one. Each time the dataset's rows are reset, the model
 * resets and widens its number columns again. The cell and header style callbacks are asked first
 * and win whenever they return a valid value.
 */
#include "ui/dataset_model.h"

#include "core/formatting.h"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>

DatasetModel::DatasetModel(Dataset *dataset, QVector<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(std::move(columns)) {
    // The dataset's rows are replaced as a whole, so the model resets fully; the widths are then
    // fitted because the new values may be wider.
    connect(dataset_, &Dataset::rowsReset, this, [this] {
        beginResetModel();
        endResetModel();
        fitNumberColumns();
    });
    connect(dataset_, &Dataset::currentChanged, this, &DatasetModel::syncSelection);
}

QTableView *newRowGrid(QWidget *parent, const char *objectName) {
    auto *grid = new QTableView(parent);
    grid->setObjectName(objectName);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(20);
    return grid;
}

QTableWidget *newRowTable(QWidget *parent, const char *objectName, const QString &accessibleName,
                          const QStringList &titles) {
    auto *table = new QTableWidget(parent);
    table->setObjectName(objectName);
    table->setAccessibleName(accessibleName);
    table->setColumnCount(int(titles.size()));
    table->setHorizontalHeaderLabels(titles);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    return table;
}

void useOfficeGridFont(QWidget *grid) {
    QFont font = grid->font();
    font.setPointSize(8);
    grid->setFont(font);
}

void OwnColourDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant own = index.data(Qt::ForegroundRole);
    // Only a cell that has a foreground colour overrides the selection's text colour; other cells
    // keep the normal selected look.
    if (own.isValid())
        option->palette.setBrush(QPalette::HighlightedText, own.value<QBrush>());
}

void DatasetModel::attach(QTableView *view) {
    // Attaching the same view again skips setModel, so its selection model survives.
    if (view->model() != this) {
        // The view makes a new selection model for every model it is given; the old one is ours
        // to delete.
        QItemSelectionModel *old = view->selectionModel();
        view->setModel(this);
        // The old selection model is deleted only after setModel, which replaces it in the view;
        // deleting it earlier would leave the view holding a deleted object.
        delete old;
    }
    view_ = view;
    // The selected row stays marked while another control has the focus.
    QPalette palette = view->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    view->setPalette(palette);
    // The grids are read-only: Tab leaves them for the next control (arrows move within).
    view->setTabKeyNavigation(false);
    // Narrow columns (the timesheets' 20-pixel days) keep the width they are given.
    view->horizontalHeader()->setMinimumSectionSize(10);
    // A heading follows its column's width: wrapped anew when the user widens or narrows it.
    disconnect(headingLink_);
    headingLink_ = connect(view->horizontalHeader(), &QHeaderView::sectionResized, this,
                           [this](int section) { emit headerDataChanged(Qt::Horizontal, section, section); });
    for (int c = 0; c < columns_.size(); ++c) {
        const GridColumn &col = columns_[c];
        // A negative width, the spec's default of -1, gets 64 pixels.
        view->setColumnWidth(c, col.width >= 0 ? col.width : 64);
        view->setColumnHidden(c, !col.visible);
    }
    // Selecting a row in the grid moves the dataset.
    disconnect(selectionLink_);
    selectionLink_ = connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                             [this](const QModelIndex &current) {
                                 // View row r is record r+1. The check skips a move when the
                                 // dataset is already there, which stops a loop with
                                 // syncSelection.
                                 if (current.isValid() && current.row() + 1 != dataset_->recNo())
                                     dataset_->moveTo(current.row() + 1);
                             });
    // Headings are asked for again now that the widths they wrap to are set.
    if (!columns_.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
    fitNumberColumns();
    // recNo is 1-based; an empty dataset gives -1, which syncSelection ignores.
    syncSelection(dataset_->recNo() - 1);
}

bool DatasetModel::numberColumn(int column) const {
    const GridColumn &col = columns_[column];
    // A money or right-aligned column counts as a number without looking at its type; otherwise
    // the field's type decides, and an unknown field does not count.
    if (col.money || (col.align & Qt::AlignRight))
        return true;
    const int field = dataset_->fieldIndex(col.field);
    if (field < 0)
        return false;
    switch (dataset_->fieldType(field).id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

void DatasetModel::fitNumberColumns() {
    if (!view_ || view_->model() != this)
        return;
    const QFontMetrics metrics(view_->font());
    // The cell's own margins on both sides, and a little air.
    const int margin = 2 * view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 8;
    const int rows = rowCount();
    for (int c = 0; c < columns_.size(); ++c) {
        if (!columns_[c].visible || !numberColumn(c))
            continue;
        int widest = 0;
        // Every row's display text is measured, so the cost grows with rows times number columns.
        for (int r = 0; r < rows; ++r)
            widest =
                std::max(widest, metrics.horizontalAdvance(data(index(r, c), Qt::DisplayRole).toString()));
        // Columns are only ever widened, never narrowed, so a column set wider keeps its width.
        if (widest + margin > view_->columnWidth(c))
            view_->setColumnWidth(c, widest + margin);
    }
}

QFont DatasetModel::headingFont() const {
    // The grid's own font (the monthly views use the 8 points their widths were made for), bold.
    QFont f = view_ ? view_->font() : QFont();
    f.setBold(true);
    return f;
}

QString DatasetModel::headingText(int section) const {
    const QString &title = columns_[section].title;
    if (!view_)
        return title;
    // Room is the column width less the header margin on both sides and 2 more pixels.
    const int room =
        view_->columnWidth(section) - 2 * view_->style()->pixelMetric(QStyle::PM_HeaderMargin) - 2;
    const QFontMetrics metrics(headingFont());
    if (metrics.horizontalAdvance(title) <= room)
        return title;
    // Too wide for one line at the column's width: broken between words, or after "_" in a
    // field name, onto more lines (the heading grows taller rather than being cut).
    QStringList pieces; // each ends where a line may break; a space stays with its piece
    QString piece;
    for (const QChar ch : title) {
        piece += ch;
        if (ch == ' ' || ch == '_') {
            pieces << piece;
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces << piece;
    QStringList lines;
    QString line;
    for (const QString &p : pieces) {
        // A piece starts a new line only when the current line is not empty, so a single piece
        // wider than the room stays whole on its own line. Trailing spaces are trimmed before
        // measuring.
        if (!line.isEmpty() && metrics.horizontalAdvance((line + p).trimmed()) > room) {
            lines << line.trimmed();
            line.clear();
        }
        line += p;
    }
    lines << line.trimmed();
    return lines.join('\n');
}

void DatasetModel::syncSelection(int row) {
    if (!view_ || view_->model() != this || row < 0 || row >= rowCount())
        return;
    const QModelIndex current = view_->selectionModel()->currentIndex();
    // A row that is already current is left alone, so currentRowChanged is not emitted again.
    if (current.isValid() && current.row() == row)
        return;
    int column = 0;
    // The current index goes to the first visible column, skipping hidden ones.
    while (column < columns_.size() && !columns_[column].visible)
        ++column;
    view_->selectionModel()->setCurrentIndex(index(row, column),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DatasetModel::restyle() {
    if (!columns_.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
    // Marking every cell changed makes the view ask the style callbacks again.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, int(columns_.size()) - 1));
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : dataset_->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QString DatasetModel::cellText(int row, const QString &field) const {
    const int col = dataset_->fieldIndex(field);
    if (col < 0)
        return {};
    return displayText(dataset_->valueAt(row, col), dataset_->fieldType(col).id());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    const GridColumn &col = columns_[index.column()];
    if (style_) {
        // A valid value from the callback overrides any role, the displayed text included.
        const QVariant styled = style_(index.row(), col, role);
        if (styled.isValid())
            return styled;
    }
    switch (role) {
    case Qt::DisplayRole:
        if (col.money) {
            const int field = dataset_->fieldIndex(col.field);
            // A money field the dataset lacks shows empty; otherwise moneyText formats the value
            // with two decimals.
            return field < 0 ? QString() : moneyText(dataset_->valueAt(index.row(), field));
        }
        return cellText(index.row(), col.field);
    case Qt::TextAlignmentRole:
        return int(col.align);
    case Qt::ToolTipRole:
        // A value is always readable whole, whatever its column's width.
        return data(index, Qt::DisplayRole);
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (headerStyle_) {
        const QVariant styled = headerStyle_(section, role);
        if (styled.isValid())
            return styled;
    }
    switch (role) {
    case Qt::DisplayRole:
        return headingText(section);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        // The tool tip and screen readers get the whole unwrapped title.
        return columns_[section].title;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::FontRole:
        return headingFont();
    default:
        return {};
    }
}
