/*
 * Dialog that enters a new shift record or changes a stored one. The worker and the operation come
 * from picker windows through callbacks; counts, hours, colour and date are typed, and the price
 * fields follow each change. prepareAdd or prepareChange must run before the dialog is shown: they
 * set Tag (1 for a new record, otherwise a change) and the state that later steps compare against.
 * Button1Click checks the fields and the limits. writeRecord then inserts or updates the row and
 * rewrites its day cells in one transaction, and the list the dialog was prepared with rereads its
 * changed rows.
 */
#include "shift/shift_record_editor.h"

#include "core/formatting.h"
#include "core/row_version.h"
#include "refbooks/workers_list.h"
#include "shift/piece_pricing.h"
#include "shift/price_list.h"
#include "shift/record_checks.h"
#include "timesheet/day_cells.h"
#include "timesheet/day_hours.h"
#include "ui/data_module.h"
#include "ui/date_typing.h"
#include "ui/editor_dialog.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/input_checks.h"
#include "ui/seams.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

// SmenaIU runs the insert and update statements on the data module's connection. Edit1 and Edit2
// are read-only and take no focus; a click on either opens the worker or operation picker through
// eventFilter.
TForm11::TForm11(QWidget *parent) : QDialog(parent), SmenaIU(forms().DataModule6->ADO_DB, "SmenaIU") {
    setObjectName("Form11");
    auto *layout = new QVBoxLayout(this);
    auto *group = boldGroupBox("Закрыто мастером", this);
    auto *grid = new QGridLayout(group);
    int row = 0;
    auto label = [&](const QString &text, QWidget *buddy, int r, int c) {
        auto *l = new QLabel(text, group);
        l->setBuddy(buddy);
        grid->addWidget(l, r, c);
        return l;
    };
    auto edit = [&](QLineEdit *&e, const char *name) {
        e = new QLineEdit(group);
        e->setObjectName(name);
        return e;
    };
    auto display = [&](QLineEdit *&e, const char *name) {
        edit(e, name);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    };
    auto pickerButton = [&](QPushButton *&b, const char *name) {
        b = new QPushButton("...", group);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setFixedWidth(30);
    };
    display(Edit1, "Edit1");
    pickerButton(Button3, "Button3");
    label("ФИО", Edit1, row, 0);
    grid->addWidget(Edit1, row, 1, 1, 4);
    grid->addWidget(Button3, row++, 5);
    display(Edit2, "Edit2");
    pickerButton(Button4, "Button4");
    label("Операция", Edit2, row, 0);
    grid->addWidget(Edit2, row, 1, 1, 4);
    grid->addWidget(Button4, row++, 5);
    for (QLineEdit *e : {Edit1, Edit2})
        e->installEventFilter(this);

    // Quantity, defects and hours are whole numbers, checked when saved: a key the field dropped
    // by itself would turn "1,5" hours into 15 without a word. The colour is a number of digits.
    edit(Edit3, "Edit3");
    edit(Edit6, "Edit6");
    edit(Edit5, "Edit5");
    // Nine digits always fit in an int (999999999 is below 2147483647), so the colour's toInt at
    // save cannot overflow.
    Edit5->setMaxLength(9);
    Edit5->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), Edit5));
    edit(Edit4, "Edit4");
    DTimeP = new QDateEdit(group);
    acceptTypedDates(DTimeP);
    DTimeP->setObjectName("DTimeP");
    DTimeP->setCalendarPopup(true);
    DTimeP->setDisplayFormat("dd.MM.yyyy");
    label("Кол-во", Edit3, row, 0);
    grid->addWidget(Edit3, row, 1);
    label("Время", Edit6, row, 2);
    grid->addWidget(Edit6, row++, 3);
    Label6 = label("Цвет", Edit5, row, 0);
    grid->addWidget(Edit5, row, 1);
    label("Дата", DTimeP, row, 2);
    grid->addWidget(DTimeP, row++, 3);
    label("Брак", Edit4, row, 0);
    grid->addWidget(Edit4, row++, 1);
    display(Edit8, "Edit8");
    display(Edit7, "Edit7");
    display(Edit9, "Edit9");
    label("Цена база", Edit8, row, 0);
    grid->addWidget(Edit8, row, 1);
    label("Цена итог", Edit7, row, 2);
    grid->addWidget(Edit7, row++, 3);
    label("Сумма", Edit9, row, 0);
    grid->addWidget(Edit9, row++, 1);
    // "Сумма" counts every piece at the final price, as it always has; the line beside it is what
    // the record will be paid: good pieces only, at the price as saved.
    LabelPay = new QLabel(group);
    LabelPay->setObjectName("LabelPay");
    LabelPay->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    LabelPay->setFocusPolicy(Qt::TabFocus);
    LabelPay->setWordWrap(true);
    grid->addWidget(LabelPay, row++, 0, 1, 6);
    layout->addWidget(group);

    const SaveCancelRow buttons = addSaveCancelRow(this, layout, "Запись", "Отмена", "Button2");
    Button1 = buttons.save;
    Button2 = buttons.cancel;
    // Tab order starts at the worker button, because the two displays above it take no focus.
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Edit3);
    setTabOrder(Edit3, Edit6);
    setTabOrder(Edit6, Edit5);
    setTabOrder(Edit5, DTimeP);
    setTabOrder(DTimeP, Edit4);
    setTabOrder(Edit4, LabelPay);
    setTabOrder(LabelPay, Button1);
    setFixedSize(520, 340);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { Button3Click(); }));
    connect(Button4, &QPushButton::clicked, this, guarded([this] { Button4Click(); }));
    connect(Edit3, &QLineEdit::editingFinished, this, guarded([this] { recomputeDisplays(); }));
    connect(Edit6, &QLineEdit::editingFinished, this, guarded([this] { recomputeDisplays(); }));
    connect(Edit4, &QLineEdit::editingFinished, this, guarded([this] { recomputeDisplays(); }));
    // A date typed part by part passes through other days ("1", "13", ...): it is priced once the
    // field is left or the record saved; one picked from the calendar or set at once, at once.
    connect(DTimeP, &QDateEdit::dateChanged, this, guarded([this] {
                // While the field has focus, a change waits for editingFinished, so a half-typed
                // day is neither priced nor asked about.
                if (!DTimeP->hasFocus())
                    dateChanged();
            }));
    connect(DTimeP, &QDateEdit::editingFinished, this, guarded([this] { dateChanged(); }));

    // Slot 1 of the picker's targets receives the chosen worker; Button3Click opens it with
    // pick(1, true).
    forms().Form5->pickTargets[1] = [this](Id id, const QString &fio) {
        Edit1->setText(fio);
        WorkerId = id;
    };
    // The price list hands over the chosen row of the operations list it shows.
    forms().Form4->pickTargets[1] = [this](Id operRowId, const QString &text) {
        // The product id and the list price are read from the Oper dataset's current row at the
        // moment of the pick.
        const Dataset &oper = forms().DataModule6->Oper;
        takeOperation(oper.asId("i_id"), operRowId, text, oper.asDouble("cena"));
    };
}

