/*
 * A reference list window over the data module's workers, showing name and position. Its buttons
 * add or change a worker through the worker card and delete a worker who has no records. With Tag
 * 0 the change button edits; with any other Tag it hands the current worker's id and trimmed name
 * to the opener, and after an edit or a pick the window closes.
 */
#include "refbooks/workers_list.h"

#include "refbooks/worker_card.h"
#include "ui/data_module.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/seams.h"

#include <QPushButton>
#include <QTableView>

TForm5::TForm5(QWidget *parent) : ReferenceListWindow("Form5", parent) {
    bindDataset(&forms().DataModule6->Workers, {{"fio", "ФИО", 300}, {"s_staffpos_hl", "Должность", 300}},
                "fio");
    setWindowTitle("Список рабочих");
    Button1 = panelButton("Button1", "Добавить");
    Button2 = panelButton("Button2", "Изменить");
    Button3 = panelButton("Button3", "Удалить");
    setPickerButtons(Button2, {Button1, Button3});
    finishPanel();
    Button1->setDefault(true);
    resize(641, 550);
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { Button3Click(); }));
    connect(DBGrid1, &QTableView::doubleClicked, this, guarded([this] { Button2Click(); }));
}

// Tag 1 puts the card into adding; after it returns, the workers are reopened so the new one
// appears.
void TForm5::Button1Click() {
    TForm2 &card = *forms().Form2;
    card.Edit1->clear();
    card.setWindowTitle("Заведение данных нового работника");
    card.Tag = 1;
    card.reopenLookups();
    showModal(&card);
    Dataset &workers = forms().DataModule6->Workers;
    workers.close();
    workers.open();
}

void TForm5::Button2Click() {
    Dataset &workers = forms().DataModule6->Workers;
    // No row (a filter that matches nothing): there is nobody to change.
    if (Tag == 0 && workers.isEmpty())
        return;
    if (Tag == 0) {
        TForm2 &card = *forms().Form2;
        const int place = workers.recNo();
        card.setWindowTitle("Изменение данных работника");
        // Tag 2 is the card's change mode; it receives the worker's id and position from the
        // current row.
        card.Tag = 2;
        card.reopenLookups();
        card.Edit1->setText(workers.text("fio").trimmed());
        card.WorkerId = workers.asId("id");
        card.startOnPosition(workers.text("s_staffpos_hl"));
        showModal(&card);
        // After the reopen, the saved row number is restored only when rows remain.
        workers.close();
        workers.open();
        if (!workers.isEmpty())
            workers.moveTo(place);
    } else if (!workers.isEmpty()) {
        handToOpener(workers.asId("id"), workers.text("fio").trimmed());
    }
    // Both the editing and the picking path end by closing the window, and so does a picker with
    // no rows.
    accept();
}

void TForm5::Button3Click() {
    Dataset &workers = forms().DataModule6->Workers;
    if (workers.isEmpty())
        return;
    // The sheets and reports find a worker's records and entries through the worker: deleting
    // the worker would drop that pay from them while the timesheet still counts the hours.
    const Id id = workers.asId("id");
    TDataModule6 &dm = *forms().DataModule6;
    const int records =
        dm.lookup("select count(*) as cnt from accounts_dep.smena where w_id=:id", "cnt", {{"id", id}})
            .toInt();
    const int entries =
        dm.lookup("select count(*) as cnt from accounts_dep.fatigue where id_p=:id", "cnt", {{"id", id}})
            .toInt();
    // Either count above zero blocks the delete before the question is asked; for example, 3
    // records and 0 entries shows both numbers, 3 and 0.
    if (records > 0 || entries > 0) {
        showError(QString("Работника нельзя удалить: по нему есть записи смен (%1) и записи хоз. работ (%2).")
                      .arg(records)
                      .arg(entries),
                  "Ошибка");
        return;
    }
    if (!askYesNo("Удалить работника?", "Удаление"))
        return;
    forms().Form2->deleteWorker(id);
    workers.reopenKeepingPlace();
}
