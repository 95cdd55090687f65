// Writes the manual pages of vendrake and vendrake-db into the folder given
// as the only argument.
#include "manual.h"
#include "platform/manual.h"
#include "platform/version.h"
#include "shell/core/programmanual.h"

#include <QDir>
#include <QFile>

#include <cstdio>

// Renders two manuals with manPage, stamped with the program's version and release date, and
// writes each as UTF-8 to its program name plus ".1". Wrong usage exits with 2; the first folder
// or file that fails exits with 1, leaving pages already written in place.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vendrake-manpages FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "vendrake-manpages: cannot make %s\n", argv[1]);
        return 1;
    }
    for (const vd::platform::Manual *m : {&vd::programManual(), &dbToolManual()}) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(m->program) + QStringLiteral(".1");
        QFile f(path);
        const QByteArray text =
            vd::platform::manPage(*m, vd::platform::programVersion(), vd::platform::programReleaseDate()).toUtf8();
        // QFile buffers writes, so a full disk may show up only at flush().
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush()) {
            std::fprintf(stderr, "vendrake-manpages: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
