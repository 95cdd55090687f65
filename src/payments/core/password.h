#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vd {

class Registry;

// The password that guards the payments page, kept in the program's
// registry key as "pass". The program writes only the empty text (no
// password) or the hash form: libsodium's Argon2id string, which carries its
// own parameters and salt and begins with "$argon2id$". Any other text is a
// password stored in clear by an earlier version and is compared exactly.
namespace password {

// Asks the user for a text; nullopt when the prompt was cancelled.
using Prompt = std::function<std::optional<QString>(const QString &prompt)>;

inline QString promptPassword() {
    return QStringLiteral("Введите пароль");
}
inline QString promptNewPassword() {
    return QStringLiteral("Введите новый пароль");
}
inline QString promptRepeatNewPassword() {
    return QStringLiteral("Повторите новый пароль");
}
inline QString promptConfirmRemoval() {
    return QStringLiteral("Введите пароль для потверждения удаления");
}
// What the prompt says, staying open, after a text that does not match.
inline QString wrongPassword() {
    return QStringLiteral("Неверный пароль. Введите пароль ещё раз");
}

// Asks the user for a text that `accept` takes, until it does (true) or the
// prompt is cancelled (false). The text never leaves the prompt.
using Accept = std::function<bool(const QString &typed)>;
using CheckedPrompt = std::function<bool(const QString &prompt, const Accept &accept)>;

bool isHashForm(const QString &stored);
// The hash form of a password with a fresh random salt. Throws vd::Error
// when hashing fails (out of memory).
QString hashPassword(const QString &plain);
// Whether a typed text matches a stored value (hash form or clear text).
bool matches(const QString &typed, const QString &stored);

// True when no password is set or the typed one matches; asks only when a
// password is set. Throws vd::Error when "pass" is not text.
bool CheckPaymentsPassword(Registry &registry, const Prompt &prompt);
// The payments password asked once per run, in front of everything that
// shows or writes payments or bills. A matching answer opens the lock for the
// rest of the run (only that fact is kept, never the text); a text that does
// not match is answered in the prompt, which stays open; "Отмена" refuses.
// "pass" is read afresh at every use, so a password removed meanwhile asks
// nothing, and one set meanwhile is asked before the next guarded step.
class PaymentsLock {
public:
    // True when no password is set or the lock is open; never asks. Throws
    // vd::Error when "pass" is not text.
    bool isOpen(Registry &registry) const;
    // True when no password is set, the lock is open, or the user gives the
    // password now (which opens the lock).
    bool pass(Registry &registry, const CheckedPrompt &prompt);

private:
    bool m_open = false;
};

// "Установить пароль": verifies the current password when one is set, then
// asks for the new one twice (a typing slip would lock the payments away);
// an empty new password removes the lock. Stored only when Changed.
enum class SetOutcome { Changed, Cancelled, WrongPassword, Mismatch };
SetOutcome setPassword(Registry &registry, const Prompt &prompt);
// What the user is told after a set that did not change the password; empty
// for Changed and Cancelled.
QString setOutcomeMessage(SetOutcome outcome);
// "Удалить пароль": after a matching confirmation "pass" becomes empty.
void removePassword(Registry &registry, const Prompt &prompt);

} // namespace password
} // namespace vd
