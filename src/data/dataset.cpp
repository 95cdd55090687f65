/*
 * Holds the rows of one query in memory and gives them a current row that can be read, edited,
 * inserted and deleted. load() runs the query and encodes each row into an arena; m_rows keeps
 * just a row tag and a pointer into m_arena, so the two have to be replaced together. edit() and
 * insert() fill m_buffer, setValue() changes it, and post() writes it with its history record in
 * one transaction before encoding it back into the row. Moving or refreshing first ends an open
 * edit through checkBrowseMode(). Signals announce row changes, while fire() runs handlers and
 * makes detail datasets reload after a scroll or close.
 */
#include "dataset.h"

#include "changelog.h"
#include "displayformat.h"
#include "rowcodec.h"
#include "writeconflict.h"

#include "sqltext.h"

#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace vd {

using namespace rowcodec;

namespace {

// Alias of the row tag that taggedSql() puts first in the query. readInHalves() filters on the
// same name from outside the wrapped query, so both must use this constant.
const char kRowIdColumn[] = "vd_rowid__";

} // namespace

class Dataset::Arena : public RowArena {};

Dataset::Dataset(const QString &name, Database *db, QObject *parent)
    : QObject(parent), m_name(name), m_db(db), m_arena(std::make_unique<Arena>()) {
    setObjectName(name);
}

