/*
 * Keeps documents and templates in the database, on SQLite or a server. A document is one
 * descriptive row plus its content cut into numbered rows of the part table, found by the GUID in
 * their "Document" column: the document's own GUID for current or deleted content, a version's
 * GUID for earlier content. Deleting, restoring and versioning therefore move rows or change that
 * GUID and never copy content. The SHA-256 is computed while the parts are written and compared
 * again when they are read. Changes to documents and templates run in a nested write transaction
 * that is committed last, so an error or a cancelled progress callback leaves before the commit.
 */
#include "documentstore.h"
#include "documentbin.h"

#include "changelog.h"
#include "database.h"
#include "platform/atomicfile.h"
#include "platform/filereason.h"
#include "platform/sha256.h"
#include "schema.h"
#include "sqliteengine.h"
#include "sqltext.h"
#include "storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <future>
#include <memory>
#include <unistd.h>

namespace vd::documents {

namespace {

// Table names reach the SQL text through arg(), since a placeholder can stand only for a value,
// not for an identifier.
QString q(const char *name) {
    return quoteIdentifier(QString::fromLatin1(name));
}

bool tableExists(Database &db, const char *table) {
    Statement st(db, db.isServer() ? QStringLiteral("SELECT 1 WHERE to_regclass(?) IS NOT NULL")
                                   : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    // to_regclass() parses its argument as an SQL identifier and folds unquoted capitals to lower
    // case, so the server gets the quoted name. sqlite_master stores the bare name and compares it
    // as a plain string, where quotes would never match.
    st.bind(1, db.isServer() ? q(table) : QString::fromLatin1(table));
    return st.step();
}

// The fields run from year to second with leading zeros, so the text sorts in order of time:
// "2024-03-05 09:07:00" comes before "2024-03-05 10:00:00". The ORDER BY clauses on these columns
// rely on that where the column holds text. Fractions of a second are dropped.
QString stamp(const QDateTime &when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Text that does not parse gives an invalid QDateTime instead of an error, so one bad stamp does
// not stop a whole list from being read.
QDateTime readStamp(Statement &st, int c) {
    const QByteArray text = st.text(c).toUtf8();
    const StoredDateTime parsed = parseStoredDateTime(text);
    return parsed.ok ? makeDateTime(parsed.date, parsed.time) : QDateTime();
}

QJsonObject fields(const DocumentInfo &d) {
    // The size goes in as a double, the number type of JSON in Qt; whole numbers stay exact up to
    // 2^53, far above any file size met here.
    return QJsonObject{{QStringLiteral("GUID"), d.guid},         {QStringLiteral("CaseGUID"), d.caseGuid},
                       {QStringLiteral("FileName"), d.fileName}, {QStringLiteral("FileSize"), double(d.size)},
                       {QStringLiteral("Sha256"), d.sha256},     {QStringLiteral("AddedAt"), stamp(d.addedAt)},
                       {QStringLiteral("AddedBy"), d.addedBy}};
}

// readInfo() takes these columns by position and insertDocumentRow() binds its values in the same
// order, so a change here must be made in both. listDeleted() also counts on there being seven of
// them.
const QString kInfoColumns =
    QStringLiteral("\"GUID\", \"CaseGUID\", \"FileName\", \"FileSize\", \"Sha256\", \"AddedAt\", \"AddedBy\"");

// The query must select kInfoColumns first; columns after them are left to the caller.
DocumentInfo readInfo(Statement &st) {
    DocumentInfo d;
    d.guid = st.text(0);
    d.caseGuid = st.text(1);
    d.fileName = st.text(2);
    d.size = st.int64(3);
    d.sha256 = st.text(4);
    d.addedAt = readStamp(st, 5);
    d.addedBy = st.text(6);
    return d;
}

// An empty callback means no progress is wanted. One that returns false cancels: Cancelled is
// thrown from here and unwinds through the caller's transaction before its commit.
void report(const Progress &progress, qint64 done, qint64 total) {
    if (progress && !progress(done, total))
        throw Cancelled();
}

// Writes the parts of one document: a file binds each part straight from the
// read buffer; a server takes it as hex text (its bytea input).
class PartWriter {
public:
    // Exactly one of the two statements is prepared, and write() tells the engine by whether
    // m_file holds one.
    PartWriter(Database &db, const QString &guid) : m_db(db), m_guid(guid) {
        const QString sql =
            QStringLiteral("INSERT INTO %1 (\"Document\", \"Seq\", \"Data\") VALUES (?, ?, ?)").arg(q(kPartTable));
        if (db.isServer()) {
            m_server = Statement(db, sql);
        } else {
            m_file = SqliteStatement(db.handle(), sql);
            // Kept as a member because write() binds it with SQLITE_STATIC: SQLite holds only the
            // pointer, so the bytes must live as long as the statement.
            m_guidUtf8 = guid.toUtf8();
        }
    }
    void write(const char *data, qint64 n) {
        if (m_file.get()) {
            sqlite3_stmt *st = m_file.get();
            sqlite3_reset(st);
            sqlite3_bind_text(st, 1, m_guidUtf8.constData(), int(m_guidUtf8.size()), SQLITE_STATIC);
            sqlite3_bind_int64(st, 2, m_seq);
            // SQLITE_STATIC saves a copy of the part, on the condition that the caller leaves the
            // buffer alone until write() returns. The size must fit an int, which holds as
            // writeParts() passes at most kDocumentPartBytes.
            sqlite3_bind_blob(st, 3, data, int(n), SQLITE_STATIC);
            const int rc = sqlite3_step(st);
            // Resetting at once ends the insert instead of leaving the statement active until the
            // next part. The step's own result is kept in rc for the check.
            sqlite3_reset(st);
            if (rc != SQLITE_DONE)
                throw Error(sqliteMessage(m_db.handle()));
        } else {
            m_server.reset();
            m_server.bind(1, m_guid);
            m_server.bind(2, m_seq);
            // fromRawData() only wraps the caller's buffer, and blobParameter() turns it into new
            // hex text on a server, so nothing bound here points into the buffer afterwards.
            m_server.bind(3, blobParameter(m_db, QByteArray::fromRawData(data, qsizetype(n))));
            m_server.step();
        }
        // Parts are numbered 0, 1, 2 without gaps. readDocument() asks a server for them in just
        // that way and stops at the first number it does not find.
        ++m_seq;
    }

private:
    Database &m_db;
    QString m_guid;
    QByteArray m_guidUtf8;
    SqliteStatement m_file;
    Statement m_server;
    qint64 m_seq = 0;
};

void insertDocumentRow(Database &db, const DocumentInfo &d, const QString &text) {
    Statement st(db, QStringLiteral("INSERT INTO %1 (%2, \"Text\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                         .arg(q(kDocumentTable), kInfoColumns));
    // Seven values for kInfoColumns, then the search text, matching the eight placeholders in
    // order.
    const QVariantList values{d.guid, d.caseGuid, d.fileName, d.size, d.sha256, stamp(d.addedAt), d.addedBy, text};
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    st.step();
}

// Writes `size` bytes read from `in` as the parts of `guid`; returns their
// SHA-256 (hex).
QString writeParts(Database &db, const QString &guid, const QString &fileName, QIODevice &in, qint64 size,
                   const Progress &progress) {
    platform::Sha256 hash;
    {
        PartWriter parts(db, guid);
        // Two buffers: while one part is written to the database (this
        // thread, the connection's) and hashed (another core), the next part
        // is read from the file into the other buffer (a third task). Both
        // tasks are joined before either buffer is touched again, also when
        // the write throws.
        QByteArray buffers[2] = {QByteArray(qsizetype(kDocumentPartBytes), Qt::Uninitialized),
                                 QByteArray(qsizetype(kDocumentPartBytes), Qt::Uninitialized)};
        // Reads the part that starts at `done` into `into`. One read() may return less than was
        // asked for, so it repeats until the part is full. It shares `in` with the calling thread,
        // which does not touch the device while a reading task runs.
        const auto readPart = [&in, &fileName, size](char *into, qint64 done) {
            const qint64 want = qMin(kDocumentPartBytes, size - done);
            qint64 got = 0;
            while (got < want) {
                const qint64 n = in.read(into + got, want - got);
                // Zero means the file ended early, a negative number means a read error; either
                // way the content would be shorter than the size announced, so it is refused.
                if (n <= 0)
                    throw Error(
                        QStringLiteral("Файл «%1» прочитан не полностью (%2 из %3 байт)%4")
                            .arg(fileName)
                            .arg(done + got)
                            .arg(size)
                            .arg(in.errorString().isEmpty() ? QString() : QStringLiteral(": ") + in.errorString()));
                got += n;
            }
        };
        qint64 done = 0;
        report(progress, 0, size);
        // An empty file writes no part at all: the loop below is skipped and the hash is that of
        // no bytes. readDocument() accepts this, since zero bytes read equal the recorded size.
        if (size > 0)
            readPart(buffers[0].data(), 0);
        // `done` counts the bytes already stored, and the buffer at `current` holds the part that
        // starts there. With parts of P bytes and a size of 2P + 10, the passes store P, P and 10
        // bytes from buffers 0, 1 and 0; the last pass starts no reading task because nothing
        // follows it.
        for (int current = 0; done < size; current ^= 1) {
            const qint64 want = qMin(kDocumentPartBytes, size - done);
            const char *part = buffers[current].constData();
            char *next = buffers[current ^ 1].data();
            std::future<void> hashing = std::async(std::launch::async, [&hash, part, want] { hash.add(part, want); });
            std::future<void> reading;
            if (done + want < size)
                reading = std::async(std::launch::async, [&readPart, next, at = done + want] { readPart(next, at); });
            // Uses wait(), not get(): get() would rethrow a task's own error in place of the one
            // caught from the database write.
            const auto join = [&] {
                hashing.wait();
                if (reading.valid())
                    reading.wait();
            };
            try {
                parts.write(part, want);
            } catch (...) {
                join();
                throw;
            }
            // The hash depends on the order of the bytes, so this part must be finished before the
            // next pass adds another. get() also rethrows a task's failure on this thread, before
            // the part is counted as done.
            hashing.get();
            if (reading.valid())
                reading.get();
            done += want;
            report(progress, done, size);
        }
        // A file that grew while it was read is refused rather than cut.
        char extra = 0;
        if (in.read(&extra, 1) > 0)
            throw Error(QStringLiteral("Файл «%1» изменился во время чтения").arg(fileName));
    }
    return QString::fromLatin1(hash.hexResult());
}

// The names the engines give the types of the documents' tables.
struct ColumnTypes {
    QString varchar, size, stamp, text, blob;
};

ColumnTypes columnTypes(Database &db) {
    // The values fill the struct by position (varchar, size, stamp, text, blob). All are QString,
    // so two swapped ones would still compile.
    if (db.isServer())
        return {QStringLiteral("varchar"), QStringLiteral("bigint"), QStringLiteral("timestamp"),
                QStringLiteral("text"), QStringLiteral("bytea")};
    return {QStringLiteral("VARCHAR"), QStringLiteral("INTEGER"), QStringLiteral("DATETIME"), QStringLiteral("TEXT"),
            QStringLiteral("BLOB")};
}

// A document's row as `document` holds it; the recycle bin keeps the same
// row with when and by whom it was deleted.
QString documentRowColumns(const ColumnTypes &t) {
    // Ends without a comma or line break: createTables() closes the list right after it, while
    // createBinAndVersionTables() appends a comma and its two further columns.
    return QStringLiteral("  \"GUID\" %1(38) PRIMARY KEY,\n"
                          "  \"CaseGUID\" %1(38),\n"
                          "  \"FileName\" %1(255),\n"
                          "  \"FileSize\" %2,\n"
                          "  \"Sha256\" %1(64),\n"
                          "  \"AddedAt\" %3,\n"
                          "  \"AddedBy\" %1(255),\n"
                          "  \"Text\" %4")
        .arg(t.varchar, t.size, t.stamp, t.text);
}

} // namespace

Cancelled::Cancelled() : Error(QStringLiteral("Операция отменена")) {}

// The functions that list things use this to return an empty list on a database without the
// tables; those that need the tables go through requireTables() and throw.
bool available(Database &db) {
    return tableExists(db, kDocumentTable) && tableExists(db, kPartTable) && tableExists(db, kTemplateTable);
}

void requireTables(Database &db) {
    if (!available(db))
        throw Error(QStringLiteral("В базе данных нет таблиц документов: обновите её (vendrake-db upgrade)"));
}

void createTables(Database &db) {
    const bool server = db.isServer();
    const ColumnTypes t = columnTypes(db);
    const QString &varchar = t.varchar, &sizeType = t.size, &stampType = t.stamp, &blobType = t.blob;
    // The text is what search finds a document by (taken from a .docx, .odt
    // or PDF when it is added).
    db.exec(QStringLiteral("CREATE TABLE %1 (\n").arg(q(kDocumentTable)) + documentRowColumns(t) +
            QStringLiteral("\n)"));
    db.exec(QStringLiteral("CREATE INDEX %1 ON %2 (\"CaseGUID\")")
                .arg(quoteIdentifier(QStringLiteral("document_case")), q(kDocumentTable)));
    // The key keeps a content from having two parts with one number and serves the lookup by
    // "Document" in order of "Seq". "Document" carries no foreign key because it may hold a
    // version's GUID as well as a document's. On SQLite the table must keep its rowid, since
    // readDocument() opens the parts by it and incremental BLOB I/O does not work without one.
    db.exec(QStringLiteral("CREATE TABLE %1 (\n"
                           "  \"Document\" %2(38) NOT NULL,\n"
                           "  \"Seq\" INTEGER NOT NULL,\n"
                           "  \"Data\" %3 NOT NULL,\n"
                           "  PRIMARY KEY (\"Document\", \"Seq\")\n"
                           ")")
                .arg(q(kPartTable), varchar, blobType));
    // A template's content sits whole in one column, not in parts, so it passes through memory as
    // one QByteArray when it is stored or read.
    db.exec(QStringLiteral("CREATE TABLE %1 (\n"
                           "  \"GUID\" %2(38) PRIMARY KEY,\n"
                           "  \"Name\" %2(255),\n"
                           "  \"FileName\" %2(255),\n"
                           "  \"FileSize\" %3,\n"
                           "  \"AddedAt\" %4,\n"
                           "  \"AddedBy\" %2(255),\n"
                           "  \"Content\" %5\n"
                           ")")
                .arg(q(kTemplateTable), varchar, sizeType, stampType, blobType));
    if (server) {
        // Parts are compressed files or media already: the server stores
        // them as they come instead of trying to compress each one.
        db.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN \"Data\" SET STORAGE EXTERNAL").arg(q(kPartTable)));
        // The list of a case's documents and the templates follow another
        // workstation's changes as every other table does.
        if (hasRowChangeNotices(db))
            for (const char *table : {kDocumentTable, kTemplateTable})
                for (const QString &sql : rowNoticeTriggerSql(QString::fromLatin1(table)))
                    db.exec(sql);
    }
}

QVariant blobParameter(Database &db, const QByteArray &bytes) {
    // SQLite takes the bytes as they are. For a server they become bytea's hex input form: the two
    // bytes 01 and AB turn into the six characters \x01ab, hence the reserve of 2 + 2n.
    if (!db.isServer())
        return bytes;
    QByteArray hex;
    hex.reserve(2 + bytes.size() * 2);
    hex += "\\x";
    hex += bytes.toHex();
    return hex;
}

// The reverse of blobParameter(), for one column of the current row. The result owns its bytes, so
// it stays valid after the statement moves on. NULL gives an empty array; the text \x01ab gives
// the two bytes 01 and AB.
QByteArray blobValue(Statement &st, int c) {
    Cell cell;
    const Fetch fetch = Fetch::Native;
    st.readRow(&cell, &fetch, c, 1);
    if (cell.type == CellType::Null)
        return {};
    if (cell.type == CellType::Blob)
        return QByteArray(cell.data, cell.len);
    // A server's bytea in its text form: "\x" and hex digits.
    if (cell.len >= 2 && cell.data[0] == '\\' && cell.data[1] == 'x')
        return QByteArray::fromHex(QByteArray::fromRawData(cell.data + 2, cell.len - 2));
    return QByteArray(cell.data, cell.len);
}

// `in` must be open for reading and give exactly `size` bytes from where it stands: writeParts()
// refuses both a shorter and a longer input.
QString addDocument(Database &db, const NewDocument &doc, QIODevice &in, qint64 size, const Progress &progress) {
    requireTables(db);
    if (doc.fileName.trimmed().isEmpty())
        throw Error(QStringLiteral("У документа нет имени файла"));
    DocumentInfo d;
    d.guid = newRecordGuid();
    d.caseGuid = doc.caseGuid;
    d.fileName = doc.fileName;
    d.size = size;
    d.addedAt = currentDateTimeToSecond();
    d.addedBy = changelog::systemUser();
    Transaction scope(db, Transaction::Kind::NestedWrite);
    // The parts go in before the document's row because the row needs their hash, which is known
    // only once the last byte has been read. The shared transaction keeps parts without a row from
    // being committed.
    d.sha256 = writeParts(db, d.guid, doc.fileName, in, size, progress);
    insertDocumentRow(db, d, doc.text);
    changelog::record(db, QString::fromLatin1(kDocumentTable), d.guid, changelog::Action::Insert, {}, fields(d));
    scope.commit();
    return d.guid;
}

QString addDocumentFile(Database &db, const NewDocument &doc, const QString &path, const Progress &progress) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл «%1»: %2").arg(path, platform::fileReason(f)));
    // The path supplies a name only when the caller gave none: "/tmp/claim.pdf" is then stored as
    // "claim.pdf".
    NewDocument named = doc;
    if (named.fileName.isEmpty())
        named.fileName = QFileInfo(path).fileName();
    return addDocument(db, named, f, f.size(), progress);
}

std::vector<DocumentInfo> listDocuments(Database &db, const QString &caseGuid) {
    std::vector<DocumentInfo> out;
    if (!available(db))
        return out;
    // An empty case GUID drops the WHERE clause and its placeholder together, so nothing may be
    // bound in that case.
    Statement st(db, QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY \"FileName\", \"AddedAt\"")
                         .arg(kInfoColumns, q(kDocumentTable),
                              caseGuid.isEmpty() ? QString() : QStringLiteral("WHERE \"CaseGUID\" = ?")));
    if (!caseGuid.isEmpty())
        st.bind(1, caseGuid);
    while (st.step())
        out.push_back(readInfo(st));
    return out;
}

// Looks only among the current documents. One in the recycle bin has its row in another table and
// counts as not found.
DocumentInfo documentInfo(Database &db, const QString &guid) {
    requireTables(db);
    Statement st(db, QStringLiteral("SELECT %1 FROM %2 WHERE \"GUID\" = ?").arg(kInfoColumns, q(kDocumentTable)));
    st.bind(1, guid);
    if (!st.step())
        throw Error(QStringLiteral("Документ %1 не найден").arg(guid));
    return readInfo(st);
}

void readDocument(Database &db, const QString &guid, const std::function<void(const char *, qint64)> &sink,
                  const Progress &progress) {
    // The bytes reach the sink before they are verified, since the size and hash are compared only
    // at the end. A caller must not treat what it received as good until this function has
    // returned; saveDocument() writes to a temporary file for this reason.
    const DocumentInfo d = documentInfo(db, guid);
    platform::Sha256 hash;
    qint64 done = 0;
    // The hashing task must end before this returns, because the caller refills the same buffer
    // for the next piece. If the sink throws, the future's destructor waits for the task, so the
    // buffer is not freed while it is being hashed.
    auto take = [&](const char *data, qint64 n) {
        // Hashed on another core while the sink takes the same bytes.
        std::future<void> hashing = std::async(std::launch::async, [&hash, data, n] { hash.add(data, n); });
        sink(data, n);
        hashing.get();
        done += n;
        report(progress, done, d.size);
    };
    report(progress, 0, d.size);
    if (!db.isServer()) {
        // The parts' row ids first (a small list), then each part read by
        // incremental BLOB I/O into one buffer.
        std::vector<std::pair<qint64, qint64>> parts;
        {
            // ORDER BY "Seq" puts the row ids in the order of the content; the ids themselves need
            // not ascend.
            SqliteStatement st(db.handle(), QStringLiteral("SELECT rowid, length(\"Data\") FROM %1 WHERE "
                                                           "\"Document\" = ? ORDER BY \"Seq\"")
                                                .arg(q(kPartTable)));
            st.bind(1, guid);
            while (st.step())
                parts.emplace_back(sqlite3_column_int64(st.get(), 0), sqlite3_column_int64(st.get(), 1));
        }
        QByteArray buffer(qsizetype(kDocumentPartBytes), Qt::Uninitialized);
        sqlite3_blob *blob = nullptr;
        // Guards the address of the pointer rather than the handle, as the handle is opened only
        // in the loop below. It closes the handle on an exception too, and does nothing when there
        // were no parts and none was opened.
        const std::unique_ptr<sqlite3_blob *, void (*)(sqlite3_blob **)> closer(&blob, [](sqlite3_blob **b) {
            if (*b)
                sqlite3_blob_close(*b);
        });
        for (const auto &[rowid, length] : parts) {
            // The first part opens the handle, read-only (the 0); later ones move the same handle
            // to another row, which is cheaper than opening a new one. That works because the
            // table and column stay the same.
            const int rc = blob ? sqlite3_blob_reopen(blob, rowid)
                                : sqlite3_blob_open(db.handle(), "main", kPartTable, "Data", rowid, 0, &blob);
            if (rc != SQLITE_OK)
                throw Error(sqliteMessage(db.handle()));
            // A part longer than the buffer is passed on in pieces: one of two and a half buffers
            // takes three reads. A part of length zero takes none.
            for (qint64 at = 0; at < length;) {
                const int n = int(qMin<qint64>(buffer.size(), length - at));
                if (sqlite3_blob_read(blob, buffer.data(), n, int(at)) != SQLITE_OK)
                    throw Error(sqliteMessage(db.handle()));
                take(buffer.constData(), n);
                at += n;
            }
        }
    } else {
        Statement st(
            db, QStringLiteral("SELECT \"Data\" FROM %1 WHERE \"Document\" = ? AND \"Seq\" = ?").arg(q(kPartTable)));
        // Part 0 is asked for even when the recorded size is 0. An empty document has no such row
        // and the loop ends there. Otherwise it runs until the recorded number of bytes has
        // arrived.
        for (qint64 seq = 0; done < d.size || seq == 0; ++seq) {
            st.reset();
            st.bind(1, guid);
            st.bind(2, seq);
            // A missing part ends the loop with `done` short of the size, which the comparison
            // after the loop reports as damage.
            if (!st.step())
                break;
            const QByteArray part = blobValue(st, 0);
            // Runs the statement to its end before it is reset for the next part. The part's bytes
            // were already copied by blobValue(), so stepping on does not harm them.
            while (st.step()) {
            }
            take(part.constData(), part.size());
        }
    }
    // Covers lost, cut and altered parts on both engines. `done` is compared as well, and shown in
    // the message to tell how much was really there.
    if (done != d.size || QString::fromLatin1(hash.hexResult()) != d.sha256)
        throw Error(QStringLiteral("Документ «%1» повреждён: в базе %2 байт вместо %3 или их сумма SHA-256 не "
                                   "совпадает с записанной")
                        .arg(d.fileName)
                        .arg(done)
                        .arg(d.size));
}

void saveDocument(Database &db, const QString &guid, const QString &path, const Progress &progress) {
    const QFileInfo target(path);
    // The temporary file lies in the target's own directory, so the later rename stays within one
    // file system and needs no copy. For "claim.pdf" it is named ".claim.pdf." plus six characters
    // that Qt puts in place of the X's.
    QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!tmp.open())
        throw platform::FileWriteError(path, platform::fileReason(tmp));
    readDocument(
        db, guid,
        [&](const char *data, qint64 n) {
            if (tmp.write(data, n) != n)
                throw platform::FileWriteError(path, platform::fileReason(tmp));
        },
        progress);
    // flush() hands Qt's buffer to the system and fsync() makes the system write it to disk. Both
    // must come before the rename, or a power failure could leave the final name on a file whose
    // content never arrived.
    if (!tmp.flush() || ::fsync(tmp.handle()) != 0)
        throw platform::FileWriteError(path, platform::fileReason(tmp));
    tmp.close();
    platform::renameInto(tmp.fileName(), path);
    // Switched off only after the rename has succeeded. Whatever throws before this point leaves
    // it on, so the destructor removes the unfinished file and the target keeps its old content.
    tmp.setAutoRemove(false);
}

