#pragma once

#include "manual.h"

#include <QString>
#include <QStringList>

#include <cstdio>

// How the tool's commands answer: a line of result on standard output, or a
// refusal as one line on standard error (exit code 1).
namespace vd::tool {

inline void out(const QString &line) {
    std::printf("%s\n", line.toUtf8().constData());
}

inline int refuse(const QString &message) {
    std::fprintf(stderr, "vendrake-db: %s\n", message.simplified().toUtf8().constData());
    return 1;
}

// A wrong command line of `command` ("deadline", "user"): one line on
// standard error saying what is wrong (when known), how the command is
// written (from the manual, so it cannot drift from --help) and where to
// read more; exit code 2.
inline int wrongCommandLine(const QString &command, const QString &why = {}) {
    QStringList forms;
    for (const vd::platform::ManualCommand &c : dbToolManual().commands) {
        const QString name = QString::fromUtf8(c.name);
        if (name == command || name.startsWith(command + QLatin1Char(' ')))
            forms << QStringLiteral("vendrake-db %1 %2").arg(name, QString::fromUtf8(c.arguments));
    }
    QString line = QStringLiteral("vendrake-db: ") +
                   (why.isEmpty() ? QStringLiteral("неверная командная строка") : why.simplified());
    if (!forms.isEmpty())
        line += QStringLiteral("; использование: ") + forms.join(QStringLiteral(" | "));
    line += QStringLiteral("; подробнее: vendrake-db --help\n");
    std::fputs(line.toUtf8().constData(), stderr);
    return 2;
}

} // namespace vd::tool
