#include "calendar.h"
#include "calendar_ical.h"
#include "data/error.h"
#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace vd {
namespace {

// Deeper nesting than any calendar program writes (a calendar, an event, an
// alarm is three levels). libical frees and prints components recursively, so
// a file nested deeper than this is refused before libical reads it.
constexpr int kMaxNesting = 16;

// What the lines of an iCalendar text say about its components, read the way
// libical reads them (folded lines joined, names in any case, parameters
// allowed after BEGIN and END) without building anything.
struct IcsOutline {
    int deepest = 0;
    // Where the line that ends the last top-level VCALENDAR begins; -1 when
    // there is none.
    qsizetype lastCalendarEnd = -1;
};

IcsOutline outlineOf(const QByteArray &text) {
    IcsOutline outline;
    int depth = 0;
    QByteArray line; // the current content line, unfolded
    qsizetype lineStart = 0;
    const auto finishLine = [&] {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            return;
        QByteArray name = line.left(colon);
        const qsizetype semicolon = name.indexOf(';');
        if (semicolon >= 0)
            name.truncate(semicolon);
        name = name.trimmed().toUpper();
        if (name == "BEGIN") {
            outline.deepest = std::max(outline.deepest, ++depth);
        } else if (name == "END" && depth > 0) {
            if (--depth == 0 && line.mid(colon + 1).trimmed().toUpper() == "VCALENDAR")
                outline.lastCalendarEnd = lineStart;
        }
    };
    // Lines end in CRLF, LF or a bare CR; libical takes each for a line end.
    const char *const data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype pos = 0; pos < size;) {
        qsizetype end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        qsizetype next = end;
        if (next < size && data[next] == '\r')
            ++next;
        if (next < size && data[next] == '\n')
            ++next;
        if (pos < end && (data[pos] == ' ' || data[pos] == '\t')) {
            line.append(data + pos + 1, end - pos - 1);
        } else {
            finishLine();
            line = text.mid(pos, end - pos);
            lineStart = pos;
        }
        pos = next;
    }
    finishLine();
    return outline;
}

// The first X-LIC-ERROR that libical put in place of something it could not
// parse, anywhere in the tree; empty when the text parsed cleanly.
QString firstParseError(icalcomponent *root) {
    std::vector<icalcomponent *> pending{root};
    while (!pending.empty()) {
        icalcomponent *c = pending.back();
        pending.pop_back();
        if (icalproperty *p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY)) {
            const char *text = icalproperty_get_xlicerror(p);
            return QString::fromUtf8(text ? text : "?");
        }
        // Children go on the stack last first, so that they are looked at in
        // the file's order.
        std::vector<icalcomponent *> children;
        for (icalcomponent *sub = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); sub;
             sub = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
            children.push_back(sub);
        pending.insert(pending.end(), children.rbegin(), children.rend());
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
    }
    const qsizetype bom = existing.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArray text = existing.mid(bom);

    QByteArray out;
    if (text.trimmed().isEmpty()) {
        // A new (or empty) file: our calendar with its one event.
        out = ical::serialize(fresh.get());
    } else {
        const QString notICalendar = QStringLiteral("файл не является календарём iCalendar");
        if (!startsWithCalendar(text) || text.contains('\0'))
            throw fail(notICalendar);
        const IcsOutline outline = outlineOf(text);
        if (outline.deepest > kMaxNesting)
            throw fail(QStringLiteral("в файле календаря слишком глубоко вложены компоненты (больше %1 уровней)")
                           .arg(kMaxNesting));
        if (outline.lastCalendarEnd < 0)
            throw fail(notICalendar);

        icalerror_set_errors_are_fatal(0);
        ical::Component root(icalparser_parse_string(text.constData()));
        if (!root)
            throw fail(notICalendar);

        // Several calendars in one file parse as an XROOT holding them.
        bool calendars = false;
        const icalcomponent_kind kind = icalcomponent_isa(root.get());
        if (kind == ICAL_VCALENDAR_COMPONENT) {
            calendars = true;
        } else if (kind == ICAL_XROOT_COMPONENT) {
            for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_ANY_COMPONENT); c;
                 c = icalcomponent_get_next_component(root.get(), ICAL_ANY_COMPONENT)) {
                if (icalcomponent_isa(c) != ICAL_VCALENDAR_COMPONENT)
                    throw fail(notICalendar);
                calendars = true;
            }
        }
        if (!calendars)
            throw fail(notICalendar);
        // A file libical cannot read cleanly is damaged or is not a calendar;
        // adding to it would hide that, so it is left alone.
        const QString parseError = firstParseError(root.get());
        if (!parseError.isEmpty())
            throw fail(QStringLiteral("файл календаря содержит ошибку (%1)").arg(parseError));

        // The event goes into the last calendar as lines of its own, just
        // before that calendar's END line; everything else in the file stays
        // exactly as it was written, which re-printing what libical read
        // would not do (parameters it does not know, escapes, lists).
        icalcomponent *event = icalcomponent_get_first_component(fresh.get(), ICAL_VEVENT_COMPONENT);
        const qsizetype at = bom + outline.lastCalendarEnd;
        out = existing.left(at) + ical::serialize(event) + existing.mid(at);
    }

    try {
        platform::writeFileAtomically(m_path, out);
    } catch (const platform::FileWriteError &e) {
        throw fail(e.reason());
    }
}

} // namespace vd