namespace {

// A name's suffix when it says a kind of file: up to five letters or digits,
// a letter among them ("pdf", "mp3"); "12" of "Иск от 10.12" is none.
QString kindOf(const QString &name) {
    // suffix() gives what follows the last dot, so "files.tar.gz" has the kind "gz". Letters of
    // any script count in the test below, not only Latin ones.
    const QString suffix = QFileInfo(name).suffix();
    if (suffix.isEmpty() || suffix.size() > 5)
        return {};
    bool letter = false;
    for (const QChar c : suffix) {
        if (!c.isLetterOrNumber())
            return {};
        letter = letter || c.isLetter();
    }
    return letter ? suffix : QString();
}

} // namespace

QString keptKindName(const QString &current, const QString &wanted) {
    const QString name = wanted.trimmed();
    const QString kind = kindOf(current);
    const QString given = kindOf(name);
    // For a document "claim.pdf", "Claim.PDF" is accepted as typed, "Claim 2" becomes "Claim
    // 2.pdf", "Claim 10.12" becomes "Claim 10.12.pdf" because "12" is no kind, and "claim.docx" is
    // refused. A document whose own name shows no kind may take any name.
    if (kind.isEmpty() || given.compare(kind, Qt::CaseInsensitive) == 0)
        return name;
    // A name typed without the suffix gets it; a name with another one is
    // refused, since the content would not be what the name says.
    if (given.isEmpty())
        return name + QLatin1Char('.') + kind;
    throw Error(QStringLiteral("«%1» — файл .%2: его имя должно оканчиваться на .%2, иначе программы откроют его не "
                               "тем, что он есть")
                    .arg(current, kind));
}

