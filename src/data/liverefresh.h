#pragma once

// Live refresh between workstations on a server database: the connection
// listens for the notices the tables' triggers send, and every dataset that
// reads a changed table is read again shortly after, once no edit is open.

#include "dataset.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <set>
#include <vector>

namespace vd {

// Listens on a server connection for the change notices of other
// connections and reports each changed table. Does nothing on an engine
// without notices. The connection must outlive the listener.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    // Subscribes the connection (throws the server's message when it cannot).
    explicit ChangeListener(Database &db, QObject *parent = nullptr);
    ~ChangeListener() override;

    // Reads what has arrived now (the socket notifier calls it too).
    void poll();

signals:
    void tableChanged(const QString &table);
    // The connection was lost and made again (reported once control
    // returns): notices of that time were never heard.
    void reconnected();
    // The connection broke while notices were read; listening stops.
    void failed(const QString &message);

private:
    // Watches the connection's socket (again, when a reconnect changed it).
    void watch(int socket);

    Database &m_db;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_pollQueued = false;
};

// Re-reads the datasets whose tables changed elsewhere: a burst of notices
// is gathered for a short delay, then each affected open dataset is
// refreshed (keeping its current row by GUID). While any dataset of the
// group holds an open edit nothing is re-read (a master's refresh would
// post or drop a detail's edit); the refresh follows when the edit ends.
class LiveRefresh : public QObject {
    Q_OBJECT
public:
    explicit LiveRefresh(std::vector<Dataset *> datasets, QObject *parent = nullptr);

    // How long notices are gathered before the datasets are read again.
    void setDelay(int milliseconds) { m_delay = milliseconds; }
    int delay() const { return m_delay; }
    // A table changed elsewhere: marks every dataset that reads it.
    void tableChanged(const QString &table);
    // The connection was made again after it was lost: changes made
    // elsewhere meanwhile sent no notice here, so every open dataset is read
    // again now, except one that an open edit holds (the dataset edited, its
    // master or its details), which is read when the edits end.
    void reconnected();
    // Forgets what was marked (the connection closes).
    void clear();
    // Datasets are marked for reading again.
    bool isPending() const { return !m_stale.empty(); }
    // The notices of a burst are still being gathered.
    bool isGathering() const { return m_timer.isActive(); }
    // True when `dataset` reads `table` (its update table, or a quoted name
    // in its query).
    static bool reads(const Dataset &dataset, const QString &table);

signals:
    // Datasets were read again for changes made elsewhere (their names).
    void refreshed(const QStringList &datasets);
    // Reading one again failed; it stays marked for the next notice.
    void failed(const QString &message);

private:
    // Reads the marked datasets again; with `heldOnly`, only those an open
    // edit holds wait, else all of them wait while any edit is open.
    void run(bool heldOnly = false);
    bool anyEditing() const;
    // An open edit of this dataset, of a master of it or of a detail of it.
    bool held(const Dataset *d) const;
    void editStateChanged();

    std::vector<Dataset *> m_datasets;
    std::set<Dataset *> m_stale;
    QTimer m_timer;
    int m_delay = 300;
};

} // namespace vd
