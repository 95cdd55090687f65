#pragma once

#include "shell/core/password.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vd {

// The one prompt window of the payments password.
class TPasswordFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordFrm(QWidget *parent = nullptr);
    ~TPasswordFrm() override;

    // Sets the prompt, empties the box, shows the window modally and returns
    // the typed text on "OK" only; the box is emptied again afterwards.
    std::optional<QString> ask(const QString &prompt);
    // ask() as the prompt callback of the password operations.
    password::Prompt prompt();
    // Escape and the close box give result 2.
    void reject() override { done(2); }

    QLabel *Label1 = nullptr;
    QLineEdit *Password = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    struct testing {
        // The next ask() returns this answer (nullopt: "Отмена") without
        // showing the window.
        static void queueAnswer(std::optional<QString> answer);
        // Prompts answered through the queue since the last call.
        static QStringList takePrompts();
        // True while answers are queued.
        static bool hooked();
        static void reset();
    };
};

} // namespace vd
