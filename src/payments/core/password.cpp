/*
 * Checks, sets and removes the password stored in the registry, and keeps the lock that remembers
 * a correct answer. Each operation reads the stored value afresh, closes the key and only then
 * prompts, so the key is not held open while the user types. An absent or empty value means that
 * no password is set. Typed texts are compared through matches(), and new ones are stored through
 * hashPassword().
 */
#include "password.h"

#include "data/error.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"

#include <sodium.h>

namespace vd::password {
namespace {

const QString kMarker = QStringLiteral("$argon2id$");

// May run before every operation: sodium_init() returns 1, not an error, when the library is ready
// already.
void initSodium() {
    if (sodium_init() < 0)
        throw Error(QStringLiteral("Не удалось инициализировать библиотеку шифрования"));
}

// The UTF-8 bytes of a typed text, wiped when they go.
class SecretBytes {
public:
    explicit SecretBytes(const QString &text) : m_bytes(text.toUtf8()) {}
    ~SecretBytes() {
        if (!m_bytes.isEmpty())
            sodium_memzero(m_bytes.data(), size_t(m_bytes.size()));
    }
    // A copy would share the QByteArray's buffer, and the non-const data() in the destructor would
    // then detach and wipe a fresh copy instead of the secret.
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    const char *data() const { return m_bytes.constData(); }
    size_t size() const { return size_t(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

// Opens the program's key afresh and reads "pass": nullopt when absent.
std::optional<QString> readStored(Registry &registry) {
    registry.openKey(Registry::kProgramKey, true);
    if (!registry.valueExists(registrykeys::kPassword))
        return std::nullopt;
    return registry.readString(registrykeys::kPassword);
}

void writeStored(Registry &registry, const QString &value) {
    registry.openKey(Registry::kProgramKey, true);
    registry.writeString(registrykeys::kPassword, value);
    registry.closeKey();
}

// Runs the prompt and wipes what it gave back once the caller is done.
struct Answer {
    std::optional<QString> text;
    ~Answer() {
        if (text && !text->isEmpty()) {
            // The QString's own buffer: detached copies elsewhere are beyond reach.
            text->detach();
            sodium_memzero(text->data(), size_t(text->size()) * sizeof(QChar));
        }
    }
};

} // namespace

bool isHashForm(const QString &stored) {
    return stored.startsWith(kMarker);
}

QString hashPassword(const QString &plain) {
    initSodium();
    SecretBytes bytes(plain);
    // The size includes the closing zero, so the buffer can be read as a C string below.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.data(), bytes.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("Не удалось вычислить хэш пароля: недостаточно памяти"));
    return QString::fromLatin1(out);
}

bool matches(const QString &typed, const QString &stored) {
    initSodium();
    SecretBytes bytes(typed);
    if (isHashForm(stored)) {
        const QByteArray hash = stored.toLatin1();
        // Salt and cost limits come from the stored string itself, so hashes made with other
        // limits still verify.
        return crypto_pwhash_str_verify(hash.constData(), bytes.data(), bytes.size()) == 0;
    }
    // A password kept in clear: exact comparison, letter case and spaces count.
    const SecretBytes other(stored);
    // The lengths are compared first because sodium_memcmp() reads the same number of bytes from
    // both sides.
    return bytes.size() == other.size() && sodium_memcmp(bytes.data(), other.data(), bytes.size()) == 0;
}

bool CheckPaymentsPassword(Registry &registry, const Prompt &prompt) {
    const std::optional<QString> stored = readStored(registry);
    registry.closeKey();
    if (!stored || stored->isEmpty())
        return true;
    Answer a{prompt(promptPassword())};
    if (!a.text)
        return false;
    return matches(*a.text, *stored);
}

bool PaymentsLock::isOpen(Registry &registry) const {
    const std::optional<QString> stored = readStored(registry);
    registry.closeKey();
    // The registry is read even when the lock is open, so an unreadable value throws in either
    // state.
    return m_open || !stored || stored->isEmpty();
}

bool PaymentsLock::pass(Registry &registry, const CheckedPrompt &prompt) {
    const std::optional<QString> stored = readStored(registry);
    registry.closeKey();
    if (m_open || !stored || stored->isEmpty())
        return true;
    // The lambda refers to the local stored value, so the prompt may use it only during this call.
    // A cancelled prompt returns false and the lock stays closed.
    m_open = prompt(promptPassword(), [&stored](const QString &typed) { return matches(typed, *stored); });
    return m_open;
}

SetOutcome setPassword(Registry &registry, const Prompt &prompt) {
    const std::optional<QString> stored = readStored(registry);
    registry.closeKey();
    if (stored && !stored->isEmpty()) {
        Answer current{prompt(promptPassword())};
        if (!current.text)
            return SetOutcome::Cancelled;
        if (!matches(*current.text, *stored))
            return SetOutcome::WrongPassword;
    }
    Answer next{prompt(promptNewPassword())};
    if (!next.text)
        return SetOutcome::Cancelled;
    // An empty new password means removal, so there is nothing to repeat.
    if (!next.text->isEmpty()) {
        Answer again{prompt(promptRepeatNewPassword())};
        if (!again.text)
            return SetOutcome::Cancelled;
        if (*again.text != *next.text)
            return SetOutcome::Mismatch;
    }
    // The only write in this function, reached after every check has passed; each earlier return
    // leaves the old value in place.
    writeStored(registry, next.text->isEmpty() ? QStringLiteral("") : hashPassword(*next.text));
    return SetOutcome::Changed;
}

QString setOutcomeMessage(SetOutcome outcome) {
    switch (outcome) {
    case SetOutcome::WrongPassword:
        return QStringLiteral("Неверный пароль. Пароль не изменён");
    case SetOutcome::Mismatch:
        return QStringLiteral("Пароли не совпадают. Пароль не изменён");
    case SetOutcome::Changed:
    case SetOutcome::Cancelled:
        break;
    }
    return {};
}

void removePassword(Registry &registry, const Prompt &prompt) {
    const std::optional<QString> stored = readStored(registry);
    registry.closeKey();
    // With no value at all, the empty one is created without asking.
    if (!stored) {
        writeStored(registry, QStringLiteral(""));
        return;
    }
    Answer a{prompt(promptConfirmRemoval())};
    if (!a.text)
        return;
    // With an empty stored password only an empty answer confirms.
    const bool ok = stored->isEmpty() ? a.text->isEmpty() : matches(*a.text, *stored);
    if (ok)
        writeStored(registry, QStringLiteral(""));
}

} // namespace vd::password
