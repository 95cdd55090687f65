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

} // namespace vd
