// The whole start of the program on a ledger of 1,000,000 payments made by
// `vendrake-db generate` (a file database with the history table and the
// search index): from the start of the process until the payments grid
// shows its footer sum, against the same start on a ledger of 1,000
// payments. The program runs as a child process of this benchmark: the same
// start-up (vd::runApplication) with a watcher that prints one line once a
// grid has painted its footer sum, and ends the process there. The extra time the large ledger costs
// is compared with its floor, measured in the same run: a bare SQLite
// statement reading the payment filter's rows of every lawyer ("Все
// записи") with every column touched, on a fresh connection. A start after
// an unclean end (no clean end recorded) is measured too; its check of the
// file runs on a thread once the window shows, and is timed on its own.
#include "benchdb.h"

#include "app/application.h"
#include "backup/core/backupcopy.h"
#include "data/filedb.h"
#include "payments/core/paymentfilter.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

bool g_child = false;
bool g_cleanEnd = false; // the child ends its run as a user's close does

// In the child: looks every few milliseconds (between the event loop's
// turns, so after the paints of the turn before) for a visible grid footer
// that shows a sum; then the line goes out and the process ends (its
// end-of-run steps are not part of the start) or, for a clean end, the run
// ends as a user's close ends it.
void watchFooters() {
    if (!g_child)
        return;
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            for (vd::ui::DataGrid *grid : top->findChildren<vd::ui::DataGrid *>()) {
                if (!grid->isVisible() || !grid->footer()->isVisible() || grid->footerText().isEmpty())
                    continue;
                timer->stop();
                std::printf("startup: footer sum %s\n", qPrintable(grid->footerText()));
                std::fflush(stdout);
                if (g_cleanEnd)
                    QCoreApplication::quit();
                else
                    _exit(0);
                return;
            }
        }
    });
    timer->start();
    // Diagnosis when the sum never shows: what is on screen.
    QTimer::singleShot(20000, qApp, [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                std::fprintf(stderr, "shown: %s \"%s\" %s\n", top->metaObject()->className(),
                             qPrintable(top->windowTitle()), qPrintable(top->property("text").toString()));
        for (QWidget *top : QApplication::topLevelWidgets())
            for (vd::ui::DataGrid *grid : top->findChildren<vd::ui::DataGrid *>())
                std::fprintf(stderr, "grid %s visible %d footer %d \"%s\"\n", qPrintable(grid->objectName()),
                             grid->isVisible(), grid->footer()->isVisible(), qPrintable(grid->footerText()));
    });
}
Q_COREAPP_STARTUP_FUNCTION(watchFooters)

constexpr int kRounds = 5;

// A ledger made by the database tool, cached in the temporary folder.
QString generated(const QString &tool, qint64 payments) {
    const QString path = QDir::temp().filePath(QStringLiteral("vendrake-startup-%1.db").arg(payments));
    if (QFile::exists(path))
        return path;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(tool, {QStringLiteral("generate"), path, QStringLiteral("--payments"), QString::number(payments)});
    p.waitForFinished(-1);
    if (p.exitCode() != 0 || !QFile::exists(path)) {
        std::fprintf(stderr, "vendrake-db generate failed\n");
        std::exit(1);
    }
    return path;
}

// One start of the program in a home of its own that names `database`:
// seconds from the start of the process to its line, which it prints once
// the footer sum is painted. The process is then killed (its
// end of run is not part of the start).
double startOnce(const QString &program, const QString &home, bool cleanEnd = false) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(program, {cleanEnd ? QStringLiteral("--program-clean-end") : QStringLiteral("--program")});
    QByteArray out;
    while (!out.contains("startup:")) {
        if (!p.waitForReadyRead(60000)) {
            std::fprintf(stderr, "the program ended or hung before the sum was shown: %s\n",
                         p.readAllStandardError().constData());
            std::exit(1);
        }
        out += p.readAllStandardOutput();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!cleanEnd)
        p.kill();
    p.waitForFinished(-1);
    return seconds;
}

// A home whose registry names `database`; its copy of today is taken as made
// (the end of a run copies nothing). `cleanEnd`: the file is as the clean end
// of a run left it, so the first start does not check it either (a run that
// ends before its check does records no clean end).
QString homeFor(const QTemporaryDir &dir, const QString &name, const QString &database, bool cleanEnd) {
    const QString home = dir.filePath(name);
    QDir().mkpath(home + QStringLiteral("/.config/Vendrake"));
    QDir().mkpath(home + QStringLiteral("/.local/share/Vendrake"));
    vd::Registry reg(home + QStringLiteral("/.config/Vendrake/registry.ini"));
    reg.openKey(vd::Registry::kProgramKey, true);
    reg.writeString(QStringLiteral("BDPath"), database);
    reg.writeString(QStringLiteral("BackupLastTime"), QDateTime::currentDateTime().toString(Qt::ISODate));
    if (cleanEnd)
        reg.writeString(vd::registrykeys::kCleanEndMark, vd::backup::closedFileMark(database));
    return home;
}