// Unlinks in both directions, because master and details hold plain pointers to each other. A
// detail that outlives its master loses its filter: effectiveSql() adds the WHERE only while
// m_master is set.
Dataset::~Dataset() {
    if (m_master) {
        auto &d = m_master->m_details;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    for (Dataset *d : m_details)
        d->m_master = nullptr;
}

void Dataset::setSql(const QString &sql) {
    // Every reload builds its query from m_sql again, so a change under open rows would bring back
    // other fields than the ones the current row and buffer are indexed by.
    if (isActive())
        throw Error(QStringLiteral("%1: Cannot change the query text while the dataset is open").arg(m_name));
    m_sql = sql;
}

void Dataset::setParam(const QString &name, const QVariant &value) {
    // Takes effect with the next statement the dataset prepares; rows already read stay as they
    // are. A second call for the same name replaces the value.
    m_params.insert(name, value);
}
void Dataset::clearParams() {
    m_params.clear();
}

void Dataset::setUpdateTable(const QString &table, const QString &alias) {
    // readFields() compares this name with the source table of each column, so it has to be set
    // before open() for any field to become writable. The alias qualifies the row tag and the
    // detail filter in queries that name the table by an alias.
    m_updateTable = table;
    m_updateAlias = alias;
}

void Dataset::setMaster(Dataset *master, const QString &masterField, const QString &detailField) {
    // Leaves the former master first, so that one does not go on reloading this dataset. Nothing
    // is read here: the new filter applies from the next load.
    if (m_master) {
        auto &d = m_master->m_details;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    if (master)
        master->m_details.push_back(this);
}

void Dataset::addHandler(DsEvent event, Handler handler) {
    m_handlers.emplace_back(event, std::move(handler));
}

void Dataset::fire(DsEvent event) {
    // Handlers run in the order they were added. The index and the copy of the handler keep the
    // loop valid when a handler adds another one and the vector reallocates. An exception ends the
    // loop and reaches the caller, which is how a BeforePost handler refuses a post.
    for (size_t i = 0; i < m_handlers.size(); ++i) {
        if (m_handlers[i].first == event) {
            Handler h = m_handlers[i].second;
            h(*this);
        }
    }
    if (event == DsEvent::AfterScroll || event == DsEvent::AfterClose) {
        // Details reload after this dataset's own handlers have run. The list is copied because
        // what runs during a reload may link or unlink details.
        const auto details = m_details;
        for (Dataset *d : details)
            d->masterChanged();
    }
}

void Dataset::checkActive() const {
    if (!isActive())
        throw Error(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name));
}

QString Dataset::effectiveSql() const {
    QString sql = m_sql;
    // The filter is appended as text, so the query of a detail must end where a WHERE can follow,
    // without a WHERE or ORDER BY of its own. With alias crj and detail field ref_job the
    // condition compares crj's ref_job with :GUID. The parameter is called GUID whatever the
    // master field is.
    if (m_master) {
        const QString qual = m_updateAlias.isEmpty() ? QString() : m_updateAlias + QLatin1Char('.');
        sql += QStringLiteral("\nWHERE ") + qual + quoteIdentifier(m_detailField) + QStringLiteral(" = :GUID");
    }
    return sql;
}

void Dataset::readFields(Statement &st, int firstColumn) {
    m_fields.clear();
    const int n = st.columnCount();
    // firstColumn is 1 for a tagged query, which keeps the row tag out of the field list, and 0
    // otherwise.
    for (int c = firstColumn; c < n; ++c) {
        const ColumnInfo info = st.column(c);
        FieldDef f;
        f.name = info.name;
        f.kind = info.declared.kind;
        f.width = info.declared.width;
        f.table = info.table;
        f.column = info.column;
        // Only a column that comes straight from the update table can be written. In a join of
        // cliens_ref_jobs with clients, the client's name is shown but left out of every INSERT,
        // UPDATE and history record.
        f.writable =
            !m_updateTable.isEmpty() && !f.column.isEmpty() && f.table.compare(m_updateTable, Qt::CaseInsensitive) == 0;
        m_fields.push_back(std::move(f));
    }
}

QString Dataset::taggedSql(const QString &base) {
    if (m_updateTable.isEmpty())
        return {};
    // Ask for the update table's row tag (its rowid, or its version on a
    // server) as an extra first column, so posts and deletes address exactly
    // the row that was read.
    const QString trimmed = base.trimmed();
    // The size test comes before the look at character 6, so a text of just "select" is not read
    // past its end. An empty result tells the caller to use the untagged query.
    if (!(trimmed.startsWith(QLatin1String("select"), Qt::CaseInsensitive) && trimmed.size() > 6 &&
          trimmed[6].isSpace()))
        return {};
    // Asked once and kept until open() clears it, so reloads of an open dataset do not ask the
    // engine again.
    if (m_rowIdName.isEmpty())
        m_rowIdName = m_db->engine().rowTagColumn(m_updateTable);
    if (m_rowIdName.isEmpty())
        return {};
    const QString qual = m_updateAlias.isEmpty() ? quoteIdentifier(m_updateTable) : m_updateAlias;
    // mid(7) drops "select" and the one space after it: select * from t becomes select t.tag AS
    // vd_rowid__, * from t, where tag is the name the engine gave. The tag has to be first, since
    // the readers take it from cell 0.
    return QStringLiteral("select ") + qual + QLatin1Char('.') + m_rowIdName + QStringLiteral(" AS ") +
           QLatin1String(kRowIdColumn) + QStringLiteral(", ") + trimmed.mid(7);
}

void Dataset::bindParams(Statement &st) const {
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        st.bindNamed(it.key(), it.value());
    if (m_master) {
        // With the master closed, empty or lacking the field, mv stays invalid and binds as NULL.
        // A comparison with NULL matches nothing, so the detail opens with no rows instead of all
        // of them.
        QVariant mv;
        if (m_master->isActive() && !m_master->isEmpty()) {
            const int mf = m_master->fieldIndex(m_masterField);
            if (mf >= 0)
                mv = m_master->value(mf);
        }
        // Bound after the parameters of setParam(), so for a detail the master's key replaces a
        // parameter that was also named GUID.
        st.bindNamed(QStringLiteral("GUID"), mv);
    }
}

// Reads the query into a new arena and row list and swaps them in at the end, so a failure leaves
// the earlier rows and fields in place. A negative limit reads everything. It changes neither the
// state nor the current row and emits no signal: callers announce the reset and choose the current
// row afterwards.
void Dataset::load(int limit) {
    if (!m_db || !m_db->isOpen())
        throw Error(QStringLiteral("%1: The database is not connected").arg(m_name));
    const QString base = effectiveSql();
    Statement st;
    bool withRowId = false;
    const QString tagged = taggedSql(base);
    if (!tagged.isEmpty()) {
        // A tagged text the engine rejects is no error yet. For example, select distinct a turns
        // into a list with distinct after the tag, which does not parse, and the plain query is
        // tried instead. Its rows then have tag 0 and m_hasRowId false.
        try {
            st = Statement(*m_db, tagged);
            withRowId = true;
        } catch (const Error &) {
            withRowId = false;
        }
    }
    if (!withRowId)
        st = Statement(*m_db, base); // throws the engine's message
    st.readTyped();
    bindParams(st);

    std::vector<FieldDef> oldFields;
    // The encoders need the new field list in m_fields while rows are read, so the old list is set
    // aside and put back if anything throws.
    oldFields.swap(m_fields);
    try {
        readFields(st, withRowId ? 1 : 0);
        auto arena = std::make_unique<Arena>();
        std::vector<Row> rows;
        // A re-open (a refresh, the next filter run) mostly reads about as
        // many rows as the last time: one allocation instead of doublings.
        rows.reserve(limit >= 0 ? std::min(m_lastRowCount, size_t(limit) + 1) : m_lastRowCount);
        const int first = withRowId ? 1 : 0;
        const int n = int(m_fields.size());
        // One view of the row's values per step: the row tag first, then
        // every field as its kind wants it.
        std::vector<Cell> cells(size_t(n + 1));
        // The cells are sized for a tag even when there is none. With a tag, field c is in cell c
        // + 1, without one in cell c; values hides that shift from the loop below.
        std::vector<Fetch> fetch(size_t(n + 1), Fetch::Native);
        for (int c = 0; c < n; ++c)
            fetch[size_t(c + first)] = fetchFor(m_fields[size_t(c)]);
        const Cell *values = cells.data() + first;
        bool more = false;
        // When readInHalves() returns false it has added no rows, so the plain loop starts from an
        // empty list. When it returns true, st is left unstepped.
        m_readInHalves = limit < 0 && withRowId && readInHalves(tagged, *arena, rows, fetch, first);
        if (!m_readInHalves)
            while (st.step()) {
                // The limit is tested after a further row has been stepped to, so more means that
                // another row really exists. With limit 1, a table of one row is complete and a
                // table of two is left pending.
                if (limit >= 0 && int(rows.size()) >= limit) {
                    more = true;
                    break;
                }
                st.readRow(cells.data(), fetch.data(), 0, n + first);
                arena->beginRow();
                for (int c = 0; c < n; ++c)
                    encodeColumn(*arena, values[c], m_fields[size_t(c)]);
                rows.push_back(Row{withRowId && cells[0].type == CellType::Integer ? cells[0].i : 0, arena->endRow()});
            }
        m_rowsRead += rows.size();
        // A cut-short read does not count here: a count of 1 would spoil the reservation for the
        // full read that follows.
        if (!more)
            m_lastRowCount = rows.size();
        m_rows.swap(rows);
        m_arena.swap(arena);
        m_hasRowId = withRowId;
        m_pending = more;
    } catch (...) {
        m_fields.swap(oldFields);
        throw;
    }
    sortRows();
}

namespace {

// True when the query may be read as two rowid ranges put end to end: no
// order, grouping, limit or compound of its own (a word inside a quoted text
// only costs the parallel read). The plan is checked too.
bool splittable(const QString &sql) {
    static const QRegularExpression blocked(
        QStringLiteral("\\b(order|group|limit|union|intersect|except|join|distinct|having|window)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // The text will be put in parentheses as a subquery, where a semicolon would end the statement
    // too early.
    return !sql.contains(blocked) && !sql.contains(QLatin1Char(';'));
}

} // namespace

// Reads a large file table with two threads: rowids up to the middle on this connection, the rest
// on a second one. Every refusal comes before the first row is read, so the caller can fall back
// to its own loop. On success rows is in rowid order, as a plain table scan would give it.
bool Dataset::readInHalves(const QString &tagged, Arena &arena, std::vector<Row> &rows, const std::vector<Fetch> &fetch,
                           int first) {
    // An open transaction rules this out because the second connection would not see its
    // uncommitted writes.
    if (!m_parallelRead || m_master || m_db->inTransaction() || !splittable(tagged))
        return false;
    std::unique_ptr<Database> side = m_db->openSideReader();
    if (!side)
        return false;
    // One read transaction on this connection holds the file's shared lock
    // from before the other connection's first read to the end: no write can
    // come between them, so both halves see the same moment of the file.
    const Transaction oneMoment(*m_db, Transaction::Kind::Read);
    // Two statements: each of min() and max() alone is one step down the
    // table's tree, the pair in one statement a scan of it.
    const QString table = quoteIdentifier(m_updateTable);
    const QVariant lo = m_db->scalar(QStringLiteral("SELECT min(rowid) FROM %1").arg(table));
    const QVariant hi = m_db->scalar(QStringLiteral("SELECT max(rowid) FROM %1").arg(table));
    // min() and max() of an empty table are NULL and end here. The span of rowids stands in for
    // the number of rows; gaps in the numbering merely make the halves uneven.
    if (!lo.isValid() || !hi.isValid() || hi.toLongLong() - lo.toLongLong() < kParallelReadRows)
        return false;
    // The halves come in rowid order; so must the plain read: a scan of the
    // whole table, not an index's order.
    {
        Statement plan(*m_db, QStringLiteral("EXPLAIN QUERY PLAN ") + tagged);
        bindParams(plan);
        QStringList steps;
        while (plan.step())
            steps << plan.text(plan.columnCount() - 1);
        // Exactly one step is accepted. A join or a subquery adds steps, and USING shows an index
        // that could give the rows in another order.
        if (steps.size() != 1 || !steps[0].startsWith(QLatin1String("SCAN ")) ||
            steps[0].contains(QLatin1String(" USING ")))
            return false;
    }
    // For rowids 1 to 1000001 the middle is 500001: the low half takes rowids up to and including
    // it, the high half starts at 500002, so no row is read twice or missed.
    const qint64 mid = lo.toLongLong() + (hi.toLongLong() - lo.toLongLong()) / 2;
    const QString half =
        QStringLiteral("SELECT * FROM (%1) WHERE %2 %3 :vd_half__").arg(tagged, QLatin1String(kRowIdColumn));
    // The tag's alias can be used in a WHERE only from outside the query that defines it, hence
    // the wrapping. Both statements are prepared and bound before the thread starts, so that
    // errors in them surface here.
    auto prepare = [&](Database &db, const char *op) {
        Statement st(db, half.arg(QLatin1String(op)));
        st.readTyped();
        bindParams(st);
        st.bindNamed(QStringLiteral("vd_half__"), mid);
        return st;
    };
    Statement low = prepare(*m_db, "<=");
    Statement high = prepare(*side, ">");
    const int n = int(m_fields.size());
    auto readAll = [&](Statement &st, RowArena &out, std::vector<Row> &into) {
        std::vector<Cell> cells(size_t(n + first));
        const Cell *values = cells.data() + first;
        while (st.step()) {
            st.readRow(cells.data(), fetch.data(), 0, n + first);
            out.beginRow();
            for (int c = 0; c < n; ++c)
                encodeColumn(out, values[c], m_fields[size_t(c)]);
            into.push_back(Row{cells[0].type == CellType::Integer ? cells[0].i : 0, out.endRow()});
        }
    };
    // The second thread gets its own arena and row list. What the threads share, the field list
    // and the fetch kinds, is only read until the join.
    RowArena highArena;
    std::vector<Row> highRows;
    highRows.reserve(m_lastRowCount / 2 + 1);
    std::exception_ptr highFailed;
    std::thread reader([&] {
        // An exception that left the thread function would end the program, so it is carried over
        // and thrown again after the join.
        try {
            readAll(high, highArena, highRows);
        } catch (...) {
            highFailed = std::current_exception();
        }
    });
    try {
        readAll(low, arena, rows);
    } catch (...) {
        // The thread uses local variables of this call, and destroying a thread that was not
        // joined ends the program. It must therefore finish before the exception leaves.
        reader.join();
        throw;
    }
    reader.join();
    if (highFailed)
        std::rethrow_exception(highFailed);
    // Low before high keeps rowid order. The copied rows still point into highArena, so its memory
    // has to pass to arena before highArena goes out of scope.
    rows.insert(rows.end(), highRows.begin(), highRows.end());
    arena.adopt(std::move(highArena));
    return true;
}

void Dataset::ensureRows() {
    if (!m_pending)
        return;
    // The first row is read again with the rest: the same query over the
    // same file gives the rows in the same order, and row 0 stays current.
    try {
        load();
    } catch (...) {
        // After a failure the dataset stays open but empty, so that the single row read earlier
        // does not pass for the whole result. With m_pending cleared, later calls do not try the
        // read again.
        m_rows.clear();
        m_arena = std::make_unique<Arena>();
        m_pending = false;
        m_current = -1;
        m_eof = m_bof = true;
        throw;
    }
}

// Lets const readers load the outstanding rows without throwing at a view. The error goes out as
// readFailed through the event loop, after the present call has returned, and is dropped if the
// dataset is destroyed first. Exceptions other than Error still pass through.
void Dataset::ensureRowsQuietly() const {
    if (!m_pending)
        return;
    auto *self = const_cast<Dataset *>(this);
    try {
        self->ensureRows();
    } catch (const Error &e) {
        const QString message = e.message();
        QMetaObject::invokeMethod(
            self, [self, message] { emit self->readFailed(message); }, Qt::QueuedConnection);
    }
}

int Dataset::rowCount() const {
    // Asking for the count can read the whole table when only the first row is held so far.
    ensureRowsQuietly();
    return int(m_rows.size());
}

void Dataset::sortRows() {
    if (m_indexField.isEmpty())
        return;
    const int f = fieldIndex(m_indexField);
    if (f < 0)
        return;
    // NULLs come first, and rows with equal values keep the order of the query. Rows move without
    // m_current following, so the caller has to set the current row afterwards. Every row needs
    // stored data here, which is why no sort runs while an inserted row is open.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row &a, const Row &b) {
        const QVariant va = decodeAt(fieldStart(a.data, f));
        const QVariant vb = decodeAt(fieldStart(b.data, f));
        if (va.isNull() || vb.isNull())
            return va.isNull() && !vb.isNull();
        return QVariant::compare(va, vb) == QPartialOrdering::Less;
    });
}

void Dataset::open() {
    if (isActive())
        return;
    m_rowIdName.clear(); // the table may have been altered since the last open
    emit aboutToReset();
    try {
        // On demand, just the first row is read. An ordered dataset is read whole, because its
        // first row is known only after sorting.
        load(m_readOnDemand && m_indexField.isEmpty() ? 1 : -1);
    } catch (...) {
        // The state has not left Inactive, so the dataset remains closed. resetDone is emitted
        // here too, to match the aboutToReset above.
        m_rows.clear();
        m_fields.clear();
        m_current = -1;
        emit resetDone();
        throw;
    }
    // State and position are set before the signals, so a listener already finds an open dataset.
    // AfterScroll comes last and loads the details for the first row.
    m_state = DsState::Browse;
    m_current = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    m_modified = false;
    emit resetDone();
    emit stateChanged();
    emit currentChanged(m_current);
    fire(DsEvent::AfterOpen);
    fire(DsEvent::AfterScroll);
}

void Dataset::close() {
    // An open edit is dropped without being posted; callers who want it kept must end it first.
    // The field list stays, but value() returns nothing while the dataset is inactive. The
    // AfterClose at the end makes open details go empty.
    if (!isActive())
        return;
    emit aboutToReset();
    m_state = DsState::Inactive;
    m_pending = false;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_arena = std::make_unique<Arena>();
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    m_current = -1;
    m_eof = m_bof = true;
    emit resetDone();
    emit stateChanged();
    emit currentChanged(-1);
    fire(DsEvent::AfterClose);
}

void Dataset::refresh() {
    checkActive();
    // Posts a changed row or drops an untouched one first. If that post throws, nothing is read
    // again.
    checkBrowseMode();
    // Taken before load(), which replaces the rows. On a file the rowid finds the row again; on a
    // server the tag is a version that may have moved, so the GUID is compared instead.
    const qint64 oldRowId = m_current >= 0 ? m_rows[size_t(m_current)].rowid : 0;
    const int guidField = fieldIndex(QStringLiteral("GUID"));
    const QVariant oldGuid = (m_current >= 0 && guidField >= 0) ? value(guidField) : QVariant();
    const int oldIndex = m_current;
    emit aboutToReset();
    try {
        load();
    } catch (...) {
        emit resetDone();
        throw;
    }
    int found = -1;
    if (oldIndex >= 0) {
        for (int i = 0; i < rowCount() && found < 0; ++i) {
            if (m_hasRowId && oldRowId != 0 && m_db->rowIdentity() == RowIdentity::RowId) {
                if (m_rows[size_t(i)].rowid == oldRowId)
                    found = i;
            } else if (guidField >= 0 && !oldGuid.isNull() && valueAt(i, guidField) == oldGuid) {
                found = i;
            }
        }
        // The row is gone, so the same position is used, cut to the last row: from index 7 with 5
        // rows left it becomes 4, and with none left -1.
        if (found < 0)
            found = std::min(oldIndex, rowCount() - 1);
    }
    if (found < 0 && !m_rows.empty())
        found = 0;
    m_current = found;
    m_bof = m_current <= 0;
    m_eof = m_rows.empty();
    emit resetDone();
    emit currentChanged(m_current);
    fire(DsEvent::AfterRefresh);
    fire(DsEvent::AfterScroll);
}

// Brings the rows with these GUIDs up to date without reading the rest: it fetches them through
// the dataset's own query, compares them with the rows held, and then replaces, removes or adds. A
// GUID the query no longer returns, whether deleted or filtered out, makes its row leave.
void Dataset::refreshRows(const QStringList &guids) {
    checkActive();
    checkBrowseMode();
    const int g = fieldIndex(QStringLiteral("GUID"));
    const QString tagged = taggedSql(effectiveSql());
    // The rows are found by the update table's GUID and told apart from
    // their earlier reading by the row tag; without both, read everything.
    if (g < 0 || !m_fields[size_t(g)].writable || m_pending || !m_hasRowId || tagged.isEmpty()) {
        refresh();
        return;
    }
    if (guids.isEmpty())
        return;
    const bool versioned = m_db->rowIdentity() == RowIdentity::GuidVersion;

    // The named rows as the query gives them now.
    QStringList marks;
    // Each GUID gets a numbered parameter, vd_g0__, vd_g1__ and so on, beside the parameters the
    // query already has.
    for (qsizetype i = 0; i < guids.size(); ++i)
        marks << QStringLiteral(":vd_g%1__").arg(i);
    Statement st(*m_db, QStringLiteral("select * from (%1) vd_row__ where vd_row__.%2 in (%3)")
                            .arg(tagged, quoteIdentifier(m_fields[size_t(g)].name), marks.join(QStringLiteral(", "))));
    st.readTyped();
    bindParams(st);
    for (qsizetype i = 0; i < guids.size(); ++i)
        st.bindNamed(QStringLiteral("vd_g%1__").arg(i), guids.at(i));
    const int n = fieldCount();
    std::vector<Cell> cells(size_t(n + 1));
    std::vector<Fetch> fetch(size_t(n + 1), Fetch::Native);
    for (int c = 0; c < n; ++c)
        fetch[size_t(c + 1)] = fetchFor(m_fields[size_t(c)]);
    std::vector<Row> fresh;
    while (st.step()) {
        st.readRow(cells.data(), fetch.data(), 0, n + 1);
        // Fresh rows go into the arena in use, since the rows that are not named still point into
        // it. The bytes of replaced rows stay there until a full load brings a new arena.
        m_arena->beginRow();
        for (int c = 0; c < n; ++c)
            encodeColumn(*m_arena, cells[size_t(c + 1)], m_fields[size_t(c)]);
        fresh.push_back(Row{cells[0].type == CellType::Integer ? cells[0].i : 0, m_arena->endRow()});
    }
    m_rowsRead += fresh.size();

    // The GUIDs as the rows hold them (encoded), and a bit filter over their
    // last eight bytes that lets one pass over a million rows skip nearly
    // every row with a load and a multiply.
    auto guidBytes = [g](const uint8_t *data) {
        const uint8_t *p = fieldStart(data, g);
        return std::string_view(reinterpret_cast<const char *>(p), fieldSize(p));
    };
    // 14 bits make 16384 slots in 256 words, 2 KB in all. The shift keeps the top 14 bits of the
    // product as the slot number. A value shorter than eight bytes is copied whole into a key
    // padded with zeros.
    constexpr int kFilterBits = 14;
    auto filterSlot = [](std::string_view b) {
        uint64_t key = 0;
        std::memcpy(&key, b.data() + (b.size() >= 8 ? b.size() - 8 : 0), std::min<size_t>(b.size(), 8));
        return (key * 0x9E3779B97F4A7C15ull) >> (64 - kFilterBits);
    };
    // Given its full size at once: wantedIndex holds views into these strings, and growing the
    // vector would leave them dangling.
    std::vector<std::string> wanted(size_t(guids.size()));
    std::unordered_map<std::string_view, int> wantedIndex;
    std::vector<uint64_t> filter((size_t(1) << kFilterBits) / 64, 0);
    const FieldDef &gf = m_fields[size_t(g)];
    for (qsizetype i = 0; i < guids.size(); ++i) {
        // Converted and encoded as the column itself is, so a wanted GUID equals the row's bytes
        // and can be compared without decoding.
        encodeVariant(wanted[size_t(i)], convertToKind(guids.at(i), gf.kind, gf.width), gf);
        wantedIndex.emplace(wanted[size_t(i)], int(i));
        const uint64_t slot = filterSlot(wanted[size_t(i)]);
        filter[slot / 64] |= uint64_t(1) << (slot % 64);
    }
    std::unordered_map<std::string_view, size_t> freshIndex;
    for (size_t i = 0; i < fresh.size(); ++i)
        freshIndex.emplace(guidBytes(fresh[i].data), i);

    // What becomes of each row held: the fresh row that replaces it, or
    // none (it leaves). Fresh rows no held row takes come in.
    constexpr size_t kLeaves = size_t(-1);
    std::vector<std::pair<int, size_t>> fates;
    std::vector<bool> taken(fresh.size(), false);
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const std::string_view b = guidBytes(m_rows[r].data);
        const uint64_t slot = filterSlot(b);
        // The filter may let a foreign row through but cannot hold back a wanted one, so a hit is
        // confirmed in wantedIndex.
        if (!(filter[slot / 64] >> (slot % 64) & 1) || !wantedIndex.count(b))
            continue;
        const auto f = freshIndex.find(b);
        if (f == freshIndex.end()) {
            fates.emplace_back(int(r), kLeaves);
            continue;
        }
        // Marked before the version test: a row that turns out unchanged must not be added again
        // as an entering one. On a file the rowid says nothing about changes, so there the row is
        // replaced each time.
        taken[f->second] = true;
        // The same version on a server is the same row as read.
        if (!(versioned && fresh[f->second].rowid == m_rows[r].rowid))
            fates.emplace_back(int(r), f->second);
    }
    std::vector<size_t> entering;
    for (size_t i = 0; i < fresh.size(); ++i)
        if (!taken[i])
            entering.push_back(i);
    // Nothing differs, so neither signals nor handlers run.
    if (fates.empty() && entering.empty())
        return;

    const int oldCurrent = m_current;
    const uint8_t *currentData = m_current >= 0 ? m_rows[size_t(m_current)].data : nullptr;
    bool currentLeft = false;
    size_t leaving = 0;
    for (const auto &[r, f] : fates)
        leaving += f == kLeaves ? 1 : 0;
    // A few rows move one by one, so views keep their place; many (or any
    // on an ordered dataset, whose rows may have to move) at once.
    constexpr size_t kOneByOne = 16;
    // Replacements do not count towards the limit, as they move nothing: 100 replaced, 3 leaving
    // and 2 entering give 5 and go one by one.
    if (m_indexField.isEmpty() && leaving + entering.size() <= kOneByOne) {
        // Replacements come first, while the positions in fates still match m_rows.
        for (const auto &[r, f] : fates) {
            if (f == kLeaves)
                continue;
            emit rowAboutToChange(r);
            m_rows[size_t(r)] = fresh[f];
            emit rowChanged(r);
        }
        // Removed from the back: taking out row 9 before row 4 leaves the recorded position 4
        // valid.
        for (auto it = fates.rbegin(); it != fates.rend(); ++it) {
            if (it->second != kLeaves)
                continue;
            const int r = it->first;
            emit rowAboutToBeRemoved(r);
            m_rows.erase(m_rows.begin() + r);
            // A removal above the current row shifts it up by one. If the current row itself goes,
            // the row after it takes its place, or the new last row.
            if (r < m_current) {
                --m_current;
            } else if (r == m_current) {
                currentLeft = true;
                m_current = m_rows.empty() ? -1 : std::min(r, int(m_rows.size()) - 1);
            }
            emit rowRemoved(r);
        }
        // New rows are appended, wherever the query would have put them; a full refresh() gives
        // the query's order.
        for (const size_t i : entering) {
            const int pos = int(m_rows.size());
            emit rowAboutToBeInserted(pos);
            m_rows.push_back(fresh[i]);
            emit rowInserted(pos);
        }
    } else {
        emit aboutToReset();
        std::vector<Row> rows;
        rows.reserve(m_rows.size() - leaving + entering.size());
        size_t next = 0;
        int currentAt = -1;
        // fates was built in ascending row order, so a single cursor, next, is enough. currentAt
        // is noted before a row can be skipped; if the current row leaves, it therefore names the
        // place of the row that follows.
        for (size_t r = 0; r < m_rows.size(); ++r) {
            if (int(r) == oldCurrent)
                currentAt = int(rows.size());
            if (next < fates.size() && size_t(fates[next].first) == r) {
                const size_t f = fates[next++].second;
                if (f == kLeaves) {
                    currentLeft = currentLeft || int(r) == oldCurrent;
                    continue;
                }
                // After the sort the current row is recognised by its data pointer, which must
                // then be that of the row replacing it.
                if (int(r) == oldCurrent)
                    currentData = fresh[f].data;
                rows.push_back(fresh[f]);
            } else {
                rows.push_back(m_rows[r]);
            }
        }
        for (const size_t i : entering)
            rows.push_back(fresh[i]);
        m_rows.swap(rows);
        sortRows();
        if (currentLeft || currentAt < 0) {
            m_current = m_rows.empty() ? -1 : std::clamp(currentAt, 0, int(m_rows.size()) - 1);
        } else {
            m_current = currentAt;
            if (!m_indexField.isEmpty())
                for (size_t r = 0; r < m_rows.size(); ++r)
                    if (m_rows[r].data == currentData)
                        m_current = int(r);
        }
        emit resetDone();
    }
    // The dataset was empty and rows came in: the first becomes current, which counts as a scroll
    // so that details load.
    if (m_current < 0 && !m_rows.empty()) {
        m_current = 0;
        currentLeft = true;
    }
    m_bof = m_current <= 0;
    m_eof = m_rows.empty();
    emit currentChanged(m_current);
    fire(DsEvent::AfterRefresh);
    // A current row that was merely updated does not reload the details; one that changed to
    // another row does.
    if (currentLeft)
        fire(DsEvent::AfterScroll);
}

