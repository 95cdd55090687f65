/*
 * Hands addresses and local files to the desktop's applications and locates the help page.
 * Addresses go through QDesktopServices; a file goes to a child process, whose failure to start or
 * exit code is turned into a Russian reason for the caller's callback. Plain globals hold a
 * recording switch, the recorded addresses and a replacement opener, so tests can see what would
 * have been opened.
 */
#include "desktop.h"

#include "folders.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace vd::desktop {

namespace {
bool g_recording = false;
QList<QUrl> g_opened;
// Empty means that openFile() looks xdg-open up in PATH on each call.
QString g_opener;

// xdg-open's exit codes in words.
QString openerFailure(int code, const QString &path) {
    switch (code) {
    case 2:
        return QStringLiteral("файл %1 не найден").arg(path);
    case 3:
        // suffix() is the part after the last dot: "a.tar.gz" is reported as «.gz».
        return QStringLiteral("на компьютере нет приложения, которое открывает файлы «.%1»")
            .arg(QFileInfo(path).suffix());
    case 4:
        return QStringLiteral("приложение для файлов «.%1» не смогло открыть файл").arg(QFileInfo(path).suffix());
    default:
        return QStringLiteral("открытие файла закончилось ошибкой (код %1)").arg(code);
    }
}
} // namespace

void open(const QUrl &url) {
    if (g_recording) {
        g_opened << url;
        return;
    }
    QDesktopServices::openUrl(url);
}

void openFile(const QString &path, QObject *context, std::function<void(const QString &reason)> failed) {
    if (g_recording && g_opener.isEmpty()) {
        g_opened << QUrl::fromLocalFile(path);
        return;
    }
    const QString program = g_opener.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : g_opener;
    if (program.isEmpty()) {
        // The callback runs here before openFile() returns, so the caller must be ready for it
        // during the call.
        failed(QStringLiteral("не найдена программа xdg-open (пакет xdg-utils), которая открывает файлы приложением "
                              "рабочего стола"));
        return;
    }
    // The process belongs to `context`: a failure arriving after the
    // window went is not reported. xdg-open may wait for the application
    // (the generic desktop): the program does not wait for it.
    auto *process = new QProcess(context);
    process->setProgram(program);
    process->setArguments({path});
    // Nobody reads the output; without the null device QProcess would keep it in memory.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed, program](QProcess::ProcessError e) {
        // A crash raises this signal and finished() too, so only a failed start, after which
        // finished() never comes, is reported here.
        if (e != QProcess::FailedToStart)
            return;
        failed(QStringLiteral("не удалось запустить %1").arg(program));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, path](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             failed(status == QProcess::NormalExit
                                        ? openerFailure(code, path)
                                        : QStringLiteral("программа открытия файла завершилась аварийно"));
                         process->deleteLater();
                     });
    if (g_recording)
        g_opened << QUrl::fromLocalFile(path);
    // Started after both connections, so no signal is missed.
    process->start();
}

QString helpFile() {
    return platform::programFilesFolder() + QStringLiteral("help/index.html");
}

namespace testing {
void setRecording(bool on) {
    g_recording = on;
}
void setOpener(const QString &program) {
    g_opener = program;
}
QList<QUrl> takeOpened() {
    QList<QUrl> r;
    // The swap leaves the list empty for the next round of recording.
    r.swap(g_opened);
    return r;
}
} // namespace testing

} // namespace vd::desktop
