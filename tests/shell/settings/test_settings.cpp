#include "data/datamodule.h"
#include "data/serveraddress.h"
#include "people/signin.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "shell/frmsettings.h"
#include "support/settingspages.h"
#include "support/testdb.h"
#include "widgets/dialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using vd::Registry;
using vd::TSettingsFrm;
namespace dlg = vd::ui::dlg;

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_n = 0;

    static QString readValue(const QString &key, const QString &name) {
        Registry reg;
        if (!reg.openKey(key, false) || !reg.valueExists(name))
            return QStringLiteral("<absent>");
        return reg.readString(name);
    }
    static void writeValue(const QString &key, const QString &name, const QString &value) {
        Registry reg;
        reg.openKey(key, true);
        reg.writeString(name, value);
    }
    // The settings as the program reads them at start-up.
    static vd::Settings storedSettings() { return vd::Settings::read(vd::platform::resolveDataFolder()); }
    static QString quotedExe() { return QLatin1Char('"') + vd::platform::executablePath() + QLatin1Char('"'); }
    QString newFile(const QByteArray &content) {
        const QString path = m_dir.filePath(QStringLiteral("f%1.db").arg(++m_n));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }

private slots:
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("Vendrake"));
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    }
    void init() {
        // A fresh user: no registry, no autostart entry, no data module.
        QFile::remove(Registry::defaultFile());
        QFile::remove(vd::platform::autostartFile());
        dlg::testing::reset();
        dlg::testing::setAutoAnswer(true);
        vd::ui::testing::reset();
    }
    void cleanup() { QCOMPARE(dlg::testing::takeShownMessages(), QStringList{}); }

    void layout() {
        TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
        QCOMPARE(frm.objectName(), QStringLiteral("SettingsFrm"));
        QCOMPARE(frm.windowTitle(), QStringLiteral("Настройки"));
        QCOMPARE(frm.size(), QSize(585, 376));
        QCOMPARE(frm.minimumSize(), frm.maximumSize());
        QCOMPARE(frm.TreeView1->topLevelItemCount(), 4);
        QCOMPARE(frm.TreeView1->topLevelItem(0)->text(0), QStringLiteral("Общие"));
        QCOMPARE(frm.TreeView1->topLevelItem(1)->text(0), QStringLiteral("Календарь"));
        QCOMPARE(frm.TreeView1->topLevelItem(2)->text(0), QStringLiteral("Реквизиты"));
        QCOMPARE(frm.TreeView1->topLevelItem(3)->text(0), QStringLiteral("Резервные копии"));
        frm.TreeView1->setCurrentItem(frm.TreeView1->topLevelItem(3));
        QCOMPARE(frm.cxPageControl1->currentWidget()->objectName(), QStringLiteral("BackupPage"));
        frm.TreeView1->setCurrentItem(frm.TreeView1->topLevelItem(0));
        QCOMPARE(frm.TreeView1->width(), 161);
        QCOMPARE(frm.cxCheckBox1->text(), QStringLiteral("Запускать с Windows"));
        QCOMPARE(frm.Label1->text(), QStringLiteral("Путь к файлу БД"));
        QCOMPARE(frm.cxButtonEdit1->width(), 385);
        QCOMPARE(frm.Button1->text(), QStringLiteral("Закрыть"));
        QCOMPARE(frm.Button1->geometry(), QRect(488, 16, 75, 25));
        QVERIFY(!frm.Button1->isDefault() && !frm.Button1->autoDefault());
        QCOMPARE(frm.cxPageControl1->currentIndex(), 0);
        QCOMPARE(frm.calendarPage()->objectName(), QStringLiteral("CalendarPage"));
        // Every control is reachable by a name in the accessibility tree.
        const QList<QWidget *> controls{
            frm.TreeView1,  frm.cxCheckBox1,   frm.cxButtonEdit1,  frm.cxButtonEdit1Button, frm.Button1,
            frm.fileChoice, frm.serverChoice,  frm.serverHost,     frm.serverPort,          frm.serverDatabase,
            frm.serverUser, frm.serverSslMode, frm.serverRootCert, frm.serverRootCertButton};
        for (QWidget *w : controls) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }

        // A click on a node shows the page of that index.
        frm.TreeView1->setCurrentItem(frm.TreeView1->topLevelItem(1));
        frm.TreeView1Click();
        QCOMPARE(frm.cxPageControl1->currentWidget(), frm.calendarPage());
        frm.TreeView1->setCurrentItem(frm.TreeView1->topLevelItem(0));
        QCOMPARE(frm.cxPageControl1->currentIndex(), 0);

        // Enter in the editor presses nothing: the dialog stays open.
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        frm.cxButtonEdit1->setFocus();
        QTest::keyClick(frm.cxButtonEdit1, Qt::Key_Return);
        QVERIFY(frm.isVisible());
    }

    void creationReadsTheRegistryAndWritesNothing() {
        writeValue(Registry::kProgramKey, QStringLiteral("BDPath"), QStringLiteral("/srv/office.db"));
        TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
        QCOMPARE(frm.cxButtonEdit1->text(), QStringLiteral("/srv/office.db"));
        QVERIFY(!frm.cxCheckBox1->isChecked());
        QCOMPARE(readValue(Registry::kRunKey, QStringLiteral("Vendrake")), QStringLiteral("<absent>"));
        QVERIFY(!QFile::exists(vd::platform::autostartFile()));
        // Unticking while the value is absent does nothing.
        frm.cxCheckBox1PropertiesChange();
        QCOMPARE(readValue(Registry::kRunKey, QStringLiteral("Vendrake")), QStringLiteral("<absent>"));
    }

    void startAtLogin() {
        // The program was moved: creation rewrites the value with the
        // executable now running, without the dialog being shown.
        writeValue(Registry::kRunKey, QStringLiteral("Vendrake"), QStringLiteral("\"/old place/vendrake\""));
        TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
        QVERIFY(frm.cxCheckBox1->isChecked());
        QCOMPARE(readValue(Registry::kRunKey, QStringLiteral("Vendrake")), quotedExe());
        QFile entry(vd::platform::autostartFile());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains(
            "\nExec=" + vd::platform::autostartExec(vd::platform::executablePath()).toUtf8() + "\n"));
        entry.close();
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validator.isEmpty()) {
            QProcess p;
            p.start(validator, {entry.fileName()});
            QVERIFY(p.waitForFinished());
            QCOMPARE(p.exitCode(), 0);
        }

        frm.cxCheckBox1->setChecked(false);
        QCOMPARE(readValue(Registry::kRunKey, QStringLiteral("Vendrake")), QStringLiteral("<absent>"));
        QVERIFY(!QFile::exists(entry.fileName()));

        frm.cxCheckBox1->click();
        QCOMPARE(readValue(Registry::kRunKey, QStringLiteral("Vendrake")), quotedExe());
        QVERIFY(QFile::exists(entry.fileName()));
    }

    void ellipsisWritesAtOnce_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file chosen") << "/typed/by hand.db"
                                     << "/chosen/file.db"
                                     << "/chosen/file.db";
        QTest::newRow("cancelled after typing") << "/typed/by hand.db"
                                                << ""
                                                << "/typed/by hand.db";
        QTest::newRow("cancelled, empty editor") << ""
                                                 << ""
                                                 << "";
    }
    void ellipsisWritesAtOnce() {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        writeValue(Registry::kProgramKey, QStringLiteral("BDPath"), QStringLiteral("/stored.db"));
        TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
        frm.cxButtonEdit1->setText(typed);
        dlg::testing::queueFileAnswer(answer);
        frm.cxButtonEdit1Button->click();
        QCOMPARE(frm.cxButtonEdit1->text(), expected);
        QCOMPARE(readValue(Registry::kProgramKey, QStringLiteral("BDPath")), expected);
        // Closed by the close box afterwards: the program stays on its database.
        frm.reject();
        QCOMPARE(frm.closedWithPath(), QString());
    }

    void closeSwitchesTheRunningProgram() {
        vdtest::TempDb first(vdtest::TempDb::Demo);
        vdtest::TempDb second(vdtest::TempDb::Empty);
        vd::TDM dm;
        dm.setDatabasePath(first.path());
        dm.DataModuleCreate();
        writeValue(Registry::kProgramKey, QStringLiteral("BDPath"), first.path());

        TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
        frm.setOpenDatabase([&](const QString &path) { return vd::signin::openDatabase(&frm, dm, path); });
        frm.show();
        frm.cxButtonEdit1->setText(second.path());
        frm.Button1->click();
        QVERIFY(!frm.isVisible());
        QCOMPARE(frm.result(), int(QDialog::Accepted));
        QCOMPARE(frm.closedWithPath(), second.path());
        QCOMPARE(dm.databasePath(), second.path());
        QVERIFY(dm.isConnected());
        QCOMPARE(dm.Con().path(), second.path());
        // The next start opens the stored file again.
        QCOMPARE(readValue(Registry::kProgramKey, QStringLiteral("BDPath")), first.path());

        // Reopened later: the editor shows its last text, even though the
        // registry changed meanwhile.
        writeValue(Registry::kProgramKey, QStringLiteral("BDPath"), QStringLiteral("/elsewhere.db"));
        frm.show();
        QCOMPARE(frm.cxButtonEdit1->text(), second.path());
        frm.reject();
    }

    void failingPathKeepsTheDialogOpen() {
        vdtest::TempDb db(vdtest::TempDb::Empty);
        vd::TDM dm;
        dm.setDatabasePath(db.path());
        dm.DataModuleCreate();

        TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
        frm.setOpenDatabase([&](const QString &path) { return vd::signin::openDatabase(&frm, dm, path); });
        frm.show();
        frm.cxButtonEdit1->setText(newFile("this is not a database, just text that is long enough to matter"));
        frm.Button1->click();
        QVERIFY(frm.isVisible());
        QCOMPARE(dlg::testing::takeShownMessages().size(), 1);

        // Another path can be given at once.
        frm.cxButtonEdit1->setText(db.path());
        frm.Button1->click();
        QVERIFY(!frm.isVisible());
        QVERIFY(dm.isConnected());
    }

    // The address of a server database from its parts: every part escaped,
    // read back the same, and refused with a message that names the fault.
    void serverAddress_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sslMode");
        QTest::addColumn<QString>("expected"); // the URI, or a part of the error
        QTest::newRow("plain") << "db.office" << 5432 << "vendrake"
                               << "anna"
                               << "require"
                               << "postgresql://db.office:5432/vendrake?user=anna&sslmode=require";
        QTest::newRow("no user") << "10.0.0.5" << 6543 << "vd"
                                 << ""
                                 << "prefer"
                                 << "postgresql://10.0.0.5:6543/vd?sslmode=prefer";
        QTest::newRow("Cyrillic and delimiters escaped")
            << "srv" << 5432 << "Практика 1"
            << "a&b=c"
            << "disable"
            << "postgresql://srv:5432/%D0%9F%D1%80%D0%B0%D0%BA%D1%82%D0%B8%D0%BA%D0%B0%201?user=a%26b%3Dc&"
               "sslmode=disable";
        QTest::newRow("password smuggled in the host") << "anna:secret@srv" << 5432 << "vd"
                                                       << ""
                                                       << "prefer"
                                                       << "недопустимый символ";
        QTest::newRow("no host") << " " << 5432 << "vd"
                                 << ""
                                 << "prefer"
                                 << "Укажите сервер";
        QTest::newRow("no database") << "srv" << 5432 << ""
                                     << ""
                                     << "prefer"
                                     << "Укажите имя базы";
        QTest::newRow("port out of range") << "srv" << 0 << "vd"
                                           << ""
                                           << "prefer"
                                           << "Порт";
        QTest::newRow("unknown TLS mode") << "srv" << 5432 << "vd"
                                          << ""
                                          << "sometimes"
                                          << "режим шифрования";
    }
    void serverAddress() {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, sslMode);
        QFETCH(QString, expected);
        const vd::ServerAddress address{host, port, database, user, sslMode, {}, {}};
        if (!expected.startsWith(QLatin1String("postgresql://"))) {
            try {
                vd::serverUri(address);
                QFAIL("the address was not refused");
            } catch (const vd::Error &e) {
                QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
            }
            return;
        }
        const QString uri = vd::serverUri(address);
        QCOMPARE(uri, expected);
        const std::optional<vd::ServerAddress> back = vd::parseServerUri(uri);
        QVERIFY(back);
        QCOMPARE(back->host, host);
        QCOMPARE(back->port, port);
        QCOMPARE(back->database, database);
        QCOMPARE(back->user, user);
        QCOMPARE(back->sslMode, sslMode);
    }

    // Addresses written by hand or by another tool: what the fields show,
    // and the address the dialog writes back from them unchanged (the
    // options it has no field for kept, in their order).
    void addressOfAnotherTool_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sslMode"); // empty: none named
        QTest::addColumn<QString>("rootCert");
        QTest::addColumn<QString>("written");
        QTest::newRow("standby pair with options")
            << "postgresql://db1,db2/vendrake?user=anna&target_session_attrs=read-write&sslmode=verify-full&"
               "connect_timeout=5"
            << "db1,db2" << 5432 << "anna"
            << "verify-full"
            << ""
            << "postgresql://db1:5432,db2:5432/vendrake?user=anna&sslmode=verify-full&target_session_attrs=read-write&"
               "connect_timeout=5";
        QTest::newRow("hosts with their own ports") << "postgresql://db1:5433,db2:5434/vd?sslmode=require"
                                                    << "db1:5433,db2:5434" << 5432 << ""
                                                    << "require"
                                                    << ""
                                                    << "postgresql://db1:5433,db2:5434/vd?sslmode=require";
        QTest::newRow("user before @, root certificate with a space")
            << "postgres://anna@db.office:6000/vd?sslrootcert=/home/anna/%D0%BA%D0%BB%D1%8E%D1%87%D0%B8/ca%20"
               "1.crt&sslmode=verify-ca"
            << "db.office" << 6000 << "anna"
            << "verify-ca" << QStringLiteral("/home/anna/ключи/ca 1.crt")
            << "postgresql://db.office:6000/"
               "vd?user=anna&sslmode=verify-ca&sslrootcert=%2Fhome%2Fanna%2F%D0%BA%D0%BB%D1%"
               "8E%D1%87%D0%B8%2Fca%201.crt";
        // No mode named: another machine gets the checked one when written.
        QTest::newRow("no mode, another machine") << "postgresql://db.office/vd"
                                                  << "db.office" << 5432 << ""
                                                  << ""
                                                  << ""
                                                  << "postgresql://db.office:5432/vd?sslmode=verify-full";
        QTest::newRow("no mode, this machine")
            << "postgresql://localhost:5433/vd?application_name=x%26y"
            << "localhost" << 5433 << ""
            << ""
            << ""
            << "postgresql://localhost:5433/vd?sslmode=prefer&application_name=x%26y";
        QTest::newRow("IPv6 address") << "postgresql://[fd00::5]:5432/vd?sslmode=verify-full"
                                      << "fd00::5" << 5432 << ""
                                      << "verify-full"
                                      << ""
                                      << "postgresql://[fd00::5]:5432/vd?sslmode=verify-full";
    }
    void addressOfAnotherTool() {
        QFETCH(QString, uri);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, sslMode);
        QFETCH(QString, rootCert);
        QFETCH(QString, written);
        const std::optional<vd::ServerAddress> a = vd::parseServerUri(uri);
        QVERIFY(a);
        QCOMPARE(a->host, host);
        QCOMPARE(a->port, port);
        QCOMPARE(a->user, user);
        QCOMPARE(a->sslMode, sslMode);
        QCOMPARE(a->sslRootCert, rootCert);
        QCOMPARE(vd::serverUri(*a), written);

        // The dialog shows it, and closing it unchanged writes the same.
        writeValue(Registry::kProgramKey, QStringLiteral("BDPath"), uri);
        TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
        QCOMPARE(frm.serverHost->text(), host);
        QCOMPARE(frm.serverSslMode->currentText(), sslMode.isEmpty() ? vd::defaultSslMode(host) : sslMode);
        QCOMPARE(frm.serverRootCert->text(), rootCert);
        frm.show();
        frm.Button1->click();
        QVERIFY(!frm.isVisible());
        QCOMPARE(readValue(Registry::kProgramKey, QStringLiteral("BDPath")), written);
    }

    // The TLS mode follows the host typed until one is chosen by hand; a
    // mode weaker than "verify-full" for another machine is stored only
    // after a question that says what it risks, and not asked again for
    // the same choice.
    void tlsModeChoice_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("mode"); // chosen by hand; empty: left to follow the host
        QTest::addColumn<QString>("expectedMode");
        QTest::addColumn<bool>("asked");
        QTest::newRow("another machine, left alone") << "db.office"
                                                     << ""
                                                     << "verify-full" << false;
        QTest::newRow("this machine, left alone") << "127.0.0.1"
                                                  << ""
                                                  << "prefer" << false;
        QTest::newRow("another machine, require") << "db.office"
                                                  << "require"
                                                  << "require" << true;
        QTest::newRow("another machine, disable") << "10.1.2.3"
                                                  << "disable"
                                                  << "disable" << true;
        QTest::newRow("another machine, verify-ca") << "db.office"
                                                    << "verify-ca"
                                                    << "verify-ca" << true;
        QTest::newRow("this machine, disable") << "localhost"
                                               << "disable"
                                               << "disable" << false;
    }
    void tlsModeChoice() {
        QFETCH(QString, host);
        QFETCH(QString, mode);
        QFETCH(QString, expectedMode);
        QFETCH(bool, asked);
        writeValue(Registry::kProgramKey, QStringLiteral("BDPath"), QStringLiteral("/before.db"));
        for (const bool refuse : {true, false}) {
            if (refuse && !asked)
                continue;
            TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
            frm.show();
            frm.serverChoice->click();
            QTest::keyClicks(frm.serverHost, host);
            QCOMPARE(frm.serverSslMode->currentText(), vd::defaultSslMode(host));
            frm.serverDatabase->setText(QStringLiteral("vd"));
            if (!mode.isEmpty()) {
                frm.serverSslMode->setCurrentText(mode);
                emit frm.serverSslMode->activated(frm.serverSslMode->currentIndex());
                // A host typed afterwards no longer moves the chosen mode.
                QTest::keyClicks(frm.serverHost, QStringLiteral("x"));
                QTest::keyClick(frm.serverHost, Qt::Key_Backspace);
                QCOMPARE(frm.serverSslMode->currentText(), mode);
            }
            if (asked)
                dlg::testing::queueMessageAnswer(refuse ? QMessageBox::No : QMessageBox::Yes);
            frm.Button1->click();
            const QStringList shown = dlg::testing::takeShownMessages();
            QCOMPARE(shown.size(), asked ? 1 : 0);
            if (asked) {
                QVERIFY(shown.first().contains(vd::sslModeRisk(mode)));
                QVERIFY(shown.first().contains(QStringLiteral("verify-full")));
            }
            QCOMPARE(frm.isVisible(), refuse);
            const QString stored = readValue(Registry::kProgramKey, QStringLiteral("BDPath"));
            if (refuse) {
                QCOMPARE(stored, QStringLiteral("/before.db"));
                frm.reject();
                continue;
            }
            QCOMPARE(vd::parseServerUri(stored)->sslMode, expectedMode);
        }
        // The stored choice is not asked about again.
        TSettingsFrm again(nullptr, storedSettings(), vdtest::featureSettingsPages());
        again.show();
        again.Button1->click();
        QCOMPARE(dlg::testing::takeShownMessages().size(), 0);
        QVERIFY(!again.isVisible());
    }

    // The root certificate chosen with "…" is kept in the address.
    void rootCertificate() {
        TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
        frm.show();
        frm.serverChoice->click();
        QTest::keyClicks(frm.serverHost, QStringLiteral("db.office"));
        frm.serverDatabase->setText(QStringLiteral("vd"));
        dlg::testing::queueFileAnswer(QStringLiteral("/etc/vendrake/office-ca.crt"));
        frm.serverRootCertButton->click();
        QCOMPARE(frm.serverRootCert->text(), QStringLiteral("/etc/vendrake/office-ca.crt"));
        frm.Button1->click();
        QVERIFY(!frm.isVisible());
        QCOMPARE(readValue(Registry::kProgramKey, QStringLiteral("BDPath")),
                 QStringLiteral("postgresql://db.office:5432/vd?sslmode=verify-full&sslrootcert=%2Fetc%2Fvendrake%2F"
                                "office-ca.crt"));
    }

    // "Сервер PostgreSQL": closing stores the server's address (without a
    // password) as the database path; an address with a password, typed in
    // the fields or pasted into the file box, is refused with a message,
    // nothing is stored and the dialog stays open.
    void serverChoice_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("typed");  // host, or the file box's text
        QTest::addColumn<QString>("stored"); // BDPath afterwards; empty: refused
        QTest::newRow("server address") << true << "db.office"
                                        << "postgresql://db.office:5433/practice?user=anna&sslmode=verify-full";
        QTest::newRow("password in the host") << true << "anna:secret@db.office"
                                              << "";
        QTest::newRow("URI with a password pasted into the file box")
            << false << "postgresql://anna:secret@db.office/practice"
            << "";
        QTest::newRow("URI with a password parameter in the file box")
            << false << "postgresql://db.office/practice?password=secret"
            << "";
    }
    void serverChoice() {
        QFETCH(bool, server);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        writeValue(Registry::kProgramKey, QStringLiteral("BDPath"), QStringLiteral("/before.db"));
        TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
        frm.show();
        QVERIFY(frm.fileChoice->isChecked());
        QVERIFY(!frm.serverHost->isEnabled());
        if (server) {
            frm.serverChoice->click();
            QVERIFY(frm.serverHost->isEnabled() && !frm.cxButtonEdit1->isEnabled());
            frm.serverHost->setText(typed);
            frm.serverPort->setValue(5433);
            frm.serverDatabase->setText(QStringLiteral("practice"));
            frm.serverUser->setText(QStringLiteral("anna"));
            frm.serverSslMode->setCurrentText(QStringLiteral("verify-full"));
        } else {
            frm.cxButtonEdit1->setText(typed);
        }
        frm.Button1->click();
        const QStringList messages = dlg::testing::takeShownMessages();
        if (stored.isEmpty()) {
            QVERIFY(frm.isVisible());
            QCOMPARE(messages.size(), 1);
            QVERIFY(!messages.first().contains(QStringLiteral("secret")));
            QCOMPARE(readValue(Registry::kProgramKey, QStringLiteral("BDPath")), QStringLiteral("/before.db"));
            // Nor does the ellipsis store it.
            if (!server) {
                dlg::testing::queueFileAnswer(QString());
                frm.cxButtonEdit1Button->click();
                QCOMPARE(dlg::testing::takeShownMessages().size(), 1);
                QCOMPARE(readValue(Registry::kProgramKey, QStringLiteral("BDPath")), QStringLiteral("/before.db"));
                dlg::testing::reset();
                dlg::testing::setAutoAnswer(true);
            }
            frm.reject();
            return;
        }
        QVERIFY(messages.isEmpty());
        QVERIFY(!frm.isVisible());
        QCOMPARE(readValue(Registry::kProgramKey, QStringLiteral("BDPath")), stored);
        QCOMPARE(frm.closedWithPath(), stored);
        // A new dialog shows the stored server in its fields.
        TSettingsFrm again(nullptr, storedSettings(), vdtest::featureSettingsPages());
        QVERIFY(again.serverChoice->isChecked());
        QCOMPARE(again.serverHost->text(), typed);
        QCOMPARE(again.serverPort->value(), 5433);
        QCOMPARE(again.serverDatabase->text(), QStringLiteral("practice"));
        QCOMPARE(again.serverUser->text(), QStringLiteral("anna"));
        QCOMPARE(again.serverSslMode->currentText(), QStringLiteral("verify-full"));
        QVERIFY(again.cxButtonEdit1->text().isEmpty());
    }

    void closeWithoutDataModule() {
        TSettingsFrm frm(nullptr, storedSettings(), vdtest::featureSettingsPages());
        frm.show();
        frm.cxButtonEdit1->setText(QStringLiteral("/typed.db"));
        frm.Button1->click();
        QVERIFY(!frm.isVisible());
        QCOMPARE(frm.closedWithPath(), QStringLiteral("/typed.db"));
    }

    void startUpCheck_data() {
        QTest::addColumn<int>("kind"); // 0 missing, 1 zero bytes, 2 folder, 3 usable
        QTest::addColumn<bool>("closeWithButton");
        QTest::newRow("first start, closed with Закрыть") << 0 << true;
        QTest::newRow("first start, closed by the close box") << 0 << false;
        QTest::newRow("zero bytes") << 1 << true;
        QTest::newRow("folder") << 2 << true;
        QTest::newRow("usable file") << 3 << true;
    }
    void startUpCheck() {
        QFETCH(int, kind);
        QFETCH(bool, closeWithButton);
        vd::Settings settings(vd::platform::resolveDataFolder());
        QString path = settings.dataFolder() + QStringLiteral("Vendrake.db");
        QFile::remove(path);
        if (kind == 1)
            path = newFile("");
        else if (kind == 2)
            QVERIFY(QDir().mkpath(path = m_dir.filePath(QStringLiteral("folder%1.db").arg(++m_n))));
        else if (kind == 3)
            path = newFile("SQLite format 3");
        settings.store(vd::registrykeys::kDatabasePath, path);

        const QString chosen = newFile("x");
        int shown = 0;
        vd::ui::testing::queue<TSettingsFrm>([&](TSettingsFrm &frm) {
            ++shown;
            // The temporary dialog shows the settings like the kept one.
            frm.cxButtonEdit1->setText(chosen);
            if (closeWithButton)
                frm.Button1->click();
            else
                frm.close();
        });
        dlg::testing::queueMessageAnswer(QMessageBox::Ok);
        const QString inUse = vd::chooseUsableDatabase(nullptr, settings, vdtest::featureSettingsPages());
        const QStringList messages = dlg::testing::takeShownMessages();
        if (kind == 3) {
            QCOMPARE(shown, 0);
            QCOMPARE(messages, QStringList{});
            QCOMPARE(inUse, path);
            dlg::testing::reset();
            dlg::testing::setAutoAnswer(true);
            return;
        }
        QCOMPARE(messages, QStringList{QStringLiteral("Файл не найден, либо имеет нулевой размер:\n\r") + path});
        QCOMPARE(shown, 1);
        QCOMPARE(inUse, closeWithButton ? chosen : QString());
    }
};

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