// The floor: the filter's statement over every lawyer, every column touched.
double readLedger(const QString &database) {
    const Timing t = timeOnce([&] {
        vd::Database db;
        db.open(database);
        QStringList lawyers;
        {
            vd::Statement st(db, QStringLiteral("select \"NameLawyer\" from \"lawyers\""));
            while (st.step())
                lawyers << st.text(0);
        }
        const vd::payments::FilterQuery q = vd::payments::buildFilterQuery(lawyers, std::nullopt, QString());
        vd::SqliteStatement st(db.handle(), q.sql);
        for (auto it = q.params.cbegin(); it != q.params.cend(); ++it)
            st.bindNamed(it.key(), it.value());
        touchEveryColumn(st);
    });
    return t.wall;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && QByteArray(argv[1]).startsWith("--program")) {
        g_child = true;
        g_cleanEnd = QByteArray(argv[1]) == "--program-clean-end";
        return vd::runApplication(argc, argv);
    }
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    const QString program = QCoreApplication::applicationFilePath();
    const QString tool = bin + QStringLiteral("/vendrake-db");
    // The child is this executable: the files the program finds beside its
    // own (the list files, the translation) go beside it too.
    const QString here = QCoreApplication::applicationDirPath();
    QDir().mkpath(here + QStringLiteral("/settings"));
    for (const QFileInfo &f : QDir(bin + QStringLiteral("/settings")).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), here + QStringLiteral("/settings/") + f.fileName());
    QFile::copy(bin + QStringLiteral("/Russian.lng"), here + QStringLiteral("/Russian.lng"));
    const QString big = generated(tool, 1000000);
    const QString small = generated(tool, 1000);
    QTemporaryDir dir;
    // The common start follows a run the user closed: the file is as it was
    // left and is not checked again. A start after anything else (a crash,
    // a copied file) checks it first; that start is measured too.
    const QString bigHome = homeFor(dir, QStringLiteral("big"), big, true);
    const QString smallHome = homeFor(dir, QStringLiteral("small"), small, true);
    const QString checkedHome = homeFor(dir, QStringLiteral("checked"), big, false);

    // Warm the file cache and the program; end a run of each cleanly.
    startOnce(program, smallHome, true);
    startOnce(program, bigHome, true);
    startOnce(program, checkedHome);
    readLedger(big);
    // The check itself, which a start after an unclean end runs on a thread
    // once the window shows.
    auto checkOnce = [&big] {
        QElapsedTimer t;
        t.start();
        vd::filedb::LiveCheck check(big);
        const std::optional<QStringList> lines = check.run();
        if (!lines || *lines != QStringList{QStringLiteral("ok")}) {
            std::fprintf(stderr, "the check of the ledger did not pass\n");
            std::exit(1);
        }
        return double(t.nsecsElapsed()) / 1e9;
    };
    std::vector<double> smallStarts, bigStarts, checkedStarts, floors, checks;
    for (int i = 0; i < kRounds; ++i) {
        // Each of these runs ends as a user's close ends it, so the next start
        // finds the file as that run left it.
        smallStarts.push_back(startOnce(program, smallHome, true));
        bigStarts.push_back(startOnce(program, bigHome, true));
        floors.push_back(readLedger(big));
        checkedStarts.push_back(startOnce(program, checkedHome));
        checks.push_back(checkOnce());
    }
    const double s = median(smallStarts), b = median(bigStarts), f = median(floors), c = median(checkedStarts);
    std::printf("start to footer sum shown: 1,000,000 payments %.3f s, 1,000 payments %.3f s; extra for the large "
                "ledger %.3f s; floor (bare SQLite read of the filter's rows, every column touched) %.3f s; extra / "
                "floor %.2f (medians of %d, wall; goal <= 1.5)\n",
                b, s, b - s, f, (b - s) / f, kRounds);
    std::printf("the same start when the file must be checked (no clean end recorded; the check runs on a thread "
                "once the window shows): %.3f s; extra %.3f s, extra / floor %.2f; the check itself (quick_check of "
                "the file, after the window shows) %.3f s\n",
                c, c - s, (c - s) / f, median(checks));
    return 0;
}
