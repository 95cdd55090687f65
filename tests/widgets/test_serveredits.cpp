// Two workstations on one server database: a write that meets the other's
// change asks the user and does what the answer says, a lost connection
// keeps what was typed and stores it once on retry, and a server that wants
// a password asks for it once.
#include "data/datamodule.h"
#include "data/pendingedit.h"
#include "data/seed.h"
#include "data/writeconflict.h"
#include "support/pgserver.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/serverdialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using namespace vd;
using vd::ui::ConnectionLostDialog;
using vd::ui::ServerPasswordDialog;
using vd::ui::WriteConflictDialog;
namespace dlg = vd::ui::dlg;

namespace {

const QDate kToday(2026, 6, 15);
const QString kGuidField = QStringLiteral("GUID");
const QString kNotes = QStringLiteral("Notes");

// The table the dialog shows: field -> (theirs, mine).
QHash<QString, QPair<QString, QString>> shownValues(const WriteConflictDialog &d) {
    QHash<QString, QPair<QString, QString>> v;
    for (int r = 0; r < d.values->rowCount(); ++r)
        v.insert(d.values->item(r, 0)->text(), {d.values->item(r, 1)->text(), d.values->item(r, 2)->text()});
    return v;
}

} // namespace

class TestServerEdits : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    int m_databases = 0;

    QString freshDatabase() {
        return m_server->createPracticeDatabase(QStringLiteral("w%1").arg(++m_databases), kToday);
    }
    static void connectTo(TDM &dm, const QString &uri) {
        dm.setDatabasePath(uri);
        dm.DataModuleCreate();
    }
    static QVariant storedNotes(Database &db, const QString &guid) {
        return db.scalar(QStringLiteral("select \"Notes\" from \"main\" where \"GUID\" = ?"), {guid});
    }
    static int storedCount(Database &db, const QString &guid) {
        return db.scalar(QStringLiteral("select count(*) from \"main\" where \"GUID\" = ?"), {guid}).toInt();
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init() {
        dlg::testing::reset();
        dlg::testing::setAutoAnswer(true);
        ui::testing::reset();
    }
    void cleanup() {
        QCOMPARE(ui::testing::pendingSteps(), 0);
        QCOMPARE(dlg::testing::takeShownMessages(), QStringList{});
    }

    void conflictAnswers_data();
    void conflictAnswers();
    void closedEditorOffersNoContinue();
    void lostConnection_data();
    void lostConnection();
    void passwordAskedOncePerRun();
};

void TestServerEdits::conflictAnswers_data() {
    QTest::addColumn<bool>("otherDeletes");
    QTest::addColumn<bool>("iDelete");
    QTest::addColumn<QString>("button");
    // What the server holds afterwards (count of the row, its notes) and
    // whether my edit is still open with my text.
    QTest::addColumn<int>("storedRows");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("stillEditing");
    QTest::addColumn<bool>("stillListed");

    QTest::newRow("edit/edit: take theirs") << false << false << "takeTheirsButton" << 1 << "чужая" << false << true;
    QTest::newRow("edit/edit: keep mine") << false << false << "keepMineButton" << 1 << "моя" << false << true;
    QTest::newRow("edit/edit: go on editing") << false << false << "continueButton" << 1 << "чужая" << true << true;
    QTest::newRow("edit/deleted: take theirs") << true << false << "takeTheirsButton" << 0 << "" << false << false;
    QTest::newRow("edit/deleted: keep mine inserts again")
        << true << false << "keepMineButton" << 1 << "моя" << false << true;
    QTest::newRow("edit/deleted: go on editing") << true << false << "continueButton" << 0 << "" << true << true;
    QTest::newRow("delete/edit: take theirs") << false << true << "takeTheirsButton" << 1 << "чужая" << false << true;
    QTest::newRow("delete/edit: keep mine deletes") << false << true << "keepMineButton" << 0 << "" << false << false;
    QTest::newRow("delete/edit: go on") << false << true << "continueButton" << 1 << "чужая" << false << true;
}