void renameDocument(Database &db, const QString &guid, const QString &fileName) {
    const QString wanted = fileName.trimmed();
    if (wanted.isEmpty() || wanted.contains(QLatin1Char('/')))
        throw Error(QStringLiteral("Имя файла не может быть пустым или содержать «/»"));
    const DocumentInfo d = documentInfo(db, guid);
    const QString name = keptKindName(d.fileName, wanted);
    // Compared after the suffix has been settled, so typing the old name without its suffix
    // changes nothing and leaves no entry in the history. The comparison heeds case, so a change
    // of case alone is written.
    if (d.fileName == name)
        return;
    Transaction scope(db, Transaction::Kind::NestedWrite);
    db.exec(QStringLiteral("UPDATE %1 SET \"FileName\" = ? WHERE \"GUID\" = ?").arg(q(kDocumentTable)), {name, guid});
    changelog::record(db, QString::fromLatin1(kDocumentTable), guid, changelog::Action::Update,
                      {{QStringLiteral("FileName"), d.fileName}}, {{QStringLiteral("FileName"), name}});
    scope.commit();
}

bool hasBinAndVersions(Database &db) {
    return tableExists(db, kDeletedTable) && tableExists(db, kVersionTable);
}

// The bin takes its columns from the same function as the document table, since deleteDocument()
// and restoreDeleted() copy whole rows between the two. A column added there must also be added to
// kRowColumns, or it is lost on the way through the bin.
void createBinAndVersionTables(Database &db) {
    const bool server = db.isServer();
    const ColumnTypes t = columnTypes(db);
    const QString &varchar = t.varchar, &sizeType = t.size, &stampType = t.stamp, &textType = t.text;
    // A deleted document's row as it was, with when and by whom it was
    // deleted; its parts stay in document_part under its GUID.
    db.exec(QStringLiteral("CREATE TABLE %1 (\n").arg(q(kDeletedTable)) + documentRowColumns(t) +
            QStringLiteral(",\n  \"DeletedAt\" %1,\n  \"DeletedBy\" %2(255)\n)").arg(stampType, varchar));
    db.exec(QStringLiteral("CREATE INDEX %1 ON %2 (\"CaseGUID\")")
                .arg(quoteIdentifier(QStringLiteral("document_deleted_case")), q(kDeletedTable)));
    // An earlier content of a document: its parts are under the version's
    // own GUID.
    db.exec(QStringLiteral("CREATE TABLE %1 (\n"
                           "  \"GUID\" %2(38) PRIMARY KEY,\n"
                           "  \"Document\" %2(38) NOT NULL,\n"
                           "  \"FileSize\" %3,\n"
                           "  \"Sha256\" %2(64),\n"
                           "  \"AddedAt\" %4,\n"
                           "  \"AddedBy\" %2(255),\n"
                           "  \"Text\" %5,\n"
                           "  \"ReplacedAt\" %4,\n"
                           "  \"ReplacedBy\" %2(255)\n"
                           ")")
                .arg(q(kVersionTable), varchar, sizeType, stampType, textType));
    // listVersions() and purgeDeleted() look versions up by their document, which the primary key
    // on the version's GUID does not help.
    db.exec(QStringLiteral("CREATE INDEX %1 ON %2 (\"Document\")")
                .arg(quoteIdentifier(QStringLiteral("document_version_document")), q(kVersionTable)));
    if (server && hasRowChangeNotices(db))
        for (const char *table : {kDeletedTable, kVersionTable})
            for (const QString &sql : rowNoticeTriggerSql(QString::fromLatin1(table)))
                db.exec(sql);
}

