/*
 * Asks for a password in a modal window, either once or repeatedly until a supplied check accepts
 * the text. Both ways share the one entry box, which is wiped before and after each run and again
 * on destruction. The check lives in m_accept only while askUntilAccepted() runs, and okClick()
 * consults it to decide whether the window may close.
 */
#include "frmpassword.h"

#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

namespace vd {
namespace {

// Shows every typed character of the entry box as "*".
class StarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        // A delay of zero masks a character at once; a platform style may otherwise leave the last
        // one readable for a moment.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Empties the box and overwrites the buffer it gave up where Qt allows;
// setText() rather than clear() also drops the box's undo history.
void wipe(QLineEdit *edit) {
    // Taken before the box is emptied, so that this string still refers to the box's buffer and
    // can be the last one holding it when fill() runs.
    QString text = edit->text();
    edit->setText(QString());
    if (!text.isEmpty()) {
        text.detach();
        text.fill(QChar(u'\0'));
    }
}

} // namespace

TPasswordFrm::TPasswordFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("PasswordFrm"));
    setWindowTitle(QStringLiteral("Ввод пароля"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(333, 93);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 317, 17);

    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setGeometry(8, 27, 317, 21);
    Password->setEchoMode(QLineEdit::Password);
    Password->setAccessibleName(QStringLiteral("Пароль"));
    auto *mask = new StarMaskStyle;
    // QWidget::setStyle() does not take ownership, so the parent is what deletes the style.
    mask->setParent(this);
    Password->setStyle(mask);
    Label1->setBuddy(Password);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(169, 60, 75, 25);
    OKBtn->setDefault(true);

    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(250, 60, 75, 25);
    // An auto-default button becomes the default when focused; switching that off keeps Enter on
    // OK.
    CancelBtn->setAutoDefault(false);

    connect(OKBtn, &QPushButton::clicked, this, &TPasswordFrm::okClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
}

TPasswordFrm::~TPasswordFrm() {
    // The child widgets are deleted only after this body has run, so the box still exists here.
    wipe(Password);
}

std::optional<QString> TPasswordFrm::ask(const QString &prompt) {
    Label1->setText(prompt);
    wipe(Password);
    Password->setFocus();
    const int result = exec();
    std::optional<QString> answer;
    // OK on an empty box gives an empty string, while a cancel gives no value, so callers can tell
    // the two apart.
    if (result == 1)
        answer = Password->text();
    wipe(Password);
    return answer;
}

void TPasswordFrm::okClick() {
    bool accepted = true;
    try {
        // With no check set, as during ask(), any text is accepted.
        accepted = !m_accept || m_accept(Password->text());
    } catch (...) {
        // The check itself failed (the hashing library): fails closed.
        done(2);
        return;
    }
    if (!accepted) {
        Label1->setText(password::wrongPassword());
        wipe(Password);
        Password->setFocus();
        // Returning without done() keeps the modal loop of exec() running, which is what allows
        // another try.
        return;
    }
    done(1);
}

bool TPasswordFrm::askUntilAccepted(const QString &prompt, const password::Accept &accept) {
    Label1->setText(prompt);
    wipe(Password);
    Password->setFocus();
    m_accept = accept;
    int result = 2;
    try {
        result = exec();
    } catch (...) {
        // Cleared on the error path too, or a later ask() would still be judged by this check.
        m_accept = nullptr;
        wipe(Password);
        throw;
    }
    m_accept = nullptr;
    wipe(Password);
    return result == 1;
}

password::CheckedPrompt TPasswordFrm::checkedPrompt() {
    // The callback holds a plain pointer to the window, so the window must outlive it; the same
    // goes for prompt().
    return [this](const QString &text, const password::Accept &accept) { return askUntilAccepted(text, accept); };
}

password::Prompt TPasswordFrm::prompt() {
    return [this](const QString &text) { return ask(text); };
}

} // namespace vd
