#pragma once

#include "database.h"
#include "storage.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vd {

class ConflictError;

enum class DsState { Inactive, Browse, Edit, Insert };

enum class DsEvent {
    AfterOpen,
    AfterClose,
    AfterInsert, // a new row has been started (blank, detail field set)
    AfterEdit,   // the current row has entered the edit state
    AfterPost,
    AfterCancel,
    AfterDelete,
    AfterScroll, // the current row changed (also after open, refresh, delete)
    AfterRefresh,
    BeforePost, // a post is about to write; a handler may cancel the edit, then nothing is written
};

// A named, query-backed cursor over rows with one edit buffer.
//
// Rows are read whole when the dataset opens and kept in a compact encoded
// form (an arena of bytes per dataset), so a million-row ledger costs little
// more than its values. Each row remembers the SQLite rowid of the table that
// posts write to, so an update or delete always hits the row that was read,
// also when rows have no GUID or two rows are identical. Posts write only the
// columns of the update table; updates write only the fields that changed, so
// a stored value that reads lossily (cut text, unparsable date) is not
// rewritten unless the user changed it.
//
// The dataset's events (after insert, edit, post...) are plain callbacks (they may throw; the command handler
// catches). Views listen to the Qt signals, which never throw.
class Dataset : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(Dataset &)>;

    Dataset(const QString &name, Database *db, QObject *parent = nullptr);
    ~Dataset() override;

    const QString &name() const { return m_name; }
    Database *database() const { return m_db; }

    // The query text; may only be replaced while the dataset is closed.
    const QString &sql() const { return m_sql; }
    void setSql(const QString &sql);
    // Query parameters by name (without the ':' prefix).
    void setParam(const QString &name, const QVariant &value);
    void clearParams();
    const QVariantMap &params() const { return m_params; }

    // The table that posts and deletes write to, and the name or alias by
    // which the query refers to it ("crj" for "cliens_ref_jobs crj").
    void setUpdateTable(const QString &table, const QString &alias = {});
    const QString &updateTable() const { return m_updateTable; }
    // Keeps the rows ordered by one field, ascending (NULLs first).
    void setIndexField(const QString &field) { m_indexField = field; }
    // Open reads only the first row (which proves the query and tells
    // whether there are rows) and the rest when something first needs more:
    // the row count, another row, or any operation that moves or writes. A
    // dataset that is closed and reopened with another query before that
    // never reads the rest of the first one. Not for an ordered dataset.
    void setReadOnDemand(bool on) { m_readOnDemand = on; }
    // A whole read of a large file table (a span of rowids of at least
    // kParallelReadRows) goes as two halves of rowids read at once on two
    // connections, one in another thread, and put end to end: the rows come
    // in rowid order, as a plain scan gives them. Only for a query of one
    // table without an order, grouping or limit of its own; anything else,
    // a server, or a file whose readers may see different moments (WAL) is
    // read as usual.
    void setParallelRead(bool on) { m_parallelRead = on; }
    static constexpr qint64 kParallelReadRows = 100000;
    // Whether the last whole read went as two halves.
    bool lastReadInHalves() const { return m_readInHalves; }
    // Rows read from the database since the dataset was made.
    quint64 rowsRead() const { return m_rowsRead; }

    // Detail of `master`: rows whose detailField equals master's masterField,
    // re-queried whenever the master's current row changes.
    void setMaster(Dataset *master, const QString &masterField, const QString &detailField);
    Dataset *master() const { return m_master; }

    void open();
    void close();
    bool isActive() const { return m_state != DsState::Inactive; }
    void refresh();
    // Reads again only the rows with these GUIDs (the update table's),
    // each through the dataset's own query: a row that changed takes its
    // new values in its place, one that is gone or no longer matches the
    // query leaves, one that newly matches comes in at the end (in its
    // place on an ordered dataset). The other rows, their order and the
    // current row (by identity) stay. A dataset that cannot find its rows by
    // GUID, or whose rows are not all read yet, is read whole instead.
    void refreshRows(const QStringList &guids);
    DsState state() const { return m_state; }
    bool isEditing() const { return m_state == DsState::Edit || m_state == DsState::Insert; }
    bool isModified() const { return m_modified; }

    int rowCount() const;
    bool isEmpty() const { return m_rows.empty(); }
    int currentRow() const { return m_current; }
    // Moves to a row (posting or cancelling an open edit first, as a move does).
    void setCurrentRow(int row);
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }

    void insert();
    void edit();
    // Writes the edit. On a server an update or delete of a row that another
    // workstation changed or deleted since it was read throws ConflictError
    // and leaves the edit (and the row) as they were; with a conflict
    // resolver installed (conflict.h) the user's choice is done instead.
    void post();
    void cancel();
    void remove(); // "delete"
    // The same without the check that the row is as it was read: the edit
    // overwrites the other workstation's change.
    void postOverwriting();
    void removeOverwriting();
    // Reads the current row again by its GUID (an open edit is dropped
    // first). A row that is gone is removed from the dataset: false.
    bool reloadCurrentRow();
    // Posts a modified edit, cancels an unmodified one.
    void checkBrowseMode();
    // Makes the first row whose field equals the value current; false if none.
    bool locate(const QString &field, const QVariant &value);

    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef &field(int index) const { return m_fields.at(size_t(index)); }
    const std::vector<FieldDef> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const; // -1 when missing; case-insensitive
    int fieldIndexOrThrow(const QString &name) const;

    // Values of the current row (the edit buffer while editing). NULL reads
    // as an invalid QVariant.
    QVariant value(int field) const;
    QVariant value(const QString &field) const { return value(fieldIndexOrThrow(field)); }
    QString text(const QString &field) const;
    // Writes a field of the row being edited or inserted; the value is
    // converted to the field's kind (throws when it cannot be).
    void setValue(int field, const QVariant &value);
    void setValue(const QString &field, const QVariant &value) { setValue(fieldIndexOrThrow(field), value); }

    // Any row, for views: O(fields), never throws; the edit buffer for the
    // row being edited.
    QVariant valueAt(int row, int field) const;
    // The sum of a field's values over every row, each read as valueAt()
    // gives it and taken as a number (the edit buffer for the row being
    // edited); one pass over the encoded rows, no value decoded that is a
    // plain number.
    long double sumOf(int field) const;
    // What names a stored row while the dataset is open: its rowid on
    // SQLite, a number drawn from its GUID on a server (0 for a row not yet
    // posted).
    qint64 rowIdAt(int row) const;
    // The version of a row as read from a server (0 on SQLite).
    qint64 rowVersionAt(int row) const;

    void addHandler(DsEvent event, Handler handler);

    // Bytes held for the rows (arena and row table), for the benchmarks.
    size_t memoryUsage() const;

