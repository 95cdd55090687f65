#include "pdfconvert.h"

#include "data/error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace vd::documents {

namespace {

// Why LibreOffice did not convert, in Russian: its own output is English
// and mostly warnings that say nothing of the document (its Java helper
// "javaldx", fonts), which are left out.
QString libreOfficeReason(const QByteArray &output, int code) {
    const QString text = QString::fromLocal8Bit(output);
    if (text.contains(QLatin1String("source file could not be loaded")))
        return QStringLiteral(": файл не читается как документ (повреждён или не того вида, что говорит его имя)");
    if (text.contains(QLatin1String("no export filter")))
        return QStringLiteral(": LibreOffice не умеет сохранять такой документ в PDF");
    return code != 0 ? QStringLiteral(" (код завершения %1)").arg(code)
                     : QStringLiteral(": LibreOffice закончил работу, но файла PDF нет");
}

} // namespace

QString sofficeProgram() {
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QByteArray convertToPdf(const QString &path, int timeoutMs, const Progress &progress) {
    const QString program = sofficeProgram();
    if (program.isEmpty())
        throw Error(QStringLiteral("Для сохранения в PDF нужен LibreOffice: установите пакет %1 "
                                   "(sudo apt-get install %1)")
                        .arg(QLatin1String(kLibreOfficePackage)));
    // The profile and the output live in a private folder of this
    // conversion, removed with it.
    QTemporaryDir work;
    if (!work.isValid())
        throw Error(QStringLiteral("Не удалось создать временную папку: %1").arg(work.errorString()));
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    QProcess p;
    p.setProgram(program);
    p.setArguments({QStringLiteral("-env:UserInstallation=%1").arg(QUrl::fromLocalFile(profile).toString()),
                    QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                    QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), out,
                    QFileInfo(path).absoluteFilePath()});
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    if (!p.waitForStarted())
        throw Error(QStringLiteral("Не удалось запустить %1: %2").arg(program, p.errorString()));
    QElapsedTimer clock;
    clock.start();
    const auto stop = [&p] {
        p.kill();
        p.waitForFinished(5000);
    };
    // waitForFinished is false both on its own time-out and once the
    // process has ended before the call: the state tells which.
    while (!p.waitForFinished(progress ? 100 : timeoutMs) && p.state() != QProcess::NotRunning) {
        if (clock.elapsed() >= timeoutMs) {
            stop();
            throw Error(QStringLiteral("LibreOffice не закончил преобразование в PDF за %1 с; оно прервано")
                            .arg(timeoutMs / 1000));
        }
        if (progress && !progress(clock.elapsed(), timeoutMs)) {
            stop();
            throw Cancelled();
        }
    }
    const QString pdf = QDir(out).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".pdf"));
    QFile f(pdf);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("LibreOffice не преобразовал документ «%1» в PDF%2")
                        .arg(QFileInfo(path).fileName(), libreOfficeReason(p.readAll(), p.exitCode())));
    return f.readAll();
}

} // namespace vd::documents
