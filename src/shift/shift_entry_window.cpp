#include "shift/shift_entry_window.h"

#include "core/db_error.h"
#include "core/formatting.h"
#include "shift/brigade_job_editor.h"
#include "shift/job_card_model.h"
#include "shift/piece_pricing.h"
#include "ui/data_module.h"
#include "ui/date_typing.h"
#include "ui/editor_dialog.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/input_checks.h"
#include "ui/seams.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// The cells' editor: a line with the completion list of its column (workers, marks, the
// operations of the row's product), F4 or Alt+Down to open the list, Ctrl+D for the text of the
// cell above, Enter to go on as Tab does.
class JobCardDelegate : public QStyledItemDelegate {
public:
    JobCardDelegate(const JobCardCatalog *catalog, JobCard *card, QObject *parent)
        : QStyledItemDelegate(parent), catalog_(catalog), card_(card) {}

    QStringListModel workers, products;
    std::function<void()> pasteRows;

    // The workers' and products' lists of a catalog just read, and their widths, measured once.
    void setChoices(const JobCardCatalog &catalog) {
        workers.setStringList(catalog.workerChoices());
        products.setStringList(catalog.productChoices());
        workersWidth_ = widestOf(workers.stringList());
        productsWidth_ = widestOf(products.stringList());
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        e->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
        QAbstractItemModel *choices = nullptr;
        int widest = 0;
        if (index.column() == CardWorkerColumn) {
            choices = const_cast<QStringListModel *>(&workers);
            widest = workersWidth_;
        } else if (index.column() == CardMarkColumn) {
            choices = const_cast<QStringListModel *>(&products);
            widest = productsWidth_;
        } else if (index.column() == CardOperationColumn) {
            const JobCardRow &row = card_->rows[index.row()];
            auto *ofProduct = new QStringListModel(e);
            if (row.product)
                ofProduct->setStringList(catalog_->operationChoices(row.product->id));
            choices = ofProduct;
            widest = widestOf(ofProduct->stringList());
        }
        if (choices) {
            auto *completer = new QCompleter(choices, e);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
            completer->setFilterMode(Qt::MatchStartsWith);
            completer->setCompletionMode(QCompleter::PopupCompletion);
            completer->setMaxVisibleItems(12);
            // As wide as its longest entry, not as its column: a worker's number is at the end.
            completer->popup()->setMinimumWidth(widest + 40);
            e->setCompleter(completer);
        }
        e->installEventFilter(const_cast<JobCardDelegate *>(this));
        // Enter while the completion list is open takes the choice and reaches the line itself:
        // it goes on as an Enter does elsewhere.
        connect(e, &QLineEdit::returnPressed, this,
                [this, e] { const_cast<JobCardDelegate *>(this)->goOn(e); });
        current_ = e;
        editing_ = index;
        return e;
    }

    // Opens the completion list of the cell being edited, with what is typed so far.
    void openList() const {
        if (!current_ || !current_->completer())
            return;
        current_->completer()->setCompletionPrefix(current_->text());
        current_->completer()->complete();
    }

