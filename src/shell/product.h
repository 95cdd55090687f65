#pragma once

// The product's web-site address: "Сайт программы" and the about box's link.
namespace vd {
inline constexpr const char kProductWebSite[] = "https://vendrake.example.org/";
} // namespace vd