// Called through the master's fire(). An edit still open here is ended first; a new row was given
// the master's key when insert() ran, so posting it now still files it under the earlier master
// row.
void Dataset::masterChanged() {
    if (!isActive())
        return;
    if (isEditing())
        checkBrowseMode();
    emit aboutToReset();
    // With the master closed the detail stays open and shows no rows.
    if (!m_master || !m_master->isActive()) {
        m_rows.clear();
        m_arena = std::make_unique<Arena>();
    } else {
        try {
            load();
        } catch (...) {
            m_rows.clear();
            m_current = -1;
            emit resetDone();
            throw;
        }
    }
    m_current = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    emit resetDone();
    emit currentChanged(m_current);
    // Passes the change on to this dataset's own details.
    fire(DsEvent::AfterScroll);
}

// The position is cut to the existing rows, and nothing is announced if the current row stays the
// same. m_bof and m_eof are left to the caller.
void Dataset::setCurrentInternal(int row, bool notify) {
    if (m_rows.empty()) {
        m_current = -1;
        return;
    }
    row = std::clamp(row, 0, rowCount() - 1);
    const bool moved = row != m_current;
    m_current = row;
    if (notify && moved) {
        emit currentChanged(m_current);
        fire(DsEvent::AfterScroll);
    }
}