namespace {

void requireBin(Database &db) {
    requireTables(db);
    if (!hasBinAndVersions(db))
        throw Error(QStringLiteral("В базе данных нет корзины и версий документов: обновите её (vendrake-db upgrade)"));
}

// The same list stands on both sides of INSERT ... SELECT, so rows move between the tables inside
// the database and the text, which may be long, never passes through the program.
const QString kRowColumns = QStringLiteral(
    "\"GUID\", \"CaseGUID\", \"FileName\", \"FileSize\", \"Sha256\", \"AddedAt\", \"AddedBy\", \"Text\"");

// Moves the current content of document `guid` into a new version (its
// parts renamed to the version's GUID); returns the version's GUID.
QString keepAsVersion(Database &db, const QString &guid) {
    // Leaves the document's row as it was but with no parts under its GUID. The caller must store
    // other parts there and update the row in the same transaction, or the recorded size and hash
    // would describe content that has moved away.
    const QString version = newRecordGuid();
    db.exec(QStringLiteral("UPDATE %1 SET \"Document\" = ? WHERE \"Document\" = ?").arg(q(kPartTable)),
            {version, guid});
    // "AddedAt" and "AddedBy" come from the document's row and tell when this content was stored;
    // the bound time and user tell when it was replaced.
    db.exec(QStringLiteral("INSERT INTO %1 (\"GUID\", \"Document\", \"FileSize\", \"Sha256\", \"AddedAt\", "
                           "\"AddedBy\", \"Text\", \"ReplacedAt\", \"ReplacedBy\") SELECT ?, \"GUID\", "
                           "\"FileSize\", \"Sha256\", \"AddedAt\", \"AddedBy\", \"Text\", ?, ? FROM %2 WHERE "
                           "\"GUID\" = ?")
                .arg(q(kVersionTable), q(kDocumentTable)),
            {version, stamp(currentDateTimeToSecond()), changelog::systemUser(), guid});
    return version;
}

void recordContentChange(Database &db, const DocumentInfo &before, const DocumentInfo &after) {
    // Only what a change of content alters is recorded; the GUID, case and file name are the same
    // before and after.
    auto content = [](const DocumentInfo &d) {
        return QJsonObject{{QStringLiteral("FileSize"), double(d.size)},
                           {QStringLiteral("Sha256"), d.sha256},
                           {QStringLiteral("AddedAt"), stamp(d.addedAt)},
                           {QStringLiteral("AddedBy"), d.addedBy}};
    };
    changelog::record(db, QString::fromLatin1(kDocumentTable), before.guid, changelog::Action::Update, content(before),
                      content(after));
}

} // namespace

