#include "liverefresh.h"

#include "database.h"
#include "schema.h"
#include "sqltext.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vd {

ChangeListener::ChangeListener(Database &db, QObject *parent) : QObject(parent), m_db(db) {
    ConnectionEngine &engine = db.engine();
    const int socket = engine.noticeSocket();
    if (socket < 0)
        return;
    m_channel = QString::fromLatin1(hasRowChangeNotices(db) ? kRowChangeChannel : kChangeChannel);
    engine.listen(m_channel);
    // Notices read together with a statement's result leave nothing on the
    // socket: the engine says so and they are taken once control returns.
    engine.setNoticeHook([this] {
        if (m_pollQueued)
            return;
        m_pollQueued = true;
        QMetaObject::invokeMethod(this, &ChangeListener::poll, Qt::QueuedConnection);
    });
    engine.setReconnectHook(
        [this] { QMetaObject::invokeMethod(this, &ChangeListener::reconnected, Qt::QueuedConnection); });
    watch(socket);
}

void ChangeListener::watch(int socket) {
    // A reconnect often gets the same socket number: the notifier is then
    // switched on again. One replaced is deleted later, never from within
    // its own signal (poll runs from it).
    if (m_notifier && m_notifier->socket() == qintptr(socket)) {
        m_notifier->setEnabled(true);
        return;
    }
    if (m_notifier)
        m_notifier.release()->deleteLater();
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(socket), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ChangeListener::poll);
}

void ChangeListener::stopWatching() {
    // A broken connection keeps its socket readable (or has none): the
    // notifier is switched off until the connection is made again.
    if (m_notifier)
        m_notifier->setEnabled(false);
}

ChangeListener::~ChangeListener() {
    if (m_db.isOpen()) {
        m_db.engine().setNoticeHook({});
        m_db.engine().setReconnectHook({});
    }
}

void ChangeListener::poll() {
    m_pollQueued = false;
    if (!m_db.isOpen())
        return;
    // A connection made again (after it was lost) has a socket of its own;
    // a broken one has none (libpq closed it as it found the end).
    const int socket = m_db.engine().noticeSocket();
    if (socket < 0) {
        if (m_channel.isEmpty())
            return;
        stopWatching();
        emit failed(QStringLiteral("connection lost"));
        return;
    }
    if (!m_notifier || m_notifier->socket() != qintptr(socket) || !m_notifier->isEnabled())
        watch(socket);
    std::vector<Notice> notices;
    try {
        notices = m_db.engine().takeNotices();
    } catch (const Error &e) {
        // A broken connection keeps the socket readable: stop watching it.
        stopWatching();
        emit failed(e.message());
        return;
    }
    // One report per table, in the order the tables first came: the rows
    // of all its notices, or none when any of them named no rows.
    const bool byRows = m_channel == QLatin1String(kRowChangeChannel);
    QStringList tables;
    QHash<QString, QStringList> rows;
    QSet<QString> whole;
    for (const Notice &n : notices) {
        if (n.channel != m_channel)
            continue;
        QString table = n.payload;
        QStringList named;
        if (byRows) {
            // A payload that is no such object is a table's name alone (a
            // restore tells every table so).
            const QJsonObject o = QJsonDocument::fromJson(n.payload.toUtf8()).object();
            if (!o.isEmpty())
                table = o.value(QLatin1String("table")).toString();
            for (const QJsonValue v : o.value(QLatin1String("rows")).toArray())
                named << v.toString();
        }
        if (table.isEmpty())
            continue;
        if (!rows.contains(table))
            tables << table;
        if (named.isEmpty())
            whole.insert(table);
        rows[table] << named;
    }
    for (const QString &table : std::as_const(tables))
        emit tableChanged(table, whole.contains(table) ? QStringList() : rows.value(table));
}

LiveRefresh::LiveRefresh(std::vector<Dataset *> datasets, QObject *parent)
    : QObject(parent), m_datasets(std::move(datasets)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { run(); });
    for (Dataset *d : m_datasets)
        connect(d, &Dataset::stateChanged, this, &LiveRefresh::editStateChanged);
}

bool LiveRefresh::reads(const Dataset &dataset, const QString &table) {
    return dataset.updateTable().compare(table, Qt::CaseInsensitive) == 0 ||
           dataset.sql().contains(quoteIdentifier(table));
}

void LiveRefresh::mark(Dataset *d, const QStringList &rows) {
    // More rows than this are read faster in one pass over the table.
    constexpr qsizetype kMaxRows = 1000;
    Stale &s = m_stale[d];
    if (s.whole)
        return;
    for (const QString &row : rows)
        s.rows.insert(row);
    if (rows.isEmpty() || s.rows.size() > kMaxRows) {
        s.whole = true;
        s.rows.clear();
    }
}

bool LiveRefresh::isPendingWhole() const {
    for (const auto &[d, s] : m_stale)
        if (s.whole)
            return true;
    return false;
}

void LiveRefresh::tableChanged(const QString &table, const QStringList &rows) {
    bool whole = false;
    bool marked = false;
    for (Dataset *d : m_datasets) {
        if (!d->isActive() || !reads(*d, table))
            continue;
        // Only rows of the table a dataset writes are found in it by GUID;
        // a table it reads through a join changes what any row shows.
        const bool byRows = m_readRows && !rows.isEmpty() && d->updateTable().compare(table, Qt::CaseInsensitive) == 0;
        mark(d, byRows ? rows : QStringList());
        whole = whole || !byRows;
        marked = true;
    }
    // Rows are read at once. The first whole-table notice of a burst starts
    // the wait; later ones join it, so a steady stream cannot put the
    // refresh off.
    if (marked && !m_timer.isActive())
        m_timer.start(whole ? m_delay : 0);
}

void LiveRefresh::reconnected() {
    for (Dataset *d : m_datasets)
        if (d->isActive())
            mark(d, {});
    m_timer.stop();
    run(true);
}

void LiveRefresh::clear() {
    m_stale.clear();
    m_timer.stop();
}

bool LiveRefresh::anyEditing() const {
    for (const Dataset *d : m_datasets)
        if (d->isEditing())
            return true;
    return false;
}

bool LiveRefresh::held(const Dataset *d) const {
    for (const Dataset *e : m_datasets) {
        if (!e->isEditing())
            continue;
        for (const Dataset *m = e; m; m = m->master())
            if (m == d)
                return true;
        for (const Dataset *m = d; m; m = m->master())
            if (m == e)
                return true;
    }
    return false;
}

void LiveRefresh::editStateChanged() {
    // An edit ended: what waited for it is read now (after the post or
    // cancel under way has finished).
    if (!m_stale.empty() && !m_timer.isActive() && !anyEditing())
        m_timer.start(0);
}

void LiveRefresh::run(bool heldOnly) {
    if (!heldOnly && anyEditing())
        return; // editStateChanged starts the refresh when the edit ends
    QStringList done;
    QString error;
    // In the group's order, so a master is read before its details.
    for (Dataset *d : m_datasets) {
        const auto it = m_stale.find(d);
        if (it == m_stale.end() || (heldOnly && held(d)))
            continue;
        const Stale stale = std::move(it->second);
        m_stale.erase(it);
        if (!d->isActive())
            continue;
        try {
            if (stale.whole)
                d->refresh();
            else
                d->refreshRows(stale.rows.values());
            done << d->name();
        } catch (const Error &e) {
            mark(d, stale.whole ? QStringList() : stale.rows.values());
            error = e.message();
            break;
        }
    }
    if (!done.isEmpty())
        emit refreshed(done);
    if (!error.isEmpty())
        emit failed(error);
}

} // namespace vd
