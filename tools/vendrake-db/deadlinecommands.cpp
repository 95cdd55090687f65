// vendrake-db calendar import|list and vendrake-db deadline: the production
// calendar of a database and the reckoning of a term over it.
#include "deadlinecommands.h"

#include "toolout.h"

#include "data/database.h"
#include "data/error.h"
#include "deadlines/core/prodcalendar.h"
#include "deadlines/core/reckoning.h"
#include "deadlines/core/rules.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>

using vd::tool::out;
using vd::tool::refuse;

namespace {

// Carries out two command lines: one imports or lists the years of a database's production
// calendar, the other finds the last day of a term. Each takes the whole argument list with the
// command word at index 0 and returns the exit code. A malformed command line goes to the usage
// helpers, while a well-formed one that cannot be carried out goes to refuse, as do database
// errors caught as vd::Error. deadlineCommand reads all its options first and only then checks how
// they combine, so they may come in any order.
int calendarUsage() {
    return vd::tool::wrongCommandLine(QStringLiteral("calendar"));
}

int deadlineUsage(const QString &why = {}) {
    return vd::tool::wrongCommandLine(QStringLiteral("deadline"), why);
}

// Prints one tab-separated line per rule. The tab before the practice mark is part of the fifth
// value, so shipped rules have four columns and the practice's own have five. All five values go
// into a single arg() call, so a percent sign inside a title is not taken for a placeholder.
void listRules(const QList<vd::deadlines::Rule> &rules) {
    for (const vd::deadlines::Rule &r : rules)
        out(QStringLiteral("%1\t%2\t%3\t%4%5")
                .arg(r.name(), r.title, vd::deadlines::describeTerm(r.term),
                     r.event.isEmpty() ? QStringLiteral("от события, указанного при расчёте")
                                       : QStringLiteral("от события: %1").arg(r.event),
                     r.shipped() ? QString() : QStringLiteral("\t(правило практики)")));
}

} // namespace

int calendarCommand(const QStringList &args) {
    // args: calendar import PATH FILE | calendar list PATH
    if (args.size() < 3)
        return calendarUsage();
    const QString &sub = args[1];
    const QString &path = args[2];
    try {
        // The argument count is exact for each subcommand. Anything else, such as list with a
        // fourth argument, falls through to the usage message at the end.
        if (sub == QLatin1String("import") && args.size() == 4) {
            QFile f(args[3]);
            if (!f.open(QIODevice::ReadOnly))
                return refuse(QStringLiteral("не удалось прочитать %1: %2").arg(args[3], f.errorString()));
            // The file is read in full before the database is opened, so an unreadable file leaves
            // the database alone.
            const QByteArray xml = f.readAll();
            vd::Database db;
            db.open(path);
            const vd::deadlines::CalendarYear y = vd::deadlines::importCalendarYear(db, xml);
            out(QStringLiteral("%1\tимпортирован\t%2").arg(y.year).arg(y.nonWorkingDays()));
            return 0;
        }
        if (sub == QLatin1String("list") && args.size() == 3) {
            vd::Database db;
            db.open(path);
            const auto cal = vd::deadlines::ProductionCalendar::forDatabase(db);
            for (int year : cal.years()) {
                const vd::deadlines::CalendarYear &y = cal.year(year);
                out(QStringLiteral("%1\t%2\t%3")
                        .arg(year)
                        .arg(y.imported ? QStringLiteral("импортирован") : QStringLiteral("встроенный"))
                        .arg(y.nonWorkingDays()));
            }
            return 0;
        }
    } catch (const vd::Error &e) {
        return refuse(e.message());
    }
    return calendarUsage();
}

