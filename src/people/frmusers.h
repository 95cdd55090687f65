#pragma once

// "Сервис › Пользователи" (the head of the practice only): the people who
// sign in to the server database, their roles and linked lawyers, adding
// them, changing a role, turning sign-in off and on, a new password; and
// "Сервис › Сменить пароль…" for the person signed in.

#include "data/people.h"
#include "widgets/modaldialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vd {

class Database;

// A password typed twice, with the rule it must meet; the dialog says what
// is wrong in itself and stays open.
QString passwordProblem(const QString &password, const QString &again);

// Adding a person ("Новый пользователь") or changing one's role ("Роль
// пользователя"): login, full name and the password twice only when adding.
class PersonDialog : public ui::ModalDialog {
    Q_OBJECT
public:
    enum class Mode { Add, ChangeRole };
    // `lawyers`: GUID and name of each lawyer record.
    PersonDialog(Mode mode, const QList<std::pair<QString, QString>> &lawyers, QWidget *parent = nullptr);

    void setPerson(const people::Person &person);
    people::Person person() const;
    QString password() const;

    QLineEdit *login = nullptr;
    QLineEdit *fullName = nullptr;
    QLineEdit *password1 = nullptr;
    QLineEdit *password2 = nullptr;
    QComboBox *role = nullptr;
    QComboBox *lawyer = nullptr;
    QLabel *problem = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    void roleChanged();
    void accept() override;

    Mode m_mode;
};

// A new password typed twice; with `askCurrent` the current one first (the
// person's own change).
class PasswordDialog : public ui::ModalDialog {
    Q_OBJECT
public:
    PasswordDialog(const QString &title, const QString &text, bool askCurrent, QWidget *parent = nullptr);
    ~PasswordDialog() override;

    QString current() const;
    QString password() const;
    // Checks before closing (the current password, say): the problem in
    // Russian, or empty to close.
    std::function<QString()> check;

    QLabel *prompt = nullptr;
    QLineEdit *currentPassword = nullptr;
    QLineEdit *password1 = nullptr;
    QLineEdit *password2 = nullptr;
    QLabel *problem = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    void accept() override;
};

class TUsersFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TUsersFrm(Database &db, QWidget *parent = nullptr);

    // Reads the people again (after each change and at every showing).
    void reload();
    const std::vector<people::Person> &people() const { return m_people; }
    // The person of the current row (null when none).
    const people::Person *current() const;

    QTableWidget *grid = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *roleButton = nullptr;
    QPushButton *activeButton = nullptr;
    QPushButton *passwordButton = nullptr;
    QPushButton *closeButton = nullptr;

    void addClick();
    void roleClick();
    void activeClick();
    void passwordClick();

protected:
    void prepare() override;

private:
    void showCurrent();
    QList<std::pair<QString, QString>> lawyers();

    Database &m_db;
    std::vector<people::Person> m_people;
    QString m_self; // the login signed in
};

namespace signin {
// "Сменить пароль…": asks the current password (checked with the server by
// a connection of its own) and the new one twice, then changes it; the
// connection keeps the new one for its reconnects. False when cancelled.
bool changeOwnPassword(QWidget *parent, Database &db);
} // namespace signin

} // namespace vd