void deleteDocument(Database &db, const QString &guid) {
    requireBin(db);
    // Throws when there is no such document. Without this the INSERT ... SELECT below would copy
    // no row and the deletion would pass for done. The values read also become the history entry.
    const DocumentInfo d = documentInfo(db, guid);
    Transaction scope(db, Transaction::Kind::NestedWrite);
    // The copy has to come before the DELETE, which removes the row it reads from. Parts and
    // versions are not touched: they are tied to the GUID, which the row in the bin keeps.
    db.exec(QStringLiteral("INSERT INTO %1 (%2, \"DeletedAt\", \"DeletedBy\") SELECT %2, ?, ? FROM %3 WHERE "
                           "\"GUID\" = ?")
                .arg(q(kDeletedTable), kRowColumns, q(kDocumentTable)),
            {stamp(currentDateTimeToSecond()), changelog::systemUser(), guid});
    db.exec(QStringLiteral("DELETE FROM %1 WHERE \"GUID\" = ?").arg(q(kDocumentTable)), {guid});
    changelog::record(db, QString::fromLatin1(kDocumentTable), guid, changelog::Action::Delete, fields(d), {});
    scope.commit();
}

std::vector<DeletedDocument> listDeleted(Database &db, const QString &caseGuid) {
    std::vector<DeletedDocument> out;
    if (!available(db) || !hasBinAndVersions(db))
        return out;
    Statement st(db, QStringLiteral("SELECT %1, \"DeletedAt\", \"DeletedBy\" FROM %2 %3 ORDER BY \"DeletedAt\" "
                                    "DESC, \"FileName\"")
                         .arg(kInfoColumns, q(kDeletedTable),
                              caseGuid.isEmpty() ? QString() : QStringLiteral("WHERE \"CaseGUID\" = ?")));
    if (!caseGuid.isEmpty())
        st.bind(1, caseGuid);
    while (st.step()) {
        DeletedDocument d;
        d.info = readInfo(st);
        // Columns 0 to 6 are kInfoColumns, read by readInfo(); the two named after them in the
        // query are 7 and 8.
        d.deletedAt = readStamp(st, 7);
        d.deletedBy = st.text(8);
        out.push_back(d);
    }
    return out;
}

