#pragma once

// The questions a server database asks the user: what to do about another
// workstation's change, whether to try a lost connection again, and the
// password. Installed once for the whole program by the error wrapper.

#include "data/writeconflict.h"
#include "widgets/modaldialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vd::ui {

// A post or delete refused because another workstation changed or deleted
// the row: what happened, their values beside mine, and three answers.
class WriteConflictDialog : public ModalDialog {
    Q_OBJECT
public:
    enum Result { TakeTheirs = 10, KeepMine = 11, ContinueEditing = 12 };

    explicit WriteConflictDialog(const ConflictInfo &info, QWidget *parent = nullptr);
    // Shows the dialog; closing it goes on editing where that is possible,
    // else takes the other change (nothing is overwritten unasked).
    ConflictChoice ask();

    QLabel *message = nullptr;
    QTableWidget *values = nullptr;
    QPushButton *takeTheirsButton = nullptr;
    QPushButton *keepMineButton = nullptr;
    QPushButton *continueButton = nullptr;

private:
    bool m_canContinue;
};

// The connection to the server is lost: one message, "Повторить" or
// "Отмена". What was typed stays where it is either way.
class ConnectionLostDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit ConnectionLostDialog(const QString &text, const QString &detail, QWidget *parent = nullptr);
    // True for "Повторить".
    bool askRetry();

    QLabel *message = nullptr;
    QPushButton *retryButton = nullptr;
    QPushButton *cancelButton = nullptr;
};

// The password of a server database that wants one and has none in
// ~/.pgpass. The answer is kept in memory only (by the connection).
class ServerPasswordDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit ServerPasswordDialog(const QString &uri, QWidget *parent = nullptr);
    ~ServerPasswordDialog() override;
    // The typed password on "OK", empty on "Отмена".
    QString ask();

    QLabel *prompt = nullptr;
    QLineEdit *password = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
};

// Installs the conflict and password questions for the data layer (once).
void installServerDialogs();

// The text a value takes in the conflict dialog.
QString conflictValueText(const QVariant &value);

} // namespace vd::ui