// A press on either display opens its picker and is consumed, so the field itself never reacts;
// every other event goes on to QDialog.
bool TForm11::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::MouseButtonPress && (watched == Edit1 || watched == Edit2)) {
        if (watched == Edit1)
            runGuarded([this] { Button3Click(); });
        else
            runGuarded([this] { Button4Click(); });
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// Focus starts on the worker button, the first step of a record.
void TForm11::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    Button3->setFocus();
}

void TForm11::prepareAdd(const SheetDay &sheet, Dataset &list) {
    Sheet_ = sheet;
    List_ = &list;
    Shown_ = {};
    {
        // Signals are blocked so that setting the sheet's day does not run dateChanged with the
        // previous record's operation and price.
        const QSignalBlocker quiet(DTimeP);
        DTimeP->setDate(sheet.date);
    }
    // A zero operation row and a zero list price mean no operation is picked yet; dateChanged does
    // nothing until one is.
    OperRowId = 0;
    PiecePrice = 0;
    ListPrice_ = 0;
    LabelPay->clear();
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    Edit5->clear();
    // Defects and hours start at 0, so the required-field check at save passes for them unless the
    // user clears them.
    Edit4->setText("0");
    Edit6->setText("0");
    setWindowTitle("Заведение новой позиции (11)");
    // Tag 1 marks a new record: no id is left out of the duplicate check, and no acceptance can be
    // cleared.
    Tag = 1;
}