void restoreDeleted(Database &db, const QString &guid) {
    requireBin(db);
    Transaction scope(db, Transaction::Kind::NestedWrite);
    // The lambda ends the statement's life before the rows it read are deleted. The count of
    // inserted rows shows whether the GUID was in the bin: the GUID is its primary key, so it is 0
    // or 1.
    const qint64 moved = [&] {
        Statement st(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE \"GUID\" = ?")
                             .arg(q(kDocumentTable), kRowColumns, q(kDeletedTable)));
        st.bind(1, guid);
        st.step();
        return st.changes();
    }();
    if (moved != 1)
        throw Error(QStringLiteral("В корзине нет документа %1").arg(guid));
    db.exec(QStringLiteral("DELETE FROM %1 WHERE \"GUID\" = ?").arg(q(kDeletedTable)), {guid});
    // documentInfo() finds the document again because its row is back in the document table, so
    // the history gets the values that were really restored.
    changelog::record(db, QString::fromLatin1(kDocumentTable), guid, changelog::Action::Insert, {},
                      fields(documentInfo(db, guid)));
    scope.commit();
}

void purgeDeleted(Database &db, const QString &guid) {
    requireBin(db);
    Transaction scope(db, Transaction::Kind::NestedWrite);
    // The parts of the versions go first: the subquery finds them through the version rows, which
    // the next statement deletes. In the other order those parts would stay behind with nothing
    // pointing to them.
    db.exec(QStringLiteral("DELETE FROM %1 WHERE \"Document\" IN (SELECT \"GUID\" FROM %2 WHERE \"Document\" = ?)")
                .arg(q(kPartTable), q(kVersionTable)),
            {guid});
    db.exec(QStringLiteral("DELETE FROM %1 WHERE \"Document\" = ?").arg(q(kVersionTable)), {guid});
    db.exec(QStringLiteral("DELETE FROM %1 WHERE \"Document\" = ?").arg(q(kPartTable)), {guid});
    db.exec(QStringLiteral("DELETE FROM %1 WHERE \"GUID\" = ?").arg(q(kDeletedTable)), {guid});
    scope.commit();
}

int emptyBin(Database &db, const QString &caseGuid) {
    // Each purgeDeleted() opens its own transaction inside this one, so the bin is emptied as a
    // whole: if one document fails, the outer commit is not reached.
    Transaction scope(db, Transaction::Kind::NestedWrite);
    const std::vector<DeletedDocument> all = listDeleted(db, caseGuid);
    for (const DeletedDocument &d : all)
        purgeDeleted(db, d.info.guid);
    scope.commit();
    return int(all.size());
}

