#pragma once

// libical handles and the building of an appointment's calendar, shared by
// the calendar stores.

#include "calendar.h"

#include <libical/ical.h>

#include <memory>

namespace vd::ical {

struct ComponentDeleter {
    void operator()(icalcomponent *c) const noexcept {
        if (c)
            icalcomponent_free(c);
    }
};
// An icalcomponent owned by us; a component added to a parent is owned by the
// parent, so it is release()d at that moment.
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

struct PropertyDeleter {
    void operator()(icalproperty *p) const noexcept {
        if (p)
            icalproperty_free(p);
    }
};
using Property = std::unique_ptr<icalproperty, PropertyDeleter>;

// A VCALENDAR with the appointment's VEVENT.
Component buildCalendar(const Appointment &appointment, const QString &uid);

// The component and its sub-components as iCalendar text.
QByteArray serialize(icalcomponent *component);

} // namespace vd::ical
