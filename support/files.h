#pragma once

#include "os/date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dyx {

/// One file found by SUBDIRECTO.
struct DirEntry {
    std::string name;       ///< with the folder it was found in ("C:Dbfs\OLD\B.DBF")
    std::uint64_t size = 0; ///< in bytes
    os::Date date;          ///< of the last change, local time
    std::string time;       ///< of the last change, "hh:mm:ss"
    std::string attributes; ///< "A", or "RA" for a file we may not write

    friend bool operator==(const DirEntry&, const DirEntry&) = default;
};

/// The current drive, ":\", the current folder and, when given, "\" and the sub-path
/// trimmed ("C:\DYX\Lib"); a sub-path that begins with "\" brings no second one. At the
/// root of the drive: "C:\" and "C:\Lib". "" when no drive holds the current folder.
std::string FULLDIR(std::string_view subPath = {});

/// The start folder and every folder below it, at any depth, in ascending text order.
/// Without a start, the current drive ("C:"); a start without a drive gets the current
/// one ("Dbfs" -> "C:Dbfs", a folder of drive C's current folder). Hidden folders and
/// what lies below them are left out. A start that does not exist gives only itself.
std::vector<std::string> TREE(const std::optional<std::string>& start = std::nullopt);

/// The names of the (not hidden) folders directly inside the folder.
std::vector<std::string> DIRTREE(std::string_view folder);

/// Every plain, not hidden file matching the mask in the folder and in all the folders
/// below it, folder by folder in TREE's order, each named with its folder.
std::vector<DirEntry> SUBDIRECTO(std::string_view folder, std::string_view mask);

/// The folders of the list, in list order, that hold a file of that name.
std::vector<std::string> WHERE(std::string_view file, const std::vector<std::string>& folders);
/// WHERE of the file over TREE of the start.
std::vector<std::string> WHEREIS(std::string_view file,
                                 const std::optional<std::string>& start = std::nullopt);

/// The letters of the existing drives, one-letter texts, in alphabetical order.
std::vector<std::string> ADRIVES();
/// The roots of the existing drives ("A:\", "C:\"), in alphabetical order.
std::vector<std::string> GETLOCALDRIVES();
/// The kind of drive of a root ("C:\" or "C:"): "Removable Media", "Hard Drive",
/// "Network Drive", "CD ROM Drive", "RAM Drive", or the root + " does not exist".
std::string GETDRIVETYPE(std::string_view root);

/// Pauses `count` times for 0.02 seconds, letting window messages run, so that the
/// windows catch up with a long piece of work.
void FLUSHMEM(int count = 1);

/// The text of a drive type as Windows numbers drive types (0 to 6).
std::string driveTypeText(int systemType, std::string_view root);

/// Does the file name match the mask, as DOS and Windows match them? Letters without
/// regard to case; "*" any run of characters, "?" one character (or none before the
/// name's dot or end); "*.*" and "NAME.*" also match names without a dot, "*." only them.
bool matchesMask(std::string_view name, std::string_view mask);

/// The folder text ready for a name to be added: "\" appended to a folder longer than
/// two characters that does not end in one; a bare "C:" stays as it is, so that a name
/// after it lies in the current folder of drive C.
std::string folderPrefix(std::string_view folder);

} // namespace dyx
