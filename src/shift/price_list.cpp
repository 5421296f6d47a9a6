/*
 * Drives the "Операции" list over DataModule6->Oper. That dataset follows the price day set
 * through setPriceDay, which the day field feeds on every change. In mode 0 the list is
 * maintained: the Form10 editor adds and changes rows, a delete is refused while shift records use
 * the row, and a double-click with "Цены" checked opens the norms window Form22. pickOperation
 * turns the list into a modal picker on a fixed day and then restores it. Button5Click writes the
 * list, with prices for the current price day, into a spreadsheet.
 */
#include "shift/price_list.h"

#include "core/formatting.h"
#include "reports/spreadsheet_export.h"
#include "shift/norms_window.h"
#include "shift/operation_price_editor.h"
#include "shift/piece_pricing.h"
#include "ui/data_module.h"
#include "ui/date_typing.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/seams.h"
#include "ui/window_lock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

TForm4::TForm4(QWidget *parent)
    : ReferenceListWindow("Form4", parent), XLS_Rep(forms().DataModule6->ADO_DB, "XLS_Rep") {
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    bindDataset(&forms().DataModule6->Oper,
                {{"MARKA", "Марка", 200},
                 {"VID", "Опреция", 160},
                 {"cena", "Цена (min)", 74, right},
                 {"nmn", "Вид", 139},
                 {"norma", "Нормы (шт.)", 76, right},
                 {"id", "id", -1, right, false},
                 {"i_id", "i_id", -1, right, false},
                 {"oper_vid", "oper_vid", -1, right, false}},
                "marka", PrefixFilterEdit::Contains);
    setWindowTitle("Операции");
    // Every operation row with its cena_new, as the workbook has always had it, and beside it the
    // list price valid on the list's day (empty for a row without norms).
    XLS_Rep.setSql(
        {"select izdel.MARKA, vid_oper.VID, oper.NAIMEN,(SELECT (CASE naimen WHEN 0 THEN 'Готовая продукция' "
         "ELSE 'Заготовки' END)) as nmn, oper.CENA_new as cena, oper.id, oper.i_id,",
         " oper.VID as oper_vid, lp.price::numeric as list_price from accounts_dep.OPER join "
         "accounts_dep.IZDEL "
         "on OPER.i_id=IZDEL.id join accounts_dep.VID_OPER on oper.vid=vid_oper.id left join "
         "accounts_dep.list_price_span lp on lp.o_id=oper.id and lp.valid_from <= cast(:day as date) and "
         "cast(:day as date) < lp.valid_to ",
         "order by izdel.marka, vid_oper.vid, oper.naimen"});
    Button1 = panelButton("Button1", "Добавить");
    Button2 = panelButton("Button2", "Изменить");
    Button3 = panelButton("Button3", "Удалить");
    setPickerButtons(Button2, {Button1, Button3});
    Button5 = panelButton("Button5", "Excel");
    CheckBox1 = new QCheckBox("Цены", this);
    CheckBox1->setObjectName("CheckBox1");
    addToPanel(CheckBox1);
    DateEdit1 = new QDateEdit(this);
    DateEdit1->setObjectName("DateEdit1");
    acceptTypedDates(DateEdit1);
    DateEdit1->setCalendarPopup(true);
    DateEdit1->setDisplayFormat("dd.MM.yyyy");
    DateEdit1->setDate(forms().DataModule6->priceDay());
    auto *dayLabel = new QLabel("Цены &на:", this);
    dayLabel->setBuddy(DateEdit1);
    addToPanel(dayLabel);
    addToPanel(DateEdit1);
    finishPanel();
    // Tab goes on from the day to the filter field beside it, as they stand.
    setTabOrder(DateEdit1, Edit1);
    Button1->setDefault(true);
    setFixedSize(760, 560);
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { Button3Click(); }));
    connect(Button5, &QPushButton::clicked, this, guarded([this] { Button5Click(); }));
    connect(DBGrid1, &QTableView::doubleClicked, this, guarded([this] { DBGrid1DblClick(); }));
    // However the day is chosen (typed, the arrows, the calendar), the list follows it.
    connect(DateEdit1, &QDateEdit::dateChanged, this,
            guarded([this] { forms().DataModule6->setPriceDay(DateEdit1->date()); }));
}

void TForm4::showPricesOf(const QDate &day) {
    // setDate emits dateChanged only when the day differs from the one shown. The explicit call
    // still sets the day when it is the same.
    DateEdit1->setDate(day);
    forms().DataModule6->setPriceDay(day);
}

void TForm4::DBGrid1DblClick() {
    // In picker mode a double-click always chooses, whatever the check box says.
    if (Tag == 0 && CheckBox1->isChecked())
        openNorms();
    else
        Button2Click();
}

void TForm4::openNorms() {
    Dataset &oper = forms().DataModule6->Oper;
    if (oper.isEmpty())
        return;
    TForm22 &norms = *forms().Form22;
    norms.showFor(oper.asId("id"));
}

void TForm4::Button1Click() {
    TForm10 &editor = *forms().Form10;
    editor.prepareAdd();
    showModal(&editor);
}

