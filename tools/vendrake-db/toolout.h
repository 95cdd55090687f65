#pragma once

#include <QString>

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

} // namespace vd::tool
