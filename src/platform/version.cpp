#include "version.h"

// Written by the build from the changelog; included here only, so a new
// version recompiles this one file.
#include "vendrake_version.h"

namespace vd::platform {

QString programVersion() {
    return QStringLiteral(VENDRAKE_VERSION_TEXT);
}

QString programReleaseDate() {
    return QStringLiteral(VENDRAKE_RELEASE_DATE_TEXT);
}

} // namespace vd::platform
