#pragma once

#include "error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QIODevice;

namespace vd {

class Database;
class Statement;

// The files kept with a case, and the templates documents are made from,
// stored in the database so that every workstation of a server sees them and
// every copy holds them.
//
// A document's content is kept in parts of at most kDocumentPartBytes in the
// table `document_part` (the document's GUID and the part's number): a file
// of a gigabyte never passes through memory whole, and no value comes near
// the largest an SQLite value may be (a billion bytes). A file's parts are
// read back through SQLite's incremental BLOB I/O straight into the reader's
// buffer; a server sends them one statement per part.
namespace documents {

inline constexpr char kDocumentTable[] = "document";
inline constexpr char kPartTable[] = "document_part";
inline constexpr char kTemplateTable[] = "document_template";
inline constexpr qint64 kDocumentPartBytes = 1 << 20;

// True when the database has the document tables (an upgrade step adds them).
bool available(Database &db);
// Makes the three tables (inside the caller's transaction); on a server the
// documents and templates send the change notices other tables send.
void createTables(Database &db);
// Throws the one message that asks for `vendrake-db upgrade` when the tables
// are missing.
void requireTables(Database &db);

// Told how many bytes of `total` are done; returns false to stop the work,
// which then throws Cancelled and leaves nothing of it behind.
using Progress = std::function<bool(qint64 done, qint64 total)>;

class Cancelled : public Error {
public:
    Cancelled();
};

struct DocumentInfo {
    QString guid;
    QString caseGuid;
    QString fileName;
    qint64 size = 0;
    QString sha256; // lower-case hex
    QDateTime addedAt;
    QString addedBy;
};

// What a new document is: its case, its name and, for search, its text.
struct NewDocument {
    QString caseGuid;
    QString fileName;
    QString text;
};

// Stores `size` bytes read from `in` as a document of the case, in one
// transaction (or savepoint of the caller's); returns its GUID. A short read,
// a failed write or a cancel leaves nothing. The insert is recorded in the
// history.
QString addDocument(Database &db, const NewDocument &doc, QIODevice &in, qint64 size, const Progress &progress = {});
// The same for a file on disk.
QString addDocumentFile(Database &db, const NewDocument &doc, const QString &path, const Progress &progress = {});

// The documents of a case, by name; of every case with an empty GUID.
std::vector<DocumentInfo> listDocuments(Database &db, const QString &caseGuid);
// One document; throws when there is none with that GUID.
DocumentInfo documentInfo(Database &db, const QString &guid);

// Hands the content to `sink` part by part (at most kDocumentPartBytes at a
// time) and checks its size and SHA-256 against the stored ones at the end:
// a damaged document throws (the sink has then seen wrong bytes; the file
// writers below remove what they wrote).
void readDocument(Database &db, const QString &guid, const std::function<void(const char *, qint64)> &sink,
                  const Progress &progress = {});
// Writes the content to `path` (a temporary file beside it, flushed and
// renamed into place, mode 0600); a failure or cancel leaves `path` as it
// was.
void saveDocument(Database &db, const QString &guid, const QString &path, const Progress &progress = {});

// Renames (the stored name only; the kind stays, see keptKindName in
// documentbin.h) and deletes (into the case's recycle bin, documentbin.h),
// each recorded in the history.
void renameDocument(Database &db, const QString &guid, const QString &fileName);
void deleteDocument(Database &db, const QString &guid);

// Templates: small files read and written whole.
struct TemplateInfo {
    QString guid;
    QString name; // what the list shows
    QString fileName;
    qint64 size = 0;
    QDateTime addedAt;
    QString addedBy;
};
QString addTemplate(Database &db, const QString &name, const QString &fileName, const QByteArray &content);
std::vector<TemplateInfo> listTemplates(Database &db);
QByteArray templateContent(Database &db, const QString &guid);
void deleteTemplate(Database &db, const QString &guid);

// A binary value as the engine takes it bound (a server's bytea travels as
// hex text), and one read from column `c` of the current row.
QVariant blobParameter(Database &db, const QByteArray &bytes);
QByteArray blobValue(Statement &st, int c);

} // namespace documents

} // namespace vd
