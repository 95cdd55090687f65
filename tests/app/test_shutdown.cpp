#include "app/shutdown.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace vd;

// A signal by which the system ends the program closes the main window
// through the event loop: the run ends as after a close by the user, and
// the main window stores its layout as it is destroyed.
class TestShutdown : public QObject {
    Q_OBJECT

    // Runs the event loop as the program does, until the main window's
    // close ends it; false when it had to be ended by the safety timer.
    static bool runUntilClosed() {
        bool timedOut = false;
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] {
            timedOut = true;
            QApplication::exit(1);
        });
        safety.start(20000);
        QApplication::exec();
        return !timedOut;
    }

private slots:
    void signalClosesMainWindow_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("withDialog");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("SIGHUP") << SIGHUP << false;
        QTest::newRow("SIGTERM over a modal dialog") << SIGTERM << true;
    }
    void signalClosesMainWindow() {
        QFETCH(int, signalNumber);
        QFETCH(bool, withDialog);
        QTemporaryDir dir;
        const QString layout = dir.filePath(QStringLiteral("PropertiesStore.ini"));
        auto *main = new TMainFrm;
        main->setLayoutFile(layout);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        std::unique_ptr<QObject> watch = watchForShutdown(main);

        int dialogResult = -1;
        QTimer::singleShot(0, main, [&] {
            if (withDialog) {
                QDialog dialog(main);
                QTimer::singleShot(0, [&] { ::kill(::getpid(), signalNumber); });
                dialogResult = dialog.exec();
            } else {
                ::kill(::getpid(), signalNumber);
            }
        });
        QVERIFY(runUntilClosed());
        QVERIFY(!main->isVisible());
        if (withDialog)
            QCOMPARE(dialogResult, int(QDialog::Rejected));
        watch.reset();
        delete main;
        QVERIFY(QFile::exists(layout));
    }

    // The handlers are the program's only while the watch lives.
    void handlersGoWithTheWatch() {
        TMainFrm main;
        struct sigaction before = {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &before), 0);
        {
            std::unique_ptr<QObject> watch = watchForShutdown(&main);
            QVERIFY_THROWS_EXCEPTION(std::exception, watchForShutdown(&main));
        }
        struct sigaction current = {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &current), 0);
        QVERIFY(current.sa_handler == before.sa_handler);
    }
};

QTEST_MAIN(TestShutdown)
#include "test_shutdown.moc"
