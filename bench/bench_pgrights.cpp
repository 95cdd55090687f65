// What row security costs a Юрист: the payment filter over 1,000,000
// payments signed in as a Юрист (the server keeps only their lawyer's rows)
// against the same rows read by the administrator, whom row security does
// not touch, with the filter's WHERE on that lawyer. Both through the
// program's own dataset, alternating in the same run, on a local PostgreSQL
// 15 server the benchmark starts.
#include "benchserver.h"
#include "data/changelog.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/people.h"
#include "data/seed.h"
#include "data/serverrights.h"
#include "payments/core/paymentfilter.h"
#include "support/pgserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr qint64 kRows = 1000000;
// An odd count gives the median a true middle value, and one slow first run, with cold caches,
// cannot move it far.
constexpr int kRounds = 5;

// The CPU a server backend has used so far (its /proc stat), in seconds.
double backendCpu(int pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    // An unreadable stat gives 0. If both readings of a run fail, its CPU comes out as 0, which
    // the final ratio allows for.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Counted from zero, 13 and 14 are the user and system time. These positions hold only while
    // the command name, the second field, has no space in it.
    const QList<QByteArray> fields = f.readAll().split(' ');
    if (fields.size() < 15)
        return 0;
    // The kernel counts in clock ticks: at 100 ticks a second, 30 user and 7 system ticks make
    // 0.37 s, and nothing finer than 10 ms shows.
    return double(fields[13].toLongLong() + fields[14].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// PostgreSQL serves each connection with a process of its own, so this pid must come from the same
// connection whose queries are measured.
int backendPid(vd::Database &db) {
    return int(db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
}

struct Figure {
    double wall = 0, serverCpu = 0;
};

Figure measure(const std::function<void()> &f, int pid) {
    const double cpu = backendCpu(pid);
    QElapsedTimer t;
    t.start();
    f();
    // Braced values are evaluated left to right, so the clock is read before /proc is opened again
    // and that read stays out of the wall time.
    return {double(t.nsecsElapsed()) / 1e9, backendCpu(pid) - cpu};
}

// Sorts its own copy and needs at least one value; of five it takes index 2.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    vdtest::PgServer server;
    if (!server.error().isEmpty()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.error()));
        return 1;
    }
    // Made as create makes it: every step, the rights among them.
    const QString uri = serverLedger(server, QStringLiteral("rights"), kRows);
    vd::Database admin;
    admin.open(uri);

    // Ordering by name makes the choice of lawyer repeatable.
    const QString lawyer =
        admin.scalar(QStringLiteral("SELECT \"NameLawyer\" FROM lawyers ORDER BY \"NameLawyer\" LIMIT 1")).toString();
    vd::people::Person p;
    p.login = QStringLiteral("bench_lawyer");
    p.role = vd::people::Role::Lawyer;
    p.lawyerGuid = vd::people::lawyerGuidByName(admin, lawyer);
    vd::people::add(admin, p, QStringLiteral("bench-password"));
    vd::Database person;
    // The address below carries no password, so it has to be set before opening.
    person.setPassword(QStringLiteral("bench-password"));
    person.open(QStringLiteral("postgresql://bench_lawyer@127.0.0.1:%1/rights").arg(server.port()));

    QStringList all;
    {
        vd::Statement st(admin, QStringLiteral("SELECT \"NameLawyer\" FROM lawyers"));
        while (st.step())
            all << st.text(0);
    }
    // Both datasets get the same query and update table; only the connection, and so the signed-in
    // role, differs.
    vd::Dataset asLawyer(QStringLiteral("qMain"), &person), asAdmin(QStringLiteral("qMain"), &admin);
    for (vd::Dataset *d : {&asLawyer, &asAdmin}) {
        d->setSql(QStringLiteral("select * from \"main\""));
        d->setUpdateTable(QStringLiteral("main"));
    }
    const int lawyerPid = backendPid(person), adminPid = backendPid(admin);
    struct Case {
        const char *what;
        QStringList lawyerChoice;
    };
    // The administrator's run filters on the one lawyer in both cases, so the second compares row
    // security alone with a plain WHERE.
    const Case cases[] = {
        {"the Юрист chooses their lawyer", {lawyer}},
        {"the Юрист chooses every lawyer (row security alone filters)", all},
    };
    for (const Case &c : cases) {
        std::vector<double> subjectWall, floorWall, subjectCpu, floorCpu;
        int subjectRows = 0, floorRows = 0;
        for (int i = 0; i < kRounds; ++i) {
            const Figure f =
                measure([&] { vd::payments::runFilter(asAdmin, {lawyer}, std::nullopt, QString()); }, adminPid);
            floorRows = asAdmin.rowCount();
            // Closed only after the row count is taken, and outside the timed call.
            asAdmin.close();
            const Figure s =
                measure([&] { vd::payments::runFilter(asLawyer, c.lawyerChoice, std::nullopt, QString()); }, lawyerPid);
            subjectRows = asLawyer.rowCount();
            asLawyer.close();
            floorWall.push_back(f.wall);
            floorCpu.push_back(f.serverCpu);
            subjectWall.push_back(s.wall);
            subjectCpu.push_back(s.serverCpu);
        }
        // Different counts would mean the two sides did different work, and the ratio would say
        // nothing.
        if (subjectRows != floorRows) {
            std::fprintf(stderr, "rows differ: %d as the Юрист, %d as the administrator\n", subjectRows, floorRows);
            return 1;
        }
        // A server CPU median of 0 on the administrator's side prints the ratio as 0.00 instead of
        // dividing by zero.
        std::printf("payment filter over %lld payments, %s: %d rows; as the Юрист %.3f s wall (server %.3f s CPU) "
                    "vs the administrator with WHERE on the lawyer %.3f s wall (server %.3f s CPU); ratio %.2f wall, "
                    "%.2f server CPU (medians of %d, alternating; goal <= 1.2)\n",
                    kRows, c.what, subjectRows, median(subjectWall), median(subjectCpu), median(floorWall),
                    median(floorCpu), median(subjectWall) / median(floorWall),
                    median(floorCpu) > 0 ? median(subjectCpu) / median(floorCpu) : 0.0, kRounds);
        std::fflush(stdout);
    }
    return 0;
}
