#pragma once

#include "data/error.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

namespace vd {
class Database;
}

namespace vd::deadlines {

// What a day of the production calendar is.
enum class DayType {
    Working,        // an ordinary working weekday
    Shortened,      // a working day one hour shorter (a weekday or a working Saturday)
    WorkingWeekend, // a Saturday or Sunday made a working day
    Holiday,        // a day off the year's file lists (a holiday or a day off moved here)
    Weekend,        // a Saturday or Sunday the file does not list
};

inline bool isWorkingType(DayType t) {
    return t == DayType::Working || t == DayType::Shortened || t == DayType::WorkingWeekend;
}

// A day the year's file lists.
struct ListedDay {
    DayType type = DayType::Holiday;
    QString holiday; // the holiday's title, when the file names one
    QDate movedFrom; // a day off moved here: the day it was moved from
};

// One year of the calendar, as its file (the open "xmlcalendar" format)
// gives it.
struct CalendarYear {
    int year = 0;
    QMap<QDate, ListedDay> days;
    QByteArray xml;        // the file as read
    bool imported = false; // false: the calendar shipped with the program

    DayType type(QDate day) const;
    // The days off of the year: the listed ones and the weekends not made
    // working days.
    int nonWorkingDays() const;
};

// Reads a year's file. A damaged or inconsistent file (not XML, no year, a
// date that does not exist or lies in another year, an unknown day type, a
// day listed twice, a working weekend on a weekday, a holiday the file does
// not name) throws vd::Error with a Russian message naming the line.
CalendarYear parseCalendarYear(const QByteArray &xml);

// The years the program knows: the built-in ones, each replaced by the
// database's imported year where there is one.
class ProductionCalendar {
public:
    // The calendar shipped with the program.
    static ProductionCalendar builtIn();
    // The built-in calendar with the years imported into the database.
    static ProductionCalendar forDatabase(Database &db);

    // Adds a year, replacing one already known.
    void add(const CalendarYear &year) { m_years.insert(year.year, year); }
    bool knows(int year) const { return m_years.contains(year); }
    QList<int> years() const { return m_years.keys(); }
    // The year; throws UnknownYearError when unknown.
    const CalendarYear &year(int year) const;

    DayType type(QDate day) const { return year(day.year()).type(day); }
    bool isWorking(QDate day) const { return isWorkingType(type(day)); }
    const ListedDay *listed(QDate day) const;

private:
    QMap<int, CalendarYear> m_years;
};

// "Производственный календарь на N год неизвестен…": the one line a term
// into a year the calendar does not know is refused with; it ends by saying
// how to import the year (`how`: the program's menu unless given, e.g. the
// tool's command).
QString unknownYearMessage(int year, const QString &how = {});

// What ProductionCalendar::year() throws for a year it does not know.
class UnknownYearError : public Error {
public:
    explicit UnknownYearError(int year) : Error(unknownYearMessage(year)), m_year(year) {}
    int year() const { return m_year; }

private:
    int m_year;
};

// --- the imported years in the database (table calendar_year) -------------

// The table is made by an upgrade step (data/schema.h).
bool hasCalendarTable(Database &db);
// Reads the file, then stores it as the year's imported calendar in one
// transaction, replacing an earlier import of the same year. A damaged file
// throws (parseCalendarYear) and changes nothing. Returns the year stored.
CalendarYear importCalendarYear(Database &db, const QByteArray &xml);
// The imported years (empty without the table).
QList<CalendarYear> importedYears(Database &db);

} // namespace vd::deadlines