void Dataset::setCurrentRow(int row) {
    checkActive();
    ensureRows();
    if (row == m_current)
        return;
    checkBrowseMode();
    m_bof = m_eof = false;
    setCurrentInternal(row, true);
}

void Dataset::first() {
    checkActive();
    checkBrowseMode();
    setCurrentInternal(0, true);
    m_bof = true;
    m_eof = m_rows.empty();
}

void Dataset::last() {
    checkActive();
    ensureRows();
    checkBrowseMode();
    setCurrentInternal(rowCount() - 1, true);
    m_eof = true;
    m_bof = m_rows.empty();
}

// Past the last row the position stays and only m_eof is set. With 3 rows and the first current,
// two calls move to index 1 and 2 and the third sets m_eof, so a loop that runs until then visits
// each row once.
void Dataset::next() {
    checkActive();
    ensureRows();
    checkBrowseMode();
    if (m_current + 1 < rowCount()) {
        setCurrentInternal(m_current + 1, true);
        m_eof = false;
    } else {
        m_eof = true;
    }
    m_bof = false;
}

void Dataset::prior() {
    checkActive();
    ensureRows();
    checkBrowseMode();
    if (m_current > 0) {
        setCurrentInternal(m_current - 1, true);
        m_bof = false;
    } else {
        m_bof = true;
    }
    m_eof = false;
}

