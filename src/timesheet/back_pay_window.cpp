/*
 * Lists the back-pay lines of accounts_dep.back_pay and lets the user approve or refuse the
 * current pending one. Each line shows the worker, the origin and payment months, the item and
 * operation, the amount, the status and who decided. refresh fills the grid and reselects the line
 * that was current. followCurrent enables both buttons only on a pending row and sets the status
 * line. decide asks for confirmation, calls the database's decide_back_pay and refreshes.
 */
#include "timesheet/back_pay_window.h"

#include "core/formatting.h"
#include "ui/data_module.h"
#include "ui/dataset_model.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/seams.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const QStringList kTitles{"Рабочий", "За месяц",  "Выплата", "Изделие; операция",
                          "Сумма",   "Состояние", "Решил"};

// Maps the raw status to its caption; any value other than due, pending or approved is shown as
// refused.
QString statusText(const QString &status) {
    if (status == "due")
        return "к выплате";
    if (status == "pending")
        return "на утверждении";
    if (status == "approved")
        return "утверждено";
    return "отклонено";
}
} // namespace

BackPayWindow::BackPayWindow(QWidget *parent) : QDialog(parent) {
    setObjectName("BackPayWindow");
    setWindowTitle("Перерасчёты");
    auto *layout = new QVBoxLayout(this);
    PendingOnly = new QCheckBox("Только &на утверждении", this);
    PendingOnly->setObjectName("PendingOnly");
    PendingOnly->setChecked(true);
    layout->addWidget(PendingOnly);
    Grid = newRowTable(this, "Grid", "Строки перерасчёта", kTitles);
    layout->addWidget(Grid, 1);
    StatusLine = new QLabel(this);
    StatusLine->setObjectName("StatusLine");
    layout->addWidget(StatusLine);
    auto *buttons = new QHBoxLayout;
    ApproveButton = new QPushButton("&Утвердить", this);
    ApproveButton->setObjectName("ApproveButton");
    RefuseButton = new QPushButton("&Отклонить", this);
    RefuseButton->setObjectName("RefuseButton");
    CloseButton = new QPushButton("Закрыть", this);
    CloseButton->setObjectName("CloseButton");
    // Not auto-default, so neither becomes the default button when focused and an Enter does not
    // approve or refuse a line.
    for (QPushButton *b : {ApproveButton, RefuseButton})
        b->setAutoDefault(false);
    buttons->addWidget(ApproveButton);
    buttons->addWidget(RefuseButton);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    resize(820, 420);
    // The constructor never calls refresh, so the grid stays empty until its owner does; toggling
    // the box reloads with the new filter.
    connect(PendingOnly, &QCheckBox::toggled, this, guarded([this] { refresh(); }));
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] { followCurrent(); });
    connect(ApproveButton, &QPushButton::clicked, this, guarded([this] { decide(true); }));
    connect(RefuseButton, &QPushButton::clicked, this, guarded([this] { decide(false); }));
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

void BackPayWindow::refresh() {
    // The id of the current line, 0 when none, so the same line can be found again after the
    // reload.
    const Id kept = lineAt(Grid->currentRow());
    Grid->setRowCount(0);
    // :all is 0 while PendingOnly is checked, so only pending lines return; 1 lists every status.
    // Rows sort by payment month, newest first, then by worker caption (column 2), origin month
    // and id.
    QSqlQuery q = forms().DataModule6->ADO_DB.run(
        "select b.id, coalesce(trim(p.s_caption), 'Рабочий № ' || b.w_id) || ' (' || b.w_id || ')', "
        "to_char(b.origin, 'MM.YYYY'), to_char(b.paid_in, 'MM.YYYY'), coalesce(trim(i.marka), '') || '; ' || "
        "coalesce(trim(v.vid), ''), round(b.amount, 2)::text, b.status, coalesce(b.decided_by || ' ' || "
        "to_char(b.decided_at, 'DD.MM.YYYY HH24:MI'), '') from accounts_dep.back_pay b left join "
        "cmn_contractor.person p on p.id = b.w_id left join accounts_dep.izdel i on i.id = b.i_id left join "
        "accounts_dep.oper o on o.id = b.o_id left join accounts_dep.vid_oper v on v.id = o.vid where "
        "(b.status = 'pending' or cast(:all as integer) = 1) order by b.paid_in desc, 2, b.origin, b.id",
        {{"all", PendingOnly->isChecked() ? 0 : 1}});
    // Row 0 when the kept line is gone, for example after approving it with PendingOnly checked.
    int place = 0;
    while (q.next()) {
        const int r = Grid->rowCount();
        Grid->insertRow(r);
        const QString texts[] = {q.value(1).toString(),
                                 q.value(2).toString(),
                                 q.value(3).toString(),
                                 q.value(4).toString(),
                                 roundedDecimalText(q.value(5).toString(), 2),
                                 statusText(q.value(6).toString()),
                                 q.value(7).toString()};
        for (int c = 0; c < int(kTitles.size()); ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            if (c == 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Grid->setItem(r, c, item);
        }
        // The id and raw status ride on column 0's item: lineAt reads the first, followCurrent the
        // second.
        Grid->item(r, 0)->setData(Qt::UserRole, q.value(0));
        Grid->item(r, 0)->setData(Qt::UserRole + 1, q.value(6));
        if (toId(q.value(0)) == kept)
            place = r;
    }
    Grid->resizeColumnsToContents();
    // Reselecting fires currentCellChanged; the explicit followCurrent below also covers an empty
    // grid, where no cell can become current.
    if (Grid->rowCount() > 0)
        Grid->setCurrentCell(place, 0);
    followCurrent();
}

Id BackPayWindow::lineAt(int row) const {
    // Row -1 (no current row), any other out-of-range row and a row without an item all give 0.
    const QTableWidgetItem *item = row >= 0 && row < Grid->rowCount() ? Grid->item(row, 0) : nullptr;
    return item ? toId(item->data(Qt::UserRole)) : 0;
}

void BackPayWindow::followCurrent() {
    const int row = Grid->currentRow();
    const bool pending =
        row >= 0 && Grid->item(row, 0) && Grid->item(row, 0)->data(Qt::UserRole + 1).toString() == "pending";
    ApproveButton->setEnabled(pending);
    RefuseButton->setEnabled(pending);
    StatusLine->setText(Grid->rowCount() == 0 ? QStringLiteral("Строк нет.")
                        : pending
                            ? QStringLiteral("Строка ждёт решения: утвердите удержание или отклоните его.")
                            : QStringLiteral("Строка не ждёт решения."));
}

void BackPayWindow::decide(bool approve) {
    const Id line = lineAt(Grid->currentRow());
    if (line == 0)
        return;
    const QString question =
        approve ? QStringLiteral("Утвердить удержание: оно войдёт в заработок месяца выплаты?")
                : QStringLiteral("Отклонить удержание: оно не будет удержано?");
    if (!askYesNo(question, windowTitle()))
        return;
    // The decision is left to the database function and its result is not read; refresh then shows
    // the line's new status or, with PendingOnly checked, drops it.
    forms().DataModule6->ADO_DB.run(
        "select accounts_dep.decide_back_pay(cast(:line as bigint), cast(:approve as integer) = 1)",
        {{"line", QVariant::fromValue<qint64>(line)}, {"approve", approve ? 1 : 0}});
    refresh();
}