// The same payment on two workstations; the other writes first. My write
// (through the command wrapper, as every window's command runs) shows the
// dialog with their value beside mine, and each answer does what it says.
void TestServerEdits::conflictAnswers() {
    QFETCH(bool, otherDeletes);
    QFETCH(bool, iDelete);
    QFETCH(QString, button);
    QFETCH(int, storedRows);
    QFETCH(QString, stored);
    QFETCH(bool, stillEditing);
    QFETCH(bool, stillListed);

    const QString uri = freshDatabase();
    TDM mine, other;
    connectTo(mine, uri);
    connectTo(other, uri);
    Dataset &a = *mine.qMain;
    Dataset &b = *other.qMain;
    const QString guid = a.value(kGuidField).toString();
    const int rows = a.rowCount();
    const QVariant readNotes = a.value(kNotes);
    QVERIFY(b.locate(kGuidField, guid));
    if (otherDeletes) {
        b.remove();
    } else {
        b.edit();
        b.setValue(kNotes, QStringLiteral("чужая"));
        b.post();
    }

    QString shownText;
    QHash<QString, QPair<QString, QString>> shown;
    ui::testing::queue<WriteConflictDialog>([&](WriteConflictDialog &d) {
        shownText = d.message->text();
        shown = shownValues(d);
        QVERIFY(d.continueButton->isVisible());
        d.findChild<QPushButton *>(button)->click();
    });
    const bool ok = guarded(nullptr, [&] {
        if (iDelete) {
            a.remove();
        } else {
            a.edit();
            a.setValue(kNotes, QStringLiteral("моя"));
            a.post();
        }
    });
    QCOMPARE(ui::testing::pending<WriteConflictDialog>(), 0);
    QCOMPARE(ok, !button.startsWith(QLatin1String("continue")));
    QVERIFY(shownText.contains(otherDeletes ? QStringLiteral("удалили") : QStringLiteral("изменен")));
    if (!otherDeletes) {
        QCOMPARE(shown.value(kNotes).first, QStringLiteral("чужая"));
        QCOMPARE(shown.value(kNotes).second, iDelete ? ui::conflictValueText(readNotes) : QStringLiteral("моя"));
    }

    Database check;
    check.open(uri);
    QCOMPARE(storedCount(check, guid), storedRows);
    if (storedRows)
        QCOMPARE(storedNotes(check, guid).toString(), stored);
    QCOMPARE(a.isEditing(), stillEditing);
    QCOMPARE(a.rowCount(), stillListed ? rows : rows - 1);
    if (stillListed) {
        QCOMPARE(a.value(kGuidField).toString(), guid);
        if (stillEditing)
            QCOMPARE(a.value(kNotes).toString(), QStringLiteral("моя"));
        else if (storedRows && !button.startsWith(QLatin1String("continue")))
            QCOMPARE(a.value(kNotes).toString(), stored);
    }
    // What the dataset holds now is the stored row's version: a further
    // edit of a taken or kept row is not refused.
    if (ok && stillListed) {
        QVERIFY(guarded(nullptr, [&] {
            a.edit();
            a.setValue(QStringLiteral("SubjectPayment"), QStringLiteral("дальше"));
            a.post();
        }));
        QCOMPARE(ui::testing::pending<WriteConflictDialog>(), 0);
    }
}

// A post made after the editor closed (the pending-edit rule) cannot go back
// to editing: the dialog does not offer it, and closing the dialog takes the
// other change instead of losing track of the edit.
void TestServerEdits::closedEditorOffersNoContinue() {
    const QString uri = freshDatabase();
    TDM mine, other;
    connectTo(mine, uri);
    connectTo(other, uri);
    Dataset &a = *mine.qMain;
    QVERIFY(a.rowCount() > 0); // every row read before the other's change
    const QString guid = a.value(kGuidField).toString();
    QVERIFY(other.qMain->locate(kGuidField, guid));
    other.qMain->edit();
    other.qMain->setValue(kNotes, QStringLiteral("чужая"));
    other.qMain->post();

    bool continueOffered = true;
    ui::testing::queue<WriteConflictDialog>([&](WriteConflictDialog &d) {
        continueOffered = d.continueButton->isVisible();
        d.reject();
    });
    QVERIFY(guarded(nullptr, [&] {
        a.edit();
        PendingEdit pending(a);
        a.setValue(kNotes, QStringLiteral("моя"));
        pending.finish(true);
    }));
    QVERIFY(!continueOffered);
    QVERIFY(!a.isEditing());
    QCOMPARE(a.value(kNotes).toString(), QStringLiteral("чужая"));
}

void TestServerEdits::lostConnection_data() {
    QTest::addColumn<bool>("insertRow");
    QTest::addColumn<bool>("retryAtOnce");
    QTest::newRow("edit, Повторить") << false << true;
    QTest::newRow("edit, Отмена, then the next command") << false << false;
    QTest::newRow("new row, Повторить") << true << true;
    QTest::newRow("new row, Отмена, then the next command") << true << false;
}

