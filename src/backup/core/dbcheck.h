#pragma once

#include <QString>

namespace vd::backup {

// The verdict on a database file for scripts: integrity_check, then every
// table of the program's schema with every one of its columns.
struct Verdict {
    bool ok = false;
    QString line;    // one line: "ok: ..." or what is wrong
    QString problem; // what is wrong, in Russian, for the windows; empty when ok
};
Verdict checkDatabaseFile(const QString &path);

} // namespace vd::backup
