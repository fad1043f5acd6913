#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dyx::os {

/// A path as the program writes it ("C:Dbfs", "Dbfs\FIRM.DBF", "\Lib", "E:\Quor\Backups"),
/// taken apart. Both "\" and "/" separate names.
struct WinPathParts {
    char drive = '\0';                   ///< upper-case letter, or '\0' when none is given
    bool rooted = false;                 ///< starts at the root of its drive
    std::vector<std::string> components; ///< names, "." and ".." kept as written
};

WinPathParts splitWinPath(std::string_view path);

/// Letter of the drive that holds the process's current folder, if any drive does.
std::optional<char> currentDrive();
/// The current folder below its drive's root, in Windows form without drive or leading
/// "\" ("DYX\Dados"); empty at the root of the drive or when no drive holds it.
std::string currentFolder();

/// Turns a Windows path into a host path through the drive map, at the last moment.
///
/// A path without a drive, or with the current drive and no leading "\", is relative to
/// the current folder; another drive's relative path is taken from its root. "." and
/// ".." are applied by name, never above the drive's root. Each name that does not exist
/// as written is matched without regard to letter case; names that do not exist at all
/// are kept as written (a file about to be created). Gives nothing when the drive does
/// not exist, or when the path names no drive and the current folder lies on none.
std::optional<std::filesystem::path> toHostPath(std::string_view winPath);

/// The Windows form of a host path, "C:\DYX\Dbfs" ("C:\" for a drive's root); nothing
/// when no drive holds it.
std::optional<std::string> toWinPath(const std::filesystem::path& hostPath);

/// Below `base`, follows `names` one by one, taking each name as it exists on disk when
/// it exists in another letter case.
std::filesystem::path resolveCase(const std::filesystem::path& base, const std::vector<std::string>& names);

/// File names compared as DOS and Windows compare them: letters without regard to case
/// (ASCII and the Latin-1 accented letters of UTF-8 names).
bool sameName(std::string_view a, std::string_view b);
/// The name in the upper-case form used by sameName.
std::string foldName(std::string_view name);

} // namespace dyx::os
