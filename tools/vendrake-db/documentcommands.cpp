// vendrake-db document and template: the files kept with a case, and the
// documents made from templates.
#include "documentcommands.h"

#include "toolout.h"

#include "data/database.h"
#include "data/documentstore.h"
#include "data/error.h"
#include "documents/core/casevalues.h"
#include "documents/core/documentfiles.h"
#include "documents/core/officefile.h"
#include "platform/atomicfile.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using vd::tool::out;
using vd::tool::refuse;

namespace {

int documentUsage() {
    return vd::tool::wrongCommandLine(QStringLiteral("document"));
}

int templateUsage() {
    return vd::tool::wrongCommandLine(QStringLiteral("template"));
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
// name or GUID.
QByteArray templateBytes(vd::Database &db, const QString &given) {
    if (QFileInfo(given).isFile()) {
        QFile f(given);
        if (!f.open(QIODevice::ReadOnly))
            throw vd::Error(QStringLiteral("не удалось прочитать %1: %2").arg(given, f.errorString()));
        return f.readAll();
    }
    for (const vd::documents::TemplateInfo &t : vd::documents::listTemplates(db))
        if (t.guid == given || t.name == given)
            return vd::documents::templateContent(db, t.guid);
    throw vd::Error(QStringLiteral("нет ни файла, ни шаблона в базе с именем %1").arg(given));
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
            vd::Database db;
            db.open(path);
            vd::documents::saveDocument(db, args[3], args[4]);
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
            const QString caseGuid = vd::documents::findCaseByNumber(db, number);
            const QByteArray bytes = templateBytes(db, args[3]);
            const vd::documents::FillResult filled =
                vd::documents::fillTemplate(bytes, vd::documents::caseValues(db, caseGuid, QDate::currentDate()));
            vd::platform::writeFileAtomically(args[4], filled.file);
            if (!filled.unknown.isEmpty())
                out(QStringLiteral("не заполнены: %1").arg(filled.unknown.join(QStringLiteral(", "))));
            return 0;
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
            QFile f(args[3]);
            if (!f.open(QIODevice::ReadOnly))
                return refuse(QStringLiteral("не удалось прочитать %1: %2").arg(args[3], f.errorString()));
            const QByteArray bytes = f.readAll();
            vd::documents::officeFormat(bytes); // a damaged file is refused here, not at its first use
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
    } catch (const vd::Error &e) {
        return refuse(QStringLiteral("%1: %2").arg(path, e.message()));
    }
    return templateUsage();
}
