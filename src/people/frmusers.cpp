/*
 * Manages the accounts that may sign in: lists them, adds them, changes roles, switches sign-in on
 * or off and sets passwords, and lets the signed-in person change their own password. The grid's
 * row numbers index m_people, and the commands act on the current row, ask through a dialog and
 * write through the people functions. After a change that the grid shows, reload() refills
 * m_people and the grid together, so a pointer from current() must not be used past it. The
 * dialogs check the input in accept() and stay open while there is a problem to show.
 */
#include "frmusers.h"

#include "data/database.h"
#include "data/error.h"
#include "data/pgengine.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace vd {

namespace {

// The data layer refuses a shorter one too (people.h).
using people::kMinPasswordLength;

QLineEdit *passwordEdit(QWidget *parent, const QString &name, const QString &caption) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(caption);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QLabel *problemLabel(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("problem"));
    l->setAccessibleName(QStringLiteral("Ошибка"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #a00000"));
    // Hidden at first, so the layout gives it no room until showProblem has a text for it.
    l->hide();
    return l;
}

void showProblem(QLabel *label, const QString &text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

std::pair<QPushButton *, QPushButton *> okCancel(QDialog *d, QBoxLayout *layout, const QString &ok) {
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *okButton = new QPushButton(ok, d);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setAccessibleName(ok);
    okButton->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), d);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(QStringLiteral("Отмена"));
    // In a QDialog a focused auto-default button takes the Enter key. With this off, Enter stays
    // with the default OK button.
    cancel->setAutoDefault(false);
    row->addWidget(okButton);
    row->addWidget(cancel);
    layout->addLayout(row);
    // accept is a virtual slot, so this connection runs the dialog's own override with its checks,
    // not QDialog's plain one.
    QObject::connect(okButton, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    return {okButton, cancel};
}

} // namespace

// Returns the first problem found, or an empty string when the password can be used. Length is
// tested first, so a short password that also differs from its repeat gets the length message.
// Nothing is trimmed: a trailing space counts as a character and as a difference.
QString passwordProblem(const QString &password, const QString &again) {
    if (password.size() < kMinPasswordLength)
        return QStringLiteral("Пароль должен быть не короче %1 знаков.").arg(kMinPasswordLength);
    if (password != again)
        return QStringLiteral("Пароли не совпадают. Введите один и тот же пароль дважды.");
    return QString();
}

// ---------------------------------------------------------------------------

PersonDialog::PersonDialog(Mode mode, const QList<std::pair<QString, QString>> &lawyers, QWidget *parent)
    : ui::ModalDialog(parent), m_mode(mode) {
    setObjectName(QStringLiteral("PersonDialog"));
    setWindowTitle(mode == Mode::Add ? QStringLiteral("Новый пользователь") : QStringLiteral("Роль пользователя"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    login = new QLineEdit(this);
    login->setObjectName(QStringLiteral("login"));
    login->setAccessibleName(QStringLiteral("Логин"));
    // roleClick passes the login read back from this field to people::setRole, so an edited one
    // would address another account.
    login->setReadOnly(mode == Mode::ChangeRole);
    form->addRow(QStringLiteral("Логин"), login);
    fullName = new QLineEdit(this);
    fullName->setObjectName(QStringLiteral("fullName"));
    fullName->setAccessibleName(QStringLiteral("ФИО"));
    fullName->setReadOnly(mode == Mode::ChangeRole);
    form->addRow(QStringLiteral("ФИО"), fullName);
    password1 = passwordEdit(this, QStringLiteral("password1"), QStringLiteral("Пароль"));
    password2 = passwordEdit(this, QStringLiteral("password2"), QStringLiteral("Пароль ещё раз"));
    if (mode == Mode::Add) {
        form->addRow(QStringLiteral("Пароль"), password1);
        form->addRow(QStringLiteral("Пароль ещё раз"), password2);
    } else {
        // The fields exist in both modes, so the code that reads them needs no null test. Outside
        // the form they are still children of the dialog and, unless hidden, would be drawn over
        // its top left corner.
        password1->hide();
        password2->hide();
    }
    role = new QComboBox(this);
    role->setObjectName(QStringLiteral("role"));
    role->setAccessibleName(QStringLiteral("Роль"));
    // The caption is what the user sees; the key stored as item data is what setPerson, person and
    // roleChanged look up.
    for (const people::Role r : people::kRoles)
        role->addItem(people::roleCaption(r), people::roleKey(r));
    role->setCurrentIndex(role->findData(people::roleKey(people::Role::Assistant)));
    form->addRow(QStringLiteral("Роль"), role);
    lawyer = new QComboBox(this);
    lawyer->setObjectName(QStringLiteral("lawyer"));
    lawyer->setAccessibleName(QStringLiteral("Юрист"));
    // The blank entry means "no lawyer" and must stay at index 0: roleChanged and setPerson both
    // go back to that index.
    lawyer->addItem(QString(), QString());
    for (const auto &[guid, name] : lawyers)
        lawyer->addItem(name, guid);
    form->addRow(QStringLiteral("Юрист"), lawyer);
    layout->addLayout(form);
    problem = problemLabel(this);
    layout->addWidget(problem);
    std::tie(okButton, cancelButton) =
        okCancel(this, layout, mode == Mode::Add ? QStringLiteral("Добавить") : QStringLiteral("Сохранить"));
    // Connected only now because roleChanged uses the lawyer box, which did not exist when the
    // role list was filled. The starting role therefore sent no call, and the direct call below
    // sets the box's first state.
    connect(role, &QComboBox::currentIndexChanged, this, [this] { roleChanged(); });
    roleChanged();
    setMinimumWidth(420);
}

void PersonDialog::roleChanged() {
    // Only a lawyer has a lawyer record: their payments are its rows.
    const bool isLawyer = role->currentData().toString() == people::roleKey(people::Role::Lawyer);
    // Leaving the Lawyer role also drops the chosen lawyer, and coming back to it does not restore
    // the choice.
    lawyer->setEnabled(isLawyer);
    if (!isLawyer)
        lawyer->setCurrentIndex(0);
}

void PersonDialog::setPerson(const people::Person &p) {
    login->setText(p.login);
    fullName->setText(p.fullName);
    // The role goes first: when its index changes, roleChanged runs and may reset the lawyer box,
    // which would undo a lawyer chosen before it.
    role->setCurrentIndex(role->findData(people::roleKey(p.role)));
    // A lawyer missing from the list gives -1 and is shown as the blank entry. For the Lawyer role
    // accept() then insists on a new choice.
    const int l = lawyer->findData(p.lawyerGuid);
    lawyer->setCurrentIndex(l < 0 ? 0 : l);
}

people::Person PersonDialog::person() const {
    people::Person p;
    p.login = login->text().trimmed();
    p.fullName = fullName->text().trimmed();
    // Without a readable role key the result falls back to Assistant, the same role the dialog
    // starts with.
    p.role = people::roleFromKey(role->currentData().toString()).value_or(people::Role::Assistant);
    p.lawyerGuid = lawyer->currentData().toString();
    p.lawyerName = p.lawyerGuid.isEmpty() ? QString() : lawyer->currentText();
    return p;
}

QString PersonDialog::password() const {
    return password1->text();
}

void PersonDialog::accept() {
    QString text;
    const people::Person p = person();
    // Only one problem is shown at a time, the first found. The passwords are checked only when
    // adding, while the rule that a Lawyer needs a lawyer record holds in both modes. For example,
    // a new login with two equal, long enough passwords, the Lawyer role and a blank lawyer stops
    // at that last rule.
    if (p.login.isEmpty())
        text = QStringLiteral("Введите логин.");
    else if (m_mode == Mode::Add)
        text = passwordProblem(password1->text(), password2->text());
    if (text.isEmpty() && p.role == people::Role::Lawyer && p.lawyerGuid.isEmpty())
        text = QStringLiteral("Выберите юриста: юрист видит платежи и счета только своей записи.");
    showProblem(problem, text);
    if (text.isEmpty())
        ui::ModalDialog::accept();
}

// ---------------------------------------------------------------------------

PasswordDialog::PasswordDialog(const QString &title, const QString &text, bool askCurrent, QWidget *parent)
    : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(title);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    prompt = new QLabel(text, this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto *form = new QFormLayout;
    // Created even when it is not asked for, so current() and the destructor can use it; current()
    // is then empty.
    currentPassword = passwordEdit(this, QStringLiteral("currentPassword"), QStringLiteral("Текущий пароль"));
    if (askCurrent)
        form->addRow(QStringLiteral("Текущий пароль"), currentPassword);
    else
        currentPassword->hide();
    password1 = passwordEdit(this, QStringLiteral("password1"), QStringLiteral("Новый пароль"));
    password2 = passwordEdit(this, QStringLiteral("password2"), QStringLiteral("Новый пароль ещё раз"));
    form->addRow(QStringLiteral("Новый пароль"), password1);
    form->addRow(QStringLiteral("Новый пароль ещё раз"), password2);
    layout->addLayout(form);
    problem = problemLabel(this);
    layout->addWidget(problem);
    std::tie(okButton, cancelButton) = okCancel(this, layout, QStringLiteral("Сменить"));
    setMinimumWidth(400);
}

// Empties the fields while they still exist, since Qt deletes the child widgets only after this
// body has run. Callers have to take password() before the dialog goes out of scope.
PasswordDialog::~PasswordDialog() {
    for (QLineEdit *e : {currentPassword, password1, password2})
        e->clear();
}

QString PasswordDialog::current() const {
    return currentPassword->text();
}
QString PasswordDialog::password() const {
    return password1->text();
}

void PasswordDialog::accept() {
    QString text = passwordProblem(password1->text(), password2->text());
    // The optional check runs only once the new password passes the local rules, because it can be
    // costly: changeOwnPassword opens a server connection in it. An empty result lets the dialog
    // close; any other text is shown as the problem.
    if (text.isEmpty() && check)
        text = check();
    showProblem(problem, text);
    if (text.isEmpty())
        ui::ModalDialog::accept();
}

// ---------------------------------------------------------------------------

TUsersFrm::TUsersFrm(Database &db, QWidget *parent) : ui::ModalDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("UsersFrm"));
    setWindowTitle(QStringLiteral("Пользователи"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(760, 380);
    auto *layout = new QHBoxLayout(this);
    grid = new QTableWidget(0, 5, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setAccessibleName(QStringLiteral("Пользователи"));
    // The cells built in reload() follow this order, and so do the column numbers given to the
    // resize modes below. Change the three together.
    grid->setHorizontalHeaderLabels({QStringLiteral("Логин"), QStringLiteral("ФИО"), QStringLiteral("Роль"),
                                     QStringLiteral("Юрист"), QStringLiteral("Вход")});
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The short columns (login, role, "Вход") always as wide as their
    // texts; the names share the rest, so no column is cut to nothing when
    // the names are long.
    QHeaderView *header = grid->horizontalHeader();
    header->setStretchLastSection(false);
    for (int c : {0, 2, 4})
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    for (int c : {1, 3})
        header->setSectionResizeMode(c, QHeaderView::Stretch);
    layout->addWidget(grid, 1);
    auto *buttons = new QVBoxLayout;
    auto button = [&](const QString &name, const QString &caption, void (TUsersFrm::*handler)()) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAccessibleName(caption);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        // The handler is captured by value because the connection outlives this constructor's
        // locals. Running it inside guarded lets the commands throw database errors without
        // catching them themselves.
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
        return b;
    };
    addButton = button(QStringLiteral("addButton"), QStringLiteral("Добавить…"), &TUsersFrm::addClick);
    roleButton = button(QStringLiteral("roleButton"), QStringLiteral("Роль…"), &TUsersFrm::roleClick);
    activeButton = button(QStringLiteral("activeButton"), QStringLiteral("Отключить"), &TUsersFrm::activeClick);
    passwordButton =
        button(QStringLiteral("passwordButton"), QStringLiteral("Новый пароль…"), &TUsersFrm::passwordClick);
    buttons->addStretch();
    closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAccessibleName(QStringLiteral("Закрыть"));
    closeButton->setAutoDefault(false);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { showCurrent(); });
}

void TUsersFrm::prepare() {
    guarded(this, [this] { reload(); });
    // Wide enough at its first showing for every column's text (within the
    // screen): the names' columns stretch, and would be cut otherwise.
    int columns = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    // QTableView makes sizeHintForColumn protected, while QAbstractItemView has it public, hence
    // the call through a base class pointer.
    const QAbstractItemView *view = grid;
    for (int c = 0; c < grid->columnCount(); ++c)
        columns += std::max(view->sizeHintForColumn(c), grid->horizontalHeader()->sectionSizeHint(c));
    const QMargins m = layout()->contentsMargins();
    int buttons = 0;
    for (const QPushButton *b : {addButton, roleButton, activeButton, passwordButton, closeButton})
        buttons = std::max(buttons, b->sizeHint().width());
    // The sum of everything laid side by side, plus 8 pixels to spare. With columns of 700,
    // spacing 6, buttons 120 and margins of 9 on both sides it is 852, so a window 760 wide grows
    // to 852.
    int wanted = columns + layout()->spacing() + buttons + m.left() + m.right() + 8;
    if (const QScreen *sc = screen())
        wanted = std::min(wanted, sc->availableGeometry().width() * 19 / 20);
    // Only widens; a window that is already wide enough keeps its size.
    if (wanted > width())
        resize(wanted, height());
}

void TUsersFrm::reload() {
    // Copied as a string because the next line replaces m_people, and with it the person current()
    // points to.
    const QString keep = current() ? current()->login : QString();
    m_people = people::list(m_db);
    // session_user is the role that signed in, and unlike current_user it does not change with SET
    // ROLE. showCurrent compares it with the login of the current row.
    m_self = m_db.scalar(QStringLiteral("SELECT session_user::text")).toString();
    // Removing rows can move the current cell and so call showCurrent at once. That works because
    // m_people and m_self already hold the new data.
    grid->setRowCount(int(m_people.size()));
    // The first row is the fallback when the person selected before is gone, and -1 leaves an
    // empty list without a current row. If the kept login is now at row 2, the loop below makes it
    // 2.
    int currentRow = m_people.empty() ? -1 : 0;
    for (int r = 0; r < int(m_people.size()); ++r) {
        const people::Person &p = m_people[size_t(r)];
        const QStringList cells{p.login, p.fullName, people::roleCaption(p.role), p.lawyerName,
                                p.active ? QStringLiteral("разрешён") : QStringLiteral("отключён")};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (!p.active)
                item->setForeground(Qt::gray);
            // The grid takes ownership of the item and deletes the one it replaces, so refilling
            // leaks nothing.
            grid->setItem(r, c, item);
        }
        if (p.login == keep)
            currentRow = r;
    }
    grid->resizeColumnsToContents();
    grid->setCurrentCell(currentRow, 0);
    // Needed although the grid's signal is connected: when the current row keeps its number no
    // signal comes, yet the person may have changed. After a sign-in is disabled, for instance,
    // the same row has to offer "Включить".
    showCurrent();
}

// Returns null when no row is current. The row number is used directly as an index into m_people,
// so sorting or hiding rows in the grid alone would make the commands act on the wrong person.
const people::Person *TUsersFrm::current() const {
    const int r = grid->currentRow();
    return r >= 0 && r < int(m_people.size()) ? &m_people[size_t(r)] : nullptr;
}

void TUsersFrm::showCurrent() {
    const people::Person *p = current();
    // All three buttons follow the selection first; the rule about oneself below then takes two of
    // them away again. The password button stays enabled on one's own row.
    for (QPushButton *b : {roleButton, activeButton, passwordButton})
        b->setEnabled(p != nullptr);
    activeButton->setText(p && !p->active ? QStringLiteral("Включить") : QStringLiteral("Отключить"));
    activeButton->setAccessibleName(activeButton->text());
    // A Руководитель neither disables nor demotes themselves (the server
    // refuses it): another Руководитель does.
    const bool self = p && p->login == m_self && p->role == people::Role::Head;
    if (self) {
        roleButton->setEnabled(false);
        activeButton->setEnabled(false);
    }
    // An empty tooltip removes the explanation left over from a previously selected row.
    const QString why = self ? QStringLiteral("Себя отключить или сменить свою роль нельзя: это сделает другой "
                                              "Руководитель")
                             : QString();
    roleButton->setToolTip(why);
    activeButton->setToolTip(why);
}

QList<std::pair<QString, QString>> TUsersFrm::lawyers() {
    QList<std::pair<QString, QString>> out;
    Statement st(m_db, QStringLiteral("select \"GUID\", \"NameLawyer\" from \"lawyers\" order by \"NameLawyer\""));
    // The GUID comes first and the name second, the order in which PersonDialog unpacks each pair.
    // The list keeps the query's order by name.
    while (st.step())
        out.append({st.text(0), st.text(1)});
    return out;
}

void TUsersFrm::addClick() {
    PersonDialog d(PersonDialog::Mode::Add, lawyers(), this);
    if (d.exec() != QDialog::Accepted)
        return;
    people::Person p = d.person();
    // If this throws, the lines below are skipped: the dialog has already closed and the grid
    // still shows the old list.
    people::add(m_db, p, d.password());
    reload();
    // reload() returns to the person selected before, so the new one is looked up by login. If no
    // login matches, the row reload() chose stays current.
    for (int r = 0; r < int(m_people.size()); ++r)
        if (m_people[size_t(r)].login == p.login)
            grid->setCurrentCell(r, 0);
}

void TUsersFrm::roleClick() {
    const people::Person *p = current();
    if (!p)
        return;
    PersonDialog d(PersonDialog::Mode::ChangeRole, lawyers(), this);
    d.setPerson(*p);
    if (d.exec() != QDialog::Accepted)
        return;
    const people::Person chosen = d.person();
    // Only the role and the lawyer are saved; the full name is in the dialog just to be seen.
    people::setRole(m_db, chosen.login, chosen.role, chosen.lawyerGuid);
    reload();
}

void TUsersFrm::activeClick() {
    const people::Person *p = current();
    if (!p)
        return;
    // Both values are copied now so that the later steps do not depend on p, which points into a
    // list that reload() replaces.
    const QString login = p->login;
    const bool enable = !p->active;
    // Only disabling asks for confirmation. When enabling, the first operand is false, so no
    // question appears and the change goes straight to the server. Closing the question without
    // choosing Yes changes nothing.
    if (!enable && ui::dlg::message(this,
                                    QStringLiteral("Отключить вход для «%1»? Пользователь больше не сможет войти, "
                                                   "пока вход не включат снова; его данные и история остаются.")
                                        .arg(login),
                                    QStringLiteral("Пользователи"), QMessageBox::Question,
                                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    people::setActive(m_db, login, enable);
    reload();
}

void TUsersFrm::passwordClick() {
    const people::Person *p = current();
    if (!p)
        return;
    // The current password is not asked for and no check is set, so only length and repetition are
    // tested.
    PasswordDialog d(QStringLiteral("Новый пароль"), QStringLiteral("Новый пароль для «%1»:").arg(p->login), false,
                     this);
    if (d.exec() != QDialog::Accepted)
        return;
    // p is still in use here after the dialog, so no reload may be put before the last message.
    // None is needed, as the grid shows nothing about passwords.
    people::setPassword(m_db, p->login, d.password());
    ui::dlg::message(this, QStringLiteral("Пароль для «%1» изменён.").arg(p->login), QStringLiteral("Пользователи"));
}

namespace signin {

bool changeOwnPassword(QWidget *parent, Database &db) {
    PasswordDialog d(QStringLiteral("Сменить пароль"),
                     QStringLiteral("Введите текущий пароль и новый, дважды. Новый пароль нужен при следующем входе."),
                     true, parent);
    // The current password is checked by the server itself, on a
    // connection of its own.
    d.check = [&d, &db] {
        // Empty, libpq would take ~/.pgpass's instead of what was typed.
        if (d.current().isEmpty())
            return QStringLiteral("Введите текущий пароль.");
        try {
            // The attempt itself is the test: the typed password is right if connecting with it
            // does not throw. The connection is not kept.
            connectServer(db.path(), d.current());
            return QString();
        } catch (const Error &) {
            return QStringLiteral("Текущий пароль неверен.");
        }
    };
    if (d.exec() != QDialog::Accepted)
        return false;
    // The server must accept the change before db learns of it. If this throws, the next call is
    // skipped and db keeps the old password, which the server still expects.
    people::changeOwnPassword(db, d.password());
    // Reconnects and server copies of this run use the new one.
    db.setPassword(d.password());
    return true;
}

} // namespace signin

} // namespace vd
