#include "datamodule.h"

#include "billnumbers.h"
#include "error.h"

#include "liverefresh.h"

#include <QScopeGuard>

#include <algorithm>

namespace vd {

const char *const TDM::kInitialMainSql = "select * from \"main\"";

TDM::TDM(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("DM"));
    auto make = [this](const char *name, const QString &sql, const QString &table, const QString &alias = {}) {
        auto *d = new Dataset(QString::fromLatin1(name), &m_con, this);
        d->setSql(sql);
        d->setUpdateTable(table, alias);
        return d;
    };
    qLawyers = make("qLawyers", QStringLiteral("select * from \"lawyers\""), QStringLiteral("lawyers"));
    qClients = make("qClients", QStringLiteral("select * from \"clients\""), QStringLiteral("clients"));
    qTask = make("qTask", QStringLiteral("select * from \"task\""), QStringLiteral("task"));
    qJob_ex = make("qJob_ex", QStringLiteral("select * from \"job_ex\""), QStringLiteral("job_ex"));
    qPerson =
        make("qPerson",
             QStringLiteral("select \ncrj.\"GUID\", crj.\"ref_job\", crj.\"ref_cliens\", crj.\"status\", "
                            "c.\"NameClient\" AS nameclient \n"
                            "from \"cliens_ref_jobs\" crj\nLEFT JOIN \"clients\" c ON c.\"GUID\" = crj.\"ref_cliens\""),
             QStringLiteral("cliens_ref_jobs"), QStringLiteral("crj"));
    qMain = make("qMain", QString::fromLatin1(kInitialMainSql), QStringLiteral("main"));
    // The ledger is the one large table read whole at start and on every
    // filter run.
    qMain->setParallelRead(true);
    qBill = make("qBill", QStringLiteral("select * from \"bills\""), QStringLiteral("bills"));
    qClientsOnly = make("qClientsOnly", QStringLiteral("select * from \"clients\" where \"IsClient\" = true"),
                        QStringLiteral("clients"));
    qCorrespondence =
        make("qCorrespondence", QStringLiteral("select * from \"Correspondence\""), QStringLiteral("Correspondence"));
    qCorrespondence->setIndexField(QStringLiteral("main_id"));
    qJobTask = make("qJobTask", QStringLiteral("select * from \"task\""), QStringLiteral("task"));
    qJobList =
        make("qJobList",
             QStringLiteral(
                 "select \n\"GUID\", \"NumJobLayer\", \"JudgementName\", \"Judge\", \"ISK_date\" \nfrom \"job_ex\""),
             QStringLiteral("job_ex"));

    qPerson->setMaster(qJob_ex, QStringLiteral("GUID"), QStringLiteral("ref_job"));
    qJobTask->setMaster(qJob_ex, QStringLiteral("GUID"), QStringLiteral("Job_fer"));

    // Stamps: every new row gets a record GUID; an edit of the five
    // record-keeping datasets and of the bills gets the time of the edit.
    for (Dataset *d : openOrder()) {
        d->addHandler(DsEvent::AfterInsert, [](Dataset &ds) {
            if (ds.fieldIndex(QStringLiteral("GUID")) >= 0)
                ds.setValue(QStringLiteral("GUID"), newRecordGuid());
        });
    }
    for (Dataset *d : {qLawyers, qClients, qTask, qJob_ex, qJobTask, qBill}) {
        d->addHandler(DsEvent::AfterEdit, [](Dataset &ds) {
            if (ds.fieldIndex(QStringLiteral("DateTimeEditing")) >= 0)
                ds.setValue(QStringLiteral("DateTimeEditing"), currentDateTimeToSecond());
        });
    }
    // A Юрист writes only their own payments and bills (the server's row
    // security refuses the rest with a general message): the field that is
    // wrong is named before anything goes to the server, or a bill number
    // is taken. A bill left without a lawyer takes theirs on the server.
    auto ownLawyer = [this](Dataset &ds) {
        if (!m_person || m_person->role != people::Role::Lawyer || m_person->lawyerName.isEmpty())
            return;
        const int f = ds.fieldIndex(QStringLiteral("Lawyer"));
        if (f < 0)
            return;
        const QString lawyer = ds.value(f).toString().trimmed();
        if (lawyer == m_person->lawyerName || (lawyer.isEmpty() && &ds == qBill))
            return;
        throw ReasonedRefusalError(
            QStringLiteral("Недостаточно прав: в поле «Юрист» может быть только ваш юрист — «%1»%2.")
                .arg(m_person->lawyerName,
                     lawyer.isEmpty() ? QStringLiteral(" (поле пусто)") : QStringLiteral(", а не «%1»").arg(lawyer)));
    };
    qMain->addHandler(DsEvent::BeforePost, ownLawyer);
    qBill->addHandler(DsEvent::BeforePost, ownLawyer);
    // A new bill takes its invoice number as it is first stored (a copy too:
    // a number is never given twice); a database without the numbers (not
    // yet upgraded) stores none.
    qBill->addHandler(DsEvent::BeforePost, [](Dataset &ds) {
        if (ds.state() == DsState::Insert && ds.fieldIndex(QLatin1String(billnumbers::kColumn)) >= 0 && ds.database())
            ds.setValue(QLatin1String(billnumbers::kColumn), billnumbers::take(*ds.database()));
    });
    auto notify = [this](Dataset &) {
        if (onLawyersChanged)
            onLawyersChanged();
    };
    qLawyers->addHandler(DsEvent::AfterPost, notify);
    qLawyers->addHandler(DsEvent::AfterDelete, notify);

