/*
 * Checks which backup copies the rotation keeps, how copy names are read and written, and when a
 * copy is due on exit. The rotation functions work on plain lists of times, so a vector stands in
 * for the folder and a whole year runs without a file. Text is turned into times by at() and back
 * by days(), which lets the expected results be written as readable lists. The simulated year
 * feeds each rotation's result into the next, while the other tests make single calls.
 */
#include "backup/core/backupcopy.h"
#include "backup/core/rotation.h"

#include <QTest>

#include <algorithm>

using namespace vd::backup;

namespace {

// The day must be in ISO form; other text gives an invalid time without an error.
QDateTime at(const char *day, int hour = 18) {
    return QDateTime(QDate::fromString(QString::fromLatin1(day), Qt::ISODate), QTime(hour, 0));
}

// Sorts a copy of the list, so expected lists are written oldest first whatever order the rotation
// returns. Minutes are dropped: two copies within one hour would look the same.
QStringList days(const std::vector<QDateTime> &list) {
    std::vector<QDateTime> sorted(list);
    std::sort(sorted.begin(), sorted.end());
    QStringList out;
    for (const QDateTime &d : sorted)
        out << d.toString(QStringLiteral("yyyy-MM-dd HH"));
    return out;
}

} // namespace

class TestRotation : public QObject {
    Q_OBJECT
private slots:
    // A year of copies, one each evening except on the days listed, with the
    // rotation run after every copy as the program does: what survives at the
    // end is exactly the newest of the last days, weeks and months.
    void simulatedYear_data() {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<int>("daily");
        QTest::addColumn<int>("weekly");
        QTest::addColumn<int>("monthly");
        QTest::addColumn<QStringList>("kept");

        // The newest copy of each month from January to November. The twelfth month counted is
        // December, whose newest copy, the 31st, is already among the daily ones.
        const QStringList monthEnds{"2025-01-31 18", "2025-02-28 18", "2025-03-31 18", "2025-04-30 18",
                                    "2025-05-31 18", "2025-06-30 18", "2025-07-31 18", "2025-08-31 18",
                                    "2025-09-30 18", "2025-10-31 18", "2025-11-30 18"};
        QStringList all = monthEnds;
        // Weeks end on Sunday. The four newest weeks give the 31st, 28th, 21st and 14th; the first
        // two are also among the seven daily copies, 25 to 31, so only these two are added. That
        // makes 11 + 2 + 7 = 20 copies.
        all << "2025-12-14 18"
            << "2025-12-21 18";
        for (int d = 25; d <= 31; ++d)
            all << QStringLiteral("2025-12-%1 18").arg(d);
        QTest::newRow("every day, 7/4/12") << "2025-12-31" << QStringList{} << 7 << 4 << 12 << all;

        // Gaps: the last days counted are days that have copies; a month
        // whose last days are missing keeps its last copy; a week without
        // copies is not a week counted.
        QStringList gaps = monthEnds;
        // Replaced in place, not appended, because the result is compared in sorted order.
        gaps.replace(gaps.indexOf("2025-06-30 18"), "2025-06-27 18");
        // The seven newest days with a copy are the 31st, 29th, 27th, 24th, 23rd, 22nd and 21st.
        // The weeks give the 31st, 27th, 21st and 14th, so only the 14th is kept for its week
        // alone.
        gaps << "2025-12-14 18"
             << "2025-12-21 18"
             << "2025-12-22 18"
             << "2025-12-23 18"
             << "2025-12-24 18"
             << "2025-12-27 18"
             << "2025-12-29 18"
             << "2025-12-31 18";
        QStringList skipped{"2025-06-28", "2025-06-29", "2025-06-30"};
        for (int d = 15; d <= 20; ++d)
            skipped << QStringLiteral("2025-12-%1").arg(d);
        skipped << "2025-12-25"
                << "2025-12-26"
                << "2025-12-28"
                << "2025-12-30";
        QTest::newRow("gaps, 7/4/12") << "2025-12-31" << skipped << 7 << 4 << 12 << gaps;

        // The newest copy outlives even a policy of zeros, so a rotation never empties the folder.
        QTest::newRow("only the newest when every count is 0")
            << "2025-12-31" << QStringList{} << 0 << 0 << 0 << QStringList{"2025-12-31 18"};
        QTest::newRow("months only") << "2025-12-31" << QStringList{} << 0 << 0 << 3
                                     << QStringList{"2025-10-31 18", "2025-11-30 18", "2025-12-31 18"};
    }
    void simulatedYear() {
        QFETCH(QString, last);
        QFETCH(QStringList, skipped);
        QFETCH(int, daily);
        QFETCH(int, weekly);
        QFETCH(int, monthly);
        QFETCH(QStringList, kept);
        const RotationPolicy policy{daily, weekly, monthly};
        std::vector<QDateTime> folder;
        const QDate end = QDate::fromString(last, Qt::ISODate);
        // The expected lists assume this start, 1 January 2025, and one copy a day at 18:00.
        for (QDate d(2025, 1, 1); d <= end; d = d.addDays(1)) {
            if (skipped.contains(d.toString(Qt::ISODate)))
                continue;
            folder.push_back(QDateTime(d, QTime(18, 0)));
            // Running after every copy matters: a copy dropped too early cannot come back. The one
            // of 31 January, for example, has to survive each later run until the end of December.
            const std::vector<QDateTime> drop = copiesToDelete(folder, policy);
            // Relies on copiesToDelete returning only times from the list it was given, since
            // erasing at end() is undefined.
            for (const QDateTime &gone : drop)
                folder.erase(std::find(folder.begin(), folder.end(), gone));
        }
        QCOMPARE(days(folder), kept);
    }

