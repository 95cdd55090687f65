#include "calendar.h"
#include "calendar_ical.h"
#include "data/error.h"
#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vd {
namespace {

// The first X-LIC-ERROR that libical put in place of something it could not
// parse, anywhere in the tree; empty when the text parsed cleanly.
QString firstParseError(icalcomponent *c) {
    for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
        const char *text = icalproperty_get_xlicerror(p);
        return QString::fromUtf8(text ? text : "?");
    }
    for (icalcomponent *sub = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); sub;
         sub = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
        const QString e = firstParseError(sub);
        if (!e.isEmpty())
            return e;
    }
    return {};
}

bool startsWithCalendar(const QByteArray &text) {
    return text.trimmed().left(15).toUpper() == "BEGIN:VCALENDAR";
}

} // namespace

IcsFileStore::IcsFileStore(const QString &path) : m_path(path) {}

QString IcsFileStore::describe() const {
    return QDir::toNativeSeparators(m_path);
}

void IcsFileStore::add(const Appointment &appointment) {
    const auto fail = [this](const QString &reason) { return Error(calendarErrorText(*this, reason)); };

    ical::Component fresh;
    try {
        fresh = ical::buildCalendar(appointment, newEventUid());
    } catch (const Error &e) {
        throw fail(e.message());
    }

    // The file's calendar(s), when the file already holds one.
    QByteArray existing;
    QFileInfo info(m_path);
    if (info.exists()) {
        if (info.isDir())
            throw fail(QStringLiteral("это папка, а не файл"));
        QFile in(m_path);
        if (!in.open(QIODevice::ReadOnly))
            throw fail(in.errorString());
        existing = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw fail(in.errorString());
        if (existing.startsWith("\xEF\xBB\xBF"))
            existing.remove(0, 3);
    }

    QByteArray out;
    if (existing.trimmed().isEmpty()) {
        // A new (or empty) file: our calendar with its one event.
        out = ical::serialize(fresh.get());
    } else {
        const QString notICalendar = QStringLiteral("файл не является календарём iCalendar");
        if (!startsWithCalendar(existing) || existing.contains('\0'))
            throw fail(notICalendar);
        icalerror_set_errors_are_fatal(0);
        ical::Component root(icalparser_parse_string(existing.constData()));
        if (!root)
            throw fail(notICalendar);

        // Several calendars in one file parse as an XROOT holding them.
        std::vector<icalcomponent *> calendars;
        const icalcomponent_kind kind = icalcomponent_isa(root.get());
        if (kind == ICAL_VCALENDAR_COMPONENT) {
            calendars.push_back(root.get());
        } else if (kind == ICAL_XROOT_COMPONENT) {
            for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_ANY_COMPONENT); c;
                 c = icalcomponent_get_next_component(root.get(), ICAL_ANY_COMPONENT)) {
                if (icalcomponent_isa(c) != ICAL_VCALENDAR_COMPONENT)
                    throw fail(notICalendar);
                calendars.push_back(c);
            }
        }
        if (calendars.empty())
            throw fail(notICalendar);
        // Rewriting a file that did not parse cleanly would drop what libical
        // could not read, so such a file is left alone.
        const QString parseError = firstParseError(root.get());
        if (!parseError.isEmpty())
            throw fail(QStringLiteral("файл календаря содержит ошибку (%1)").arg(parseError));

        icalcomponent *event = icalcomponent_get_first_component(fresh.get(), ICAL_VEVENT_COMPONENT);
        icalcomponent_remove_component(fresh.get(), event);
        icalcomponent_add_component(calendars.back(), event); // now owned by the file's calendar

        for (icalcomponent *c : calendars)
            out += ical::serialize(c);
    }

    try {
        platform::writeFileAtomically(m_path, out);
    } catch (const platform::FileWriteError &e) {
        throw fail(e.reason());
    }
}

} // namespace vd
