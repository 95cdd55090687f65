/*
 * Exercises the sign-in path to a PostgreSQL server in two ways. A table of raw server messages is
 * passed through the function that words them in Russian, with no connection made. The sign-in
 * itself runs against a live test server, while a queued step plays the person at the window. The
 * server, its address and its roles are set up once in initTestCase(). The registry file and the
 * password file are put back to a known state in init(), which Qt Test runs before each data row,
 * so rows don't depend on their order.
 */
#include "data/database.h"
#include "people/core/signinreason.h"
#include "people/signin.h"
#include "platform/registry.h"
#include "support/pgserver.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd;

// Signing in to a server database: the reasons of a refusal in Russian, and
// the sign-in against a real server (a ~/.pgpass entry, the last name
// filled in, wrong passwords, a disabled person, quitting).
class TestSignIn : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared after m_home, so it is destroyed first, while the temporary folder still exists.
    std::unique_ptr<vdtest::PgServer> m_server;
    QString m_uri;
    QByteArray m_adminPassFile;

    // A password file with the administrator's entry and, when asked,
    // anna's, as ~/.pgpass would hold them.
    void usePassFile(bool withAnna) {
        QString text = QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                           .arg(m_server->port())
                           .arg(vdtest::PgServer::user(), vdtest::PgServer::password());
        if (withAnna)
            text += QStringLiteral("127.0.0.1:%1:*:anna:anna-pass\n").arg(m_server->port());
        const QString path = m_home.filePath(QStringLiteral("pgpass"));
        QFile f(path);
        // Truncating matters because the same path is reused: anna's entry from an earlier row
        // must be gone when withAnna is false.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        // libpq ignores a password file that group or others can access, so without this step the
        // entries might go unread.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // PGPASSFILE takes precedence over ~/.pgpass, which keeps the real file of whoever runs
        // the tests out of the result.
        qputenv("PGPASSFILE", QFile::encodeName(path));
    }

    // Opens a fresh connection with what the sign-in returned and asks the server who it is. This
    // proves that the returned address and password work on their own, beyond the login name the
    // result reports.
    QString sessionUser(const SignedIn &who) {
        Database db;
        db.setPassword(who.password);
        db.open(who.path);
        return db.scalar(QStringLiteral("select session_user")).toString();
    }

