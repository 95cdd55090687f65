#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace vd::deadlines {

class ProductionCalendar;

// How a term is measured.
enum class Unit {
    Days,         // procedural days: working days only
    CalendarDays, // civil-law days: every day counts
    Months,
    Years,
};

struct Term {
    int length = 0;
    Unit unit = Unit::Days;
};

// "10 рабочих дней", "1 месяц", "3 месяца", "2 года", "7 календарных дней".
QString describeTerm(const Term &term);
// The unit's word for a length of n: "месяц", "месяца", "месяцев"…
QString unitWord(int n, Unit unit);
// The unit's stored name ("days", "calendar-days", "months", "years") and
// back (false for an unknown name).
QString unitKey(Unit unit);
bool unitFromKey(const QString &key, Unit *unit);

// The last day of a term and how it was found.
struct Reckoning {
    QDate event;          // the day of the event the term runs from
    QDate start;          // the first day of the term: the day after the event
    QDate nominal;        // the day the count ends on, before any move
    QDate lastDay;        // the last day to act: the nominal day, or the next working day
    QList<QDate> skipped; // days off left out of a count of working days
    QStringList reasons;  // the reckoning in words, one step a line
};

// Reckons a term as the procedural codes do: it runs from the day after the
// event; a term in days counts working days only (a shortened day and a
// working Saturday count), a term in calendar days every day; a term in
// months ends on the same-numbered day of its last month, or that month's
// last day when it has none, a term in years on the same month and day; a
// last day that falls on a day off moves to the next working day. A term
// that touches a year the calendar does not know is refused (vd::Error
// naming the year); a length below 1 is refused too. The reasons cite the
// articles of `code`, the code of the rule ("ГПК", "АПК", "КАС", "НК",
// "ГК"); a term of no such code cites the three procedural codes together,
// and a term in calendar days the Civil Code (ГК ст. 191–193).
Reckoning reckon(const ProductionCalendar &calendar, QDate event, const Term &term, const QString &code = {});

// Where the term stands on `today`: "Срок истёк: последний день, …, прошёл
// N дней назад.", "Сегодня, …, последний день срока.", or empty while the
// last day is ahead.
QString expiryLine(const Reckoning &r, QDate today);

// What the list of open deadlines shows for a last day: "3" (working days
// left), "сегодня последний день", "просрочен на 6 дней" (calendar days
// since the last day). Throws for a year the calendar does
// not know (only while the last day is ahead).
QString daysLeftText(const ProductionCalendar &calendar, QDate today, QDate lastDay);

// The working day `n` working days before `day` (the warning ahead of a
// last day); n = 0 gives the day itself.
QDate workingDaysBefore(const ProductionCalendar &calendar, QDate day, int n);

// Working days from the day after `from` up to and including `to`; negative
// when `to` lies before `from` (the working days overdue); 0 on the day.
int workingDaysLeft(const ProductionCalendar &calendar, QDate from, QDate to);

// "15.01.2027".
QString dayText(QDate day);

} // namespace vd::deadlines
