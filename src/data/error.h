#pragma once

#include <QString>
#include <stdexcept>

namespace vd {

// The one exception type of the program. Its message is what the standard
// error box shows; engine errors carry the engine's own text.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The server refused a statement for want of rights (SQLSTATE 42501): the
// signed-in person's role does not allow it. Nothing of the statement was done.
class InsufficientRightsError : public Error {
public:
    using Error::Error;
};

// A refusal that names its own reason (the server's checks of people and
// roles, "себя отключить нельзя"; a field a Юрист may not fill so): the
// message is shown as it is.
class ReasonedRefusalError : public InsufficientRightsError {
public:
    using InsufficientRightsError::InsufficientRightsError;
};

// The server refused to read: nothing was to be written.
class ReadRefusedError : public InsufficientRightsError {
public:
    using InsufficientRightsError::InsufficientRightsError;
};

// A collaborator a window or command was given: a missing one (its creation
// failed at start-up) fails the command under way with `message`.
template <class T> T &required(T *object, const char *message) {
    if (!object)
        throw Error(QString::fromUtf8(message));
    return *object;
}

} // namespace vd
