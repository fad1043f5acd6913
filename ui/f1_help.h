#pragma once

#include <functional>

namespace dyx::ui {

/// Routes F1 in every window of the program to `help` (the dialogs set no context
/// numbers of their own, so F1 always opens the topic named last).
void installF1Help(std::function<void()> help);

} // namespace dyx::ui