// Ends an edit before the dataset moves or reloads. An error or a refused conflict in post()
// propagates, so the caller stops with the edit still open.
void Dataset::checkBrowseMode() {
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void Dataset::insert() {
    checkActive();
    ensureRows();
    checkBrowseMode();
    const int pos = m_current < 0 ? 0 : m_current;
    // Remembered for cancel(), which goes back to this row.
    m_insertReturn = m_current;
    emit rowAboutToBeInserted(pos);
    // The new row goes before the current one. Until it is posted its data is null and its values
    // live in m_buffer, so code that walks m_rows has to test for null data.
    m_rows.insert(m_rows.begin() + pos, Row{0, nullptr});
    m_buffer.assign(m_fields.size(), QVariant());
    m_changed.assign(m_fields.size(), false);
    m_modified = false;
    m_state = DsState::Insert;
    m_current = pos;
    if (m_master) {
        const int df = fieldIndex(m_detailField);
        QVariant mv;
        if (m_master->isActive() && !m_master->isEmpty()) {
            const int mf = m_master->fieldIndex(m_masterField);
            if (mf >= 0)
                mv = m_master->value(mf);
        }
        // Written to the buffer directly, not through setValue(), which would count as a change by
        // the user.
        if (df >= 0) {
            m_buffer[size_t(df)] = convertToKind(mv, m_fields[size_t(df)].kind, m_fields[size_t(df)].width);
            m_changed[size_t(df)] = true;
        }
    }
    emit rowInserted(pos);
    emit stateChanged();
    emit currentChanged(m_current);
    fire(DsEvent::AfterInsert);
    // What the insert's own handlers set (a new GUID, stamps) is no change
    // of the user's: a new row left untouched is dropped, not posted, when
    // the user moves away (checkBrowseMode).
    m_modified = false;
    fire(DsEvent::AfterScroll);
}

void Dataset::edit() {
    checkActive();
    ensureRows();
    if (isEditing())
        return;
    // Editing an empty dataset starts a new row instead.
    if (m_rows.empty()) {
        insert();
        return;
    }
    // All fields are copied, not just those to be changed, because after the post the whole row is
    // encoded again from the buffer.
    m_buffer.resize(m_fields.size());
    for (int f = 0; f < fieldCount(); ++f)
        m_buffer[size_t(f)] = decodeField(m_rows[size_t(m_current)].data, f);
    m_changed.assign(m_fields.size(), false);
    // Cleared before AfterEdit runs, so a value a handler sets there counts as a change, unlike in
    // insert().
    m_modified = false;
    m_state = DsState::Edit;
    emit stateChanged();
    fire(DsEvent::AfterEdit);
}

void Dataset::setValue(int field, const QVariant &v) {
    if (!isEditing())
        throw Error(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_name));
    if (field < 0 || field >= fieldCount())
        throw Error(QStringLiteral("%1: Field index out of range").arg(m_name));
    const FieldDef &f = m_fields[size_t(field)];
    // Converted at once to the column's kind and width, so the value read back is the one that
    // will be stored. The field is marked changed even when the value is equal; recordChange()
    // later leaves equal values out of the history.
    m_buffer[size_t(field)] = convertToKind(v, f.kind, f.width);
    m_changed[size_t(field)] = true;
    m_modified = true;
    emit rowChanged(m_current);
}