void storeNewVersion(Database &db, const QString &guid, const QString &path, const QString &text,
                     const Progress &progress) {
    requireBin(db);
    // Opened before the transaction begins, so a path that cannot be read fails before anything is
    // changed.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл «%1»: %2").arg(path, platform::fileReason(f)));
    const DocumentInfo before = documentInfo(db, guid);
    Transaction scope(db, Transaction::Kind::NestedWrite);
    // Must come before writeParts(): it frees the document's GUID in the part table, where the new
    // parts are numbered from 0 again and would clash with the old ones on ("Document", "Seq").
    keepAsVersion(db, guid);
    DocumentInfo after = before;
    after.size = f.size();
    after.addedAt = currentDateTimeToSecond();
    after.addedBy = changelog::systemUser();
    // The document's stored name is passed only for error messages; the name of the file at `path`
    // is not taken over.
    after.sha256 = writeParts(db, guid, before.fileName, f, after.size, progress);
    db.exec(QStringLiteral("UPDATE %1 SET \"FileSize\" = ?, \"Sha256\" = ?, \"AddedAt\" = ?, \"AddedBy\" = ?, "
                           "\"Text\" = ? WHERE \"GUID\" = ?")
                .arg(q(kDocumentTable)),
            {after.size, after.sha256, stamp(after.addedAt), after.addedBy, text, guid});
    recordContentChange(db, before, after);
    scope.commit();
}

std::vector<DocumentVersion> listVersions(Database &db, const QString &guid) {
    std::vector<DocumentVersion> out;
    if (!available(db) || !hasBinAndVersions(db))
        return out;
    // Stamps hold whole seconds, so two versions may have been replaced at the same moment;
    // "AddedAt" then decides which comes first.
    Statement st(db, QStringLiteral("SELECT \"GUID\", \"Document\", \"FileSize\", \"Sha256\", \"AddedAt\", "
                                    "\"AddedBy\", \"ReplacedAt\", \"ReplacedBy\" FROM %1 WHERE \"Document\" = ? "
                                    "ORDER BY \"ReplacedAt\" DESC, \"AddedAt\" DESC")
                         .arg(q(kVersionTable)));
    st.bind(1, guid);
    while (st.step()) {
        DocumentVersion v;
        v.guid = st.text(0);
        v.documentGuid = st.text(1);
        v.size = st.int64(2);
        v.sha256 = st.text(3);
        v.addedAt = readStamp(st, 4);
        v.addedBy = st.text(5);
        v.replacedAt = readStamp(st, 6);
        v.replacedBy = st.text(7);
        out.push_back(v);
    }
    return out;
}

void restoreVersion(Database &db, const QString &versionGuid) {
    requireBin(db);
    Transaction scope(db, Transaction::Kind::NestedWrite);
    Statement st(db, QStringLiteral("SELECT \"Document\", \"FileSize\", \"Sha256\", \"AddedAt\", \"AddedBy\", "
                                    "\"Text\" FROM %1 WHERE \"GUID\" = ?")
                         .arg(q(kVersionTable)));
    st.bind(1, versionGuid);
    if (!st.step())
        throw Error(QStringLiteral("Версия документа %1 не найдена").arg(versionGuid));
    const QString guid = st.text(0);
    const DocumentInfo before = documentInfo(db, guid);
    DocumentInfo after = before;
    // Size, hash, time and user are those of the earlier content, so "AddedAt" goes back to when
    // that content was first stored instead of showing the time of the restore.
    after.size = st.int64(1);
    after.sha256 = st.text(2);
    after.addedAt = readStamp(st, 3);
    after.addedBy = st.text(4);
    const QString text = st.text(5);
    // Ends the query before the version's row is deleted and its parts are moved; the values
    // needed were read into variables above.
    while (st.step()) {
    }
    // The order matters. Say document D holds content B and version V holds A: first B's parts go
    // under a new version W, then A's parts go from V to D, and V's row is deleted. D now has A
    // and W has B. Moving A first would put both contents under D and clash on their part numbers.
    keepAsVersion(db, guid);
    db.exec(QStringLiteral("UPDATE %1 SET \"Document\" = ? WHERE \"Document\" = ?").arg(q(kPartTable)),
            {guid, versionGuid});
    db.exec(QStringLiteral("DELETE FROM %1 WHERE \"GUID\" = ?").arg(q(kVersionTable)), {versionGuid});
    db.exec(QStringLiteral("UPDATE %1 SET \"FileSize\" = ?, \"Sha256\" = ?, \"AddedAt\" = ?, \"AddedBy\" = ?, "
                           "\"Text\" = ? WHERE \"GUID\" = ?")
                .arg(q(kDocumentTable)),
            {after.size, after.sha256, stamp(after.addedAt), after.addedBy, text, guid});
    recordContentChange(db, before, after);
    scope.commit();
}

