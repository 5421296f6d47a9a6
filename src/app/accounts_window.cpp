/*
 * Builds the administrator's account list and the dialog that edits one account. AccountsWindow
 * reads the accounts through a query built from programGroups() and shows them in a grid through a
 * DatasetModel. The Add, Change and Password buttons all go through edit(), which fills the one
 * shared AccountEditor from the current row and reopens the list after a save. AccountEditor
 * checks the name, the password length and the repeated password locally, then calls the
 * database's accounts_dep functions with bound parameters. Enabling or disabling an account goes
 * straight from the window to the database after a yes/no question, and the disable button's
 * caption follows the current row's enabled column.
 */
#include "app/accounts_window.h"

#include "core/roles.h"
#include "core/scram_verifier.h"
#include "ui/data_module.h"
#include "ui/dataset_model.h"
#include "ui/editor_dialog.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/seams.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The role names are resolved inside the query itself, as one "when '<group>' then '<role name>'"
// clause for each program group, so the grid can show readable roles. An account whose group is
// not among programGroups() gets a null role_name. valid_until comes back as DD.MM.YYYY, with " -
// истёк" appended when the date has already passed.
QString accountsSql() {
    QStringList cases;
    for (const auto &[group, role] : programGroups())
        cases << QString("when '%1' then '%2'").arg(group, roleName(role));
    // The raw enabled column is kept beside enabled_text because showEnabledCaption and
    // Button5Click read it as a boolean.
    return "select account, full_name, account_role, case account_role " + cases.join(' ') +
           " end as role_name, case when enabled then 'да' else 'нет, отключена' end as enabled_text, "
           "enabled, "
           "to_char(valid_until, 'DD.MM.YYYY') || case when valid_until < now() then ' - истёк' else '' end "
           "as "
           "valid_until from accounts_dep.accounts()";
}

// This limit is checked only in the Add and Password modes, because in Change mode the password
// fields are disabled and ignored.
constexpr int kShortestPassword = 8;
// The server's longest role name.
constexpr int kLongestAccountName = 63;

// Why the server would refuse name as a new account's, in the words the user needs; empty when it
// would not. Said before anything is sent.
QString accountNameProblem(const QString &name) {
    // Length is checked first, so an over-long name gets the count message rather than the pattern
    // one: a 70-character name is reported as longer than 63 (70).
    if (name.size() > kLongestAccountName)
        return QString("Имя для входа длиннее %1 знаков (%2): сервер его не примет.")
            .arg(kLongestAccountName)
            .arg(name.size());
    // The pattern is compiled once. The first character must be a lowercase Latin letter or an
    // underscore, so a name such as "Ivanov" is refused for its capital letter. An empty name
    // would also fail here, but Button1Click rejects it earlier.
    static const QRegularExpression allowed("^[a-z_][a-z0-9_.-]*$");
    if (!allowed.match(name).hasMatch())
        return "Имя для входа: латинские строчные буквы, цифры, точка, дефис, подчёркивание; начинается с "
               "буквы или подчёркивания.";
    // A name starting with "pg_" passes the pattern, so it needs this separate test.
    if (name.startsWith("pg_"))
        return "Имена, начинающиеся с pg_, заняты сервером.";
    return {};
}
} // namespace

