#pragma once

#include "cli/command.h"
#include "cli/terminal_kit.h"

#include <string>
#include <vector>

namespace dyx::cli {

/// The patterns of the files `restore --only` names, matched by file name in any folder
/// of the copy: a table (a name without an extension, or with .DBF) brings its .CDX and
/// .FPT; any other name is that file alone.
std::vector<std::string> onlyPatterns(const std::vector<std::string>& names);

/// restore COPY --only NAMES: the named files out of the copy, with every check of a
/// restore. By default, or with --to, into a folder of their own (never the working set);
/// with --over, over the working files, the station taken for this process alone, under
/// the journal of a restore, after a question (or --yes). Gives the exit status.
int restoreOnly(const Command& c, const std::string& backups, TerminalKit& kit);

} // namespace dyx::cli
