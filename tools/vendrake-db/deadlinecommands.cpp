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

#include <cstdio>

using vd::tool::out;
using vd::tool::refuse;

namespace {

int calendarUsage() {
    std::fprintf(stderr, "usage: vendrake-db calendar import PATH FILE.xml | vendrake-db calendar list PATH\n");
    return 2;
}

int deadlineUsage() {
    std::fprintf(stderr, "usage: vendrake-db deadline PATH --from YYYY-MM-DD (--days N [--calendar-days] | "
                         "--months N | --years N | --rule NAME) | vendrake-db deadline [PATH] --rules\n");
    return 2;
}

void listRules(const QList<vd::deadlines::Rule> &rules) {
    for (const vd::deadlines::Rule &r : rules)
        out(QStringLiteral("%1\t%2\t%3\tот события: %4%5")
                .arg(r.name(), r.title, vd::deadlines::describeTerm(r.term), r.event,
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
        if (sub == QLatin1String("import") && args.size() == 4) {
            QFile f(args[3]);
            if (!f.open(QIODevice::ReadOnly))
                return refuse(QStringLiteral("не удалось прочитать %1: %2").arg(args[3], f.errorString()));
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
    // args: deadline [PATH] --rules | deadline PATH --from D (...)
    QString path;
    int i = 1;
    if (i < args.size() && !args[i].startsWith(QLatin1String("--")))
        path = args[i++];
    QDate from;
    vd::deadlines::Term term;
    bool haveTerm = false, calendarDays = false, rules = false;
    QString ruleName;
    auto number = [&](int *n) {
        if (i + 1 >= args.size())
            return false;
        bool ok = false;
        *n = args[++i].toInt(&ok);
        return ok && *n > 0;
    };
    for (; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--rules")) {
            rules = true;
        } else if (a == QLatin1String("--from") && i + 1 < args.size()) {
            from = QDate::fromString(args[++i], QStringLiteral("yyyy-MM-dd"));
            if (!from.isValid())
                return refuse(QStringLiteral("дата события «%1» не в виде ГГГГ-ММ-ДД").arg(args[i]));
        } else if (a == QLatin1String("--days") || a == QLatin1String("--months") || a == QLatin1String("--years")) {
            if (haveTerm || !number(&term.length))
                return refuse(QStringLiteral("%1 требует одно целое число больше нуля").arg(a));
            term.unit = a == QLatin1String("--days")     ? vd::deadlines::Unit::Days
                        : a == QLatin1String("--months") ? vd::deadlines::Unit::Months
                                                         : vd::deadlines::Unit::Years;
            haveTerm = true;
        } else if (a == QLatin1String("--calendar-days")) {
            calendarDays = true;
        } else if (a == QLatin1String("--rule") && i + 1 < args.size() && !haveTerm) {
            ruleName = args[++i];
            haveTerm = true;
        } else {
            return deadlineUsage();
        }
    }
    try {
        vd::Database db;
        if (!path.isEmpty())
            db.open(path);
        const QList<vd::deadlines::Rule> all =
            path.isEmpty() ? vd::deadlines::shippedRules() : vd::deadlines::allRules(db);
        if (rules) {
            if (haveTerm || from.isValid())
                return deadlineUsage();
            listRules(all);
            return 0;
        }
        if (path.isEmpty() || !from.isValid() || !haveTerm)
            return deadlineUsage();
        if (calendarDays) {
            if (term.unit != vd::deadlines::Unit::Days || !ruleName.isEmpty())
                return refuse(QStringLiteral("--calendar-days относится только к --days"));
            term.unit = vd::deadlines::Unit::CalendarDays;
        }
        QString heading;
        if (!ruleName.isEmpty()) {
            const vd::deadlines::Rule *rule = vd::deadlines::findRule(all, ruleName);
            if (!rule)
                return refuse(
                    QStringLiteral("правило «%1» неизвестно (список: vendrake-db deadline --rules)").arg(ruleName));
            term = rule->term;
            heading = QStringLiteral("%1, %2 от события: %3").arg(rule->caption(), describeTerm(term), rule->event);
        }
        const auto cal = vd::deadlines::ProductionCalendar::forDatabase(db);
        const vd::deadlines::Reckoning r = vd::deadlines::reckon(cal, from, term);
        out(r.lastDay.toString(QStringLiteral("yyyy-MM-dd")));
        if (!heading.isEmpty())
            out(heading);
        for (const QString &line : r.reasons)
            out(line);
        return 0;
    } catch (const vd::Error &e) {
        return refuse(e.message());
    }
}
