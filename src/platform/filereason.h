#pragma once

#include <QString>

class QFileDevice;

namespace vd::platform {

// The reason a file could not be opened, read or written, from the device's
// own error text (the system's, in English), in Russian as systemReason()
// (atomicfile.h) gives it for the reasons a person meets: no right, no such
// file, a full disk…; any other text as it is.
QString fileReason(const QFileDevice &file);

} // namespace vd::platform
