#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>
#include <memory>

namespace vd {

class Dataset;

// One appointment sent to a calendar: it starts at the task's local wall-clock
// time, is not all-day, and reminds (a message and a sound) one day ahead.
struct Appointment {
    QDate date;
    QTime time;
    QString summary;     // empty: no SUMMARY
    QString description; // empty: no DESCRIPTION
};

// Minutes before the start at which the reminders go off.
constexpr int kReminderMinutesBeforeStart = 1440;

// The appointment for a task's TaskDate, TaskTime and TaskType values (as the
// dataset reads them: QDate, QTime, text; NULL is an invalid QVariant). Text
// values in the storage forms are accepted too. The task's text is both the
// subject and the body. Throws vd::Error when the date or the time is missing.
Appointment appointmentFromTask(const QVariant &taskDate, const QVariant &taskTime, const QVariant &taskType);

// The iCalendar text (RFC 5545) of a VCALENDAR holding one VEVENT for the
// appointment with the given UID, stamped with the current UTC time.
QByteArray appointmentToICalendar(const Appointment &appointment, const QString &uid);

// A fresh UID for an event: a random UUID followed by "@vendrake".
QString newEventUid();

// Where appointments go.
class CalendarStore {
public:
    virtual ~CalendarStore() = default;
    // Stores one new appointment; throws vd::Error naming the store when that
    // fails, in which case nothing has been stored.
    virtual void add(const Appointment &appointment) = 0;
    // The file or address, as the user knows it, for messages.
    virtual QString describe() const = 0;
};

// "Не удалось сохранить в календарь <store>: <reason>".
QString calendarErrorText(const CalendarStore &store, const QString &reason);

// An iCalendar file that a desktop calendar subscribes to or imports. Each
// appointment is added to the file's (last) calendar as the lines of a new
// VEVENT just before its END:VCALENDAR; every other byte of the file is kept
// as it was. The file is rewritten atomically. An existing file that is not an
// iCalendar file, does not parse cleanly or nests components absurdly deep is
// refused and left as it is.
class IcsFileStore final : public CalendarStore {
public:
    explicit IcsFileStore(const QString &path);
    void add(const Appointment &appointment) override;
    QString describe() const override;
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// A CalDAV calendar collection: each appointment is one PUT of a new resource
// "<collection>/<uid>.ics". Credentials come from the user's ~/.netrc; the
// program itself never holds a password, and an address carrying one is
// refused.
class CalDavStore final : public CalendarStore {
public:
    explicit CalDavStore(const QString &collectionUrl);
    void add(const Appointment &appointment) override;
    QString describe() const override;
    // The resource a UID is stored at.
    QString resourceUrl(const QString &uid) const;

    static constexpr long kConnectTimeoutSeconds = 15;
    static constexpr long kTotalTimeoutSeconds = 60;

private:
    QString m_url; // the collection, ending in "/"
};

// Which store the export uses; kept in the program's registry key as
// "CalendarKind" ("ics" or "caldav"), "CalendarFile" and "CalendarURL" (see
// registrykeys.h).
struct CalendarSettings {
    enum Kind { IcsFile, CalDav };
    Kind kind = IcsFile;
    QString icsPath;
    QString calDavUrl;

    bool operator==(const CalendarSettings &) const = default;
};

// "Vendrake.ics" in the data folder.
QString defaultIcsPath(const QString &dataFolder);

// Reads the settings through `read` (a registry value by name; an empty text
// when missing). A missing or unknown kind is the file; a missing file path is
// the default one in the data folder.
CalendarSettings loadCalendarSettings(const std::function<QString(const QString &name)> &read,
                                      const QString &dataFolder);
// Writes the three values through `write` (name, value).
void saveCalendarSettings(const CalendarSettings &settings,
                          const std::function<void(const QString &name, const QString &value)> &write);

// The store the settings name. Throws vd::Error when the file path or the
// address is empty or the address is not usable.
std::unique_ptr<CalendarStore> makeStore(const CalendarSettings &settings);

// The calendar export: the current task of `qJobTask` (TaskDate, TaskTime,
// TaskType) as one new appointment in `store`. An empty list fails like a task
// without a date. Every failure is a vd::Error naming the store, and then
// nothing is stored.
void exportCurrentTask(Dataset &qJobTask, CalendarStore &store);

} // namespace vd
