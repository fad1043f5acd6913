#pragma once

#include <filesystem>
#include <string>

namespace dyx {

/// At a start of the program, whatever its job: when the copies of the backup folder (a
/// Windows path) are in a bad state — none proven, the newest too old here or off-site,
/// the last run failed — one box says which, since when and what to do. At most once a
/// day on this workstation: the day it was said, for each backup folder, is kept in the
/// file `memory`. True when the box was shown.
bool warnAboutCopies(const std::string& backupFolder, const std::filesystem::path& memory);

} // namespace dyx
