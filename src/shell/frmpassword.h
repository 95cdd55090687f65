#pragma once

#include "shell/core/password.h"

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

    QLabel *Label1 = nullptr;
    QLineEdit *Password = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};

} // namespace vd
