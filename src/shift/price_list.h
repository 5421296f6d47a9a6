#pragma once
// "Операции": the operation price list, one line per operation row with its list price (the
// smallest norm price) valid on the day chosen in "Цены на", and its number of norms. Maintains the
// list (mode 0), serves as the operation picker of the shift record editor (mode 1, on the
// record's date) and exports the list to a spreadsheet.
#include "ui/list_window.h"

class QCheckBox;
class QDateEdit;

class TForm4 : public ReferenceListWindow {
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    QPushButton *Button1; // "Добавить"
    QPushButton *Button2; // "Изменить" / "Выбрать"
    QPushButton *Button3; // "Удалить"
    QPushButton *Button5; // "Excel"
    QCheckBox *CheckBox1; // "Цены": a double-click opens the norms
    QDateEdit *DateEdit1; // "Цены на": the day whose prices the list shows

    // The list shows the prices valid on day.
    void showPricesOf(const QDate &day);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button5Click();
    void DBGrid1DblClick();
    void openNorms();
    // Shows the list as a picker for mode on the whole price list with the prices of day (the
    // record's date, which the picker does not change), standing on current (0: where it was);
    // afterwards the list stays open on the chosen row.
    void pickOperation(int mode, Id current, const QDate &day);

private:
    Dataset XLS_Rep;
};