    // Commits what the open editor holds and closes it.
    void finishEditing() {
        if (current_)
            close(current_, NoHint);
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override {
        if (editor == current_)
            current_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // Enter: the text is taken and the cursor goes on to the next cell, once (an Enter on the
    // completion list reaches the line as well).
    void goOn(QLineEdit *e) { close(e, EditNextItem); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *e = qobject_cast<QLineEdit *>(watched);
        if (e && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool listOpen = e->completer() && e->completer()->popup()->isVisible();
            if (key->key() == Qt::Key_F4 ||
                (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier)) {
                openList();
                return true;
            }
            // A clipboard of rows or cells (a spreadsheet's) goes in as rows, never into one cell.
            if (key->matches(QKeySequence::Paste) && pasteRows) {
                const QString text = QApplication::clipboard()->text();
                if (text.contains('\t') || text.trimmed().contains('\n')) {
                    close(e, NoHint);
                    pasteRows();
                    return true;
                }
            }
            if (key->key() == Qt::Key_D && key->modifiers() == Qt::ControlModifier) {
                if (editing_.isValid() && editing_.row() > 0)
                    e->setText(card_->rows[editing_.row() - 1].typed[editing_.column()]);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // With the list open, the entry chosen in it (if any) is taken first.
                if (listOpen) {
                    const QModelIndex chosen = e->completer()->popup()->currentIndex();
                    if (chosen.isValid())
                        e->setText(chosen.data().toString());
                    e->completer()->popup()->hide();
                }
                goOn(e);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    static int widestOf(const QStringList &texts) {
        const QFontMetrics metrics(QApplication::font());
        int widest = 0;
        for (const QString &t : texts)
            widest = std::max(widest, metrics.horizontalAdvance(t));
        return widest;
    }
    void close(QLineEdit *e, EndEditHint hint) {
        if (e->property("closed").toBool())
            return;
        e->setProperty("closed", true);
        emit commitData(e);
        emit closeEditor(e, hint);
    }
    const JobCardCatalog *catalog_;
    JobCard *card_;
    mutable QPointer<QLineEdit> current_;
    mutable QPersistentModelIndex editing_;
    int workersWidth_ = 0, productsWidth_ = 0;
};

namespace {
// Row numbers as the user counts them: "1, 3".
QString rowNumbers(const QList<int> &rows) {
    QStringList numbers;
    for (int r : rows)
        numbers << QString::number(r + 1);
    return numbers.join(", ");
}
} // namespace

JobCardGrid::JobCardGrid(QWidget *parent) : QTableView(parent) {
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
}

QModelIndex JobCardGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action != MoveNext && action != MovePrevious)
        return QTableView::moveCursor(action, modifiers);
    QAbstractItemModel *m = model();
    const QModelIndex at = currentIndex();
    int row = at.isValid() ? at.row() : 0, column = at.isValid() ? at.column() : -1;
    const int step = action == MoveNext ? 1 : -1;
    // The next cell that takes typing; past the last one of the last row, a new row.
    for (;;) {
        column += step;
        if (column >= m->columnCount()) {
            if (row + 1 >= m->rowCount() && appendRow)
                appendRow();
            if (row + 1 >= m->rowCount())
                return at;
            ++row;
            column = 0;
        } else if (column < 0) {
            if (row == 0)
                return at;
            --row;
            column = m->columnCount() - 1;
        }
        // Every typed column is walked, the colour too where it takes no typing: what is typed
        // heads-down lands where the columns say, whatever the operation turns out to be.
        const QModelIndex next = m->index(row, column);
        if ((next.flags() & Qt::ItemIsEditable) || column == CardColourColumn)
            return next;
    }
}

void JobCardGrid::keyboardSearch(const QString &) {
    // Typing on a cell that takes none (a colour where it does not apply) never moves the cursor
    // to another row that happens to start with the typed digits.
}

void JobCardGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    // Enter and Tab go on to the next cell without opening it: typing opens it, Delete and
    // Ctrl+D act on it.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (hint == QAbstractItemDelegate::EditNextItem)
        setCurrentIndex(moveCursor(MoveNext, Qt::NoModifier));
    else if (hint == QAbstractItemDelegate::EditPreviousItem)
        setCurrentIndex(moveCursor(MovePrevious, Qt::NoModifier));
}

void JobCardGrid::keyPressEvent(QKeyEvent *e) {
    if (state() != EditingState) {
        const bool alt = e->modifiers() & Qt::AltModifier;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            setCurrentIndex(moveCursor(MoveNext, Qt::NoModifier));
            return;
        }
        if (e->key() == Qt::Key_Delete && removeRow) {
            runGuarded(removeRow);
            return;
        }
        if (e->key() == Qt::Key_D && e->modifiers() == Qt::ControlModifier && copyAbove) {
            runGuarded(copyAbove);
            return;
        }
        if ((e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && alt)) && openList) {
            runGuarded(openList);
            return;
        }
        if (e->matches(QKeySequence::Paste) && paste) {
            runGuarded(paste);
            return;
        }
        if (e->matches(QKeySequence::Undo) && undo) {
            runGuarded(undo);
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

ShiftEntryWindow::ShiftEntryWindow(QWidget *parent)
    : QDialog(parent), catalog_(std::make_unique<JobCardCatalog>()),
      card_(std::make_unique<JobCard>(*catalog_)) {
    setObjectName("ShiftEntry");
    setWindowTitle("Ввод смены");
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *dateLabel = new QLabel("&Дата", this);
    DateEdit = new QDateEdit(this);
    DateEdit->setObjectName("DateEdit");
    acceptTypedDates(DateEdit);
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat("dd.MM.yyyy");
    dateLabel->setBuddy(DateEdit);
    auto *shiftLabel = new QLabel("&Смена", this);
    ShiftBox = new QComboBox(this);
    ShiftBox->setObjectName("ShiftBox");
    ShiftBox->addItems({"Смена №1", "Смена №2", "Смена №3", "Переработка"});
    shiftLabel->setBuddy(ShiftBox);
    DayOffBox = new QCheckBox("&Выходной", this);
    DayOffBox->setObjectName("DayOffBox");
    top->addWidget(dateLabel);
    top->addWidget(DateEdit);
    top->addSpacing(12);
    top->addWidget(shiftLabel);
    top->addWidget(ShiftBox);
    top->addSpacing(12);
    top->addWidget(DayOffBox);
    top->addStretch(1);
    layout->addLayout(top);

    auto *gridLabel = new QLabel(
        "Ст&роки карточки. Enter или Tab - следующая ячейка (в конце строки - новая строка); F4 или Alt+Вниз "
        "- "
        "список; Ctrl+D - как в строке выше; Delete - удалить строку; Ctrl+V - вставить строки из таблицы "
        "(таб. №, марка, операция, кол-во, брак, часы, цвет) новыми строками; Ctrl+Z - отменить вставку или "
        "удаление; F8 - следующая строка с ошибкой; F5 - перечитать справочники и цены. Пустые изделие и "
        "операция повторяют строку выше.",
        this);
    gridLabel->setWordWrap(true);
    Grid = new JobCardGrid(this);
    Grid->setObjectName("Grid");
    Grid->setAccessibleName("Строки карточки");
    gridLabel->setBuddy(Grid);
    layout->addWidget(gridLabel);
    layout->addWidget(Grid, 1);

    // The line under the grid is reached by Alt+И (the grid keeps Tab for its cells).
    auto *statusLabel = new QLabel("&Итог карточки:", this);
    layout->addWidget(statusLabel);
    StatusLine = addStatusLine(this, layout, "StatusLine");
    statusLabel->setBuddy(StatusLine);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    SaveButton = addPanelButton(this, buttons, "SaveButton", "&Записать");
    BrigadeButton = addPanelButton(this, buttons, "BrigadeButton", "&Бригадой…");
    CloseButton = addPanelButton(this, buttons, "CloseButton", "За&крыть");
    layout->addLayout(buttons);

    model_ = new JobCardModel(
        *card_, [this] { return day(); }, this);
    Grid->setModel(model_);
    // The catalog is read again in its place at each opening: the delegate keeps its address.
    delegate_ = new JobCardDelegate(catalog_.get(), card_.get(), this);
    Grid->setItemDelegate(delegate_);
    const int widths[CardColumnCount] = {110, 190, 150, 170, 70, 55, 60, 55, 80, 90};
    for (int c = 0; c < CardColumnCount; ++c)
        Grid->setColumnWidth(c, widths[c]);
    Grid->horizontalHeader()->setStretchLastSection(true);
    resize(1150, 560);

    Grid->appendRow = [this] { model_->appendRows(1); };
    Grid->removeRow = [this] {
        keepForUndo();
        const int row = Grid->currentIndex().row();
        const int column = std::max(0, Grid->currentIndex().column());
        model_->removeCardRow(row);
        Grid->setCurrentIndex(model_->index(std::min(row, model_->rowCount() - 1), column));
        showStatus();
    };
    Grid->copyAbove = [this] {
        const QModelIndex at = Grid->currentIndex();
        if (at.row() > 0 && (at.flags() & Qt::ItemIsEditable))
            model_->setData(at, card_->rows[at.row() - 1].typed[at.column()], Qt::EditRole);
    };
    Grid->openList = [this] {
        const QModelIndex at = Grid->currentIndex();
        if (!(at.flags() & Qt::ItemIsEditable))
            return;
        Grid->edit(at);
        delegate_->openList();
    };
    Grid->paste = [this] { pasteText(QApplication::clipboard()->text()); };
    delegate_->pasteRows = [this] { runGuarded([this] { pasteText(QApplication::clipboard()->text()); }); };
    Grid->undo = [this] { undo(); };

    // A row is checked as it is left; the line below says what is wrong with the row the cursor is on.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                runGuarded([&] {
                    // The rows that repeat the one left follow what it now says.
                    if (previous.isValid() && previous.row() != current.row() &&
                        previous.row() < card_->rows.size())
                        checkRows(QList<int>{previous.row()} + card_->repeatersOf(previous.row()));
                    else
                        showStatus();
                });
            });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        savedNote_.clear();
        showStatus();
    });
    // The day-off box follows the date as the sheet's does, and stays as the user then sets it.
    connect(DateEdit, &QDateEdit::dateChanged, this, guarded([this] {
                DayOffBox->setChecked(isWeekend(DateEdit->date()));
                dayChanged();
            }));
    connect(ShiftBox, &QComboBox::currentIndexChanged, this, guarded([this] { dayChanged(); }));
    connect(DayOffBox, &QCheckBox::toggled, this, guarded([this] { dayChanged(); }));
    connect(SaveButton, &QPushButton::clicked, this, guarded([this] { save(); }));
    connect(BrigadeButton, &QPushButton::clicked, this, guarded([this] { enterAsBrigade(); }));
    connect(CloseButton, &QPushButton::clicked, this, [this] { reject(); });
    // F8: the next row refused by its check, at the cell that says why (after the last, the first).
    auto *nextRefused = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(nextRefused, &QShortcut::activated, this, [this] {
        const int rows = int(card_->rows.size());
        const int from = std::max(0, Grid->currentIndex().row());
        for (int step = 1; step <= rows; ++step) {
            const int r = (from + step) % rows;
            if (!card_->rows[r].error.isEmpty()) {
                delegate_->finishEditing();
                Grid->setCurrentIndex(model_->index(r, std::max(0, card_->rows[r].errorColumn)));
                Grid->setFocus();
                return;
            }
        }
    });
    auto *rereadKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(rereadKey, &QShortcut::activated, this, guarded([this] {
                const QList<int> changed = rereadCatalog();
                setStatusText(StatusLine,
                              QString("Справочники перечитаны; цены изменились в строках: %1. ")
                                      .arg(changed.isEmpty() ? QStringLiteral("нет") : rowNumbers(changed)) +
                                  StatusLine->text());
            }));
    auto *saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, guarded([this] { save(); }));
}

