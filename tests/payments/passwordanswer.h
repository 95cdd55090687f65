#pragma once

#include "payments/frmpassword.h"
#include "widgets/modaldialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <optional>

// Answers the next password prompt as the user does: types the answer and
// presses "OK", or presses "Отмена" for nullopt. The prompt it was asked with
// is added to *prompts.
inline void answerPassword(std::optional<QString> answer, QStringList *prompts = nullptr) {
    vd::ui::testing::queue<vd::TPasswordFrm>([answer, prompts](vd::TPasswordFrm &d) {
        if (prompts)
            *prompts << d.Label1->text();
        if (answer) {
            d.Password->setText(*answer);
            d.OKBtn->click();
        } else {
            d.CancelBtn->click();
        }
    });
}
