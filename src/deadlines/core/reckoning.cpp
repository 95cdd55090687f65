/*
 * Computes the last day of a legal term from its event date and builds the Russian sentences that
 * explain the result. reckon() picks the articles to cite, counts by the term's unit, and for all
 * units but working days lets moveOffDaysOff() shift the end to a working day. Each step adds its
 * own line to Reckoning::reasons, so the order of the steps is the order of the explanation. The
 * remaining functions word terms and dates for display, or count working days between dates.
 * Nothing is kept between calls, and a date in a year the calendar lacks raises its exception
 * wherever the calendar is asked.
 */
#include "reckoning.h"

#include "prodcalendar.h"

#include "data/displayformat.h"
#include "data/error.h"

namespace vd::deadlines {

namespace {

// The Russian plural form for n: one (1, 21…), few (2–4, 22–24…), many.
QString plural(int n, const char *one, const char *few, const char *many) {
    // The teens must be tested first: 112 ends in 2, but its remainder by 100 is 12, so it takes
    // the "many" form, while 122 takes "few".
    const int m100 = n % 100, m10 = n % 10;
    if (m100 >= 11 && m100 <= 14)
        return QString::fromUtf8(many);
    if (m10 == 1)
        return QString::fromUtf8(one);
    if (m10 >= 2 && m10 <= 4)
        return QString::fromUtf8(few);
    return QString::fromUtf8(many);
}

// The articles a reckoning cites, by the law the term comes from: the
// start on the next day, the days not counted, the end of a term in months
// and in years, the move of a last day off.
struct Articles {
    const char *start;
    const char *days;
    const char *months;
    const char *years;
    const char *move;
};

// The empty `days` entry is a signal: reckon() then words the sentence on skipped days without a
// citation.
const Articles kCivil{"ГК ст. 191", "", "ГК ст. 192 п. 3", "ГК ст. 192 п. 1", "ГК ст. 193"};

// The articles for a rule of `code`; a term of no known code (a length of
// one's own) cites the procedural codes together, and a term in calendar
// days the Civil Code.
Articles articlesFor(const QString &code, Unit unit) {
    // A known code decides regardless of the unit, so a term in calendar days under "НК" still
    // cites "НК". The unit matters only when no code matches.
    static const struct {
        const char *code;
        Articles articles;
    } laws[] = {
        {"ГПК", {"ГПК ст. 107 ч. 3", "ГПК ст. 107 ч. 3", "ГПК ст. 108 ч. 1", "ГПК ст. 108 ч. 1", "ГПК ст. 108 ч. 2"}},
        {"АПК", {"АПК ст. 113 ч. 4", "АПК ст. 113 ч. 3", "АПК ст. 114 ч. 2", "АПК ст. 114 ч. 1", "АПК ст. 114 ч. 4"}},
        {"КАС", {"КАС ст. 92 ч. 3", "КАС ст. 92 ч. 2", "КАС ст. 93 ч. 1", "КАС ст. 93 ч. 1", "КАС ст. 93 ч. 2"}},
        {"НК", {"НК ст. 6.1 п. 2", "НК ст. 6.1 п. 6", "НК ст. 6.1 п. 5", "НК ст. 6.1 п. 3", "НК ст. 6.1 п. 7"}},
        {"ГК", kCivil},
    };
    // Spaces and letter case are ignored, so " гпк " finds the "ГПК" row.
    const QString wanted = code.trimmed().toUpper();
    for (const auto &law : laws)
        if (wanted == QString::fromUtf8(law.code))
            return law.articles;
    if (unit == Unit::CalendarDays)
        return kCivil;
    return {
        "ГПК ст. 107 ч. 3, АПК ст. 113 ч. 4, КАС ст. 92 ч. 3", "ГПК ст. 107 ч. 3, АПК ст. 113 ч. 3, КАС ст. 92 ч. 2",
        "ГПК ст. 108 ч. 1, АПК ст. 114 ч. 2, КАС ст. 93 ч. 1", "ГПК ст. 108 ч. 1, АПК ст. 114 ч. 1, КАС ст. 93 ч. 1",
        "ГПК ст. 108 ч. 2, АПК ст. 114 ч. 4, КАС ст. 93 ч. 2"};
}

QString cite(const char *articles) {
    return QString::fromUtf8(articles);
}

// Why a day is off, in words: the holiday's name, a moved day off, a weekend.
QString whyOff(const ProductionCalendar &cal, QDate day) {
    // Expects a day already found to be off. The most telling reason comes first: the holiday's
    // title, then the day it was moved from, then a general phrase. A day the file does not list
    // can be off only as a weekend.
    if (const ListedDay *l = cal.listed(day)) {
        if (!l->holiday.isEmpty())
            return l->holiday;
        if (l->movedFrom.isValid())
            return QStringLiteral("выходной, перенесённый с %1").arg(dayText(l->movedFrom));
        return QStringLiteral("нерабочий день");
    }
    return QStringLiteral("выходной");
}

// Every year from the first day to the last must be known.
void requireYears(const ProductionCalendar &cal, QDate first, QDate last) {
    // Called for the exception alone; the returned year is dropped. Terms in calendar days, months
    // and years are computed without asking the calendar, so a term from 2026 to 2028 would
    // otherwise pass without anyone noticing that 2027 is unknown.
    for (int y = first.year(); y <= last.year(); ++y)
        cal.year(y);
}

// The move of a last day off to the next working day.
void moveOffDaysOff(const ProductionCalendar &cal, Reckoning &r, const Articles &law) {
    QDate d = r.nominal;
    // Adds no reason here; reckon() sees that the last day equals the nominal one and writes that
    // sentence itself.
    if (cal.isWorking(d)) {
        r.lastDay = d;
        return;
    }
    QStringList off;
    // If the nominal day is a Saturday and the Monday after it is a holiday, Saturday, Sunday and
    // Monday are listed and Tuesday becomes the last day. The search may run into the next year,
    // and it throws if the calendar does not have that year.
    while (!cal.isWorking(d)) {
        off << QStringLiteral("%1 (%2)").arg(dayText(d), whyOff(cal, d));
        d = d.addDays(1);
    }
    r.lastDay = d;
    r.reasons << QStringLiteral("%1 — нерабочий день; днём окончания срока считается ближайший следующий за ним "
                                "рабочий день (%4): %2. Нерабочие дни: %3.")
                     .arg(dayText(r.nominal), dayText(d), off.join(QStringLiteral(", ")), cite(law.move));
}

} // namespace

QString dayText(QDate day) {
    return day.toString(kDisplayDateFormat);
}

QString describeTerm(const Term &t) {
    return QStringLiteral("%1 %2").arg(t.length).arg(unitWord(t.length, t.unit));
}

QString unitWord(int n, Unit unit) {
    switch (unit) {
    case Unit::Days:
        return plural(n, "рабочий день", "рабочих дня", "рабочих дней");
    case Unit::CalendarDays:
        return plural(n, "календарный день", "календарных дня", "календарных дней");
    case Unit::Months:
        return plural(n, "месяц", "месяца", "месяцев");
    case Unit::Years:
        return plural(n, "год", "года", "лет");
    }
    return QString();
}

// Gives an empty string while the term is still running or when either date is invalid. Time
// passed is counted in calendar days: a last day on the 10th seen on the 13th is 3 days ago.
QString expiryLine(const Reckoning &r, QDate today) {
    if (!r.lastDay.isValid() || !today.isValid() || r.lastDay > today)
        return QString();
    if (r.lastDay == today)
        return QStringLiteral("Сегодня, %1, последний день срока.").arg(dayText(today));
    const int n = int(r.lastDay.daysTo(today));
    return QStringLiteral("Срок истёк: последний день, %1, прошёл %2 %3 назад.")
        .arg(dayText(r.lastDay))
        .arg(n)
        .arg(plural(n, "день", "дня", "дней"));
}

// Mixes two measures: days overdue are calendar days, days left are working days. A deadline on
// Friday is 3 days overdue on Monday, while on Friday a deadline next Monday has 1 day left if
// that Monday is a working day. The calendar is asked only for a date still ahead.
QString daysLeftText(const ProductionCalendar &cal, QDate today, QDate lastDay) {
    if (lastDay == today)
        return QStringLiteral("сегодня последний день");
    if (lastDay < today) {
        const int n = int(lastDay.daysTo(today));
        return QStringLiteral("просрочен на %1 %2").arg(n).arg(plural(n, "день", "дня", "дней"));
    }
    return QString::number(workingDaysLeft(cal, today, lastDay));
}

QString unitKey(Unit unit) {
    switch (unit) {
    case Unit::Days:
        return QStringLiteral("days");
    case Unit::CalendarDays:
        return QStringLiteral("calendar-days");
    case Unit::Months:
        return QStringLiteral("months");
    case Unit::Years:
        return QStringLiteral("years");
    }
    return QString();
}

// Inverts unitKey() by trying each unit, so the key strings are written in one place; a new unit
// must be added to this list too. When no key matches, false is returned and *unit is left as it
// was.
bool unitFromKey(const QString &key, Unit *unit) {
    for (Unit u : {Unit::Days, Unit::CalendarDays, Unit::Months, Unit::Years}) {
        if (unitKey(u) == key) {
            *unit = u;
            return true;
        }
    }
    return false;
}

Reckoning reckon(const ProductionCalendar &cal, QDate event, const Term &term, const QString &code) {
    if (!event.isValid())
        throw Error(QStringLiteral("Не указана дата события, от которого считается срок"));
    // The upper bound also limits the day-by-day loop below.
    if (term.length < 1 || term.length > 10000)
        throw Error(QStringLiteral("Длина срока должна быть целым числом от 1 до 10000"));
    Reckoning r;
    r.event = event;
    // The day of the event is not counted; the term runs from the day after it.
    r.start = event.addDays(1);
    const Articles law = articlesFor(code, term.unit);
    r.reasons << QStringLiteral("Событие %1; срок %2 течёт со следующего дня, %3 (%4).")
                     .arg(dayText(event), describeTerm(term), dayText(r.start), cite(law.start));
    switch (term.unit) {
    case Unit::Days: {
        // Only working days are counted; the count ends on a working day, so
        // nothing moves.
        int counted = 0;
        // For an event on a Friday and a term of 3, Saturday and Sunday go to `skipped`, and in a
        // week without holidays Monday, Tuesday and Wednesday are counted, so Wednesday is the
        // last day. Every day passed is looked up, so an unknown year throws here without
        // requireYears().
        QDate d = r.start;
        for (;; d = d.addDays(1)) {
            if (cal.isWorking(d)) {
                if (++counted == term.length)
                    break;
            } else {
                r.skipped << d;
            }
        }
        // Both dates are the same because the loop can stop only on a working day; the case
        // returns before the shared move at the end.
        r.nominal = r.lastDay = d;
        QString line =
            (*law.days
                 ? QStringLiteral("В сроки, исчисляемые днями, не включаются нерабочие дни (%1); ").arg(cite(law.days))
                 : QStringLiteral("Срок в рабочих днях: нерабочие дни не включаются; ")) +
            QStringLiteral("%1-й рабочий день — %2.").arg(term.length).arg(dayText(d));
        if (r.skipped.isEmpty()) {
            line += QStringLiteral(" Нерабочих дней в сроке нет.");
        } else {
            QStringList off;
            for (QDate s : r.skipped)
                off << QStringLiteral("%1 (%2)").arg(dayText(s), whyOff(cal, s));
            line += QStringLiteral(" Пропущены нерабочие дни (%1): %2.")
                        .arg(r.skipped.size())
                        .arg(off.join(QStringLiteral(", ")));
        }
        r.reasons << line;
        return r;
    }
    case Unit::CalendarDays:
        // Counting from the event gives the same day as counting from the start: an event on the
        // 1st with a term of 10 starts on the 2nd and ends on the 11th, the tenth day of the term.
        r.nominal = event.addDays(term.length);
        requireYears(cal, r.start, r.nominal);
        r.reasons << QStringLiteral("Срок в календарных днях: считается каждый день, нерабочие тоже; %1-й день — %2.")
                         .arg(term.length)
                         .arg(dayText(r.nominal));
        break;
    case Unit::Months:
    case Unit::Years: {
        const bool months = term.unit == Unit::Months;
        // Qt keeps the day of the month and takes the month's last day when
        // the month is shorter: the codes' rule for a term in months.
        r.nominal = months ? event.addMonths(term.length) : event.addYears(term.length);
        requireYears(cal, r.start, r.nominal);
        // The day of the month differs only if Qt had to shorten it: 31 January plus one month
        // gives the last day of February, and 29 February plus one year gives the 28th. The reason
        // then says why the date is not the expected one.
        if (r.nominal.day() != event.day())
            r.reasons << QStringLiteral("В последнем месяце срока нет %1-го числа: срок истекает в последний день "
                                        "месяца, %2 (%3).")
                             .arg(event.day())
                             .arg(dayText(r.nominal), cite(months ? law.months : law.years));
        else if (months)
            r.reasons << QStringLiteral("Срок в месяцах истекает в соответствующее число последнего месяца: %1 (%2).")
                             .arg(dayText(r.nominal), cite(law.months));
        else
            r.reasons << QStringLiteral("Срок в годах истекает в соответствующие месяц и число последнего года: %1 "
                                        "(%2).")
                             .arg(dayText(r.nominal), cite(law.years));
        break;
    }
    }
    // Shared by calendar days, months and years. The sentence about the move is written in the
    // call, the one about an unmoved day right after it, so the explanation has exactly one of
    // them.
    moveOffDaysOff(cal, r, law);
    if (r.lastDay == r.nominal)
        r.reasons << QStringLiteral("%1 — рабочий день; он и есть последний день срока.").arg(dayText(r.lastDay));
    return r;
}

// The given day itself is not counted. Three working days before a Wednesday, in weeks without
// holidays, are Tuesday, Monday and the Friday before. With n of 0 or less the day comes back
// unchanged, even if it is a day off.
QDate workingDaysBefore(const ProductionCalendar &cal, QDate day, int n) {
    QDate d = day;
    for (int left = n; left > 0;) {
        d = d.addDays(-1);
        if (cal.isWorking(d))
            --left;
    }
    return d;
}

int workingDaysLeft(const ProductionCalendar &cal, QDate from, QDate to) {
    const bool ahead = to >= from;
    // The dates are put in order so that one loop serves both directions, and the sign is restored
    // at the end. The earlier date is left out and the later one counted: from Friday to Tuesday
    // gives 2 in an ordinary week, from Tuesday back to Friday gives -2, and equal dates give 0.
    const QDate lo = ahead ? from : to, hi = ahead ? to : from;
    int n = 0;
    for (QDate d = lo.addDays(1); d <= hi; d = d.addDays(1))
        n += cal.isWorking(d) ? 1 : 0;
    return ahead ? n : -n;
}

} // namespace vd::deadlines
