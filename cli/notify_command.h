#pragma once

#include "cli/command.h"
#include "cli/terminal_kit.h"

#include <string>

namespace dyx::cli {

/// The working folder as the notices name it: -C made absolute, or the current folder;
/// taken before the command goes into it.
std::string noticeFolder(const Command& command);

/// After backup, offsite push, verify and restore: tells whoever the [notify] section of
/// the settings file names how the command ended (`status`, and the last thing it said).
/// A notice that cannot be sent is one line on standard error; the status comes back
/// unchanged whatever happens. Other commands tell nobody.
int notifyEnd(const Command& command, const std::string& folder, int status, TerminalKit& kit);

/// dyxbackup notify --test: a test notice through every channel set, each one's fate
/// said; 0 when all of them went. notify --failure TEXT: the notice of a failed backup
/// with TEXT as its message (for the unit systemd starts when the nightly one fails),
/// unless systemd says the backup ended by itself with 1 or 3, having told already.
int notifyCommand(const Command& command, const std::string& folder, TerminalKit& kit);

} // namespace dyx::cli