// Fields must be encoded in field order without gaps, since the readers find a field by its index.
const uint8_t *Dataset::encodeBuffer() {
    std::string scratch;
    for (int f = 0; f < fieldCount(); ++f)
        encodeVariant(scratch, m_buffer[size_t(f)], m_fields[size_t(f)]);
    return m_arena->store(scratch);
}

qint64 Dataset::writeInsert() {
    if (m_updateTable.isEmpty())
        throw Error(QStringLiteral("%1: The dataset is read-only").arg(m_name));
    QStringList cols, marks;
    QVariantList values;
    // Every writable column is named, also those still NULL, so column defaults of the table do
    // not apply to them.
    for (int f = 0; f < fieldCount(); ++f) {
        const FieldDef &fd = m_fields[size_t(f)];
        if (!fd.writable)
            continue;
        cols << quoteIdentifier(fd.column);
        marks << QStringLiteral("?");
        values << storageForm(m_buffer[size_t(f)], fd.kind);
    }
    const QString sql = cols.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(m_updateTable))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteIdentifier(m_updateTable), cols.join(QStringLiteral(", ")),
                                       marks.join(QStringLiteral(", ")));
    Statement st(*m_db, sql + m_db->engine().returningVersion());
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    const bool returned = st.step();
    // The result becomes the row's tag: the new rowid on a file, the version returned by the
    // statement on a server.
    if (m_db->rowIdentity() == RowIdentity::RowId)
        return m_db->lastInsertRowId();
    return returned ? st.int64(0) : 0;
}

// Gives the WHERE text and its values that address one stored row: the rowid on a file; on a
// server the GUID, with the version added when checkVersion is set. With the version, a row that
// someone has since changed no longer matches. The GUID comes from the row as read, not from the
// buffer, so editing the GUID field still finds the old row.
Dataset::RowKey Dataset::rowKey(const Row &row, bool checkVersion) const {
    const bool versioned = m_db->rowIdentity() == RowIdentity::GuidVersion;
    if (m_hasRowId && !versioned)
        return {m_rowIdName + QStringLiteral(" = ?"), {row.rowid}};
    const int g = fieldIndex(QStringLiteral("GUID"));
    if (g < 0 || !m_fields[size_t(g)].writable)
        throw Error(QStringLiteral("%1: The row cannot be identified in table %2").arg(m_name, m_updateTable));
    RowKey key{quoteIdentifier(m_fields[size_t(g)].column) + QStringLiteral(" = ?"), {decodeField(row.data, g)}};
    if (checkVersion && versioned && m_hasRowId) {
        key.where += QStringLiteral(" AND ") + m_rowIdName + QStringLiteral(" = ?");
        key.values << row.rowid;
    }
    return key;
}

// Called when a server write matched no row. Searching again without the version tells the two
// cases apart: a row that is found was changed elsewhere, one that is not was deleted.
void Dataset::throwConflict(const Row &row) const {
    const RowKey key = rowKey(row, false);
    const bool exists =
        m_db->scalar(QStringLiteral("select 1 from %1 where %2").arg(quoteIdentifier(m_updateTable), key.where),
                     key.values)
            .isValid();
    throw ConflictError(m_updateTable, exists);
}

qint64 Dataset::writeUpdate(bool checkVersion) {
    if (m_updateTable.isEmpty())
        throw Error(QStringLiteral("%1: The dataset is read-only").arg(m_name));
    QStringList sets;
    QVariantList values;
    for (int f = 0; f < fieldCount(); ++f) {
        const FieldDef &fd = m_fields[size_t(f)];
        if (!fd.writable || !m_changed[size_t(f)])
            continue;
        sets << quoteIdentifier(fd.column) + QStringLiteral(" = ?");
        values << storageForm(m_buffer[size_t(f)], fd.kind);
    }
    // 0 means that the tag stays as it is: either nothing had to be written, or the row belongs to
    // a file and keeps its rowid.
    if (sets.isEmpty())
        return 0;
    const Row &row = m_rows[size_t(m_current)];
    const RowKey key = rowKey(row, checkVersion);
    // The key's values follow the new ones, as the question marks of WHERE follow those of SET.
    values << key.values;
    Statement st(*m_db, QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                .arg(quoteIdentifier(m_updateTable), sets.join(QStringLiteral(", ")), key.where) +
                            m_db->engine().returningVersion());
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    const bool returned = st.step();
    // The returned version shows that a row matched; without one, the row was changed or deleted
    // elsewhere. A file has no version, so there the count of changed rows decides.
    if (m_db->rowIdentity() == RowIdentity::GuidVersion) {
        if (!returned)
            throwConflict(row);
        return st.int64(0);
    }
    if (st.changes() == 0)
        throw Error(QStringLiteral("%1: The row was not found in table %2; another program may have deleted it")
                        .arg(m_name, m_updateTable));
    return 0;
}

// Has to run inside the write's transaction and before the row in memory is replaced, since stored
// supplies the values before the change. If a user changes one field from 5 to 7 and types an
// equal value into another, only the first is recorded, with before 5 and after 7.
void Dataset::recordChange(int action, const Row &stored) {
    // The stored forms of the written fields: all of them for an insert or a
    // delete, before and after of the changed ones for an update.
    const auto act = changelog::Action(action);
    QJsonObject before, after;
    for (int f = 0; f < fieldCount(); ++f) {
        const FieldDef &fd = m_fields[size_t(f)];
        if (!fd.writable)
            continue;
        const QJsonValue was = act == changelog::Action::Insert
                                   ? QJsonValue()
                                   : QJsonValue::fromVariant(storageForm(decodeField(stored.data, f), fd.kind));
        const QJsonValue now = act == changelog::Action::Delete
                                   ? QJsonValue()
                                   : QJsonValue::fromVariant(storageForm(m_buffer[size_t(f)], fd.kind));
        if (act == changelog::Action::Update && (!m_changed[size_t(f)] || was == now))
            continue;
        if (act != changelog::Action::Insert)
            before.insert(fd.column, was);
        if (act != changelog::Action::Delete)
            after.insert(fd.column, now);
    }
    // An update in which every typed value equals the stored one leaves no record.
    if (act == changelog::Action::Update && after.isEmpty())
        return;
    const int g = fieldIndex(QStringLiteral("GUID"));
    QString guid;
    if (g >= 0)
        guid = (act == changelog::Action::Delete ? decodeField(stored.data, g) : m_buffer[size_t(g)]).toString();
    changelog::record(*m_db, m_updateTable, guid, act, before, after);
}

// A conflict is thrown before the edit state is left, so the resolver still finds the typed values
// in the buffer. With no resolver set, the conflict goes to the caller.
void Dataset::post() {
    try {
        postChecked(true);
    } catch (const ConflictError &e) {
        if (!conflictResolver())
            throw;
        resolveConflict(e, false);
    }
}

void Dataset::resolveConflict(const ConflictError &error, bool deleting) {
    const ConflictInfo info = describeConflict(*this, error, deleting);
    ConflictChoice choice = conflictResolver()(info);
    // A choice to continue that the conflict does not allow is handled as taking the other side's
    // row.
    if (choice == ConflictChoice::ContinueEditing && !info.canContinue)
        choice = ConflictChoice::TakeTheirs;
    switch (choice) {
    case ConflictChoice::TakeTheirs:
        reloadCurrentRow();
        return;
    case ConflictChoice::KeepMine:
        if (deleting) {
            // Without the version check, a row that is already gone passes as deleted and is
            // dropped from memory.
            removeChecked(false);
        } else if (info.rowStillExists) {
            postChecked(false);
        } else {
            // The row is gone: it is written again whole, under its GUID.
            m_state = DsState::Insert;
            try {
                postChecked(false);
            } catch (...) {
                m_state = DsState::Edit;
                throw;
            }
        }
        return;
    case ConflictChoice::ContinueEditing:
        // Thrown so that whoever asked for the post, such as a move to another row, stops and does
        // not take the edit as ended.
        throw EditContinuesError();
    }
}