    for (Dataset *d : openOrder())
        connect(d, &Dataset::stateChanged, this, [this] {
            if (m_personStale)
                personNoticed();
        });
    m_live = new LiveRefresh(openOrder(), this);
    connect(m_live, &LiveRefresh::refreshed, this, &TDM::changedElsewhere);
    // A refresh the server refused may mean the person's rights changed.
    connect(m_live, &LiveRefresh::failed, this, [this] {
        if (!m_person || m_lost || m_rightsGone)
            return;
        try {
            rereadPerson();
        } catch (const Error &) {
            // A lost connection is told by the listener.
        }
    });

    m_retryTimer.setInterval(1000);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (QDateTime::currentMSecsSinceEpoch() >= m_nextTry)
            reconnectNow();
        else
            emit connectionStateChanged();
    });
}

TDM::~TDM() {
    Disconnect();
}

std::vector<Dataset *> TDM::openOrder() const {
    return {qLawyers,        qClients,     qTask, qJob_ex,  qPerson, qMain,
            qCorrespondence, qClientsOnly, qBill, qJobTask, qJobList};
}

std::vector<Dataset *> TDM::closeOrder() const {
    return {qMain,   qCorrespondence, qClients,     qLawyers, qBill,   qTask,
            qJob_ex, qPerson,         qClientsOnly, qJobTask, qJobList};
}

Dataset *TDM::byName(const QString &name) const {
    for (Dataset *d : openOrder())
        if (d->name() == name)
            return d;
    return nullptr;
}

void TDM::Disconnect() {
    m_retryTimer.stop();
    m_lost = false;
    m_retryPause = 0;
    if (!m_con.isOpen())
        return;
    m_listener.reset();
    m_live->clear();
    for (Dataset *d : closeOrder())
        d->close();
    m_con.close();
}

void TDM::DataModuleCreate() {
    Disconnect();
    m_person.reset();
    m_personStale = false;
    m_rightsGone = false;
    m_con.open(m_path);
    // On a server with the practice's roles the person's rights decide
    // which datasets are read: a role without payments never asks for
    // them (the server would refuse).
    if (m_con.isServer() && people::installed(m_con))
        m_person = people::current(m_con);
    emit personChanged();
    // The ledger is large and the connect step's query is replaced by the
    // payment filter before anything shows it: this open proves the query
    // and the rows are read only if something needs them first. The
    // filter's own opens read their rows at once, since a view is waiting
    // for them.
    qMain->setReadOnDemand(true);
    const auto later = qScopeGuard([this] { qMain->setReadOnDemand(false); });
    for (Dataset *d : openOrder())
        if (mayRead(d))
            d->open();
    if (m_con.isServer()) {
        m_listener = std::make_unique<ChangeListener>(m_con);
        connect(m_listener.get(), &ChangeListener::tableChanged, m_live, &LiveRefresh::tableChanged);
        connect(m_listener.get(), &ChangeListener::reconnected, m_live, &LiveRefresh::reconnected);
        connect(m_listener.get(), &ChangeListener::tableChanged, this, [this](const QString &table) {
            // A person's role or sign-in changed: this one's rights follow at
            // once. A failure to read them is left to the next command,
            // which meets the server's refusal.
            if (table == QLatin1String("people"))
                personNoticed();
            emit tableChangedElsewhere(table);
        });
        connect(m_listener.get(), &ChangeListener::reconnected, this, [this] {
            connectionBack();
            emit tableChangedElsewhere(QString());
        });
        connect(m_listener.get(), &ChangeListener::failed, this, &TDM::connectionLostSeen);
    }
}

void TDM::personNoticed() {
    // An open edit keeps its datasets until it ends (closing them under it
    // would lose what is typed); the role is read then.
    for (const Dataset *d : openOrder()) {
        if (d->isEditing()) {
            m_personStale = true;
            return;
        }
    }
    m_personStale = false;
    // A failure to read the role is left to the next command, which meets
    // the server's refusal.
    try {
        rereadPerson();
    } catch (const Error &) {
    }
}

namespace {

// A try to reconnect that the server refused for the person, not for want
// of a server: the login disabled, removed or its password changed.
bool signInRefused(const QString &message) {
    for (const char *words : {"is not permitted to log in", "password authentication failed", "no password supplied",
                              "role \"", "нет прав для входа", "проверку подлинности"})
        if (message.contains(QString::fromUtf8(words), Qt::CaseInsensitive)) {
            if (qstrcmp(words, "role \"") == 0 && !message.contains(QLatin1String("does not exist")))
                continue;
            return true;
        }
    return false;
}

} // namespace

