// vendrake-db document and template: the files kept with a case, and the
// documents made from templates.
#include "documentcommands.h"

#include "toolout.h"

#include "data/database.h"
#include "data/documentbin.h"
#include "data/documentstore.h"
#include "data/error.h"
#include "documents/core/casevalues.h"
#include "documents/core/documentfiles.h"
#include "documents/core/officefile.h"
#include "documents/core/pdfconvert.h"
#include "platform/atomicfile.h"
#include "platform/filereason.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

using vd::tool::out;
using vd::tool::refuse;

namespace {

int documentUsage() {
    return vd::tool::wrongCommandLine(QStringLiteral("document"));
}

int templateUsage() {
    return vd::tool::wrongCommandLine(QStringLiteral("template"));
}

// An output file is never written over: one that exists is refused before
// any work, and the finished file is linked into its name, which fails
// rather than replaces when another file took the name meanwhile.
void refuseExisting(const QString &out) {
    if (QFileInfo::exists(out) || QFileInfo(out).isSymLink())
        throw vd::Error(
            QStringLiteral("%1 уже существует; существующий файл не перезаписывается").arg(QFileInfo(out).filePath()));
}

// Puts the finished temporary file `temp` under the name `out` (in the same
// folder) without replacing anything, and removes `temp` either way.
void linkInto(const QString &temp, const QString &out) {
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(out);
    int rc = ::link(from.constData(), to.constData());
    const int error = errno;
    if (rc != 0 && error != EEXIST && !QFileInfo::exists(out)) {
        // A file system without hard links: a rename, the name checked just
        // before.
        rc = ::rename(from.constData(), to.constData());
    }
    QFile::remove(temp);
    if (rc != 0)
        throw vd::Error(error == EEXIST
                            ? QStringLiteral("%1 уже существует; существующий файл не перезаписывается").arg(out)
                            : QStringLiteral("не удалось записать %1: %2").arg(out, vd::platform::systemReason(error)));
    vd::platform::syncFolder(QFileInfo(out).absolutePath());
}

// A hidden temporary name beside `out`.
QString tempBeside(const QString &out) {
    const QFileInfo info(out);
    return info.absoluteDir().filePath(
        QStringLiteral(".%1.%2.part").arg(info.fileName()).arg(QCoreApplication::applicationPid()));
}

void writeNewFile(const QString &out, const QByteArray &bytes) {
    const QString temp = tempBeside(out);
    try {
        vd::platform::writeFileAtomically(temp, bytes);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    linkInto(temp, out);
}

// The suffix of a file name, lower case ("" for none).
QString suffixOf(const QString &name) {
    return QFileInfo(name).suffix().toLower();
}

// Takes "--case NUMBER" out of `args`; empty when it is not there.
QString takeCase(QStringList &args) {
    const qsizetype i = args.indexOf(QStringLiteral("--case"));
    if (i < 0 || i + 1 >= args.size())
        return {};
    const QString number = args[i + 1];
    args.remove(i, 2);
    return number;
}

// A template given on the command line: a file, else a stored template's
// name or GUID (a name two templates share is refused).
QByteArray templateBytes(vd::Database &db, const QString &given) {
    if (QFileInfo(given).isFile()) {
        QFile f(given);
        if (!f.open(QIODevice::ReadOnly))
            throw vd::Error(QStringLiteral("не удалось прочитать %1: %2").arg(given, vd::platform::fileReason(f)));
        return f.readAll();
    }
    return vd::documents::templateContent(db, vd::documents::findTemplate(db, given).guid);
}

// A template file read and checked (a damaged one is refused here, not at
// its first use).
QByteArray readTemplateFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw vd::Error(QStringLiteral("не удалось прочитать %1: %2").arg(path, vd::platform::fileReason(f)));
    const QByteArray bytes = f.readAll();
    vd::documents::officeFormat(bytes);
    return bytes;
}

// template fill: the filled file into OUT, whose suffix says what is
// written: the template's own format, or .pdf through LibreOffice.
int fillCommand(vd::Database &db, const QString &templateName, const QString &number, const QString &outPath) {
    refuseExisting(outPath);
    const QString caseGuid = vd::documents::findCaseByNumber(db, number);
    const QByteArray bytes = templateBytes(db, templateName);
    const QMap<QString, QString> values = vd::documents::caseValues(db, caseGuid, QDate::currentDate());
    const vd::documents::FillResult filled = vd::documents::fillTemplate(bytes, values);
    // A field the case leaves empty is pointed out: the document has a gap
    // there.
    QStringList empty;
    for (const QString &field : vd::documents::templateFields(bytes))
        if (values.contains(field) && values.value(field).isEmpty())
            empty << QStringLiteral("{{%1}}").arg(field);
    const QString format = vd::documents::suffixOf(filled.format);
    const QString wanted = suffixOf(outPath);
    if (wanted == QLatin1String("pdf")) {
        QTemporaryDir work;
        if (!work.isValid())
            throw vd::Error(QStringLiteral("не удалось создать временную папку: %1").arg(work.errorString()));
        const QString source = work.filePath(QStringLiteral("document.") + format);
        vd::platform::writeFileAtomically(source, filled.file);
        writeNewFile(outPath, vd::documents::convertToPdf(source));
    } else if (wanted == format) {
        writeNewFile(outPath, filled.file);
    } else {
        throw vd::Error(QStringLiteral("шаблон даёт файл .%1: имя %2 должно оканчиваться на .%1 (или на .pdf, чтобы "
                                       "получить PDF)")
                            .arg(format, QFileInfo(outPath).fileName()));
    }
    if (!filled.unknown.isEmpty())
        out(QStringLiteral("не заполнены: %1").arg(filled.unknown.join(QStringLiteral(", "))));
    if (!empty.isEmpty())
        out(QStringLiteral("пустые значения: %1").arg(empty.join(QStringLiteral(", "))));
    return 0;
}

} // namespace

