#pragma once

#include <QLatin1String>

namespace vd {

// How the program shows dates and date-times to the user and reads typed
// dates back; stored values have their own forms (storage.h).
inline constexpr QLatin1String kDisplayDateFormat("dd.MM.yyyy");
inline constexpr QLatin1String kDisplayDateTimeFormat("dd.MM.yyyy HH:mm:ss");

} // namespace vd