// The server drops my connection in the middle of an edit. Saving shows one
// message; the typed values stay in the edit; "Повторить" (or the next
// command after "Отмена") reconnects and stores them exactly once.
void TestServerEdits::lostConnection() {
    QFETCH(bool, insertRow);
    QFETCH(bool, retryAtOnce);
    const QString uri = freshDatabase();
    TDM mine;
    connectTo(mine, uri);
    Dataset &a = *mine.qMain;
    Database check;
    check.open(uri);
    const int storedBefore = check.scalar(QStringLiteral("select count(*) from \"main\"")).toInt();

    QString guid;
    if (insertRow) {
        a.insert();
        guid = QStringLiteral("{00000000-0000-0000-0000-00000000BEEF}");
        a.setValue(kGuidField, guid);
        a.setValue(QStringLiteral("SummaPayment"), 1500.25);
    } else {
        guid = a.value(kGuidField).toString();
        a.edit();
    }
    a.setValue(kNotes, QStringLiteral("набрано до обрыва"));

    const int pid = mine.Con().scalar(QStringLiteral("select pg_backend_pid()")).toInt();
    QVERIFY(check.scalar(QStringLiteral("select pg_terminate_backend(?)"), {pid}).toBool());
    // The server needs a moment to end the backend.
    QTRY_COMPARE(check.scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"), {pid}).toInt(), 0);
    // Meanwhile the other workstation changes a lawyer and another payment;
    // their notices cannot reach this one.
    const QString otherGuid =
        check
            .scalar(QStringLiteral("select \"GUID\" from \"main\" where \"GUID\" <> ? order by \"GUID\" limit 1"),
                    {guid})
            .toString();
    const QString changedNotes = QStringLiteral("изменено без связи");
    check.exec(QStringLiteral("UPDATE \"lawyers\" SET \"Notes\" = ?"), {changedNotes});
    check.exec(QStringLiteral("UPDATE \"main\" SET \"SummaPayment\" = 777.77 WHERE \"GUID\" = ?"), {otherGuid});
    const auto lawyerNotes = [&] { return mine.qLawyers->value(kNotes).toString(); };
    const auto otherSum = [&] {
        for (int r = 0; r < a.rowCount(); ++r)
            if (a.valueAt(r, a.fieldIndexOrThrow(kGuidField)).toString() == otherGuid)
                return a.valueAt(r, a.fieldIndexOrThrow(QStringLiteral("SummaPayment"))).toDouble();
        return -1.0;
    };
    QVERIFY(otherSum() != 777.77);

    QString message;
    int shownTimes = 0;
    ui::testing::queue<ConnectionLostDialog>([&](ConnectionLostDialog &d) {
        ++shownTimes;
        message = d.message->text();
        (retryAtOnce ? d.retryButton : d.cancelButton)->click();
    });
    const auto save = [&] { a.post(); };
    QCOMPARE(guarded(nullptr, save), retryAtOnce);
    QCOMPARE(shownTimes, 1);
    QVERIFY2(message.startsWith(QStringLiteral("Связь с сервером базы данных потеряна")), qPrintable(message));
    if (!retryAtOnce) {
        // Nothing stored, nothing lost: the edit is open with what was typed.
        QVERIFY(a.isEditing());
        QCOMPARE(a.value(kNotes).toString(), QStringLiteral("набрано до обрыва"));
        QCOMPARE(storedCount(check, guid), insertRow ? 0 : 1);
        // Another command makes the connection again: the datasets without
        // an edit are read again at once, the edited one keeps its edit.
        QVERIFY(guarded(nullptr, [&] { mine.Con().scalar(QStringLiteral("select 1")); }));
        QTRY_COMPARE(lawyerNotes(), changedNotes);
        QVERIFY(a.isEditing());
        QCOMPARE(a.value(kNotes).toString(), QStringLiteral("набрано до обрыва"));
        QVERIFY(otherSum() != 777.77);
        QVERIFY(guarded(nullptr, save));
    }
    QVERIFY(!a.isEditing());
    QCOMPARE(storedCount(check, guid), 1);
    QCOMPARE(storedNotes(check, guid).toString(), QStringLiteral("набрано до обрыва"));
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from \"main\"")).toInt(), storedBefore + (insertRow ? 1 : 0));
    // What the other workstation changed while this one was cut off shows
    // once the connection is back (and, for the edited dataset, once its
    // edit has ended), the current row kept.
    QTRY_COMPARE(otherSum(), 777.77);
    QCOMPARE(lawyerNotes(), changedNotes);
    QCOMPARE(a.value(kGuidField).toString(), guid);
    // The connection is whole again: the data module reads as before.
    QVERIFY(guarded(nullptr, [&] { a.refresh(); }));
    QVERIFY(a.locate(kGuidField, guid));
}

// No ~/.pgpass: the first connection of the run asks for the password; a
// reconnect of the same data module uses the one kept in memory.
void TestServerEdits::passwordAskedOncePerRun() {
    const QString uri = freshDatabase();
    const QByteArray saved = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", "/nonexistent/pgpass");
    QString prompt;
    ui::testing::queue<ServerPasswordDialog>([&](ServerPasswordDialog &d) {
        prompt = d.prompt->text();
        d.password->setText(vdtest::PgServer::password());
        d.okButton->click();
    });
    TDM dm;
    dm.setDatabasePath(uri);
    const bool first = guarded(nullptr, [&] { dm.DataModuleCreate(); });
    bool askedAgain = false;
    ui::testing::queue<ServerPasswordDialog>([&](ServerPasswordDialog &d) {
        askedAgain = true;
        d.cancelButton->click();
    });
    const bool second = guarded(nullptr, [&] { dm.DataModuleCreate(); });
    qputenv("PGPASSFILE", saved);
    QVERIFY(first);
    QVERIFY(second);
    QVERIFY(!askedAgain);
    QVERIFY2(prompt.contains(vdtest::PgServer::user()), qPrintable(prompt));
    QVERIFY(dm.qMain->rowCount() > 0);
    ui::testing::reset();
}

QTEST_MAIN(TestServerEdits)
#include "test_serveredits.moc"
