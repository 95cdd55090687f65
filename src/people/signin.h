#pragma once

// Signing in to a server database: "Пользователь" and "Пароль", the
// server's reason in Russian when it refuses, another try or quitting. A
// ~/.pgpass entry for the name last used (or the address's) skips the
// question.

#include "widgets/modaldialog.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vd {

class TDM;

// Who signed in, and how the program reaches the database as them.
struct SignedIn {
    QString path;     // the address with the person's user name in it (or a file, see signIn)
    QString login;    // empty for a file
    QString password; // empty: libpq found it (~/.pgpass) or none was needed
};

// The sign-in window. "Войти" tries the server through `attempt` (which
// returns the reason of a refusal, empty when signed in) and closes only
// when it succeeds; "Выход" gives up; "Настройки…" (when offered) closes
// with Settings so that the address can be changed.
class SignInDialog : public ui::ModalDialog {
    Q_OBJECT
public:
    enum Result { SignedInResult = 1, Quit = 2, Settings = 3 };
    using Attempt = std::function<QString(const QString &login, const QString &password)>;

    SignInDialog(const QString &where, Attempt attempt, QWidget *parent = nullptr);
    ~SignInDialog() override;

    // Shows why the last try failed (empty: nothing).
    void setReason(const QString &reason);
    void setLogin(const QString &login);
    QString login() const;
    // The password of the try that succeeded (kept in memory only).
    QString password() const { return m_password; }

    QLabel *where = nullptr;
    QLineEdit *user = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLabel *reason = nullptr;
    QPushButton *signInButton = nullptr;
    QPushButton *settingsButton = nullptr;
    QPushButton *quitButton = nullptr;

protected:
    void prepare() override;

private:
    void trySignIn();

    Attempt m_attempt;
    QString m_password;
};

namespace signin {

// The registry value of the user name last signed in with.
QString lastLogin();
void storeLastLogin(const QString &login);

// Signs in to `path`. A file is returned as it is (no person). For a
// server: first as the name last used (else the address's user, else the
// system user) without a password, which succeeds when ~/.pgpass (or the
// server) lets that name in; otherwise the sign-in window asks until the
// server accepts or the person quits (nullopt). `changeSettings` runs the
// settings dialog and returns the path chosen there; without it the window
// offers no "Настройки…".
std::optional<SignedIn> signIn(QWidget *parent, const QString &path,
                               const std::function<QString()> &changeSettings = {});

// Opens the database `path` names with the data module, for the person who
// signs in to it (signIn): the program then works with their rights alone.
// False when the person quit the sign-in (nothing was changed). Throws
// vd::Error when the data module cannot open it.
bool openDatabase(QWidget *parent, TDM &dm, const QString &path);

} // namespace signin

} // namespace vd
