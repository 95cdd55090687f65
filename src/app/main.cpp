#include "app/application.h"
#include "shell/core/programmanual.h"

#include <QStringList>

int main(int argc, char **argv) {
    // --help and --version are answered before any window system is needed.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto code = vd::platform::answerInfoOption(arguments, vd::programManual()))
        return *code;
    return vd::runApplication(argc, argv);
}
