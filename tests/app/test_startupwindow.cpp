#include "app/application.h"
#include "app/forms.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "payments/frmpassword.h"
#include "payments/passwordanswer.h"
#include "payments/paymentsfeature.h"
#include "payments/paymentspage.h"
#include "platform/atomicfile.h"
#include "platform/desktop.h"
#include "platform/registry.h"
#include "shell/frmsettings.h"
#include "shell/mainwindow.h"
#include "support/testdb.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace vd;

// The start-up of the whole program on a registry file as the user's disk
// may hold it: damaged, unreadable, or with values written by hand.
class TestStartupWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::TempDb> m_db;
    QTemporaryDir m_home;
    QString m_registry;

    TMainFrm *main() { return forms().MainFrm; }
    QString dataFolder() const { return m_home.path() + QLatin1Char('/'); }

    void putRegistry(const QByteArray &bytes) {
        QFile f(m_registry);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray programKey(const QByteArray &lines) {
        return "[SOFTWARE%5CHalvorsk%5CVendrake%5C1.1]\nBDPath=" + m_db->path().toUtf8() + "\n" + lines;
    }
    void start() {
        ui::dlg::testing::takeShownMessages();
        createForms(dataFolder());
    }

private slots:
    void init() {
        ui::dlg::testing::reset();
        ui::dlg::testing::setAutoAnswer(true);
        ui::testing::reset();
        desktop::testing::setRecording(true);
        m_registry = m_home.filePath(QStringLiteral("registry.ini"));
        Registry::setFileForTesting(m_registry);
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        m_db = std::make_unique<vdtest::TempDb>(vdtest::TempDb::Demo);
    }
    void cleanup() {
        destroyForms();
        platform::testing::failWritesWith(0);
        m_db.reset();
        ui::dlg::testing::reset();
        ui::testing::reset();
        desktop::testing::setRecording(false);
        Registry::setFileForTesting(QString());
    }

    // The payments password at start-up fails closed: any error in reading
    // or checking it counts as a refusal. A clear-text value is read whole.
    void passwordStepAtStartup_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("answers"); // empty entry: "Отмена"
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("errorShown");
        QTest::newRow("value of another type") << QByteArray("pass=@ByteArray(x)\n") << QStringList{} << 1 << true;
        QTest::newRow("comma, refused") << QByteArray("pass=x, y\n") << QStringList{QString()} << 1 << false;
        QTest::newRow("comma, typed") << QByteArray("pass=x, y\n") << QStringList{QStringLiteral("x, y")} << 0 << false;
        QTest::newRow("semicolon, first part")
            << QByteArray("pass=abc;def\n") << QStringList{QStringLiteral("abc")} << 1 << false;
        QTest::newRow("semicolon, whole")
            << QByteArray("pass=abc;def\n") << QStringList{QStringLiteral("abc;def")} << 0 << false;
    }
    void passwordStepAtStartup() {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, answers);
        QFETCH(int, page);
        QFETCH(bool, errorShown);
        putRegistry(programKey(line));
        start();
        QVERIFY2(ui::dlg::testing::takeShownMessages().isEmpty(), "start-up reported an error");
        for (const QString &a : answers)
            answerPassword(a.isNull() ? std::nullopt : std::optional<QString>(a));
        main()->beforeFirstShow();
        QCOMPARE(main()->activePage(), Page(page));
        QCOMPARE(!ui::dlg::testing::takeShownMessages().isEmpty(), errorShown);
    }

    // A registry file of random bytes is set aside with one message; the
    // program goes on from the defaults, with the data folder's database.
    void damagedRegistry() {
        QVERIFY(QFile::copy(m_db->path(), dataFolder() + QStringLiteral("Vendrake.db")));
        QByteArray garbage;
        for (int i = 0; i < 512; ++i)
            garbage += char((i * 151 + 7) % 256);
        putRegistry(garbage);
        start();
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("повреждён")) && shown[0].contains(m_registry), qPrintable(shown[0]));
        QCOMPARE(forms().DM->databasePath(), dataFolder() + QStringLiteral("Vendrake.db"));
        QVERIFY(forms().DM->qLawyers->isActive());
        const QStringList copies = QDir(m_home.path()).entryList({QStringLiteral("registry.ini.damaged-*")});
        QCOMPARE(copies.size(), 1);
        QFile copy(m_home.filePath(copies[0]));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), garbage);
    }

    // A failing creation step is reported and the later steps still run.
    void creationStepsStandAlone() {
        QVERIFY(QDir().mkpath(m_registry)); // a folder: the registry cannot be read
        ui::testing::queue<TSettingsFrm>({});
        start();
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QVERIFY2(!shown.isEmpty() && shown[0].contains(m_registry), qPrintable(shown.join(QLatin1Char('|'))));
        QVERIFY(QDir::isAbsolutePath(forms().settingsFolder));
        QComboBox *status = forms().Payments->paymentsPage()->statusList();
        QVERIFY(status->count() > 1);
        QCOMPARE(status->itemText(0), QStringLiteral("Все"));
        QCOMPARE(forms().Payments->paymentsPage()->toDate()->date(), QDate::currentDate());
    }

    // "Сохранить позиции" and the store at the end of the run on a full
    // disk: the standard error box names the file and the reason; the stored
    // layout stays as it was.
    void storeLayoutFailureIsReported() {
        putRegistry(programKey(""));
        start();
        main()->action(QStringLiteral("dxBarButton29"))->trigger();
        const QString file = dataFolder() + QStringLiteral("PropertiesStore.ini");
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray stored = f.readAll();
        f.close();
        ui::dlg::testing::takeShownMessages();
        main()->resize(main()->width() + 40, main()->height() + 30);
        platform::testing::failWritesWith(ENOSPC);
        main()->action(QStringLiteral("dxBarButton29"))->trigger();
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(file) && shown[0].contains(platform::systemReason(ENOSPC)), qPrintable(shown[0]));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), stored);
        f.close();
        // The store at the end of the run reports it the same way.
        destroyForms();
        const QStringList atEnd = ui::dlg::testing::takeShownMessages();
        QVERIFY2(atEnd.size() == 1 && atEnd[0].contains(file), qPrintable(atEnd.join(QLatin1Char('|'))));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), stored);
    }
};

QTEST_MAIN(TestStartupWindow)
#include "test_startupwindow.moc"