AccountEditor::AccountEditor(QWidget *parent) : QDialog(parent) {
    setObjectName("AccountEditor");
    auto *layout = new QVBoxLayout(this);
    auto *group = boldGroupBox("Учётная запись", this);
    auto *form = new QFormLayout(group);
    EditName = new QLineEdit(group);
    EditName->setObjectName("EditName");
    // Longer names are told, not cut.
    EditName->setMaxLength(200);
    EditFullName = new QLineEdit(group);
    EditFullName->setObjectName("EditFullName");
    EditFullName->setMaxLength(200);
    ComboRole = new QComboBox(group);
    ComboRole->setObjectName("ComboRole");
    // Each item shows the role name and carries the group name as its data, which prepare() looks
    // up with findData and Button1Click sends through currentData.
    for (const auto &[name, role] : programGroups())
        ComboRole->addItem(roleName(role), name);
    EditPassword = new QLineEdit(group);
    EditPassword->setObjectName("EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    EditRepeat = new QLineEdit(group);
    EditRepeat->setObjectName("EditRepeat");
    EditRepeat->setEchoMode(QLineEdit::Password);
    form->addRow("Имя для входа", EditName);
    form->addRow("ФИО", EditFullName);
    form->addRow("Роль", ComboRole);
    form->addRow("Пароль", EditPassword);
    form->addRow("Пароль ещё раз", EditRepeat);
    layout->addWidget(group);
    const SaveCancelRow buttons = addSaveCancelRow(this, layout, "Записать", "Отмена");
    Button1 = buttons.save;
    Button2 = buttons.cancel;
    // accept() is reached only after every database call has returned, so a call that throws
    // leaves the dialog open with the user's input still in place.
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
}

// One editor instance serves all three modes, so every field, enabled state and remembered value
// is reset on each call. In Add mode account is null, so the role defaults to piecework_foreman,
// or to the first item when that group is not in the combo and findData returns -1.
void AccountEditor::prepare(Mode mode, const Dataset *account) {
    mode_ = mode;
    account_ = account ? account->text("account") : QString();
    group_ = account ? account->text("account_role") : QString();
    // The full name is kept trimmed because Button1Click compares it with the trimmed field text,
    // so surrounding spaces in the stored name do not count as a change.
    fullName_ = account ? account->text("full_name").trimmed() : QString();
    EditName->setText(account_);
    EditName->setEnabled(mode == Add);
    EditFullName->setText(account ? account->text("full_name") : QString());
    EditFullName->setEnabled(mode != Password);
    const int at = ComboRole->findData(account ? group_ : QStringLiteral("piecework_foreman"));
    ComboRole->setCurrentIndex(at < 0 ? 0 : at);
    ComboRole->setEnabled(mode != Password);
    EditPassword->clear();
    EditRepeat->clear();
    EditPassword->setEnabled(mode != Change);
    EditRepeat->setEnabled(mode != Change);
    setWindowTitle(mode == Add      ? "Новая учётная запись"
                   : mode == Change ? "Изменение учётной записи " + account_
                                    : "Пароль учётной записи " + account_);
}

void AccountEditor::Button1Click() {
    // In Change and Password modes this field holds account_ and is disabled, so the check passes
    // for any stored name, and the writes below use account_, not name.
    const QString name = EditName->text().trimmed();
    if (name.isEmpty()) {
        showError("Введите имя для входа.", "Ошибка");
        return;
    }
    if (mode_ == Add) {
        const QString problem = accountNameProblem(name);
        if (!problem.isEmpty()) {
            showError(problem, "Ошибка");
            return;
        }
    }
    if (mode_ != Change) {
        if (EditPassword->text().size() < kShortestPassword) {
            showError(QString("Пароль должен быть не короче %1 знаков").arg(kShortestPassword), "Ошибка");
            return;
        }
        if (EditPassword->text() != EditRepeat->text()) {
            showError("Пароли не совпадают.", "Ошибка");
            return;
        }
    }
    Database &db = forms().DataModule6->ADO_DB;
    const QString group = ComboRole->currentData().toString();
    // Only the password's SCRAM verifier goes to the server (as a bound parameter), never the
    // password; it leaves the fields once saved.
    const QString password = mode_ == Change ? QString() : scramVerifier(EditPassword->text());
    if (mode_ == Add) {
        db.run("select accounts_dep.add_account(:a, :f, :g, :p)",
               {{"a", name}, {"f", EditFullName->text().trimmed()}, {"g", group}, {"p", password}});
    } else if (mode_ == Password) {
        db.run("select accounts_dep.set_account_password(:a, :p)", {{"a", account_}, {"p", password}});
    } else {
        // Only what the user changed is written.
        const QString fullName = EditFullName->text().trimmed();
        // Both updates run in one transaction committed after both. When neither value changed,
        // nothing is written.
        Transaction tx(db);
        if (fullName != fullName_)
            db.run("select accounts_dep.set_account_full_name(:a, :f)", {{"a", account_}, {"f", fullName}});
        if (group != group_)
            db.run("select accounts_dep.set_account_group(:a, :g)", {{"a", account_}, {"g", group}});
        tx.commit();
    }
    // Clearing the password fields here keeps them from lingering in the hidden dialog, which is
    // reused on the next edit.
    EditPassword->clear();
    EditRepeat->clear();
    accept();
}

AccountsWindow::AccountsWindow(QWidget *parent)
    : QDialog(parent), accounts(forms().DataModule6->ADO_DB, "accounts"), editor(new AccountEditor(this)) {
    setObjectName("Accounts");
    setWindowTitle("Пользователи");
    accounts.setSql({accountsSql()});
    auto *layout = new QVBoxLayout(this);
    DBGrid1 = newRowGrid(this, "DBGrid1");
    useOfficeGridFont(DBGrid1);
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    // account_role and the raw enabled column are read but not shown as grid columns.
    model_ = new DatasetModel(&accounts,
                              {{"account", "Имя для входа", 140, left},
                               {"full_name", "ФИО", 220, left},
                               {"role_name", "Роль", 120, left},
                               {"enabled_text", "Включена", 70, Qt::AlignCenter},
                               {"valid_until", "Пароль до", 90, Qt::AlignCenter}},
                              this);
    model_->attach(DBGrid1);
    layout->addWidget(DBGrid1, 1);
    auto *bottom = new QHBoxLayout;
    Button1 = addPanelButton(this, bottom, "Button1", "Добавить");
    Button2 = addPanelButton(this, bottom, "Button2", "Изменить");
    Button3 = addPanelButton(this, bottom, "Button3", "Пароль");
    Button5 = addPanelButton(this, bottom, "Button5", "Отключить");
    bottom->addStretch(1);
    Button4 = addPanelButton(this, bottom, "Button4", "Выход");
    layout->addLayout(bottom);
    resize(720, 420);
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { Button3Click(); }));
    connect(Button5, &QPushButton::clicked, this, guarded([this] { Button5Click(); }));
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    // The disable button says what it will do to the chosen account, whatever chose it.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showEnabledCaption(); });
}

