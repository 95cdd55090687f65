#include "reckoning.h"

#include "prodcalendar.h"

#include "data/displayformat.h"
#include "data/error.h"

namespace vd::deadlines {

namespace {

// The Russian plural form for n: one (1, 21…), few (2–4, 22–24…), many.
QString plural(int n, const char *one, const char *few, const char *many) {
    const int m100 = n % 100, m10 = n % 10;
    if (m100 >= 11 && m100 <= 14)
        return QString::fromUtf8(many);
    if (m10 == 1)
        return QString::fromUtf8(one);
    if (m10 >= 2 && m10 <= 4)
        return QString::fromUtf8(few);
    return QString::fromUtf8(many);
}

// Why a day is off, in words: the holiday's name, a moved day off, a weekend.
QString whyOff(const ProductionCalendar &cal, QDate day) {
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
    for (int y = first.year(); y <= last.year(); ++y)
        cal.year(y);
}

// The move of a last day off to the next working day.
void moveOffDaysOff(const ProductionCalendar &cal, Reckoning &r) {
    QDate d = r.nominal;
    if (cal.isWorking(d)) {
        r.lastDay = d;
        return;
    }
    QStringList off;
    while (!cal.isWorking(d)) {
        off << QStringLiteral("%1 (%2)").arg(dayText(d), whyOff(cal, d));
        d = d.addDays(1);
    }
    r.lastDay = d;
    r.reasons << QStringLiteral("%1 — нерабочий день; последний день переносится на следующий за ним рабочий "
                                "день (ГПК ст. 108 ч. 2, АПК ст. 114 ч. 4, КАС ст. 93 ч. 2): %2. Нерабочие дни: %3.")
                     .arg(dayText(r.nominal), dayText(d), off.join(QStringLiteral(", ")));
}

} // namespace

QString dayText(QDate day) {
    return day.toString(kDisplayDateFormat);
}

QString describeTerm(const Term &t) {
    const int n = t.length;
    switch (t.unit) {
    case Unit::Days:
        return QStringLiteral("%1 %2").arg(n).arg(plural(n, "рабочий день", "рабочих дня", "рабочих дней"));
    case Unit::CalendarDays:
        return QStringLiteral("%1 %2").arg(n).arg(plural(n, "календарный день", "календарных дня", "календарных дней"));
    case Unit::Months:
        return QStringLiteral("%1 %2").arg(n).arg(plural(n, "месяц", "месяца", "месяцев"));
    case Unit::Years:
        return QStringLiteral("%1 %2").arg(n).arg(plural(n, "год", "года", "лет"));
    }
    return QString();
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

bool unitFromKey(const QString &key, Unit *unit) {
    for (Unit u : {Unit::Days, Unit::CalendarDays, Unit::Months, Unit::Years}) {
        if (unitKey(u) == key) {
            *unit = u;
            return true;
        }
    }
    return false;
}

Reckoning reckon(const ProductionCalendar &cal, QDate event, const Term &term) {
    if (!event.isValid())
        throw Error(QStringLiteral("Не указана дата события, от которого считается срок"));
    if (term.length < 1 || term.length > 10000)
        throw Error(QStringLiteral("Длина срока должна быть целым числом от 1 до 10000"));
    Reckoning r;
    r.event = event;
    r.start = event.addDays(1);
    r.reasons << QStringLiteral("Событие %1; срок %2 течёт со следующего дня, %3 (ГПК ст. 107 ч. 3, АПК ст. 113 "
                                "ч. 4, КАС ст. 92 ч. 3).")
                     .arg(dayText(event), describeTerm(term), dayText(r.start));
    switch (term.unit) {
    case Unit::Days: {
        // Only working days are counted; the count ends on a working day, so
        // nothing moves.
        int counted = 0;
        QDate d = r.start;
        for (;; d = d.addDays(1)) {
            if (cal.isWorking(d)) {
                if (++counted == term.length)
                    break;
            } else {
                r.skipped << d;
            }
        }
        r.nominal = r.lastDay = d;
        QString line = QStringLiteral("Срок в днях считается в рабочих днях (ГПК ст. 107 ч. 3, АПК ст. 113 ч. 3, "
                                      "КАС ст. 92 ч. 2); %1-й рабочий день — %2.")
                           .arg(term.length)
                           .arg(dayText(d));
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
        r.nominal = event.addDays(term.length);
        requireYears(cal, r.start, r.nominal);
        r.reasons << QStringLiteral("Срок в календарных днях (ГК ст. 191–193) считает каждый день; %1-й день — %2.")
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
        if (r.nominal.day() != event.day())
            r.reasons << QStringLiteral("В последнем месяце срока нет %1-го числа: срок истекает в последний день "
                                        "месяца, %2 (ГПК ст. 108 ч. 1, АПК ст. 114 ч. 2, КАС ст. 93 ч. 1).")
                             .arg(event.day())
                             .arg(dayText(r.nominal));
        else if (months)
            r.reasons << QStringLiteral("Срок в месяцах истекает в соответствующее число последнего месяца: %1 "
                                        "(ГПК ст. 108 ч. 1, АПК ст. 114 ч. 2, КАС ст. 93 ч. 1).")
                             .arg(dayText(r.nominal));
        else
            r.reasons << QStringLiteral("Срок в годах истекает в соответствующие месяц и число последнего года: %1 "
                                        "(ГПК ст. 108 ч. 1, АПК ст. 114 ч. 1, КАС ст. 93 ч. 1).")
                             .arg(dayText(r.nominal));
        break;
    }
    }
    moveOffDaysOff(cal, r);
    if (r.lastDay == r.nominal)
        r.reasons << QStringLiteral("%1 — рабочий день; он и есть последний день срока.").arg(dayText(r.lastDay));
    return r;
}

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
    const QDate lo = ahead ? from : to, hi = ahead ? to : from;
    int n = 0;
    for (QDate d = lo.addDays(1); d <= hi; d = d.addDays(1))
        n += cal.isWorking(d) ? 1 : 0;
    return ahead ? n : -n;
}

} // namespace vd::deadlines
