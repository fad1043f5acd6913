#pragma once

#include "support/kit.h"

namespace dyx::ui {

/// The error handler's dialog ("errorDialog"): the message, the list of active routines
/// ("stackList"), and the buttons of the request ("errorButton0", "errorButton1", ...),
/// centred on the desktop. Gives the index of the button pressed, -1 when closed otherwise.
int runErrorDialog(const ErrorDialogRequest& request, const Rect& desktop);

} // namespace dyx::ui
