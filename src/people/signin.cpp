/*
 * Finds out who is connecting to a server database and opens it as that person. openDatabase()
 * calls signIn(), which first tries a remembered or derived name without a password and then falls
 * back to SignInDialog. The dialog knows nothing of connections: it hands the typed name and
 * password to a callback and stays open while that returns a reason. The resulting address, login
 * and password travel back in SignedIn, and the data module is touched only after that.
 */
#include "signin.h"

#include "data/database.h"
#include "data/datamodule.h"
#include "data/error.h"
#include "data/pgengine.h"
#include "data/serveraddress.h"
#include "people/core/signinreason.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "widgets/serverdialogs.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace vd {

namespace {

// "сервер db.office, база practice" for the window's first line.
QString describeServer(const QString &uri) {
    // An address that cannot be parsed, whether by exception or by an empty result, is not an
    // error here: the window still opens, with the general text below.
    try {
        if (const std::optional<ServerAddress> a = parseServerUri(uri))
            return QStringLiteral("Сервер %1, база данных %2").arg(a->host, a->database);
    } catch (const Error &) {
    }
    return QStringLiteral("Сервер базы данных");
}

// The account comes from the effective user id, and the USER variable serves only when the system
// has no entry for that id.
QString systemUser() {
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

SignInDialog::SignInDialog(const QString &whereText, Attempt attempt, QWidget *parent)
    : ui::ModalDialog(parent), m_attempt(std::move(attempt)) {
    // The widgets get object names so that they can be found by name, and accessible names for
    // screen readers.
    setObjectName(QStringLiteral("SignInDialog"));
    setWindowTitle(QStringLiteral("Вход — Vendrake"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    where = new QLabel(whereText, this);
    where->setObjectName(QStringLiteral("where"));
    where->setAccessibleName(QStringLiteral("Сервер"));
    where->setWordWrap(true);
    layout->addWidget(where);

    auto *form = new QFormLayout;
    user = new QLineEdit(this);
    user->setObjectName(QStringLiteral("user"));
    user->setAccessibleName(QStringLiteral("Пользователь"));
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("password"));
    passwordEdit->setAccessibleName(QStringLiteral("Пароль"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Пользователь"), user);
    form->addRow(QStringLiteral("П&ароль"), passwordEdit);
    layout->addLayout(form);

    reason = new QLabel(this);
    reason->setObjectName(QStringLiteral("reason"));
    reason->setAccessibleName(QStringLiteral("Причина"));
    reason->setWordWrap(true);
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reason->setStyleSheet(QStringLiteral("color: #a00000"));
    reason->setMinimumWidth(380);
    // Hidden until setReason() gets a text, so the first question shows no empty gap.
    reason->hide();
    layout->addWidget(reason);

    auto *buttons = new QHBoxLayout;
    settingsButton = new QPushButton(QStringLiteral("Настройки…"), this);
    settingsButton->setObjectName(QStringLiteral("settingsButton"));
    // In a QDialog an auto-default button takes over Enter when it has the focus. Turning that off
    // here and for the quit button keeps Enter on signing in.
    settingsButton->setAutoDefault(false);
    buttons->addWidget(settingsButton);
    buttons->addStretch();
    signInButton = new QPushButton(QStringLiteral("Войти"), this);
    signInButton->setObjectName(QStringLiteral("signInButton"));
    signInButton->setDefault(true);
    quitButton = new QPushButton(QStringLiteral("Выход"), this);
    quitButton->setObjectName(QStringLiteral("quitButton"));
    quitButton->setAutoDefault(false);
    for (QPushButton *b : {settingsButton, signInButton, quitButton})
        b->setAccessibleName(b->text().remove(QLatin1Char('&')));
    buttons->addWidget(signInButton);
    buttons->addWidget(quitButton);
    layout->addLayout(buttons);

    // The buttons end the dialog with different results, which signIn() reads from exec(); this
    // one closes it only through a successful trySignIn().
    connect(signInButton, &QPushButton::clicked, this, [this] { trySignIn(); });
    connect(quitButton, &QPushButton::clicked, this, [this] { done(Quit); });
    connect(settingsButton, &QPushButton::clicked, this, [this] { done(Settings); });
}

// The child widgets still exist in this body, as Qt deletes them later in the base destructor, so
// the field can be emptied here.
SignInDialog::~SignInDialog() {
    passwordEdit->setText(QString());
}

// With a name already filled in by setLogin(), typing can start at the password. signIn()
// therefore sets the login before exec().
void SignInDialog::prepare() {
    (user->text().isEmpty() ? user : passwordEdit)->setFocus();
}

void SignInDialog::setReason(const QString &text) {
    reason->setText(text);
    reason->setVisible(!text.isEmpty());
    // The label appears, disappears or wraps to a new height, so the window is fitted to it again.
    adjustSize();
}

void SignInDialog::setLogin(const QString &login) {
    user->setText(login);
}

QString SignInDialog::login() const {
    // Surrounding spaces are dropped, so " anna " signs in as "anna" and a name of spaces counts
    // as empty. The password is passed on exactly as typed.
    return user->text().trimmed();
}

void SignInDialog::trySignIn() {
    if (login().isEmpty()) {
        setReason(QStringLiteral("Введите имя пользователя."));
        user->setFocus();
        return;
    }
    const QString typed = passwordEdit->text();
    // The typed text leaves the field at once; only a password the server
    // took is kept (in memory, for this run).
    passwordEdit->clear();
    // The attempt blocks the interface until the server answers. Qt keeps override cursors on a
    // stack, so each one set must be restored once, also when the attempt throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString refused;
    try {
        refused = m_attempt(login(), typed);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (refused.isEmpty()) {
        // Stored before done(), because signIn() reads password() as soon as exec() returns.
        m_password = typed;
        done(SignedInResult);
        return;
    }
    setReason(refused);
    passwordEdit->setFocus();
}

namespace signin {

QString lastLogin() {
    try {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        const QString login = reg.readString(registrykeys::kSignInUser);
        reg.closeKey();
        return login;
    } catch (const Error &) {
        // signIn() then goes on to the user in the address or the system account.
        return QString(); // an unreadable value only leaves the field empty
    }
}

void storeLastLogin(const QString &login) {
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    reg.writeString(registrykeys::kSignInUser, login);
    reg.closeKey();
}

std::optional<SignedIn> signIn(QWidget *parent, const QString &startPath,
                               const std::function<QString()> &changeSettings) {
    // The callback below holds this variable by reference, so after a change of settings the next
    // dialog tries the new address without a new callback. It is declared outside the loop and so
    // outlives every dialog.
    QString path = startPath;
    // One try: the reason of a refusal in Russian, empty when the server let
    // the person in.
    auto attempt = [&path](const QString &login, const QString &password) {
        try {
            connectServer(uriWithUser(path, login), password);
            return QString();
        } catch (const Error &e) {
            return signin::reasonInRussian(e.message(), login);
        }
    };
    // Each round starts from the current path: a retry after a lost connection and a change of
    // settings both come back here, and the name is chosen afresh.
    for (;;) {
        // Also ends the loop when the settings switched from a server to a file: no login or
        // password goes with it.
        if (!isServerUri(path))
            return SignedIn{path, QString(), QString()};
        // The stored name wins over the address. With "anna" stored and user=boris in the address,
        // anna is tried; with nothing stored, boris; with neither, the system account.
        QString login = lastLogin();
        if (login.isEmpty())
            login = uriOption(path, QStringLiteral("user")).value_or(QString());
        if (login.isEmpty())
            login = systemUser();
        // Without a password first: ~/.pgpass (or the server's own trust)
        // lets the name in without a question.
        QString reason;
        // A demand for a password leaves the reason empty, so the window opens as a plain
        // question. Other refusals are shown in it as the reason, which is why
        // PasswordRequiredError is caught before the general Error.
        try {
            connectServer(uriWithUser(path, login), QString());
            storeLastLogin(login);
            return SignedIn{uriWithUser(path, login), login, QString()};
        } catch (const PasswordRequiredError &) {
            // The plain question.
        } catch (const Error &e) {
            reason = signin::reasonInRussian(e.message(), login);
            // A server that is down or out of reach is no question of name
            // and password: one message, "Повторить" until it answers;
            // "Отмена" leads to the sign-in window (its settings, or quit).
            if (serverUnreachable(e.message()) &&
                ui::ConnectionLostDialog(QStringLiteral("Нет связи с сервером базы данных."), reason, parent)
                    .askRetry())
                continue;
        }
        // The dialog is local to the round, so its login and password are copied into the result
        // before it is destroyed.
        SignInDialog dialog(describeServer(path), attempt, parent);
        dialog.setLogin(login);
        dialog.setReason(reason);
        dialog.settingsButton->setVisible(bool(changeSettings));
        const int result = dialog.exec();
        if (result == SignInDialog::SignedInResult) {
            storeLastLogin(dialog.login());
            return SignedIn{uriWithUser(path, dialog.login()), dialog.login(), dialog.password()};
        }
        // Any result other than signing in or asking for settings counts as giving up, including a
        // window closed without its buttons. The second test keeps an empty std::function from
        // being called, which would throw.
        if (result != SignInDialog::Settings || !changeSettings)
            return std::nullopt;
        path = changeSettings();
    }
}

bool openDatabase(QWidget *parent, TDM &dm, const QString &path) {
    const std::optional<SignedIn> who = signIn(parent, path);
    if (!who)
        return false;
    // The password and then the path are set before DataModuleCreate(), so that opening already
    // works with this person's credentials. For a file the password is empty.
    dm.Con().setPassword(who->password);
    dm.setDatabasePath(who->path);
    dm.DataModuleCreate();
    return true;
}

} // namespace signin

} // namespace vd