void TForm4::Button2Click() {
    Dataset &oper = forms().DataModule6->Oper;
    // In picker mode the opener receives the row id and a "mark; operation; kind" label. On an
    // empty list it receives nothing and the window simply closes.
    if (Tag == 1) {
        if (!oper.isEmpty()) {
            const Id productId = oper.asId("i_id");
            const QString mark =
                forms()
                    .DataModule6
                    ->lookup("select marka from accounts_dep.izdel where id=" + QString::number(productId),
                             "marka")
                    .toString()
                    .trimmed();
            // The editor prices the pick from this row's list price, its day off and its shift.
            handToOpener(oper.asId("id"), mark + "; " + oper.text("VID").trimmed() + "; " +
                                              productKindName(oper.asInt("NAIMEN")));
        }
        accept();
        return;
    }
    if (oper.isEmpty())
        return;
    TForm10 &editor = *forms().Form10;
    editor.prepareChange(oper);
    showModal(&editor);
}

void TForm4::Button3Click() {
    TDataModule6 &dm = *forms().DataModule6;
    if (dm.Oper.isEmpty())
        return;
    // The day sheets find a record's operation through this row: deleting it would hide the
    // records, and their pay, without a word.
    const Id id = dm.Oper.asId("id");
    // Only shift records are counted here. Norms and other references to the row are not checked
    // before the delete.
    const int records =
        dm.lookup("select count(*) as cnt from accounts_dep.smena where o_id=:id", "cnt", {{"id", id}})
            .toInt();
    if (records > 0) {
        showError(QString("Операцию нельзя удалить: её используют записи смен (%1). Сначала удалите или "
                          "измените эти записи.")
                      .arg(records),
                  "Ошибка");
        return;
    }
    if (!askYesNo("Удалить операцию?", "Удаление"))
        return;
    dm.Oper_del.setParam("id", id);
    dm.Oper_del.execute();
    dm.Oper.close();
    dm.Oper.open();
}

void TForm4::Button5Click() {
    // The wait cursor and the window lock hold until the function returns, including the early
    // return when no workbook opens.
    WaitCursor wait;
    const WindowLock lock(this);
    // The report is closed first so the new day parameter takes effect when it reopens.
    XLS_Rep.close();
    const QDate day = forms().DataModule6->priceDay();
    XLS_Rep.setParam("day", day);
    XLS_Rep.open();
    SpreadsheetApp &app = sharedSpreadsheetApp();
    if (SpreadsheetExport::OpenWorkbook(app, "") == -1)
        return;
    using SpreadsheetExport::WriteCell;
    WriteCell(app, 1, 1, 1, "Марка");
    WriteCell(app, 1, 2, 1, "Операция");
    WriteCell(app, 1, 3, 1, "Цена");
    WriteCell(app, 1, 4, 1, "Вид");
    // Cells are addressed as sheet, column, row, and row 1 holds the headers. Column 5 is headed
    // with the price day.
    WriteCell(app, 1, 5, 1, "Цена на " + sqlDate(day));
    int row = 2;
    for (XLS_Rep.first(); !XLS_Rep.eof(); XLS_Rep.next(), ++row) {
        WriteCell(app, 1, 1, row, XLS_Rep.text("MARKA"));
        WriteCell(app, 1, 2, row, XLS_Rep.text("VID"));
        // Column 3 is cena_new, formatted with the workstation's decimal separator.
        WriteCell(app, 1, 3, row, priceDisplay(XLS_Rep.asDouble("cena")));
        WriteCell(app, 1, 4, row, productKindName(XLS_Rep.asInt("NAIMEN")));
        // A row without a span for the day leaves column 5 empty instead of writing 0.
        if (!XLS_Rep.value("list_price").isNull())
            WriteCell(app, 1, 5, row, priceDisplay(XLS_Rep.asDouble("list_price")));
    }
    SpreadsheetExport::SetVisible(app, true);
    XLS_Rep.close();
}

void TForm4::pickOperation(int mode, Id current, const QDate &day) {
    Dataset &oper = *dataset();
    Tag = mode;
    // The dataset is closed before the day changes and the filter is cleared, and is reopened once
    // for both.
    oper.close();
    showPricesOf(day);
    // The day field is disabled so the picker keeps the record's date.
    DateEdit1->setEnabled(false);
    oper.setFiltered(false);
    oper.open();
    // With current 0 the cursor stays where the reopen put it.
    if (current != 0)
        oper.locate("id", current);
    Button2->setText("Выбрать");
    Button1->hide();
    Button3->hide();
    Button2->setDefault(true);
    Edit1->show();
    // Clearing the filter field must not move the list off the record's operation.
    const int place = oper.recNo();
    Edit1->clear();
    oper.moveTo(place);
    // The window stays in picker mode until it is closed; afterwards mode 0's controls come back.
    showModal(this);
    DateEdit1->setEnabled(true);
    Button2->setDefault(false);
    Edit1->hide();
    // The list stays open on the chosen row, also when a filter was in effect.
    const QVariant chosen = oper.value("id");
    oper.setFiltered(false);
    if (!chosen.isNull())
        oper.locate("id", chosen);
}
