#pragma once

#include "support/kit.h"

namespace dyx::ui {

/// The station-control dialog ("netControlDialog"): the raised application name over a
/// blue band, the text in a framed yellow panel, and the buttons "&Tentar novamente"
/// ("retryButton") and "&Sair" ("exitButton"). True for a retry, or when it was closed
/// otherwise; false for exit.
bool runNetControlDialog(const NetControlRequest& request);

} // namespace dyx::ui
