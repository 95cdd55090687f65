#pragma once

#include <QString>

namespace vd::platform {

// The program's version, "X.Y.Z": the newest entry of the package's
// changelog, which the build reads. Printed by --version of both programs,
// shown in the about box and carried by the package.
QString programVersion();
// The date of that changelog entry, "yyyy-MM-dd" (the manual pages' date).
QString programReleaseDate();

} // namespace vd::platform