int deadlineCommand(const QStringList &args) {
    // args: deadline [PATH] --rules | deadline [PATH] --from D (...); without
    // PATH the built-in calendar and the shipped rules are used.
    QString path;
    // The path is accepted only as the first argument after the command word. A bare word further
    // on is reported as a surplus argument.
    int i = 1;
    if (i < args.size() && !args[i].startsWith(QLatin1String("--")))
        path = args[i++];
    QDate from;
    vd::deadlines::Term term;
    QString termOption; // the option that gave the term: "--days" … "--rule"
    bool calendarDays = false, rules = false;
    QString ruleName;
    for (; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool takesValue = a == QLatin1String("--from") || a == QLatin1String("--days") ||
                                a == QLatin1String("--months") || a == QLatin1String("--years") ||
                                a == QLatin1String("--rule");
        // Checked before any branch steps to args[++i], so those reads stay in range. The value
        // itself may look like an option: in "--days --from" the text --from is taken as the
        // number and refused below.
        if (takesValue && i + 1 >= args.size())
            return deadlineUsage(QStringLiteral("после %1 нет значения").arg(a));
        const bool setsTerm = takesValue && a != QLatin1String("--from");
        // One term per call: "--days 5 --months 1" is refused, and so is --days given twice.
        // termOption being non-empty is what marks a term as given.
        if (setsTerm && !termOption.isEmpty())
            return refuse(
                QStringLiteral("срок задаётся одним параметром: %1 и %2 вместе не принимаются").arg(termOption, a));
        if (a == QLatin1String("--rules")) {
            rules = true;
        } else if (a == QLatin1String("--from")) {
            const QString given = args[++i];
            // The pattern and the date are tested apart to give different messages: 30.02.2026
            // fails the form, while 2026-02-30 has the form but is no real day.
            static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
            from = QDate::fromString(given, QStringLiteral("yyyy-MM-dd"));
            if (!form.match(given).hasMatch())
                return refuse(QStringLiteral("дата события «%1» не в виде ГГГГ-ММ-ДД").arg(given));
            if (!from.isValid())
                return refuse(QStringLiteral("дата события «%1»: такого дня нет в календаре").arg(given));
        } else if (a == QLatin1String("--rule")) {
            ruleName = args[++i];
            termOption = a;
        } else if (setsTerm) {
            bool ok = false;
            term.length = args[++i].toInt(&ok);
            // toInt clears ok for text, fractions and numbers too big for an int; the second test
            // turns away 0 and negatives.
            if (!ok || term.length < 1)
                return refuse(QStringLiteral("%1 требует одно целое число больше нуля, не «%2»").arg(a, args[i]));
            // --rule was handled by an earlier branch, so what is left after --days and --months
            // is --years.
            term.unit = a == QLatin1String("--days")     ? vd::deadlines::Unit::Days
                        : a == QLatin1String("--months") ? vd::deadlines::Unit::Months
                                                         : vd::deadlines::Unit::Years;
            termOption = a;
        } else if (a == QLatin1String("--calendar-days")) {
            // Only noted here and applied after the loop, so it may stand before or after --days.
            calendarDays = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return deadlineUsage(QStringLiteral("неизвестный параметр %1").arg(a));
        } else {
            return deadlineUsage(QStringLiteral("лишний аргумент «%1»").arg(a));
        }
    }
    try {
        // Stays unopened without a path; the rules and the calendar then come from the program
        // itself, and db is not used.
        vd::Database db;
        if (!path.isEmpty())
            db.open(path);
        const QList<vd::deadlines::Rule> all =
            path.isEmpty() ? vd::deadlines::shippedRules() : vd::deadlines::allRules(db);
        // Handled before the checks for a date and a term, because listing the rules needs
        // neither.
        if (rules) {
            if (!termOption.isEmpty() || from.isValid())
                return deadlineUsage(QStringLiteral("--rules не сочетается с --from и сроком"));
            listRules(all);
            return 0;
        }
        // A default QDate is invalid, so this also means that --from was never given.
        if (!from.isValid())
            return deadlineUsage(QStringLiteral("не указан день события (--from ГГГГ-ММ-ДД)"));
        if (termOption.isEmpty())
            return deadlineUsage(QStringLiteral("не указан срок (--days, --months, --years или --rule)"));
        if (calendarDays) {
            if (termOption != QLatin1String("--days"))
                return refuse(QStringLiteral("--calendar-days относится только к --days"));
            term.unit = vd::deadlines::Unit::CalendarDays;
        }
        QString heading, code;
        if (!ruleName.isEmpty()) {
            const vd::deadlines::Rule *rule = vd::deadlines::findRule(all, ruleName);
            if (!rule)
                return refuse(
                    QStringLiteral("правило «%1» неизвестно (список: vendrake-db deadline --rules)").arg(ruleName));
            // The rule supplies both the term and the code passed to reckon; for a term typed as a
            // number, the code and the heading stay empty.
            term = rule->term;
            code = rule->code;
            heading =
                rule->event.isEmpty()
                    ? QStringLiteral("%1, %2").arg(rule->caption(), describeTerm(term))
                    : QStringLiteral("%1, %2 от события: %3").arg(rule->caption(), describeTerm(term), rule->event);
        }
        const auto cal = path.isEmpty() ? vd::deadlines::ProductionCalendar::builtIn()
                                        : vd::deadlines::ProductionCalendar::forDatabase(db);
        const vd::deadlines::Reckoning r = vd::deadlines::reckon(cal, from, term, code);
        // The date stands alone on the first line. The rule's heading, the reasons and the expiry
        // line follow, the first and last of these only when they have text.
        out(r.lastDay.toString(QStringLiteral("yyyy-MM-dd")));
        if (!heading.isEmpty())
            out(heading);
        for (const QString &line : r.reasons)
            out(line);
        // Compared with the real current date, so the same command can print a different ending on
        // another day.
        if (const QString expiry = vd::deadlines::expiryLine(r, QDate::currentDate()); !expiry.isEmpty())
            out(expiry);
        return 0;
    } catch (const vd::deadlines::UnknownYearError &e) {
        // Handlers are tried in order, so this one must stay ahead of the general vd::Error. The
        // message names the import command with the path already filled in, or the word ПУТЬ when
        // the built-in calendar was used.
        return refuse(vd::deadlines::unknownYearMessage(
            e.year(), QStringLiteral("командой vendrake-db calendar import %1 ФАЙЛ.xml")
                          .arg(path.isEmpty() ? QStringLiteral("ПУТЬ") : path)));
    } catch (const vd::Error &e) {
        return refuse(e.message());
    }
}
