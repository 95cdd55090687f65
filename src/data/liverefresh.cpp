#include "liverefresh.h"

#include "database.h"
#include "schema.h"
#include "sqltext.h"

namespace vd {

ChangeListener::ChangeListener(Database &db, QObject *parent) : QObject(parent), m_db(db) {
    ConnectionEngine &engine = db.engine();
    const int socket = engine.noticeSocket();
    if (socket < 0)
        return;
    engine.listen(QString::fromLatin1(kChangeChannel));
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
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(socket), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ChangeListener::poll);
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
    // A connection made again (after it was lost) has a socket of its own.
    const int socket = m_db.engine().noticeSocket();
    if (socket < 0)
        return;
    if (!m_notifier || m_notifier->socket() != qintptr(socket))
        watch(socket);
    QStringList tables;
    try {
        tables = m_db.engine().takeNotices();
    } catch (const Error &e) {
        // A broken connection keeps the socket readable: stop watching it.
        m_notifier.reset();
        emit failed(e.message());
        return;
    }
    tables.removeDuplicates();
    for (const QString &table : tables)
        emit tableChanged(table);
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

void LiveRefresh::tableChanged(const QString &table) {
    for (Dataset *d : m_datasets)
        if (d->isActive() && reads(*d, table))
            m_stale.insert(d);
    // The first notice of a burst starts the wait; later ones join it, so a
    // steady stream cannot put the refresh off.
    if (!m_stale.empty() && !m_timer.isActive())
        m_timer.start(m_delay);
}

void LiveRefresh::reconnected() {
    for (Dataset *d : m_datasets)
        if (d->isActive())
            m_stale.insert(d);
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
        if (!m_stale.count(d) || (heldOnly && held(d)))
            continue;
        m_stale.erase(d);
        if (!d->isActive())
            continue;
        try {
            d->refresh();
            done << d->name();
        } catch (const Error &e) {
            m_stale.insert(d);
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
