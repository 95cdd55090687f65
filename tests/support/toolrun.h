#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vdtest {

// One run of the built vendrake-db: its exit code (-1 when it crashed or
// did not finish) and what it printed.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// `env` replaces the environment the tool runs in when given (as the
// sanitizers' options for one run).
inline ToolRun runTool(const QStringList &args, int timeoutMs = 180000,
                       const QProcessEnvironment &env = QProcessEnvironment()) {
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("VENDRAKE_BIN_DIR") + QStringLiteral("/vendrake-db"), args);
    p.waitForFinished(timeoutMs);
    ToolRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace vdtest
