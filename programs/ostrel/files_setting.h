#pragma once

#include <string_view>

namespace ostrel {

/// Makes sure the DOS start-up file at a Windows path on drive C allows 120 open files.
///
/// A missing file is left alone. A file without the setting is rewritten as "Config.new"
/// beside it, the file itself becomes "Config.old" (replacing an older one) and the new
/// version takes its name. True when the file was rewritten. A file operation that fails
/// throws FileFailure; nothing is rolled back, so the previous content always survives,
/// under its own name or as "Config.old".
bool ensureFilesSetting(std::string_view windowsPath);

} // namespace ostrel