    // Several copies a day: the newest of the day is the one kept.
    void newestOfTheDayKept() {
        const std::vector<QDateTime> copies{at("2025-03-03", 9), at("2025-03-03", 17), at("2025-03-03", 12),
                                            at("2025-03-02", 8)};
        // Two days are kept, each by its newest copy: 17:00 on the 3rd, though it is not last in
        // the list, and 08:00 on the 2nd. The delete list is exactly the rest.
        QCOMPARE(days(copiesToKeep(copies, {2, 0, 0})), (QStringList{"2025-03-02 08", "2025-03-03 17"}));
        QCOMPARE(days(copiesToDelete(copies, {2, 0, 0})), (QStringList{"2025-03-03 09", "2025-03-03 12"}));
    }

    // ISO weeks across a new year: 2024-12-30 belongs to week 1 of 2025.
    void weeksAcrossTheYear() {
        const std::vector<QDateTime> copies{at("2024-12-28"), at("2024-12-29"), at("2024-12-30"), at("2025-01-02")};
        // The 28th and 29th fall in week 52, the 30th and 2 January in week 1. Splitting week 1 at
        // the new year would keep the 30th and lose the 29th.
        QCOMPARE(days(copiesToKeep(copies, {0, 2, 0})), (QStringList{"2024-12-29 18", "2025-01-02 18"}));
    }

    void copyNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isCopy");
        QTest::newRow("copy") << "Vendrake-2025-03-04_07-08-09.db" << true;
        QTest::newRow("unfinished copy") << "Vendrake-2025-03-04_07-08-09.db.part" << false;
        QTest::newRow("impossible date") << "Vendrake-2025-02-30_07-08-09.db" << false;
        QTest::newRow("other file") << "Vendrake.db" << false;
    }
    void copyNames() {
        QFETCH(QString, name);
        QFETCH(bool, isCopy);
        const auto when = copyTime(name);
        // A mismatch ends the test here, so when is known to hold a value before it is
        // dereferenced. Writing the time back must give the same name, which ties copyTime and
        // copyFileName together.
        QCOMPARE(when.has_value(), isCopy);
        if (isCopy)
            QCOMPARE(copyFileName(*when), name);
    }

    void dueOnExit_data() {
        QTest::addColumn<QString>("lastCopy");
        QTest::addColumn<QString>("lastMark");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("due");
        QTest::newRow("never copied") << ""
                                      << ""
                                      << "5:10:40960" << true;
        QTest::newRow("changed since yesterday's copy") << "2025-03-03T18:00:00"
                                                        << "4:10:40960"
                                                        << "5:10:40960" << true;
        QTest::newRow("unchanged since yesterday's copy") << "2025-03-03T18:00:00"
                                                          << "5:10:40960"
                                                          << "5:10:40960" << false;
        // A copy made today is enough, even if the data has changed since.
        QTest::newRow("changed, but copied today") << "2025-03-04T08:00:00"
                                                   << "4:10:40960"
                                                   << "5:10:40960" << false;
        QTest::newRow("file unreadable: copy to be safe") << "2025-03-01T08:00:00"
                                                          << "5:10:40960"
                                                          << "" << true;
    }
    void dueOnExit() {
        QFETCH(QString, lastCopy);
        QFETCH(QString, lastMark);
        QFETCH(QString, mark);
        QFETCH(bool, due);
        // Stays without a value when there has been no copy, which is different from holding an
        // invalid time.
        std::optional<QDateTime> last;
        if (!lastCopy.isEmpty())
            last = QDateTime::fromString(lastCopy, Qt::ISODate);
        // The moment of exit is fixed at 20:00 on 4 March 2025, which makes 3 March yesterday and
        // 08:00 on the 4th today in the rows above.
        QCOMPARE(copyDueOnExit(last, at("2025-03-04", 20), lastMark, mark), due);
    }
};

QTEST_GUILESS_MAIN(TestRotation)
#include "test_rotation.moc"