ShiftEntryWindow::~ShiftEntryWindow() = default;

void ShiftEntryWindow::enterAsBrigade(BrigadeJobEditor *editor) {
    delegate_->finishEditing();
    QVector<BrigadeMember> members;
    const JobCardRow *head = nullptr;
    for (int r = 0; r < card_->rows.size(); ++r) {
        const JobCardRow &row = card_->rows[r];
        if (row.isEmpty())
            continue;
        if (!head)
            head = &row;
        const Found<CardWorker> worker = catalog_->worker(row.typed[CardWorkerColumn]);
        if (!worker.item) {
            showError(QString("Строка %1: %2")
                          .arg(r + 1)
                          .arg(worker.error.isEmpty() ? "укажите работника" : worker.error));
            Grid->setCurrentIndex(model_->index(r, CardWorkerColumn));
            return;
        }
        const std::optional<qint64> hours =
            parseCount(row.typed[CardHoursColumn].trimmed().isEmpty() ? QStringLiteral("0")
                                                                      : row.typed[CardHoursColumn]);
        members << BrigadeMember{worker.item->id, int(hours && *hours <= kMostHoursInADay ? *hours : 0), 100};
    }
    if (!head) {
        showError(
            "На карточке нет строк: работники бригады — строки карточки (с их часами), изделие, операция и "
            "количество наряда — из первой строки");
        return;
    }
    BrigadeJobEditor own(*forms().DataModule6, this);
    BrigadeJobEditor &e = editor ? *editor : own;
    const JobCardDay d = day();
    e.prepareAdd(d.date, d.shift, d.dayOff, members);
    e.startWith(head->typed[CardMarkColumn], head->typed[CardOperationColumn], head->typed[CardPiecesColumn],
                head->typed[CardDefectsColumn], head->typed[CardColourColumn]);
    const bool savedJob = editor ? e.save() : showModal(&e) == QDialog::Accepted;
    Grid->setFocus();
    if (savedJob) {
        model_->clear();
        setStatusText(StatusLine, QString("Бригадный наряд №%1 записан").arg(e.savedJob()));
        if (saved)
            saved();
    }
}

