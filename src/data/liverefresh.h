#pragma once

// Live refresh between workstations on a server database: the connection
// listens for the notices the tables' triggers send, and every dataset that
// reads a changed table reads the changed rows again (or, when the notice
// cannot say which rows changed, the whole table) once no edit is open.

#include "dataset.h"

#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

namespace vd {

// Listens on a server connection for the change notices of other
// connections and reports each changed table with the GUIDs of its changed
// rows. A database whose triggers do not name rows (made by an earlier
// version) is listened to on the tables' channel, every notice then naming
// the table alone. Does nothing on an engine without notices. The
// connection must outlive the listener.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    // Subscribes the connection (throws the server's message when it cannot).
    explicit ChangeListener(Database &db, QObject *parent = nullptr);
    ~ChangeListener() override;

    // Reads what has arrived now (the socket notifier calls it too).
    void poll();

signals:
    // Rows of `table` changed elsewhere: those with these GUIDs, or any of
    // them when `rows` is empty.
    void tableChanged(const QString &table, const QStringList &rows);
    // The connection was lost and made again (reported once control
    // returns): notices of that time were never heard.
    void reconnected();
    // The connection broke while notices were read; listening stops.
    void failed(const QString &message);

private:
    // Watches the connection's socket (again, when a reconnect changed it).
    void watch(int socket);
    void stopWatching();

    Database &m_db;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_pollQueued = false;
    QString m_channel;
};

// Re-reads the datasets whose tables changed elsewhere. Notices that name
// rows are taken at once: each open dataset that writes the table reads
// those rows again (Dataset::refreshRows), at a cost that follows the change,
// not the table. A notice that names no rows, or one about a table a
// dataset only reads through its query, marks the dataset to be read whole:
// such a burst is gathered for a short delay, then each one is refreshed
// (keeping its current row by GUID). While any dataset of the group holds an
// open edit nothing is re-read (a master's refresh would post or drop a
// detail's edit); the refresh follows when the edit ends.
class LiveRefresh : public QObject {
    Q_OBJECT
public:
    explicit LiveRefresh(std::vector<Dataset *> datasets, QObject *parent = nullptr);

    // How long notices that call for whole tables are gathered before the
    // datasets are read again.
    void setDelay(int milliseconds) { m_delay = milliseconds; }
    int delay() const { return m_delay; }
    // With false, every notice reads the datasets whole, as a database
    // without row notices needs (for comparisons; true by default).
    void setReadChangedRows(bool on) { m_readRows = on; }
    // Rows of a table changed elsewhere (empty: any of them): marks every
    // dataset that reads it, with the rows when it can read only those.
    void tableChanged(const QString &table, const QStringList &rows = {});
    // The connection was made again after it was lost: changes made
    // elsewhere meanwhile sent no notice here, so every open dataset is read
    // again now, except one that an open edit holds (the dataset edited, its
    // master or its details), which is read when the edits end.
    void reconnected();
    // Forgets what was marked (the connection closes).
    void clear();
    // Datasets are marked for reading again.
    bool isPending() const { return !m_stale.empty(); }
    // Datasets marked to be read whole.
    bool isPendingWhole() const;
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

    // What a dataset is to read again: the rows named, or everything.
    struct Stale {
        bool whole = false;
        QSet<QString> rows;
    };
    // Marks a dataset; a dataset named by more rows than it would read one
    // by one is read whole.
    void mark(Dataset *d, const QStringList &rows);

    std::vector<Dataset *> m_datasets;
    std::map<Dataset *, Stale> m_stale;
    QTimer m_timer;
    int m_delay = 300;
    bool m_readRows = true;
};

} // namespace vd
