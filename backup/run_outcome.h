#pragma once

#include "backup/backup_state.h"

#include <string>

namespace dyx {

/// What a backup or restore run, or one of its media steps, came to. The module state
/// keeps being set as before (the dialog reads it); this is the same result handed back
/// to the caller.
struct RunOutcome {
    /// nBackupResult as the run left it; the media steps leave it as they found it.
    int code = kNoResult;
    /// The text of the last message box that told the user something; questions do not
    /// count. "" when there was none.
    std::string message;
    /// Whether the run or step got through; each function says what that means for it.
    bool ok = false;
};

} // namespace dyx
