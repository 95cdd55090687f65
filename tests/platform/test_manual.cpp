/*
 * Checks the texts made from Manual data and the programs that print them. Manual pages are built
 * with manPage, formatted by the system's man and searched for phrases that must come out as
 * written; help texts are checked directly as strings. The last test starts the two programs as
 * child processes and compares exit code, stdout and stderr. It needs VENDRAKE_BIN_DIR in the
 * environment to name the folder of the programs, and the page test needs a working man command.
 */
#include "manual.h"
#include "platform/manual.h"
#include "platform/version.h"
#include "shell/core/programmanual.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd::platform;

namespace {

// A manual whose texts hold what roff would otherwise read as its own: a
// leading dot or apostrophe, a backslash, option dashes.
const Manual &trickyManual() {
    // Built once and handed out by reference, so it outlives each caller. The C++ escapes matter
    // here: "C:\\Temp\\new" holds single backslashes, and its \n would make roff read a number
    // register if it were not escaped. The line starting with a dot inside the example checks that
    // a second line is protected as well as the first.
    static const Manual m{
        .program = "tricky-tool",
        .summary = "проверка разметки",
        .synopsis = "",
        .description = ".hidden не команда roff\n\n'quoted и тоже не команда\n\nпуть C:\\Temp\\new и "
                       "параметр --demo в тексте, слово из-за дефиса",
        .commands = {{"make",
                      "ПУТЬ [--force]",
                      "сделать",
                      "первый абзац\n\n.second абзац с точкой",
                      {{"--force", "", "перезаписать \\n буквально"}, {"--count", "N", "сколько"}}}},
        .options = {{"--help", "", "справка"}},
        .exitCodes = {{3, "особый код"}},
        .examples = {{"tricky-tool make 'a b' --force\n.tricky-tool make x", "Пример в две строки:"}},
        .files = {{"~/.tricky-rc", "файл настроек"}},
        .notes = "",
        .seeAlso = {"vendrake(1)"},
    };
    return m;
}

// Renders a manual page as man(1) shows it; the warnings of the formatter
// (what lintian reports) go to `warnings`.
QString render(const QString &page, QString *warnings) {
    // Removed with the page when the function returns, so both runs of man have to finish inside
    // it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.1"));
    QFile f(path);
    // On failure `warnings` stays empty, but manPages still fails, as the empty text holds none of
    // the phrases it looks for.
    if (!f.open(QIODevice::WriteOnly) || f.write(page.toUtf8()) < 0)
        return {};
    // Closing writes out what QFile still buffers; man would otherwise read an empty or cut page.
    f.close();
    QProcess check;
    // The first run is only for the messages on stderr. With -Z the formatter stops at its
    // intermediate output, which is not used.
    check.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                                        QStringLiteral("-l"), QStringLiteral("-Tutf8"), QStringLiteral("-Z"), path});
    check.waitForFinished(30000);
    *warnings = QString::fromUtf8(check.readAllStandardError());
    QProcess show;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Wide lines keep the expected phrases whole. At 80 columns a long one, such as the synopsis
    // of generate, could be broken in two and contains() would miss it.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    show.setProcessEnvironment(env);
    show.start(QStringLiteral("man"), {QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"), path});
    show.waitForFinished(30000);
    return QString::fromUtf8(show.readAllStandardOutput());
}

struct Run {
    // Stands for a program that did not exit normally, since the rows expect only 0 or 2.
    int code = -1;
    QString out, err;
};

Run runProgram(const QString &program, const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display: --help and --version must not need one.
    env.remove(QStringLiteral("DISPLAY"));
    // A platform plugin chosen by the caller, such as offscreen, would hide that a program asks
    // for a display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    // The path is given in full, so an installed program of the same name on PATH is not started
    // instead.
    p.start(qEnvironmentVariable("VENDRAKE_BIN_DIR") + QLatin1Char('/') + program, args);
    p.waitForFinished(60000);
    Run r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestManual : public QObject {
    Q_OBJECT
private slots:
    // The manual pages format without a warning, and what roff would have
    // read as markup is shown as written.
    void manPages_data() {
        // Picks the manual in manPages: 0 the tricky one, 1 the program, 2 the database tool.
        // helpText uses 1 and 2 in the same sense.
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("tricky texts") << 0
                                      << QStringList{".hidden не команда roff",
                                                     "'quoted и тоже не команда",
                                                     "C:\\Temp\\new",
                                                     "--demo в тексте",
                                                     "из-за",
                                                     ".second абзац с точкой",
                                                     "перезаписать \\n буквально",
                                                     "--count N",
                                                     "tricky-tool make 'a b' --force",
                                                     ".tricky-tool make x",
                                                     "КОДЫ ЗАВЕРШЕНИЯ",
                                                     "vendrake(1)"};
        QTest::newRow("vendrake") << 1
                                  << QStringList{"vendrake - органайзер", "--version", "/usr/share/vendrake/settings/",
                                                 "vendrake-db(1)"};
        QTest::newRow("vendrake-db") << 2
                                     << QStringList{"vendrake-db create ПУТЬ [--demo]",
                                                    "vendrake-db generate ПУТЬ --payments N [--clients N] [--cases N]",
                                                    "--payments N", "~/.pgpass", "ПРИМЕРЫ"};
    }
    void manPages() {
        QFETCH(int, which);
        QFETCH(QStringList, shown);
        const Manual &m = which == 0 ? trickyManual() : which == 1 ? vd::programManual() : dbToolManual();
        // Made-up version and date, so finding them in the page proves that they come from the
        // arguments and not from the build or the clock.
        const QString page = manPage(m, QStringLiteral("9.8.7"), QStringLiteral("2026-01-02"));
        QString warnings;
        const QString text = render(page, &warnings);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
        QVERIFY(text.contains(QStringLiteral("Vendrake 9.8.7")));
        QVERIFY(text.contains(QStringLiteral("2026-01-02")));
        for (const QString &s : shown)
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral("\n---\n") + text));
    }

    // --help fills its paragraphs to 79 columns and names every command with
    // its arguments and options, and the exit codes.
    void helpText_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("vendrake") << 1;
        QTest::newRow("vendrake-db") << 2;
    }
    void helpText() {
        QFETCH(int, which);
        const Manual &m = which == 1 ? vd::programManual() : dbToolManual();
        // Qualified because inside the class the plain name finds the test slot, which takes no
        // argument.
        const QString text = vd::platform::helpText(m);
        for (const QString &line : text.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 79 || !line.trimmed().contains(QLatin1Char(' ')), qPrintable(line));
        for (const ManualCommand &c : m.commands) {
            // The command has to stand on a line of its own with an indent of two, as in "  create
            // ПУТЬ [--demo]". Options are looked for by name alone, anywhere in the text.
            QVERIFY(text.contains(
                QStringLiteral("  %1 %2\n").arg(QString::fromUtf8(c.name), QString::fromUtf8(c.arguments))));
            for (const ManualOption &o : c.options)
                QVERIFY(text.contains(QString::fromUtf8(o.name)));
        }
        for (const ManualExitCode &e : m.exitCodes)
            QVERIFY(text.contains(QStringLiteral("\n  %1\n").arg(e.code)));
    }

    // Both programs answer --help and --version without a display; the
    // version is the one the build took from the changelog. A wrong command
    // line of the tool gives one line on stderr, naming the commands, and
    // exit code 2.
    void programsAnswer_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString version = QStringLiteral(VENDRAKE_TEST_VERSION);
        QTest::newRow("vendrake --version")
            << "vendrake" << QStringList{"--version"} << 0 << "vendrake " + version + "\n"
            << "";
        QTest::newRow("vendrake -h") << "vendrake" << QStringList{"-h"} << 0 << "Использование:\n  vendrake "
                                     << "";
        QTest::newRow("vendrake-db --version")
            << "vendrake-db" << QStringList{"--version"} << 0 << "vendrake-db " + version + "\n"
            << "";
        QTest::newRow("vendrake-db --help") << "vendrake-db" << QStringList{"--help"} << 0 << "  create ПУТЬ [--demo]\n"
                                            << "";
        // The whole list of commands is compared, in order, so a command added to the tool or
        // renamed there has to change here too. The next row checks only the end of the line.
        QTest::newRow("vendrake-db no arguments")
            << "vendrake-db" << QStringList{} << 2 << ""
            << "vendrake-db: неверная командная строка; команды: create, "
               "generate, copy, backup, check, upgrade, restore, calendar, deadline, user add, user list, user role, "
               "user disable, user enable, user password, document, template; подробнее: "
               "vendrake-db --help\n";
        QTest::newRow("vendrake-db unknown command") << "vendrake-db" << QStringList{"drop", "x.db"} << 2 << ""
                                                     << "; подробнее: vendrake-db --help\n";
    }
    void programsAnswer() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run r = runProgram(program, args);
        QCOMPARE(r.code, code);
        // A version line is the whole output; other texts are contained.
        if (args == QStringList{QStringLiteral("--version")})
            QCOMPARE(r.out, out);
        else
            QVERIFY2(r.out.contains(out), qPrintable(r.out));
        // An empty `err` demands an empty stderr; otherwise only the end is compared, so text may
        // come before it. An empty `out` is contained in any output, which leaves the rows with
        // wrong command lines to be judged by exit code and stderr.
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.endsWith(err), qPrintable(r.err));
        QVERIFY(r.err.count(QLatin1Char('\n')) <= 1);
        // Asks the function linked into this test, so library and programs are held to the same
        // version.
        QCOMPARE(programVersion(), QStringLiteral(VENDRAKE_TEST_VERSION));
    }
};

QTEST_GUILESS_MAIN(TestManual)
#include "test_manual.moc"
