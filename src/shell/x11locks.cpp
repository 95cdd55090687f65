// The lock keys' state from the X server. Kept apart from Qt code because
// the X headers define macros (KeyPress, Bool, Status...) that clash with Qt.
#if __has_include(<X11/XKBlib.h>)
#include <X11/XKBlib.h>
#define VD_HAVE_XKB 1
#endif

namespace vd {

bool queryX11LockKeys(void *display, bool &caps, bool &num, bool &scroll) {
#ifdef VD_HAVE_XKB
    unsigned int state = 0;
    if (XkbGetIndicatorState(static_cast<Display *>(display), XkbUseCoreKbd, &state) != Success)
        return false;
    caps = state & 0x1;
    num = state & 0x2;
    scroll = state & 0x4;
    return true;
#else
    (void)display;
    (void)caps;
    (void)num;
    (void)scroll;
    return false;
#endif
}

} // namespace vd
