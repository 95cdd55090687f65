/*
 * Turns a task's date, time and text into an iCalendar event and chooses the store that receives
 * it. exportCurrentTask() reads the current row, appointmentFromTask() checks it and fills an
 * Appointment, and the store's add() does the rest. Both stores come back here for the UID, the
 * event built by buildCalendar(), its text from serialize() and the wording of failures, so these
 * are the same for a file and a server. Settings are read and written through callbacks passed in,
 * and makeStore() turns them into a store. Failures found here are thrown as Error.
 */
#include "calendar.h"

#include "calendar_ical.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/storage.h"
#include "registrykeys.h"

#include <QDir>
#include <QUuid>

namespace vd {
namespace {

const char *const kProdId = "-//Vendrake//Vendrake 1.1//RU";

// A task's date or time as the dataset holds it (or as text in the stored
// form); missing or unreadable gives an invalid value.
template <typename T> T as(const QVariant &v, FieldKind kind) {
    try {
        return convertToKind(v, kind, 0).value<T>();
    } catch (const Error &) {
        // A default QDate or QTime is invalid, so an unreadable value ends in the same "no date"
        // or "no time" message as a missing one.
        return T();
    }
}

QDate dateOf(const QVariant &v) {
    return as<QDate>(v, FieldKind::Date);
}
QTime timeOf(const QVariant &v) {
    return as<QTime>(v, FieldKind::Time);
}

} // namespace

Appointment appointmentFromTask(const QVariant &taskDate, const QVariant &taskTime, const QVariant &taskType) {
    Appointment a;
    a.date = dateOf(taskDate);
    if (!a.date.isValid())
        throw Error(QStringLiteral("Нельзя отправить в календарь задачу без даты"));
    a.time = timeOf(taskTime);
    // Midnight passes: QTime(0, 0) is valid, and only a null or unreadable time is refused.
    if (!a.time.isValid())
        throw Error(QStringLiteral("Нельзя отправить в календарь задачу без времени"));
    // The task's text is both the subject and the body; its result never
    // goes to the calendar.
    const QString text = taskType.isNull() ? QString() : taskType.toString();
    a.summary = text;
    a.description = text;
    return a;
}

QString newEventUid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@vendrake");
}

namespace ical {
namespace {

// Adds a property; libical returns null for a value it cannot represent.
void addProperty(icalcomponent *to, icalproperty *p) {
    // Checking here lets callers pass the result of icalproperty_new_*() straight in.
    if (!p)
        throw Error(QStringLiteral("Не удалось построить событие календаря: %1")
                        .arg(QString::fromUtf8(icalerror_strerror(icalerrno))));
    // From here the component owns the property and frees it with itself.
    icalcomponent_add_property(to, p);
}

Component newComponent(icalcomponent_kind kind) {
    Component c(icalcomponent_new(kind));
    if (!c)
        throw Error(QStringLiteral("Не удалось построить событие календаря: нет памяти"));
    return c;
}

icaltriggertype reminderTrigger() {
    icaltriggertype trigger;
    // A null time makes libical write the trigger as a duration, relative to the event's start.
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_null_duration();
    // The sign is a separate flag and the minutes stay positive: with 1440, a start at 10:30 on
    // the 5th reminds at 10:30 on the 4th.
    trigger.duration.is_neg = 1;
    trigger.duration.minutes = kReminderMinutesBeforeStart;
    return trigger;
}

} // namespace

Component buildCalendar(const Appointment &a, const QString &uid) {
    // Checked again because a store's add() accepts any Appointment, not only one made by
    // appointmentFromTask().
    if (!a.date.isValid() || !a.time.isValid())
        throw Error(QStringLiteral("Нельзя отправить в календарь задачу без даты и времени"));
    // This libical setting holds for the whole process. With fatal errors on, a bad value would
    // abort the program before the null checks could turn it into an Error.
    icalerror_set_errors_are_fatal(0);

    Component calendar = newComponent(ICAL_VCALENDAR_COMPONENT);
    addProperty(calendar.get(), icalproperty_new_version("2.0"));
    addProperty(calendar.get(), icalproperty_new_prodid(kProdId));

    Component event = newComponent(ICAL_VEVENT_COMPONENT);
    addProperty(event.get(), icalproperty_new_uid(uid.toUtf8().constData()));
    addProperty(event.get(),
                icalproperty_new_dtstamp(icaltime_current_time_with_zone(icaltimezone_get_utc_timezone())));

    // Floating time: the local wall clock of whoever reads the calendar,
    // which is what a task's date and time mean.
    icaltimetype start = icaltime_null_time();
    start.year = a.date.year();
    start.month = a.date.month();
    start.day = a.date.day();
    start.hour = a.time.hour();
    start.minute = a.time.minute();
    start.second = a.time.second();
    start.is_date = 0;
    // With no zone and is_date 0 the value is written without a "Z" or a TZID: 14:05 on 9 March
    // 2031 becomes 20310309T140500.
    start.zone = nullptr;
    addProperty(event.get(), icalproperty_new_dtstart(start));

    const QByteArray summary = a.summary.toUtf8();
    const QByteArray description = a.description.toUtf8();
    if (!a.summary.isEmpty())
        addProperty(event.get(), icalproperty_new_summary(summary.constData()));
    if (!a.description.isEmpty())
        addProperty(event.get(), icalproperty_new_description(description.constData()));

    // A message reminder (DISPLAY needs a DESCRIPTION) and a sound reminder,
    // both one day ahead of the start.
    Component display = newComponent(ICAL_VALARM_COMPONENT);
    addProperty(display.get(), icalproperty_new_action(ICAL_ACTION_DISPLAY));
    // An event without a subject still needs some text here, so a general word for "reminder"
    // stands in.
    const QByteArray alarmText = (a.summary.isEmpty() ? QStringLiteral("Напоминание") : a.summary).toUtf8();
    addProperty(display.get(), icalproperty_new_description(alarmText.constData()));
    addProperty(display.get(), icalproperty_new_trigger(reminderTrigger()));
    // release() hands the alarm to the event; keeping it in `display` as well would free it twice.
    // Until this point an exception frees it through the handle.
    icalcomponent_add_component(event.get(), display.release());

    Component audio = newComponent(ICAL_VALARM_COMPONENT);
    addProperty(audio.get(), icalproperty_new_action(ICAL_ACTION_AUDIO));
    addProperty(audio.get(), icalproperty_new_trigger(reminderTrigger()));
    icalcomponent_add_component(event.get(), audio.release());

    // The event is null after this, so its properties and alarms must be added before.
    icalcomponent_add_component(calendar.get(), event.release());
    return calendar;
}

QByteArray serialize(icalcomponent *component) {
    char *text = icalcomponent_as_ical_string_r(component);
    if (!text)
        throw Error(
            QStringLiteral("Не удалось записать календарь: %1").arg(QString::fromUtf8(icalerror_strerror(icalerrno))));
    // The _r call gives the caller a buffer to free. It is taken over before the copy, so it is
    // freed even if copying throws.
    std::unique_ptr<char, void (*)(void *)> owned(text, icalmemory_free_buffer);
    return QByteArray(text);
}

} // namespace ical

