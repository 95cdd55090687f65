#include "datamodule.h"

#include "billnumbers.h"
#include "error.h"

#include "liverefresh.h"

#include <QScopeGuard>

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
        connect(m_listener.get(), &ChangeListener::reconnected, this,
                [this] { emit tableChangedElsewhere(QString()); });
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

bool TDM::mayRead(const Dataset *dataset) const {
    if (!m_person)
        return true;
    const QString table = dataset->updateTable();
    const bool money = table.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
                       table.compare(QLatin1String("bills"), Qt::CaseInsensitive) == 0;
    return !money || people::may(m_person->role, people::Right::Payments);
}

bool TDM::rereadPerson() {
    if (!m_con.isOpen() || !m_person)
        return false;
    const people::Person now = people::current(m_con);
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