void TDM::setRetryPauses(int firstMs, int longestMs) {
    m_firstPause = std::max(1, firstMs);
    m_longestPause = std::max(m_firstPause, longestMs);
    m_retryTimer.setInterval(std::min(1000, m_firstPause));
}

int TDM::secondsToRetry() const {
    if (!m_lost)
        return 0;
    const qint64 left = m_nextTry - QDateTime::currentMSecsSinceEpoch();
    return left <= 0 ? 0 : int((left + 999) / 1000);
}

void TDM::connectionLostSeen(const QString &reason) {
    if (!m_con.isOpen() || m_lost || m_rightsGone)
        return;
    m_lost = true;
    m_lostReason = reason;
    m_retryPause = 0;
    // Whatever was waiting to be read again is read in full once back.
    m_live->clear();
    scheduleRetry();
    emit connectionStateChanged();
}

void TDM::scheduleRetry() {
    m_retryPause = m_retryPause == 0 ? m_firstPause : std::min(m_retryPause * 2, m_longestPause);
    // 8 s doubled would be 16: the fifth pause is a round 15 s.
    if (m_retryPause == 16000 && m_longestPause >= 30000)
        m_retryPause = 15000;
    m_nextTry = QDateTime::currentMSecsSinceEpoch() + m_retryPause;
    if (!m_retryTimer.isActive())
        m_retryTimer.start();
}

void TDM::reconnectNow() {
    if (!m_con.isOpen() || !m_lost)
        return;
    m_retryTimer.stop();
    try {
        // The engine makes the connection again before it runs anything:
        // same address, same person, same password; it listens again.
        m_con.scalar(QStringLiteral("SELECT 1"));
    } catch (const ConnectionLostError &e) {
        m_lostReason = e.serverMessage();
        if (signInRefused(m_lostReason)) {
            loseRights(m_lostReason, false);
            return;
        }
        scheduleRetry();
        emit connectionStateChanged();
        return;
    } catch (const Error &e) {
        m_lostReason = e.message();
        scheduleRetry();
        emit connectionStateChanged();
        return;
    }
    connectionBack();
}

void TDM::connectionBack() {
    // A report of a reconnect can arrive after the connection broke again
    // (it is queued): a broken connection has no socket.
    if (!m_lost || !m_con.isOpen() || m_con.engine().noticeSocket() < 0)
        return;
    m_lost = false;
    m_retryTimer.stop();
    m_retryPause = 0;
    m_lostReason.clear();
    emit connectionStateChanged();
    // The person's role may have changed while the server was away.
    if (m_person) {
        try {
            rereadPerson();
        } catch (const Error &) {
            // Lost again: the listener tells.
        }
    }
}

void TDM::loseRights(const QString &reason, bool told) {
    if (m_rightsGone)
        return;
    m_rightsGone = true;
    m_retryTimer.stop();
    m_lost = false;
    // Once control returns: the refused command (or the notice) under way
    // may still be using the datasets.
    QMetaObject::invokeMethod(
        this,
        [this, reason, told] {
            if (!m_rightsGone)
                return; // signed in again meanwhile
            Disconnect();
            m_person.reset();
            emit personChanged();
            emit connectionStateChanged();
            emit rightsLost(reason, told);
        },
        Qt::QueuedConnection);
}

bool TDM::mayRead(const Dataset *dataset) const {
    if (!m_person)
        return true;
    const QString table = dataset->updateTable();
    const bool money = table.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
                       table.compare(QLatin1String("bills"), Qt::CaseInsensitive) == 0;
    return !money || people::may(m_person->role, people::Right::Payments);
}

bool TDM::rereadPerson() {
    if (!m_con.isOpen() || !m_person || m_rightsGone)
        return false;
    people::Person now;
    try {
        now = people::current(m_con);
    } catch (const ConnectionLostError &) {
        throw;
    } catch (const Error &e) {
        // Disabled, or in none of the practice's roles any more: the
        // server lets this session read nothing of who it is.
        loseRights(e.message(), true);
        return true;
    }
    const bool changed = now.role != m_person->role || now.lawyerGuid != m_person->lawyerGuid;
    m_person = now;
    if (!changed)
        return false;
    for (Dataset *d : openOrder()) {
        if (!mayRead(d))
            d->close();
        else if (!d->isActive())
            d->open();
        else
            d->refresh(); // a lawyer's rows are another lawyer's now
    }
    emit personChanged();
    return true;
}

QString TDM::ConvertDateForSQL(const QDateTime &value) {
    return formatStoredDate(value.date());
}
QString TDM::ConvertDateForSQL(QDate value) {
    return formatStoredDate(value);
}

void TDM::ExecSQL(const QString &sql, const QVariantList &params) {
    m_con.exec(sql, params);
}

TDM &requireDataModule(TDM *dm) {
    if (!dm)
        throw Error(QStringLiteral("The data module is not available"));
    return *dm;
}

} // namespace vd