QByteArray appointmentToICalendar(const Appointment &appointment, const QString &uid) {
    const ical::Component calendar = ical::buildCalendar(appointment, uid);
    return ical::serialize(calendar.get());
}

QString calendarErrorText(const CalendarStore &store, const QString &reason) {
    return QStringLiteral("Не удалось сохранить в календарь %1: %2").arg(store.describe(), reason);
}

QString defaultIcsPath(const QString &dataFolder) {
    return QDir(dataFolder).filePath(registrykeys::kDefaultCalendarFile);
}

CalendarSettings loadCalendarSettings(const std::function<QString(const QString &)> &read, const QString &dataFolder) {
    CalendarSettings s;
    const QString kind = read(registrykeys::kCalendarKind).trimmed().toLower();
    // An unknown or empty kind falls back to the file, while " CalDAV " still matches after
    // trimming and lowering.
    s.kind = kind == registrykeys::kCalendarKindCalDav ? CalendarSettings::CalDav : CalendarSettings::IcsFile;
    s.icsPath = read(registrykeys::kCalendarFile).trimmed();
    // The default is filled in on loading, so saving these settings later writes it out like a
    // path the user chose.
    if (s.icsPath.isEmpty())
        s.icsPath = defaultIcsPath(dataFolder);
    s.calDavUrl = read(registrykeys::kCalendarUrl).trimmed();
    return s;
}

void saveCalendarSettings(const CalendarSettings &s,
                          const std::function<void(const QString &, const QString &)> &write) {
    // Path and address are both written whichever kind is chosen, so switching kinds loses
    // neither. The writes are separate: if one throws, the earlier ones stay.
    write(registrykeys::kCalendarKind,
          s.kind == CalendarSettings::CalDav ? registrykeys::kCalendarKindCalDav : registrykeys::kCalendarKindIcs);
    write(registrykeys::kCalendarFile, s.icsPath);
    write(registrykeys::kCalendarUrl, s.calDavUrl);
}

std::unique_ptr<CalendarStore> makeStore(const CalendarSettings &s) {
    if (s.kind == CalendarSettings::CalDav) {
        if (s.calDavUrl.trimmed().isEmpty())
            throw Error(QStringLiteral("Не указан адрес календаря CalDAV"));
        // The constructor parses the address and throws when it is unusable; no connection is made
        // until add().
        return std::make_unique<CalDavStore>(s.calDavUrl.trimmed());
    }
    if (s.icsPath.trimmed().isEmpty())
        throw Error(QStringLiteral("Не указан файл календаря"));
    return std::make_unique<IcsFileStore>(s.icsPath.trimmed());
}

void exportCurrentTask(Dataset &qJobTask, CalendarStore &store) {
    Appointment appointment;
    // Only reading the row is inside the try. Its errors are bare reasons that need the store's
    // name added; wrapping add() too would name the store twice.
    try {
        if (!qJobTask.isActive() || qJobTask.isEmpty())
            throw Error(QStringLiteral("Нельзя отправить в календарь задачу без даты"));
        appointment =
            appointmentFromTask(qJobTask.value(QStringLiteral("TaskDate")), qJobTask.value(QStringLiteral("TaskTime")),
                                qJobTask.value(QStringLiteral("TaskType")));
    } catch (const Error &e) {
        throw Error(calendarErrorText(store, e.message()));
    }
    store.add(appointment); // its errors already name the store
}

} // namespace vd
