#pragma once

namespace talvo::ui {

// The application's name as windows and menus show it.
inline constexpr char applicationDisplayName[] = "Talvo";

} // namespace talvo::ui
