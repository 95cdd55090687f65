#include "widgets/modaldialog.h"

#include <QtTest>

#include <stdexcept>

using namespace vd;
namespace qt = vd::ui::testing;

namespace {

class First : public ui::ModalDialog {
public:
    using ui::ModalDialog::ModalDialog;
    int prepared = 0;

protected:
    void prepare() override { ++prepared; }
};

class Second : public ui::ModalDialog {
public:
    using ui::ModalDialog::ModalDialog;
};

} // namespace

class TestModalDialog : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        QCOMPARE(qt::pendingSteps(), 0);
        qt::reset();
    }

    // What exec() returns for a queued step: the code the step ended the
    // dialog with, else the queued result (Cancel by default).
    void result_data() {
        QTest::addColumn<int>("how"); // 0 nothing, 1 done(1), 2 close box, 3 reject
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing done") << 0 << 2 << 2;
        QTest::newRow("nothing done, result given") << 0 << 1 << 1;
        QTest::newRow("ended with OK") << 1 << 2 << 1;
        QTest::newRow("close box") << 2 << 1 << 2;
        QTest::newRow("reject") << 3 << 1 << 2;
    }
    void result() {
        QFETCH(int, how);
        QFETCH(int, queued);
        QFETCH(int, expected);
        First dialog;
        bool visible = false;
        qt::queue<First>(
            [&](First &d) {
                visible = d.isVisible();
                if (how == 1)
                    d.done(1);
                else if (how == 2)
                    d.close();
                else if (how == 3)
                    d.reject();
            },
            queued);
        QCOMPARE(dialog.exec(), expected);
        QVERIFY(visible);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.prepared, 1);
    }

    // Steps are keyed by the dialog's own type and taken in order.
    void keyedByType() {
        First first;
        Second second;
        QStringList order;
        qt::queue<Second>([&](Second &) { order << QStringLiteral("second"); }, 1);
        qt::queue<First>([&](First &) { order << QStringLiteral("first 1"); });
        qt::queue<First>([&](First &) { order << QStringLiteral("first 2"); });
        QCOMPARE(qt::pending<First>(), 2);
        QCOMPARE(first.exec(), 2);
        QCOMPARE(second.exec(), 1);
        QCOMPARE(first.exec(), 2);
        QCOMPARE(order, (QStringList{"first 1", "second", "first 2"}));
        QCOMPARE(qt::pending<First>(), 0);
    }

    // A step that throws leaves the dialog hidden; the next step still runs
    // and ends the dialog with its own code.
    void throwingStep() {
        First dialog;
        qt::queue<First>([](First &) { throw std::runtime_error("step"); });
        qt::queue<First>([](First &d) { d.done(1); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, dialog.exec());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.exec(), 1);
    }
};

QTEST_MAIN(TestModalDialog)
#include "test_modaldialog.moc"
