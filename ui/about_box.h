#pragma once

#include "support/kit.h"

namespace dyx::ui {

/// The application's about box ("aboutDialog"): a caption-less pop-up with the raised
/// application name ("appTitle") over a framed band, and below it a framed panel with the
/// description ("descriptionText"), the version ("versionText"), the version's date
/// ("dateText") and the maker's notice ("noticeText"); the button "Ok" ("okButton")
/// closes it. Returns when it has been closed.
void runAboutBox(const AboutRequest& request);

} // namespace dyx::ui