JobCardDay ShiftEntryWindow::day() const {
    return {DateEdit->date(), ShiftBox->currentIndex() + 1, DayOffBox->isChecked()};
}

void ShiftEntryWindow::prepare(const SheetDay &sheet) {
    {
        const QSignalBlocker quietDate(DateEdit), quietShift(ShiftBox), quietBox(DayOffBox);
        DateEdit->setDate(sheet.date);
        ShiftBox->setCurrentIndex(std::clamp(sheet.shift, 1, 4) - 1);
        DayOffBox->setChecked(sheet.dayOff);
    }
    readCatalog();
    model_->clear();
    undo_.clear();
    savedNote_.clear();
    Grid->setCurrentIndex(model_->index(0, CardWorkerColumn));
    Grid->setFocus();
    showStatus();
}

void ShiftEntryWindow::readCatalog() {
    {
        WaitCursor wait;
        *catalog_ = JobCardCatalog::read(forms().DataModule6->ADO_DB, DateEdit->date());
    }
    delegate_->setChoices(*catalog_);
}

QList<int> ShiftEntryWindow::rereadCatalog(bool checkAll) {
    delegate_->finishEditing();
    const JobCardDay d = day();
    QHash<int, double> before;
    for (int r : card_->filledRows())
        if (card_->rows[r].operation)
            before.insert(r, card_->price(card_->rows[r], d));
    readCatalogAgain();
    QList<int> changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const JobCardRow &row = card_->rows[it.key()];
        const double now = row.operation ? card_->price(row, d) : 0;
        if (!row.operation || now != it.value())
            changed << it.key();
    }
    std::sort(changed.begin(), changed.end());
    if (checkAll || !changed.isEmpty())
        checkRows(card_->filledRows());
    for (int r : changed) {
        JobCardRow &row = card_->rows[r];
        if (row.error.isEmpty()) {
            row.error =
                QString("Цена изменилась: была %1, теперь %2.")
                    .arg(priceDisplay(before.value(r)),
                         row.operation ? priceDisplay(card_->price(row, d)) : QStringLiteral("нет цены"));
            row.errorColumn = CardPriceColumn;
        }
    }
    model_->refreshAll();
    showStatus();
    return changed;
}

