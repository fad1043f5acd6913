#pragma once

#include <string>

namespace dyx::ui {

/// Why no window can be shown here, in one line for the terminal; "" when a display is
/// there (or Qt is told to draw off screen).
std::string missingDisplay();

} // namespace dyx::ui