// Closing and reopening makes each launch read the list fresh. The list is closed again after the
// modal loop ends, so no result set stays open while the window is hidden.
void AccountsWindow::launch() {
    accounts.close();
    accounts.open();
    showEnabledCaption();
    showModal(this);
    accounts.close();
}

void AccountsWindow::refresh() {
    // The caption is recomputed because a save may have changed the current row's enabled flag.
    accounts.reopenKeepingPlace();
    showEnabledCaption();
}

void AccountsWindow::showEnabledCaption() {
    // On a closed or empty list the button keeps its "Отключить" caption.
    const bool disabled = accounts.isOpen() && !accounts.isEmpty() && !accounts.value("enabled").toBool();
    Button5->setText(disabled ? "Включить" : "Отключить");
}

QString AccountsWindow::ownAccount() {
    // session_user is the role the connection logged in as, and it is queried again on every call.
    return forms().DataModule6->lookup("select session_user::text as u", "u").toString();
}

void AccountsWindow::edit(AccountEditor::Mode mode) {
    // Add needs no current row, but Change and Password act on the selected account and do nothing
    // on an empty list.
    if (mode != AccountEditor::Add && accounts.isEmpty())
        return;
    editor->prepare(mode, mode == AccountEditor::Add ? nullptr : &accounts);
    // One's own role is not changed here: said on the box rather than refused after the save.
    if (mode == AccountEditor::Change && accounts.text("account") == ownAccount()) {
        editor->ComboRole->setEnabled(false);
        editor->ComboRole->setToolTip("Свою роль изменить нельзя");
        editor->ComboRole->setAccessibleDescription("Свою роль изменить нельзя");
    } else {
        // The editor is shared, so a hint left from editing one's own account is cleared here.
        // prepare() has already re-enabled the combo for Change mode.
        editor->ComboRole->setToolTip(QString());
        editor->ComboRole->setAccessibleDescription(QString());
    }
    if (showModal(editor) == QDialog::Accepted)
        refreshAfterSaved([this] { refresh(); });
}

void AccountsWindow::Button1Click() {
    edit(AccountEditor::Add);
}

void AccountsWindow::Button2Click() {
    edit(AccountEditor::Change);
}

void AccountsWindow::Button3Click() {
    edit(AccountEditor::Password);
}

// The action is the opposite of the current row's state: when the row has enabled = true, enable
// is false and the disable question is asked.
void AccountsWindow::Button5Click() {
    if (accounts.isEmpty())
        return;
    const QString account = accounts.text("account");
    const bool enable = !accounts.value("enabled").toBool();
    // Refused before the question, not after it (the database refuses it too).
    if (!enable && account == ownAccount()) {
        showError("Свою учётную запись отключить нельзя.", "Пользователи");
        return;
    }
    const QString question =
        enable ? QString("Включить учётную запись %1?").arg(account)
               : QString("Отключить учётную запись %1? Войти под ней будет нельзя.").arg(account);
    if (!askYesNo(question, "Пользователи"))
        return;
    // The account name and the flag are sent as bound parameters. The list is re-read afterwards
    // so the row and the caption show the new state.
    forms().DataModule6->ADO_DB.run("select accounts_dep.set_account_enabled(:a, :e)",
                                    {{"a", account}, {"e", enable}});
    refreshAfterSaved([this] { refresh(); });
}
