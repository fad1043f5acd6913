#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

/// The host folder of drive C. DYX_DRIVES maps drive letters to host folders
/// ("C=/srv/dos/c;A=/media/floppy"); when it is unset or empty, C is the root of the
/// file system. Nothing when C is not mapped or its folder does not exist.
std::optional<std::filesystem::path> driveCFolder();

/// The host path of a regular file named by a Windows path on drive C
/// ("C:\Windows\System32\Config.nt"), each name matched in any letter case, as a DOS
/// file system would. Nothing when there is no such file.
std::optional<std::filesystem::path> findDosFile(std::string_view windowsPath);

/// The entry of a folder that a DOS program would reach by this name: one whose name
/// differs only in letter case when there is no exact match, else the name as given.
std::filesystem::path entryNamed(const std::filesystem::path& folder, const std::string& name);

} // namespace ostrel