private slots:
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("Vendrake"));
        // Points the registry at the temporary folder, so stored last names don't touch the user's
        // own settings.
        Registry::setFileForTesting(m_home.filePath(QStringLiteral("registry.ini")));
        m_server = std::make_unique<vdtest::PgServer>();
        // Checked before the first use of the server. A failure in initTestCase() makes Qt Test
        // skip the test functions, so they don't run without a database.
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
        m_uri = m_server->createDatabase(QStringLiteral("signin"));
        Database admin;
        admin.open(m_uri);
        // Roles belong to the whole server and a second CREATE ROLE of the same name fails, so
        // they are made here and not in init().
        admin.exec(QStringLiteral("CREATE ROLE anna LOGIN PASSWORD 'anna-pass'"));
        // boris has a password although he may not log in. The server checks the password first,
        // so the right one is needed to reach the refusal for a disabled role; a wrong one would
        // give the ordinary password error.
        admin.exec(QStringLiteral("CREATE ROLE boris NOLOGIN PASSWORD 'boris-pass'"));
    }
    void init() {
        ui::dlg::testing::reset();
        ui::dlg::testing::setAutoAnswer(true);
        ui::testing::reset();
        // Forgets the last login of the previous row; the row that relies on no name having been
        // used needs this.
        QFile::remove(m_home.filePath(QStringLiteral("registry.ini")));
        usePassFile(false);
    }
    // A step still queued means the window never opened, for example because the password file let
    // the person in when the row expected a question.
    void cleanup() { QCOMPARE(ui::testing::pendingSteps(), 0); }

    // What the person reads for each way a connection fails: a Russian
    // sentence first, then the server's own words; unknown words get the
    // general sentence.
    void reasons_data() {
        QTest::addColumn<QString>("message");
        // Holds a part of the expected text, since reasons() searches for it and doesn't compare
        // the whole.
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password")
            << "Не удалось подключиться к серверу базы данных:\nconnection to server at \"127.0.0.1\", port 5432 "
               "failed: FATAL:  password authentication failed for user \"anna\""
            << "Неверное имя пользователя или пароль.";
        QTest::newRow("server speaking Russian")
            << "ВАЖНО:  пользователь \"anna\" не прошёл проверку подлинности (по паролю)"
            << "Неверное имя пользователя или пароль.";
        QTest::newRow("disabled") << "FATAL:  role \"anna\" is not permitted to log in"
                                  << "Вход для пользователя «anna» отключён.";
        // A server that trusts the connection names the missing role. With password checking it
        // reports a failed password instead, which is what the unknown person in signIn_data()
        // meets.
        QTest::newRow("no such role (trust)") << "FATAL:  role \"anna\" does not exist"
                                              << "Пользователя «anna» на сервере нет.";
        QTest::newRow("no such database") << "FATAL:  database \"vd\" does not exist"
                                          << "На сервере нет базы данных";
        QTest::newRow("no CONNECT right")
            << "FATAL:  permission denied for database \"vd\"\nDETAIL:  User does not have CONNECT privilege."
            << "нет права подключаться";
        // This message and the next differ only in their tail, "no encryption" against "SSL
        // encryption", and the expected sentence depends on that tail.
        QTest::newRow("hba refuses plain") << "FATAL:  no pg_hba.conf entry for host \"10.0.0.9\", user \"anna\", "
                                              "database \"vd\", no encryption"
                                           << "не принимает подключения без шифрования";
        QTest::newRow("hba refuses") << "FATAL:  no pg_hba.conf entry for host \"10.0.0.9\", user \"anna\", database "
                                        "\"vd\", SSL encryption"
                                     << "не принимает подключения этого пользователя";
        // "does not exist" also ends the messages for a missing role and a missing database, so
        // that phrase alone can't pick the reason.
        QTest::newRow("root certificate missing")
            << "root certificate file \"/home/anna/.postgresql/root.crt\" does not exist\nEither provide the file or "
               "change sslmode to disable server certificate verification."
            << "Нет файла корневого сертификата";
        QTest::newRow("certificate of another name")
            << "server certificate for \"other.example\" does not match host name \"db.office\""
            << "Сертификат сервера выдан на другое имя.";
        QTest::newRow("certificate not signed by the root") << "SSL error: certificate verify failed"
                                                            << "не подписан указанным корневым сертификатом";
        QTest::newRow("server without TLS") << "server does not support SSL, but SSL was required"
                                            << "Сервер не поддерживает шифрование";
        QTest::newRow("server down")
            << "connection to server at \"10.0.0.5\", port 5432 failed: Connection refused\n\tIs the server running "
               "on that host and accepting TCP/IP connections?"
            << "Сервер базы данных не отвечает.";
        QTest::newRow("unknown host") << "could not translate host name \"db.offfice\" to address: Name or service not "
                                         "known"
                                      << "не найден в сети";
        QTest::newRow("too many") << "FATAL:  sorry, too many clients already; too many connections"
                                  << "слишком много рабочих мест";
        QTest::newRow("starting") << "FATAL:  the database system is starting up"
                                  << "запускается";
        QTest::newRow("unknown words") << "something new happened"
                                       << "Не удалось подключиться к серверу базы данных.";
    }
    void reasons() {
        QFETCH(QString, message);
        QFETCH(QString, reason);
        const QString text = signin::reasonInRussian(message, QStringLiteral("anna"));
        // Finding the reason first gives the position check below a meaning: its index is then 0
        // or more, and a missing server part, at -1, fails the comparison.
        QVERIFY2(text.contains(reason), qPrintable(text));
        // The server's words follow for whoever sets the server up, without
        // the program's own lead-in.
        QVERIFY2(text.indexOf(QStringLiteral("\n\nОтвет сервера: ")) > text.indexOf(reason), qPrintable(text));
        // The colon is essential: the general sentence for unknown words has the same text but
        // ends in a full stop, and must be allowed.
        QVERIFY(!text.contains(QStringLiteral("Не удалось подключиться к серверу базы данных:")));
    }

    // The sign-in against a server: each try as the person would make it
    // ("user:password", or "quit"), with the reason the window shows before
    // each one (a part of it; empty: none), and who is signed in at the end.
    void signIn_data() {
        QTest::addColumn<QString>("lastLogin");
        QTest::addColumn<bool>("annaInPassFile");
        QTest::addColumn<QString>("uriOptions"); // appended to the address
        QTest::addColumn<QStringList>("tries");
        // Runs parallel to tries: entry i is what the window shows before try i. The outcome of a
        // refused try is therefore seen at the next one, which is why rows ending in a refusal add
        // "quit".
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QString>("signedIn"); // empty: quit
        QTest::newRow("~/.pgpass entry skips the question")
            << "anna" << true << "" << QStringList{} << QStringList{} << "anna";
        // Both tries have nothing before the colon, so the filled-in anna stays. No reason shows
        // before ":wrong", the refusal shows before ":anna-pass", and that one signs in.
        QTest::newRow("last name filled in, a wrong password, then the right one")
            << "anna" << false << "" << QStringList{":wrong", ":anna-pass"}
            << QStringList{"", "Неверное имя пользователя или пароль."} << "anna";
        QTest::newRow("another name typed over the last one")
            << "boris" << false << "" << QStringList{"anna:anna-pass"} << QStringList{""} << "anna";
        QTest::newRow("disabled person, then quit") << "boris" << false << "" << QStringList{":boris-pass", "quit"}
                                                    << QStringList{"", "Вход для пользователя «boris» отключён."} << "";
        QTest::newRow("unknown person is told no more than a wrong password")
            << "boris" << false << "" << QStringList{"nobody:x", "quit"}
            << QStringList{"", "Неверное имя пользователя или пароль."} << "";
        // The name part is a single space, not empty, so signIn() does write to the field, and
        // trimming leaves it blank. With ":x" the filled-in anna would have stayed.
        QTest::newRow("empty name") << "anna" << false << "" << QStringList{" :x", "quit"}
                                    << QStringList{"", "Введите имя пользователя."} << "";
        // No name used before: the address's own user, whose ~/.pgpass entry
        // lets it in.
        QTest::newRow("the address's user")
            << "" << false << "" << QStringList{} << QStringList{} << vdtest::PgServer::user();
        // A name of another machine (reached here through hostaddr) without
        // a mode: TLS with a checked certificate is required, and this
        // server has none, so nothing is sent in the clear.
        QTest::newRow("another machine is reached only over checked TLS")
            << "anna" << true << "hostaddr=0.0.0.0" << QStringList{"quit"}
            << QStringList{"Сервер не поддерживает шифрование"} << "";
    }
    void signIn() {
        QFETCH(QString, lastLogin);
        QFETCH(bool, annaInPassFile);
        QFETCH(QString, uriOptions);
        QFETCH(QStringList, tries);
        QFETCH(QStringList, reasons);
        QFETCH(QString, signedIn);
        usePassFile(annaInPassFile);
        if (!lastLogin.isEmpty())
            signin::storeLastLogin(lastLogin);
        QString uri = m_uri;
        // The port is still the test server's, and hostaddr supplies the address to connect to, so
        // the name db.office is never looked up.
        if (!uriOptions.isEmpty())
            uri = QStringLiteral("postgresql://db.office:%1/signin?%2").arg(m_server->port()).arg(uriOptions);
        QStringList shownReasons;
        QString filledIn;
        // Queued before the call to signIn(), because the window is worked while that call is
        // still running. The step fills the two locals above by reference.
        if (!tries.isEmpty())
            ui::testing::queue<SignInDialog>([&](SignInDialog &d) {
                // Read before the first try, which may type another name over it.
                filledIn = d.user->text();
                for (const QString &t : tries) {
                    // A hidden label counts as no reason, whatever text it may hold.
                    shownReasons << (d.reason->isVisible() ? d.reason->text() : QString());
                    if (t == QLatin1String("quit")) {
                        d.quitButton->click();
                        return;
                    }
                    // Splits at the first colon: "anna:anna-pass" gives anna here and anna-pass
                    // below, and further colons would stay in the password.
                    const QString login = t.section(QLatin1Char(':'), 0, 0);
                    if (!login.isEmpty())
                        d.user->setText(login.trimmed());
                    d.passwordEdit->setText(t.section(QLatin1Char(':'), 1));
                    d.signInButton->click();
                    // A password the server refused never stays in the field.
                    if (!login.trimmed().isEmpty() || !d.user->text().isEmpty())
                        QVERIFY(d.passwordEdit->text().isEmpty());
                }
            });
        const std::optional<SignedIn> who = signin::signIn(nullptr, uri);
        // Comparing the sizes first keeps the indexing in the loop within both lists.
        QCOMPARE(shownReasons.size(), reasons.size());
        for (int i = 0; i < reasons.size(); ++i) {
            // An empty expectation needs its own check, since every string contains the empty one
            // and contains() would pass for any reason shown.
            if (reasons[i].isEmpty())
                QVERIFY2(shownReasons[i].isEmpty(), qPrintable(shownReasons[i]));
            else
                QVERIFY2(shownReasons[i].contains(reasons[i]), qPrintable(shownReasons[i]));
        }
        if (!tries.isEmpty())
            QCOMPARE(filledIn, lastLogin.isEmpty() ? vdtest::PgServer::user() : lastLogin);
        if (signedIn.isEmpty()) {
            QVERIFY(!who);
            return;
        }
        // Must come before the result is dereferenced below.
        QVERIFY(who);
        QCOMPARE(who->login, signedIn);
        QCOMPARE(sessionUser(*who), signedIn);
        // The name is filled in next time; the password is never stored.
        QCOMPARE(signin::lastLogin(), signedIn);
        QFile registry(m_home.filePath(QStringLiteral("registry.ini")));
        // init() removed this file, so in a row with no earlier name it can be opened only if the
        // sign-in itself wrote it.
        QVERIFY(registry.open(QIODevice::ReadOnly));
        QVERIFY(!registry.readAll().contains("anna-pass"));
    }

    // A file database has no sign-in.
    void fileHasNoSignIn() {
        // No window step is queued here: the path must come back unchanged with an empty login,
        // without a question.
        const std::optional<SignedIn> who = signin::signIn(nullptr, QStringLiteral("/some/file.db"));
        QVERIFY(who);
        QCOMPARE(who->path, QStringLiteral("/some/file.db"));
        QVERIFY(who->login.isEmpty());
    }
};

// Creates a QApplication, which the sign-in window needs as a widget.
QTEST_MAIN(TestSignIn)
#include "test_signin.moc"