namespace {

// Refuses a template name that is empty or taken by another template.
QString checkedTemplateName(Database &db, const QString &given, const QString &self = {}) {
    const QString name = given.trimmed();
    if (name.isEmpty())
        throw Error(QStringLiteral("У шаблона должно быть имя"));
    // Names are compared here rather than in SQL because SQLite by itself ignores case only for
    // ASCII letters, not for Cyrillic. `self` leaves out the template being renamed, so it may
    // change just the case of its own name.
    for (const TemplateInfo &t : listTemplates(db))
        if (t.guid != self && t.name.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            throw Error(QStringLiteral("Шаблон с именем «%1» уже есть: выберите другое имя").arg(t.name));
    return name;
}

} // namespace

QString addTemplate(Database &db, const QString &givenName, const QString &fileName, const QByteArray &content) {
    requireTables(db);
    Transaction scope(db, Transaction::Kind::NestedWrite);
    // Checked inside the transaction that also inserts the row, so the check and the write belong
    // to one unit of work.
    const QString name = checkedTemplateName(db, givenName);
    const QString guid = newRecordGuid();
    Statement st(db, QStringLiteral("INSERT INTO %1 (\"GUID\", \"Name\", \"FileName\", \"FileSize\", \"AddedAt\", "
                                    "\"AddedBy\", \"Content\") VALUES (?, ?, ?, ?, ?, ?, ?)")
                         .arg(q(kTemplateTable)));
    const QString when = stamp(currentDateTimeToSecond());
    const QVariantList values{
        guid, name, fileName, qint64(content.size()), when, changelog::systemUser(), blobParameter(db, content)};
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    st.step();
    // The history gets the description and size of the template, not its content.
    changelog::record(db, QString::fromLatin1(kTemplateTable), guid, changelog::Action::Insert, {},
                      {{QStringLiteral("GUID"), guid},
                       {QStringLiteral("Name"), name},
                       {QStringLiteral("FileName"), fileName},
                       {QStringLiteral("FileSize"), double(content.size())},
                       {QStringLiteral("AddedAt"), when}});
    scope.commit();
    return guid;
}

std::vector<TemplateInfo> listTemplates(Database &db) {
    std::vector<TemplateInfo> out;
    if (!available(db))
        return out;
    // "Content" is left out, so listing templates or checking a name does not load their files;
    // templateContent() reads one when it is needed.
    Statement st(db, QStringLiteral("SELECT \"GUID\", \"Name\", \"FileName\", \"FileSize\", \"AddedAt\", "
                                    "\"AddedBy\" FROM %1 ORDER BY \"Name\"")
                         .arg(q(kTemplateTable)));
    while (st.step()) {
        TemplateInfo t;
        t.guid = st.text(0);
        t.name = st.text(1);
        t.fileName = st.text(2);
        t.size = st.int64(3);
        t.addedAt = readStamp(st, 4);
        t.addedBy = st.text(5);
        out.push_back(t);
    }
    return out;
}

QByteArray templateContent(Database &db, const QString &guid) {
    requireTables(db);
    Statement st(db, QStringLiteral("SELECT \"Content\" FROM %1 WHERE \"GUID\" = ?").arg(q(kTemplateTable)));
    st.bind(1, guid);
    if (!st.step())
        throw Error(QStringLiteral("Шаблон %1 не найден").arg(guid));
    return blobValue(st, 0);
}

TemplateInfo findTemplate(Database &db, const QString &nameOrGuid) {
    requireTables(db);
    const std::vector<TemplateInfo> all = listTemplates(db);
    // GUIDs are tried over the whole list first, so a template that happens to be named like
    // another's GUID cannot be taken for it. A GUID must match exactly, while a name matches
    // without regard to case or outer spaces.
    for (const TemplateInfo &t : all)
        if (t.guid == nameOrGuid)
            return t;
    std::vector<TemplateInfo> named;
    for (const TemplateInfo &t : all)
        if (t.name.trimmed().compare(nameOrGuid.trimmed(), Qt::CaseInsensitive) == 0)
            named.push_back(t);
    if (named.empty())
        throw Error(QStringLiteral("Нет шаблона с именем «%1»").arg(nameOrGuid));
    if (named.size() > 1)
        throw Error(QStringLiteral("Шаблонов с именем «%1» несколько (%2): назовите их по-разному или укажите GUID")
                        .arg(nameOrGuid)
                        .arg(named.size()));
    return named.front();
}

void renameTemplate(Database &db, const QString &guid, const QString &givenName) {
    requireTables(db);
    Transaction scope(db, Transaction::Kind::NestedWrite);
    const TemplateInfo before = findTemplate(db, guid);
    const QString name = checkedTemplateName(db, givenName, guid);
    // Returns without a commit, as nothing has been written. The name is compared with case, so
    // changing "claim" to "Claim" goes on to the update.
    if (name == before.name)
        return;
    db.exec(QStringLiteral("UPDATE %1 SET \"Name\" = ? WHERE \"GUID\" = ?").arg(q(kTemplateTable)), {name, guid});
    changelog::record(db, QString::fromLatin1(kTemplateTable), guid, changelog::Action::Update,
                      {{QStringLiteral("Name"), before.name}}, {{QStringLiteral("Name"), name}});
    scope.commit();
}

void replaceTemplate(Database &db, const QString &guid, const QString &fileName, const QByteArray &content) {
    requireTables(db);
    Transaction scope(db, Transaction::Kind::NestedWrite);
    // Read before the update, because the history entry below needs the old file name, size and
    // time.
    const TemplateInfo before = findTemplate(db, guid);
    const QString when = stamp(currentDateTimeToSecond());
    Statement st(db, QStringLiteral("UPDATE %1 SET \"FileName\" = ?, \"FileSize\" = ?, \"AddedAt\" = ?, "
                                    "\"AddedBy\" = ?, \"Content\" = ? WHERE \"GUID\" = ?")
                         .arg(q(kTemplateTable)));
    // In the order of the placeholders, with the GUID last for the WHERE clause. "AddedAt" and
    // "AddedBy" are overwritten, so they tell of the present file, not of the template's first
    // one.
    const QVariantList values{
        fileName, qint64(content.size()), when, changelog::systemUser(), blobParameter(db, content), guid};
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    st.step();
    changelog::record(db, QString::fromLatin1(kTemplateTable), guid, changelog::Action::Update,
                      {{QStringLiteral("FileName"), before.fileName},
                       {QStringLiteral("FileSize"), double(before.size)},
                       {QStringLiteral("AddedAt"), stamp(before.addedAt)}},
                      {{QStringLiteral("FileName"), fileName},
                       {QStringLiteral("FileSize"), double(content.size())},
                       {QStringLiteral("AddedAt"), when}});
    scope.commit();
}

void deleteTemplate(Database &db, const QString &guid) {
    requireTables(db);
    Transaction scope(db, Transaction::Kind::NestedWrite);
    // Throws when there is no such template, and supplies the names for the history. Templates
    // have no recycle bin: once the row is deleted its content is gone, and only the GUID, name
    // and file name remain in the history.
    const TemplateInfo t = findTemplate(db, guid);
    db.exec(QStringLiteral("DELETE FROM %1 WHERE \"GUID\" = ?").arg(q(kTemplateTable)), {guid});
    changelog::record(
        db, QString::fromLatin1(kTemplateTable), guid, changelog::Action::Delete,
        {{QStringLiteral("GUID"), guid}, {QStringLiteral("Name"), t.name}, {QStringLiteral("FileName"), t.fileName}},
        {});
    scope.commit();
}

} // namespace vd::documents