void ShiftEntryWindow::readCatalogAgain() {
    readCatalog();
    // The rows point into the catalog: every one is found again at once.
    for (int r = 0; r < card_->rows.size(); ++r)
        card_->resolve(r);
    undo_.clear(); // its rows point into the catalog read before
}

void ShiftEntryWindow::keepForUndo() {
    undo_.append(card_->rows);
    if (undo_.size() > 20)
        undo_.removeFirst();
}

void ShiftEntryWindow::undo() {
    if (undo_.isEmpty())
        return;
    const QModelIndex at = Grid->currentIndex();
    model_->restoreRows(undo_.takeLast());
    for (int r = 0; r < card_->rows.size(); ++r)
        card_->resolve(r);
    Grid->setCurrentIndex(
        model_->index(std::min(std::max(0, at.row()), model_->rowCount() - 1), std::max(0, at.column())));
    showStatus();
}

void ShiftEntryWindow::dayChanged() {
    // Another day, shift or day-off box: every typed row is checked again (a closed month, a
    // duplicate, the worker's day, the price's factors all follow the day). Another date has its
    // own list prices: the price rows are read for it.
    if (DateEdit->date() != catalog_->day()) {
        delegate_->finishEditing();
        readCatalogAgain();
    }
    checkRows(card_->filledRows());
}

void ShiftEntryWindow::checkRows(const QList<int> &rows) {
    card_->check(forms().DataModule6->ADO_DB, day(), rows);
    model_->refreshAll();
    showStatus();
}

void ShiftEntryWindow::showStatus() {
    const int row = Grid->currentIndex().row();
    QString text;
    if (row >= 0 && row < card_->rows.size() && !card_->rows[row].error.isEmpty()) {
        text = QString("Строка %1: %2").arg(row + 1).arg(card_->rows[row].error);
    } else {
        const QList<int> filled = card_->filledRows();
        const qint64 kopecks = card_->payKopecks(filled, day());
        int refused = 0;
        for (int r : filled)
            refused += card_->rows[r].error.isEmpty() ? 0 : 1;
        text = savedNote_.isEmpty() ? QString() : savedNote_ + " ";
        text += QString("В карточке строк: %1, к начислению %2 р.")
                    .arg(filled.size())
                    .arg(decimalText(kopecks / 100.0, 2));
        if (refused > 0)
            text += QString(" Строк с ошибками: %1 (отмечены красным, в сумму не входят).").arg(refused);
    }
    setStatusText(StatusLine, text);
}

