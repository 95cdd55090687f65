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
inline QString promptConfirmRemoval() {
    return QStringLiteral("Введите пароль для потверждения удаления");
}

bool isHashForm(const QString &stored);
// The hash form of a password with a fresh random salt. Throws vd::Error
// when hashing fails (out of memory).
QString hashPassword(const QString &plain);
// Whether a typed text matches a stored value (hash form or clear text).
bool matches(const QString &typed, const QString &stored);

// True when no password is set or the typed one matches; asks only when a
// password is set. Throws vd::Error when "pass" is not text.
bool CheckPaymentsPassword(Registry &registry, const Prompt &prompt);
// "Установить пароль": verifies the current password when one is set, then
// asks for the new one; an empty new password removes the lock.
void setPassword(Registry &registry, const Prompt &prompt);
// "Удалить пароль": after a matching confirmation "pass" becomes empty.
void removePassword(Registry &registry, const Prompt &prompt);

} // namespace password
} // namespace vd