void Dataset::postOverwriting() {
    // Overwrites another person's newer version without asking. A row that was deleted on a server
    // still gives a ConflictError.
    postChecked(false);
}

void Dataset::postChecked(bool checkVersion) {
    checkActive();
    if (!isEditing())
        return;
    // The connection broke as this edit was committed: the server may hold
    // it already. Then it is taken as saved, never written a second time
    // (nor stamped again by the handlers before a post: a bill's number).
    std::optional<qint64> stored = m_writeInDoubt ? storedAlready() : std::nullopt;
    if (!stored) {
        // A handler may change values, throw to refuse the post with the edit kept open, or cancel
        // the edit; the state is therefore tested again afterwards.
        fire(DsEvent::BeforePost);
        if (!isEditing())
            return;
    }
    qint64 rowid = m_rows[size_t(m_current)].rowid;
    if (stored) {
        rowid = *stored;
    } else {
        // The write and its record in the history commit together or not
        // at all.
        Transaction scope(*m_db, Transaction::Kind::NestedWrite);
        if (m_state == DsState::Insert) {
            rowid = writeInsert();
            recordChange(int(changelog::Action::Insert), m_rows[size_t(m_current)]);
        } else {
            if (const qint64 version = writeUpdate(checkVersion))
                rowid = version;
            recordChange(int(changelog::Action::Update), m_rows[size_t(m_current)]);
        }
        // Only a failure of the commit itself is in doubt: the server may have committed before
        // the answer was lost. An error earlier in the scope undoes the write.
        try {
            scope.commit();
        } catch (const ConnectionLostError &) {
            m_writeInDoubt = true;
            throw;
        }
    }
    // Memory follows only after the commit, so a failed write leaves the old row and the typed
    // values untouched. The buffer must be encoded before leaveEditState() clears it.
    m_rows[size_t(m_current)] = Row{rowid, encodeBuffer()};
    leaveEditState();
    emit rowChanged(m_current);
    emit stateChanged();
    fire(DsEvent::AfterPost);
}

// Looks for the write whose commit got no answer and returns its version, or nothing if it must be
// written again. For a row read at version 100, finding the typed values at version 105 counts as
// stored; finding them still at 100 does not. Files give nothing here.
std::optional<qint64> Dataset::storedAlready() {
    if (m_db->rowIdentity() != RowIdentity::GuidVersion || !m_hasRowId)
        return std::nullopt;
    const int g = fieldIndex(QStringLiteral("GUID"));
    if (g < 0 || !m_fields[size_t(g)].writable)
        return std::nullopt;
    // A new row's GUID is its own: found, it is this insert. An edited row
    // holds this edit when every changed field has the value typed and its
    // version moved.
    RowKey key{quoteIdentifier(m_fields[size_t(g)].column) + QStringLiteral(" = ?"), {m_buffer[size_t(g)]}};
    if (m_state == DsState::Edit) {
        for (int f = 0; f < fieldCount(); ++f) {
            const FieldDef &fd = m_fields[size_t(f)];
            if (!fd.writable || !m_changed[size_t(f)])
                continue;
            // IS NOT DISTINCT FROM also matches NULL with NULL, so a field the user emptied is
            // recognised; a plain = would not match it.
            key.where +=
                QStringLiteral(" AND ") + quoteIdentifier(fd.column) + QStringLiteral(" IS NOT DISTINCT FROM ?");
            key.values << storageForm(m_buffer[size_t(f)], fd.kind);
        }
    }
    Statement st(
        *m_db,
        QStringLiteral("select %1 from %2 where %3").arg(m_rowIdName, quoteIdentifier(m_updateTable), key.where));
    for (int i = 0; i < key.values.size(); ++i)
        st.bind(i + 1, key.values[i]);
    if (!st.step())
        return std::nullopt;
    const qint64 version = st.int64(0);
    if (m_state == DsState::Edit && version == m_rows[size_t(m_current)].rowid)
        return std::nullopt; // the row is as read: the edit never arrived
    return version;
}

void Dataset::leaveEditState() {
    m_writeInDoubt = false;
    m_state = DsState::Browse;
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
}

void Dataset::cancel() {
    checkActive();
    if (m_state == DsState::Insert) {
        const int pos = m_current;
        emit rowAboutToBeRemoved(pos);
        // The placeholder row goes and the row current before insert() is current again: inserting
        // at 3 moves the old row to 4, and after the removal it is back at 3. The edit state ends
        // before the signals, so listeners do not read the buffer of a row that is gone.
        m_rows.erase(m_rows.begin() + pos);
        leaveEditState();
        m_current = m_rows.empty() ? -1 : std::clamp(m_insertReturn < 0 ? 0 : m_insertReturn, 0, rowCount() - 1);
        emit rowRemoved(pos);
        emit stateChanged();
        emit currentChanged(m_current);
        fire(DsEvent::AfterCancel);
        fire(DsEvent::AfterScroll);
    } else if (m_state == DsState::Edit) {
        // The stored row was not touched during the edit, so dropping the buffer is enough. The
        // position stays, hence no AfterScroll.
        leaveEditState();
        emit rowChanged(m_current);
        emit stateChanged();
        fire(DsEvent::AfterCancel);
    }
}

void Dataset::remove() {
    try {
        removeChecked(true);
    } catch (const ConflictError &e) {
        if (!conflictResolver())
            throw;
        resolveConflict(e, true);
    }
}

void Dataset::removeOverwriting() {
    removeChecked(false);
}

void Dataset::removeChecked(bool checkVersion) {
    checkActive();
    // A new row was not written yet, so deleting it is the same as cancelling it.
    if (m_state == DsState::Insert) {
        cancel();
        return;
    }
    ensureRows();
    if (m_rows.empty())
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (m_updateTable.isEmpty())
        throw Error(QStringLiteral("%1: The dataset is read-only").arg(m_name));
    const Row &row = m_rows[size_t(m_current)];
    const RowKey key = rowKey(row, checkVersion);
    // The delete and its record in the history commit together or not at all.
    Transaction scope(*m_db, Transaction::Kind::NestedWrite);
    Statement st(*m_db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoteIdentifier(m_updateTable), key.where));
    for (int i = 0; i < key.values.size(); ++i)
        st.bind(i + 1, key.values[i]);
    st.step();
    // A delete that matches no row is a conflict just when the version was checked on a server.
    // The exception leaves before commit(), so the scope is undone.
    if (checkVersion && m_db->rowIdentity() == RowIdentity::GuidVersion && st.changes() == 0)
        throwConflict(row);
    // row refers into m_rows, so the history record has to be made before dropCurrentRow() erases
    // it.
    recordChange(int(changelog::Action::Delete), row);
    scope.commit();
    const bool wasEditing = m_state == DsState::Edit;
    m_state = DsState::Browse;
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    dropCurrentRow();
    if (wasEditing)
        emit stateChanged();
    emit currentChanged(m_current);
    fire(DsEvent::AfterDelete);
    fire(DsEvent::AfterScroll);
}