bool ShiftEntryWindow::save() {
    delegate_->finishEditing();
    const QList<int> filled = card_->filledRows();
    if (filled.isEmpty()) {
        showError("В карточке нет строк для записи.", "Ввод смены");
        return false;
    }
    const JobCardDay d = day();
    if (refusedAsLaterMonth(d.date) || refusedAsLongAgo(d.date))
        return false;
    QStringList noPieces;
    for (int r : filled)
        if (parseCount(card_->rows[r].typed[CardPiecesColumn]) == 0)
            noPieces << QString::number(r + 1);
    if (!noPieces.isEmpty() &&
        !askYesNo(QString("Кол-во 0 в строках %1: такие записи ничего не начисляют. Записать их?")
                      .arg(noPieces.join(", ")),
                  "Ввод смены"))
        return false;
    // Priced as the list stands now, not as when the window opened: a price changed meanwhile
    // is shown on its row before anything is saved.
    // (The rows are checked by the save itself, inside its transaction.)
    if (const QList<int> changed = rereadCatalog(false); !changed.isEmpty()) {
        showError(
            QString("Цены прейскуранта изменились после открытия окна: строки %1 (отмечены). Проверьте их и "
                    "запишите карточку снова.")
                .arg(rowNumbers(changed)),
            "Ввод смены");
        return false;
    }
    int written = 0;
    try {
        WaitCursor wait;
        written = card_->save(forms().DataModule6->ADO_DB, d);
    } catch (const DbError &e) {
        // The price list changed since the window opened (the administrator's work meanwhile): read
        // it again, so that the card is neither lost nor saved at yesterday's prices.
        if (e.sqlState() != kPriceNotListedState)
            throw;
        const QList<int> changed = rereadCatalog();
        throw DbError(e.text() +
                      QStringLiteral("\n\nПрейскурант перечитан: цены изменились в строках %1 (отмечены). "
                                     "Проверьте их и запишите карточку снова.")
                          .arg(changed.isEmpty() ? QStringLiteral("—") : rowNumbers(changed)));
    }
    if (written == 0) {
        model_->refreshAll();
        for (int r : filled)
            if (!card_->rows[r].error.isEmpty()) {
                Grid->setCurrentIndex(model_->index(r, std::max(0, card_->rows[r].errorColumn)));
                break;
            }
        showStatus();
        setStatusText(StatusLine, "Ничего не записано. " + StatusLine->text());
        return false;
    }
    // What was saved, as the rows were checked and written.
    const qint64 kopecks = card_->payKopecks(filled, d);
    model_->clear();
    savedNote_ =
        QString("Записано записей: %1 на сумму %2 р.").arg(written).arg(decimalText(kopecks / 100.0, 2));
    Grid->setCurrentIndex(model_->index(0, CardWorkerColumn));
    Grid->setFocus();
    showStatus();
    // The records are saved: a lost connection while the sheet reads them again says so.
    if (saved)
        refreshAfterSaved(saved);
    return true;
}

void ShiftEntryWindow::pasteText(const QString &text) {
    QStringList lines = text.split('\n');
    for (QString &l : lines)
        l.remove('\r');
    lines.removeIf([](const QString &l) { return l.trimmed().isEmpty(); });
    if (lines.isEmpty())
        return;
    keepForUndo();
    // New rows at the cursor: what is typed there moves down, never under the pasted rows.
    const int start = std::max(0, Grid->currentIndex().row());
    const bool intoEmpty = start < card_->rows.size() && card_->rows[start].isEmpty();
    model_->insertRows(start, int(lines.size()) - (intoEmpty ? 1 : 0));
    // The spreadsheet's columns in their documented order.
    const int columns[] = {CardWorkerColumn,  CardMarkColumn,  CardOperationColumn, CardPiecesColumn,
                           CardDefectsColumn, CardHoursColumn, CardColourColumn};
    QList<int> pasted;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split('\t');
        JobCardRow &row = card_->rows[start + i];
        for (int c = 0; c < 7; ++c)
            row.typed[columns[c]] = c < cells.size() ? cells[c].trimmed() : QString();
        row.pastedWorker = true;
        pasted << start + i;
    }
    for (int r : pasted)
        card_->resolve(r);
    checkRows(pasted);
    int refused = 0;
    for (int r : pasted)
        refused += card_->rows[r].error.isEmpty() ? 0 : 1;
    setStatusText(StatusLine,
                  QString("Вставлено строк: %1, с ошибками: %2. ").arg(pasted.size()).arg(refused) +
                      StatusLine->text());
}

void ShiftEntryWindow::reject() {
    delegate_->finishEditing();
    const int unsaved = int(card_->filledRows().size());
    if (unsaved > 0 &&
        !askBeforeLosing(QString("Строки карточки не записаны (%1). Закрыть окно без записи?").arg(unsaved),
                         "Ввод смены"))
        return;
    model_->clear();
    QDialog::reject();
}