void TForm11::prepareChange(const SheetDay &sheet, Dataset &list) {
    Sheet_ = sheet;
    List_ = &list;
    const Dataset &row = list;
    Shown_ = ShownRecord::of(row);
    setWindowTitle("Изменение данных о позиции (11)");
    Tag = 2;
    // The row version read now is added to the update's condition, so a row changed elsewhere
    // since then is not overwritten.
    RecordVersion = rowVersion(row);
    // Before_ keeps the stored pieces, defects, product and operation row. clearsAcceptance
    // compares against them, and the operation picker opens on the stored operation.
    Before_ = {qRound64(row.asDouble("kol_vo")), qRound64(row.asDouble("brak")), row.asId("i_id"),
               row.asId("o_id")};
    PiecePrice = row.asDouble("cena");
    // A zero list price marks the price as stored rather than picked; dateChanged then only
    // applies or removes the day-off factor.
    ListPrice_ = 0;
    Edit7->setText(priceDisplay(round4(PiecePrice)));
    Edit9->setText(priceDisplay(round4(row.asDouble("kol_vo") * PiecePrice)));
    {
        const QSignalBlocker quiet(DTimeP);
        DTimeP->setDate(row.value("data").toDate());
    }
    // The stored price is taken as priced for the record's own date. A cleared KeptPriceFor_ means
    // no refusal is remembered yet.
    PricedDayOff_ = dayOffOn(DTimeP->date());
    KeptPriceFor_ = QDate();
    Edit1->setText(row.text("fio").trimmed());
    Edit2->setText(row.text("marka").trimmed() + "; " + row.text("vid").trimmed() + "; " +
                   productKindName(row.asInt("naimen")));
    Edit3->setText(row.text("kol_vo").trimmed());
    Edit4->setText(row.text("brak").trimmed());
    WorkerId = row.asId("w_id");
    ProductId = row.asId("i_id");
    OperRowId = row.asId("o_id");
    Edit6->setText(QString::number(row.asInt("time")));
    // The colour field is open only for paint operations; for other operations it is emptied, so a
    // save writes colour 0.
    const bool paint = isPaintWork(row.text("vid").trimmed());
    Edit5->setEnabled(paint);
    Label6->setEnabled(paint);
    if (paint)
        Edit5->setText(row.text("color"));
    else
        Edit5->clear();
    // "Цена база" shows the list price of the record's operation from the start.
    Dataset &oper = forms().DataModule6->Oper;
    // Oper is reopened unfiltered for the record's date, so that the record's operation row can be
    // found. If locate leaves another row current, or none, the base price shows 0.
    oper.close();
    oper.setFiltered(false);
    forms().DataModule6->setPriceDay(DTimeP->date());
    oper.open();
    oper.locate("id", OperRowId);
    Edit8->setText(
        priceDisplay(oper.recNo() > 0 && oper.asId("id") == OperRowId ? round4(oper.asDouble("cena")) : 0));
    showPay();
}

// The price uses the sheet's day-off box, not the record's date; dateChanged reprices when the
// record's date is a different kind of day. A ListPrice_ above 0 marks the price as picked.
void TForm11::takeOperation(Id productId, Id operRowId, const QString &text, double listPrice) {
    const bool dayOff = Sheet_.dayOff;
    ProductId = productId;
    OperRowId = operRowId;
    PiecePrice = recordPrice(listPrice, dayOff, Sheet_.shift);
    ListPrice_ = listPrice;
    PricedDayOff_ = dayOff;
    Edit2->setText(text);
}

// On the sheet's own date the sheet's day-off box decides, which can mark a weekday off or a
// weekend day as worked; any other date goes by isWeekend.
bool TForm11::dayOffOn(const QDate &date) const {
    return date == Sheet_.date ? Sheet_.dayOff : isWeekend(date);
}