// The next row moves into the freed position; after the last of 5 rows, index 4, the position
// becomes 3. Callers emit currentChanged themselves.
void Dataset::dropCurrentRow() {
    const int pos = m_current;
    emit rowAboutToBeRemoved(pos);
    m_rows.erase(m_rows.begin() + pos);
    m_current = m_rows.empty() ? -1 : std::min(pos, rowCount() - 1);
    m_eof = m_rows.empty();
    emit rowRemoved(pos);
}

// Replaces the current row with what the database holds now and gives up an open edit. It returns
// false when there is no such row afterwards. The renewed tag matters as much as the values: the
// next post compares versions with it.
bool Dataset::reloadCurrentRow() {
    checkActive();
    ensureRows();
    if (m_state == DsState::Insert) {
        cancel();
        return false;
    }
    if (m_current < 0)
        return false;
    if (m_state == DsState::Edit)
        cancel();
    const int g = fieldIndexOrThrow(QStringLiteral("GUID"));
    const QVariant guid = decodeField(m_rows[size_t(m_current)].data, g);
    const QString base = effectiveSql();
    QString tagged = taggedSql(base);
    const bool withTag = !tagged.isEmpty() && m_hasRowId;
    if (!withTag)
        tagged = base;
    Statement st(*m_db, QStringLiteral("select * from (%1) vd_row__ where vd_row__.%2 = :vd_guid__")
                            .arg(tagged, quoteIdentifier(m_fields[size_t(g)].name)));
    st.readTyped();
    bindParams(st);
    st.bindNamed(QStringLiteral("vd_guid__"), guid);
    // The query no longer gives this row, either because it was deleted or because it does not
    // pass the filter any more.
    if (!st.step()) {
        dropCurrentRow();
        emit currentChanged(m_current);
        fire(DsEvent::AfterScroll);
        return false;
    }
    const int first = withTag ? 1 : 0;
    const int n = fieldCount();
    std::vector<Cell> cells(size_t(n + 1));
    std::vector<Fetch> fetch(size_t(n + 1), Fetch::Native);
    for (int c = 0; c < n; ++c)
        fetch[size_t(c + first)] = fetchFor(m_fields[size_t(c)]);
    st.readRow(cells.data(), fetch.data(), 0, n + first);
    m_arena->beginRow();
    for (int c = 0; c < n; ++c)
        encodeColumn(*m_arena, cells[size_t(c + first)], m_fields[size_t(c)]);
    const qint64 tag = withTag && cells[0].type == CellType::Integer ? cells[0].i : m_rows[size_t(m_current)].rowid;
    m_rows[size_t(m_current)] = Row{tag, m_arena->endRow()};
    emit rowChanged(m_current);
    return true;
}

bool Dataset::locate(const QString &fieldName, const QVariant &v) {
    checkActive();
    ensureRows();
    const int f = fieldIndexOrThrow(fieldName);
    const FieldDef &fd = m_fields[size_t(f)];
    std::string target;
    // The value is encoded like the column and compared byte by byte, so a match is exact,
    // including letter case, and a null finds a null field. During an edit it is the stored values
    // that are searched, not the typed ones.
    encodeVariant(target, convertToKind(v, fd.kind, fd.width), fd);
    for (int i = 0; i < rowCount(); ++i) {
        const Row &r = m_rows[size_t(i)];
        if (!r.data)
            continue;
        const uint8_t *p = fieldStart(r.data, f);
        const size_t n = fieldSize(p);
        if (n == target.size() && std::memcmp(p, target.data(), n) == 0) {
            // An open edit is ended only if the match is another row; finding the current one
            // leaves the edit alone.
            if (i != m_current) {
                checkBrowseMode();
                setCurrentInternal(i, true);
            }
            return true;
        }
    }
    return false;
}

int Dataset::fieldIndex(const QString &name) const {
    for (int i = 0; i < fieldCount(); ++i)
        if (m_fields[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Dataset::fieldIndexOrThrow(const QString &name) const {
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("%1: Field '%2' not found").arg(m_name, name));
    return i;
}

QVariant Dataset::decodeField(const uint8_t *data, int field) const {
    if (!data)
        return {};
    return decodeAt(fieldStart(data, field));
}

QVariant Dataset::value(int field) const {
    if (!isActive() || field < 0 || field >= fieldCount())
        return {};
    // During an edit the current row reads from the buffer, so handlers and views see the typed
    // values before they are posted.
    if (isEditing())
        return m_buffer[size_t(field)];
    if (m_current < 0)
        return {};
    return decodeField(m_rows[size_t(m_current)].data, field);
}

QString Dataset::text(const QString &field) const {
    const QVariant v = value(field);
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(kDisplayDateFormat);
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(kDisplayDateTimeFormat);
    default:
        return v.toString();
    }
}

QVariant Dataset::valueAt(int row, int field) const {
    if (row >= int(m_rows.size()))
        ensureRowsQuietly();
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return {};
    if (row == m_current && isEditing())
        return m_buffer[size_t(field)];
    return decodeField(m_rows[size_t(row)].data, field);
}

// Adds the numbers straight from the encoded bytes, a type byte followed by the value, without
// making a QVariant for each row. NULLs add nothing, and text that is not a number counts as 0.
// The row being edited adds its typed value.
long double Dataset::sumOf(int field) const {
    ensureRowsQuietly();
    long double acc = 0;
    if (!isActive() || field < 0 || field >= fieldCount())
        return acc;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (int(r) == m_current && isEditing()) {
            acc += m_buffer[size_t(field)].toDouble();
            continue;
        }
        if (!m_rows[r].data)
            continue;
        const uint8_t *p = fieldStart(m_rows[r].data, field);
        const uint8_t *value = p + 1;
        switch (*p) {
        case TDouble:
            acc += getRaw<double>(value);
            break;
        case TInt64:
            acc += double(getRaw<int64_t>(value));
            break;
        case TNull:
            break;
        default:
            acc += decodeAt(p).toDouble();
            break;
        }
    }
    return acc;
}

qint64 Dataset::rowIdAt(int row) const {
    if (row >= int(m_rows.size()))
        ensureRowsQuietly();
    if (row < 0 || row >= rowCount())
        return 0;
    const Row &r = m_rows[size_t(row)];
    if (!m_db || m_db->rowIdentity() == RowIdentity::RowId)
        return r.rowid;
    // On a server the row tag is a version several rows may share: the row
    // is named by its GUID instead.
    const int g = fieldIndex(QStringLiteral("GUID"));
    if (g < 0 || !r.data)
        return 0;
    const uint8_t *p = fieldStart(r.data, g);
    const size_t n = fieldSize(p);
    // Hashed with a fixed seed, so a row keeps its id when its version changes or it is read
    // again. As 0 means no row, a hash of 0 is given out as 1.
    const size_t h = qHashBits(p, n, 0);
    return h == 0 ? 1 : qint64(h);
}

qint64 Dataset::rowVersionAt(int row) const {
    if (row >= int(m_rows.size()))
        ensureRowsQuietly();
    // 0 stands for no version: a file database, or a position outside the rows.
    if (row < 0 || row >= rowCount() || !m_db || m_db->rowIdentity() != RowIdentity::GuidVersion)
        return 0;
    return m_rows[size_t(row)].rowid;
}

size_t Dataset::memoryUsage() const {
    // Outstanding rows are read first, so asking for the size can itself load the table. The edit
    // buffer is not counted.
    ensureRowsQuietly();
    return m_arena->bytes() + m_rows.capacity() * sizeof(Row);
}

} // namespace vd