signals:
    void aboutToReset();
    void resetDone();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // A stored row is about to take other values (read again), then
    // rowChanged follows.
    void rowAboutToChange(int row);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged();
    // Reading the rest of the rows on demand failed where no error could be
    // raised (a view asking for the row count).
    void readFailed(const QString &message);

private:
    struct Row {
        qint64 rowid = 0;
        const uint8_t *data = nullptr; // encoded values; null for the insert row
    };
    class Arena;

    void checkActive() const;
    void fire(DsEvent event);
    // Runs the query into m_rows; with a limit, reads that many rows and
    // leaves the rest pending when there are more.
    void load(int limit = -1);
    // Reads the pending rest of the rows (a no-op when nothing is pending).
    void ensureRows();
    // The same for readers that must not throw: a failure leaves the dataset
    // empty and is reported through readFailed once control returns.
    void ensureRowsQuietly() const;
    QString effectiveSql() const;
    void readFields(Statement &st, int firstColumn);
    // The whole read of load() as two rowid halves at once (see
    // setParallelRead); false when it does not apply and nothing was read.
    bool readInHalves(const QString &tagged, Arena &arena, std::vector<Row> &rows, const std::vector<Fetch> &fetch,
                      int first);
    const uint8_t *encodeBuffer();
    QVariant decodeField(const uint8_t *data, int field) const;
    void setCurrentInternal(int row, bool notify);
    // Back to browse with the edit buffer dropped (after a post or cancel).
    void leaveEditState();
    // The query with the update table's row tag as an extra first column;
    // empty when it cannot have one.
    QString taggedSql(const QString &base);
    void bindParams(Statement &st) const;
    void postChecked(bool checkVersion);
    void removeChecked(bool checkVersion);
    // Removes the current row from the rows (not from the table).
    void dropCurrentRow();
    // Returns the new row's tag (rowid or version).
    qint64 writeInsert();
    // Returns the row's new version on a server, 0 otherwise.
    qint64 writeUpdate(bool checkVersion);
    // The WHERE condition and its values that address a stored row: its
    // rowid; its GUID (and, when checked, its version) on a server or where
    // the table has no rowid.
    struct RowKey {
        QString where;
        QVariantList values;
    };
    RowKey rowKey(const Row &row, bool checkVersion) const;
    [[noreturn]] void throwConflict(const Row &row) const;
    // After a post whose commit the lost connection left unanswered: the
    // row's version when the server holds the edit already (that commit
    // went through), else nothing.
    std::optional<qint64> storedAlready();
    // Records a post or delete in the history of changes (a changelog
    // action; `stored` is the row as read).
    void recordChange(int action, const Row &stored);
    // Asks the installed resolver what to do about a refused post or delete
    // and does it.
    void resolveConflict(const ConflictError &error, bool deleting);
    void masterChanged();
    void sortRows();

    QString m_name;
    Database *m_db;
    QString m_sql;
    QVariantMap m_params;
    QString m_updateTable;
    QString m_updateAlias;
    QString m_indexField;
    bool m_hasRowId = false;
    bool m_readOnDemand = false;
    bool m_parallelRead = false;
    bool m_readInHalves = false;
    bool m_pending = false; // rows after the first are still to be read
    quint64 m_rowsRead = 0;
    size_t m_lastRowCount = 0; // rows of the last complete read, reserved on the next
    QString m_rowIdName;       // the name of the update table's row id no column takes

    Dataset *m_master = nullptr;
    QString m_masterField;
    QString m_detailField;
    std::vector<Dataset *> m_details;

    std::vector<FieldDef> m_fields;
    std::vector<Row> m_rows;
    std::unique_ptr<Arena> m_arena;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    DsState m_state = DsState::Inactive;
    std::vector<QVariant> m_buffer;
    std::vector<bool> m_changed;
    bool m_modified = false;
    bool m_writeInDoubt = false; // the connection broke during this edit's commit
    int m_insertReturn = -1;     // the row to go back to when an insert is cancelled

    std::vector<std::pair<DsEvent, Handler>> m_handlers;
};

} // namespace vd