// Reprices after the record's date changed. A picked operation takes the list price valid on the
// new date, with that day's factors. A stored price only has its day-off factor multiplied in or
// divided out, and only after the user says yes. Nothing happens before an operation is chosen, or
// when neither the kind of day nor the list price changed.
void TForm11::dateChanged() {
    if (Edit2->text().trimmed().isEmpty() || OperRowId == 0)
        return;
    const QDate date = DTimeP->date();
    const bool dayOff = dayOffOn(date);
    if (ListPrice_ > 0) {
        // A picked operation is priced by the list price valid on the record's date.
        TDataModule6 &dm = *forms().DataModule6;
        const QVariant list =
            dm.lookup("select accounts_dep.list_price_at(cast(:o as integer), cast(:d as date)) as p", "p",
                      {{"o", OperRowId}, {"d", date}});
        // If no list price exists for that date, the previous one is kept; if the kind of day is
        // also unchanged, there is nothing to redo.
        if (dayOff == PricedDayOff_ && (list.isNull() || list.toDouble() == ListPrice_))
            return;
        if (!list.isNull())
            ListPrice_ = list.toDouble();
        PiecePrice = recordPrice(ListPrice_, dayOff, Sheet_.shift);
    } else {
        if (dayOff == PricedDayOff_)
            return;
        // A stored record's price: its day-off factor alone changes, and only when the user says so
        // (asked once for a date).
        if (date == KeptPriceFor_)
            return;
        // Example: a stored price of 10 for a working day, moved to a day off, becomes round4(10 x
        // dayOffFactor(true)); moved back, it is divided by the same factor.
        const double again =
            round4(dayOff ? PiecePrice * dayOffFactor(true) : PiecePrice / dayOffFactor(true));
        const QString question =
            QString("Дата записи изменена на %1 (%2). Цена %3 рассчитана для %4. Пересчитать цену: %5?")
                .arg(sqlDate(date), dayOff ? "выходной день" : "рабочий день",
                     priceDisplay(round4(PiecePrice)), dayOff ? "рабочего дня" : "выходного дня",
                     priceDisplay(again));
        if (!askYesNo(question, "Цена")) {
            // A refusal is remembered for this date, so both the dateChanged and the
            // editingFinished signals for the same date do not ask again. PricedDayOff_ stays as
            // it was.
            KeptPriceFor_ = date;
            return;
        }
        PiecePrice = again;
    }
    PricedDayOff_ = dayOff;
    recomputeDisplays();
}

// Shows what the record will be paid. The line stays empty until pieces and defects both parse
// (empty defects count as 0), an operation is shown, and defects do not exceed pieces. Example: 12
// pieces and 2 defects at price p read "(12 - 2) шт. x p", equal to the pay for 10 pieces.
void TForm11::showPay() {
    const auto pieces = parseCount(Edit3->text());
    const auto defects =
        Edit4->text().trimmed().isEmpty() ? std::optional<qint64>(0) : parseCount(Edit4->text());
    if (!pieces || !defects || Edit2->text().trimmed().isEmpty() || *defects > *pieces) {
        LabelPay->clear();
        return;
    }
    const double price = round4(PiecePrice);
    QString factors;
    // The factors are listed only for a picked price, whose list price is known; a stored price is
    // shown alone.
    if (ListPrice_ > 0) {
        QStringList parts{priceDisplay(round4(ListPrice_))};
        for (const double f : pieceFactors(PricedDayOff_, Sheet_.shift))
            parts << priceDisplay(f);
        if (parts.size() > 1)
            factors = " (" + parts.join(" x ") + ")";
    }
    LabelPay->setText(
        QString("к начислению: (%1 - %2) шт. x %3%4 = %5")
            .arg(*pieces)
            .arg(*defects)
            .arg(priceDisplay(price), factors, moneyText(recordPayText(*pieces - *defects, price))));
    LabelPay->setAccessibleName(LabelPay->text());
}

void TForm11::Button3Click() {
    forms().Form5->pick(1, true);
}

// In a change, the picker opens on the stored operation row, not on one picked since. The record's
// date chooses the prices the picker shows.
void TForm11::Button4Click() {
    forms().Form4->pickOperation(1, Tag != 1 ? Before_.operRow : 0, DTimeP->date());
    applyPaintRule();
    recomputeDisplays();
}

bool TForm11::isPaintOperation() const {
    return isPaintWork(Edit2->text());
}

void TForm11::applyPaintRule() {
    const bool paint = isPaintOperation();
    Edit5->setEnabled(paint);
    Label6->setEnabled(paint);
    if (!paint)
        Edit5->clear();
}

// Empty count and hours become 0 first. Edit8 shows the price on the Oper dataset's current row,
// or 0 when that dataset is closed or empty. Edit9 multiplies every piece, defects included, by
// the price.
void TForm11::recomputeDisplays() {
    if (Edit6->text().isEmpty())
        Edit6->setText("0");
    if (Edit3->text().isEmpty())
        Edit3->setText("0");
    Edit7->setText(priceDisplay(round4(PiecePrice)));
    Dataset &oper = forms().DataModule6->Oper;
    Edit8->setText(priceDisplay(oper.isOpen() && !oper.isEmpty() ? round4(oper.asDouble("cena")) : 0));
    Edit9->setText(priceDisplay(round4(Edit3->text().toDouble() * PiecePrice)));
    showPay();
}