int documentCommand(const QStringList &given) {
    QStringList args = given;
    if (args.size() < 3)
        return documentUsage();
    const QString sub = args[1];
    const QString path = args[2];
    try {
        if (sub == QLatin1String("add") || sub == QLatin1String("list")) {
            const QString number = takeCase(args);
            if (number.isEmpty())
                return documentUsage();
            const QStringList files = args.mid(3);
            if ((sub == QLatin1String("add")) == files.isEmpty())
                return documentUsage();
            vd::Database db;
            db.open(path);
            vd::documents::requireTables(db);
            const QString caseGuid = vd::documents::findCaseByNumber(db, number);
            if (sub == QLatin1String("list")) {
                for (const vd::documents::DocumentInfo &d : vd::documents::listDocuments(db, caseGuid))
                    out(QStringLiteral("%1\t%2\t%3\t%4")
                            .arg(d.guid, d.fileName)
                            .arg(d.size)
                            .arg(d.addedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
                return 0;
            }
            // Every file or none: one transaction for them all.
            for (const QString &file : files)
                if (!QFileInfo(file).isFile())
                    return refuse(QStringLiteral("нет файла %1").arg(file));
            vd::Transaction tx(db, vd::Transaction::Kind::Write);
            QStringList added;
            for (const QString &file : files)
                added << vd::documents::addCaseFile(db, caseGuid, file);
            tx.commit();
            for (int i = 0; i < files.size(); ++i)
                out(QStringLiteral("%1\t%2").arg(added[i], QFileInfo(files[i]).fileName()));
            return 0;
        }
        if (sub == QLatin1String("get")) {
            if (args.size() != 5)
                return documentUsage();
            const QString outPath = args[4];
            refuseExisting(outPath);
            vd::Database db;
            db.open(path);
            const vd::documents::DocumentInfo info = vd::documents::documentInfo(db, args[3]);
            // The file keeps its kind: a .pdf is not written under a .docx's name.
            if (suffixOf(info.fileName) != suffixOf(outPath))
                throw vd::Error(QStringLiteral("документ «%1» — файл %2: имя %3 должно оканчиваться так же")
                                    .arg(info.fileName,
                                         suffixOf(info.fileName).isEmpty() ? QStringLiteral("без расширения")
                                                                           : QLatin1Char('.') + suffixOf(info.fileName),
                                         QFileInfo(outPath).fileName()));
            const QString temp = tempBeside(outPath);
            try {
                vd::documents::saveDocument(db, info.guid, temp);
            } catch (...) {
                QFile::remove(temp);
                throw;
            }
            linkInto(temp, outPath);
            return 0;
        }
    } catch (const vd::Error &e) {
        return refuse(QStringLiteral("%1: %2").arg(path, e.message()));
    }
    return documentUsage();
}

int templateCommand(const QStringList &given) {
    QStringList args = given;
    if (args.size() < 3)
        return templateUsage();
    const QString sub = args[1];
    const QString path = args[2];
    try {
        if (sub == QLatin1String("fill")) {
            const QString number = takeCase(args);
            if (number.isEmpty() || args.size() != 5)
                return templateUsage();
            vd::Database db;
            db.open(path);
            return fillCommand(db, args[3], number, args[4]);
        }
        if (sub == QLatin1String("add")) {
            QString name;
            if (const qsizetype i = args.indexOf(QStringLiteral("--name")); i >= 0) {
                if (i + 1 >= args.size())
                    return templateUsage();
                name = args[i + 1];
                args.remove(i, 2);
            }
            if (args.size() != 4)
                return templateUsage();
            const QByteArray bytes = readTemplateFile(args[3]);
            vd::Database db;
            db.open(path);
            const QString fileName = QFileInfo(args[3]).fileName();
            out(vd::documents::addTemplate(db, name.isEmpty() ? QFileInfo(args[3]).completeBaseName() : name, fileName,
                                           bytes));
            return 0;
        }
        if (sub == QLatin1String("list") && args.size() == 3) {
            vd::Database db;
            db.open(path);
            vd::documents::requireTables(db);
            for (const vd::documents::TemplateInfo &t : vd::documents::listTemplates(db))
                out(QStringLiteral("%1\t%2\t%3\t%4").arg(t.guid, t.name, t.fileName).arg(t.size));
            return 0;
        }
        const bool oneTemplate = sub == QLatin1String("fields") || sub == QLatin1String("delete");
        const bool withValue = sub == QLatin1String("rename") || sub == QLatin1String("replace");
        if ((oneTemplate && args.size() == 4) || (withValue && args.size() == 5)) {
            const QByteArray bytes = sub == QLatin1String("replace") ? readTemplateFile(args[4]) : QByteArray();
            vd::Database db;
            db.open(path);
            const vd::documents::TemplateInfo t = vd::documents::findTemplate(db, args[3]);
            if (sub == QLatin1String("fields")) {
                // Each placeholder once, in the order met, with whether the
                // case's values know it.
                const QMap<QString, QString> known = vd::documents::placeholderNames();
                for (const QString &field : vd::documents::templateFields(vd::documents::templateContent(db, t.guid)))
                    out(known.contains(field) ? field : QStringLiteral("%1\tнеизвестное поле").arg(field));
            } else if (sub == QLatin1String("delete")) {
                vd::documents::deleteTemplate(db, t.guid);
            } else if (sub == QLatin1String("rename")) {
                vd::documents::renameTemplate(db, t.guid, args[4]);
            } else {
                vd::documents::replaceTemplate(db, t.guid, QFileInfo(args[4]).fileName(), bytes);
            }
            return 0;
        }
    } catch (const vd::Error &e) {
        return refuse(QStringLiteral("%1: %2").arg(path, e.message()));
    }
    return templateUsage();
}
