#pragma once

#include <QIcon>

namespace vd::cases {

// The images of the cases' windows, by position in the program's image list
// (14 save, 57 red flag, 58 green flag). Taken from the program's image list;
// a position it has no picture for gets a small drawn stand-in, so the grids
// and toolbars never show an empty space.
QIcon casesIcon(int index);

inline constexpr int kIconSave = 14;
inline constexpr int kIconFlagRed = 57;
inline constexpr int kIconFlagGreen = 58;

} // namespace vd::cases