// Counts other records with the same worker, operation, product, date, shift and colour. In a
// change, the record's own id is left out so that it does not match itself.
QString TForm11::duplicateSql(int color, Id recordId) const {
    const int shift = Sheet_.shift;
    QString sql =
        QString("select count(id) as cnt from accounts_dep.SMENA where w_id=%1 and o_id=%2 and i_id=%3 and "
                "data=to_date('%4', 'DD.MM.YYYY') and smena=%5")
            .arg(WorkerId)
            .arg(OperRowId)
            .arg(ProductId)
            .arg(sqlDate(DTimeP->date()))
            .arg(shift);
    if (Tag != 1)
        sql += " and id<>" + QString::number(recordId);
    return sql + " and color=" + QString::number(color);
}

// A count that does not parse is written as 0.
QString TForm11::countSql(const QLineEdit *field) {
    return QString::number(parseCount(field->text()).value_or(0));
}

// True only when changing a record that was accepted, and its pieces, defects, product or
// operation differ from those read. Through value_or(-1), text that does not parse counts as
// different.
bool TForm11::clearsAcceptance() const {
    return Tag != 1 && Shown_.accepted &&
           (parseCount(Edit3->text()).value_or(-1) != Before_.pieces ||
            parseCount(Edit4->text()).value_or(-1) != Before_.defects || ProductId != Before_.product ||
            OperRowId != Before_.operRow);
}

// New rows start unaccepted ('no'), with the prize and document fields at 0 and today as the entry
// date.
void TForm11::insertRecord(const QString &price, int color) {
    SmenaIU.execute(
        QString(
            "insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, "
            "vvod,ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) values(%1, %2, "
            "%3, %4,%5, %6, to_date('%7', 'DD.MM.YYYY HH24:MI:SS'), %8, %9, %10, to_date('%11', "
            "'DD.MM.YYYY'), 'no', 0, 0, 0, 0, 0, 0)")
            .arg(WorkerId)
            .arg(ProductId)
            .arg(OperRowId)
            .arg(price, countSql(Edit3), countSql(Edit4), sqlDate(DTimeP->date()))
            .arg(Sheet_.shift)
            .arg(color)
            .arg(countSql(Edit6), sqlDate(today())));
}

// Returns the number of rows updated. sameRowVersion adds the version condition, so a record
// changed elsewhere since it was read matches no row, and requireRowWritten gets 0. The prize and
// document fields are reset to 0 on each change.
int TForm11::updateRecord(const QString &price, int color, Id recordId) {
    return SmenaIU.execute(
        QString("update accounts_dep.SMENA set w_id=%1, i_id=%2, o_id=%3, cena=%4, kol_vo=%5, brak=%6, "
                "data=to_date('%7', 'DD.MM.YYYY'), smena=%8, color=%9, time=%10, vvod=to_date('%11', "
                "'DD.MM.YYYY'), prize=0, id_doc=0, id_doc_item=0, f_gds_qty_use=0, id_gds_use=0, "
                "id_cons_use=0%12 where id=%13")
            .arg(WorkerId)
            .arg(ProductId)
            .arg(OperRowId)
            .arg(price, countSql(Edit3), countSql(Edit4), sqlDate(DTimeP->date()))
            .arg(Sheet_.shift)
            .arg(color)
            .arg(countSql(Edit6), sqlDate(today()))
            // What the warehouse accepted is no longer what the record says.
            .arg(clearsAcceptance() ? QStringLiteral(", ok='no'") : QString())
            .arg(recordId) +
        sameRowVersion(RecordVersion));
}

void TForm11::clearFields() {
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9})
        e->clear();
}

