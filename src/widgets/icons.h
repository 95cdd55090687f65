#pragma once

#include <QIcon>

namespace vd {

// The program's image list: 16 x 16 icons by position. Positions without a
// picture give a null icon.
QIcon icon(int index);

// Positions used by the windows.
enum IconIndex {
    IconHelp = 0,
    IconShowTabs = 10,
    IconSave = 14,
    IconPrint = 15,
    IconEditPayment = 48,
    IconAddPayment = 55,
    IconDeletePayment = 56,
    IconFlagRed = 57,   // not done
    IconFlagGreen = 58, // done
};

// The program's own icon (16, 32 and 48 pixels).
QIcon programIcon();

} // namespace vd
