#pragma once

#include "payments/core/password.h"

#include "widgets/modaldialog.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vd {

// The one prompt window of the payments password.
class TPasswordFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TPasswordFrm(QWidget *parent = nullptr);
    ~TPasswordFrm() override;

    // Sets the prompt, empties the box, shows the window modally and returns
    // the typed text on "OK" only; the box is emptied again afterwards.
    std::optional<QString> ask(const QString &prompt);
    // ask() as the prompt callback of the password operations.
    password::Prompt prompt();
    // Sets the prompt and shows the window until a typed text is taken by
    // `accept` (true) or the window is cancelled (false). A text it refuses
    // empties the box and the label says "Неверный пароль…"; the window stays.
    bool askUntilAccepted(const QString &prompt, const password::Accept &accept);
    password::CheckedPrompt checkedPrompt();

    QLabel *Label1 = nullptr;
    QLineEdit *Password = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

private:
    void okClick();
    password::Accept m_accept;
};

} // namespace vd