// Returns false when an equal record already exists; tx is then left without a commit. A change
// that moves the record to another worker, shift or date locks and rewrites both the new and the
// old day cell, the old one as after a delete.
bool TForm11::writeRecord(const QString &price, int color, Id recordId) {
    TDataModule6 &dm = *forms().DataModule6;
    const int shift = Sheet_.shift;
    const QDate date = DTimeP->date();
    const TimesheetKey key = TimesheetKey::shiftRow(WorkerId, shift);
    // The record and its day cells are written together or not at all.
    Transaction tx(dm.ADO_DB);
    QList<QPair<TimesheetKey, QDate>> cells{{key, date}};
    const bool moved =
        Tag != 1 && (Shown_.worker != WorkerId || Shown_.shift != shift || Shown_.date != date);
    const TimesheetKey oldKey = TimesheetKey::shiftRow(Shown_.worker, Shown_.shift);
    const QDate oldDate = Shown_.date;
    if (moved)
        cells.append({oldKey, oldDate});
    // Two workstations entering the same record at once: the second one waits for the first one's
    // key and then finds its record, instead of both passing the check and saving it twice.
    LockDayCells(dm.ADO_DB, cells);
    // Told after the rollback: no message waits for the user while the locks are held.
    if (dm.lookup(duplicateSql(color, recordId), "cnt").toInt() > 0)
        return false;
    if (Tag == 1) {
        insertRecord(price, color);
    } else {
        requireRowWritten(updateRecord(price, color, recordId));
        // A record moved to another worker, date or shift leaves its old cell right too.
        if (moved)
            RewriteDayCell(dm, oldKey, oldDate, DayCellWrite::AfterDelete);
    }
    RewriteDayCell(dm, key, date, DayCellWrite::Store);
    tx.commit();
    return true;
}

// Saves in this order: required fields, the price for the typed date, the number checks, the date
// limits, the month question, then the daily hours limit. Only after all of these come the write,
// the refresh and the close. Any refusal leaves the dialog open with the fields as typed.
void TForm11::Button1Click() {
    const bool paint = isPaintOperation();
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4}) {
        if (e->text().trimmed().isEmpty()) {
            showError("Все поля должны быть заполнены!", "Ошибка");
            return;
        }
    }
    // The colour is required only for paint operations.
    if ((paint && Edit5->text().trimmed().isEmpty()) || Edit6->text().trimmed().isEmpty()) {
        showError("Все поля должны быть заполнены!", "Ошибка");
        return;
    }
    // A date typed and saved without leaving the field is priced now.
    dateChanged();
    RecordNumbers numbers;
    if (const auto refused =
            checkRecordNumbers(Edit3->text(), Edit4->text(), Edit6->text(), round4(PiecePrice), numbers)) {
        showError(refused->message, "Ошибка");
        return;
    }
    const qint64 *pieces = &numbers.pieces, *hours = &numbers.hours;
    if (refusedAsLaterMonth(DTimeP->date()) || refusedAsLongAgo(DTimeP->date()) || refusedAsNoPieces(*pieces))
        return;
    // A date of another month than the sheet's is asked about: a slip of the keys, not a choice.
    if (DTimeP->date().year() * 12 + DTimeP->date().month() !=
            Sheet_.date.year() * 12 + Sheet_.date.month() &&
        !askYesNo(QString("Дата записи %1 не в месяце листа (%2). Записать на %1?")
                      .arg(sqlDate(DTimeP->date()), Sheet_.date.toString("MM.yyyy")),
                  "Запись"))
        return;
    const QString price = priceSql(round4(PiecePrice));
    // An empty colour is saved as 0, the same value a non-paint record gets.
    const int color = Edit5->text().trimmed().isEmpty() ? 0 : Edit5->text().trimmed().toInt();
    TDataModule6 &dm = *forms().DataModule6;
    const Id recordId = Tag == 1 ? 0 : Shown_.id;
    if (refusedPastADay(dm.ADO_DB, WorkerId, Edit1->text().trimmed(), DTimeP->date(), int(*hours), recordId,
                        0))
        return;
    // This is the same condition the update uses for ok='no'. It is kept here so the user can be
    // told after a successful write.
    const bool unaccepted = clearsAcceptance();
    if (!writeRecord(price, color, recordId)) {
        showError("Позиция с такими параметрами уже заведена!", "Ошибка");
        return;
    }
    if (unaccepted)
        showInfo("Запись была принята складом. Изменены количество, брак, изделие или операция, поэтому "
                 "отметка приёмки снята: склад примет запись заново.",
                 "Приемка");
    // The saved row (and any row another workstation changed meanwhile), not the whole day again.
    refreshAfterSaved([this] { List_->rereadChangedRows(); });
    for (Dataset *t : {&dm.H_Tabel_1, &dm.H_Tabel_2, &dm.H_Tabel_3})
        t->close();
    clearFields();
    accept();
}
