#pragma once

#include "database.h"
#include "dataset.h"
#include "people.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vd {

class ChangeListener;
class LiveRefresh;

// The data module: the one connection of the process and its eleven datasets.
class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // The file the connect step opens (the database path in use).
    void setDatabasePath(const QString &path) { m_path = path; }
    const QString &databasePath() const { return m_path; }

    // The connect step: disconnect, then open the file and every dataset in
    // the open order. A dataset that fails to open stops the order there and
    // its error propagates; the datasets before it stay open.
    void DataModuleCreate();
    // Closes the datasets in the close order, then the file.
    void Disconnect();
    void DataModuleDestroy() { Disconnect(); }
    bool isConnected() const { return m_con.isOpen(); }

    // "yyyy-mm-dd" of the value's date; the time of day is ignored.
    static QString ConvertDateForSQL(const QDateTime &value);
    static QString ConvertDateForSQL(QDate value);

    // One statement that returns no rows, every value bound.
    void ExecSQL(const QString &sql, const QVariantList &params = {});

    Database &Con() { return m_con; }

    // Raised after a post or delete on qLawyers (the main window rebuilds
    // its lawyer list).
    std::function<void()> onLawyersChanged;

    Dataset *qLawyers, *qClients, *qTask, *qJob_ex, *qPerson, *qMain, *qBill, *qClientsOnly, *qCorrespondence,
        *qJobTask, *qJobList;

    // The datasets in the open and in the close order.
    std::vector<Dataset *> openOrder() const;
    std::vector<Dataset *> closeOrder() const;
    Dataset *byName(const QString &name) const;

    static const char *const kInitialMainSql;

    // The person signed in to a server database with the practice's roles;
    // null for a file and a server without them (everything is allowed
    // there as before).
    const people::Person *person() const { return m_person ? &*m_person : nullptr; }
    // Whether the person may read the dataset's rows (payments and bills
    // need their right); always for a file.
    bool mayRead(const Dataset *dataset) const;
    // Reads the person's role again (another head may have changed it);
    // closes the datasets it no longer reads and opens those it now does.
    // True when the role or the linked lawyer changed.
    bool rereadPerson();

    // On a server, re-reads the datasets whose tables other workstations
    // changed (see liverefresh.h).
    LiveRefresh &liveRefresh() const { return *m_live; }

    // The connection to the server was lost (a restart, a network drop, the
    // session ended by the server): it is tried again, after 1, 2, 4, 8,
    // 15 and then every 30 seconds, as the same person with the same
    // password. Once back, it listens again and every open dataset is read
    // again with its query (the filter) and current row kept; one an open
    // edit holds is read when the edit ends. Statements meanwhile fail with
    // ConnectionLostError (an edit stays in its editor).
    bool connectionLost() const { return m_lost; }
    // Whole seconds until the next try (while the connection is lost).
    int secondsToRetry() const;
    // The server's (or libpq's) words of the last failed try.
    const QString &lostReason() const { return m_lostReason; }
    // Tries to connect again at once (the retry timer calls it too).
    void reconnectNow();
    // The person's rights are gone (disabled, no role any more, the sign-in
    // refused on a reconnect): the datasets are closed and rightsLost
    // follows once control returns.
    bool rightsGone() const { return m_rightsGone; }

    // The pauses between tries after a lost connection, in milliseconds
    // (the first, then doubled up to the last); for tests.
    void setRetryPauses(int firstMs, int longestMs);

signals:
    // The person (or none) was read at the connect step or again.
    void personChanged();
    // Datasets were read again for changes made on another workstation
    // (their names).
    void changedElsewhere(const QStringList &datasets);
    // A table another workstation changed, for views that read it without a
    // dataset (a case's documents); empty after a lost connection came back,
    // when any table may have changed.
    void tableChangedElsewhere(const QString &table);
    // The connection was lost, a try failed, the countdown to the next one
    // moved (every second), or the connection is back.
    void connectionStateChanged();
    // The person's rights are gone: every dataset is closed. `told` is true
    // when the refused command's own message has said so already.
    void rightsLost(const QString &reason, bool told);

private:
    // Another workstation changed a person's role or sign-in: the role is
    // read again now, or when the open edit ends.
    void personNoticed();
    void connectionLostSeen(const QString &reason);
    void connectionBack();
    void scheduleRetry();
    void loseRights(const QString &reason, bool told);

    Database m_con;
    LiveRefresh *m_live;
    QTimer m_retryTimer; // ticks every second while the connection is lost
    bool m_lost = false;
    bool m_rightsGone = false;
    int m_retryPause = 0; // ms; 0: no try failed yet
    int m_firstPause = 1000;
    int m_longestPause = 30000;
    qint64 m_nextTry = 0; // msecs since epoch
    QString m_lostReason;
    std::unique_ptr<ChangeListener> m_listener;
    QString m_path;
    std::optional<people::Person> m_person;
    bool m_personStale = false;
};

// The data module a window or command was given; a missing one (its
// creation failed at start-up) is an error of the command under way.
TDM &requireDataModule(TDM *dm);

} // namespace vd
