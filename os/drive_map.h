#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dyx::os {

/// The drive letters the program speaks of, each mapped to a host folder.
///
/// The map comes from the environment variable DYX_DRIVES, for example
/// "C=/srv/dos/c;A=/media/floppy;E=/media/usb". A letter that is not mapped, or whose
/// folder does not exist, is a drive that does not exist.
///
/// Without DYX_DRIVES the standard map is used: C is the root of the file system, so
/// every folder the program can be started in lies on drive C; A is /media/floppy; the
/// volumes the desktop mounts for the user (/media/$USER/*, /run/media/$USER/*) take
/// the letters from D onward, in name order.
class DriveMap {
public:
    /// A map read from its text, and the entries of the text that were skipped.
    struct Parsed;
    /// Reads "L=folder;L=folder". Entries that are not a letter, "=" and an absolute
    /// folder are skipped, and named in the result.
    static Parsed parse(std::string_view spec);
    static DriveMap standard();
    /// DYX_DRIVES when set and not empty, else the standard map.
    static Parsed fromEnvironment();

    void set(char letter, const std::filesystem::path& folder);
    void remove(char letter);

    /// The mapped folder, whether or not it exists.
    std::optional<std::filesystem::path> folder(char letter) const;
    /// Mapped and its folder exists.
    bool exists(char letter) const;
    /// Upper-case letters of the drives that exist, in alphabetical order.
    std::vector<char> existingLetters() const;
    /// The existing drive whose folder holds the host path (the deepest one when folders nest).
    std::optional<char> driveOf(const std::filesystem::path& hostPath) const;

    const std::map<char, std::filesystem::path>& entries() const { return folders_; }
    /// "A=/media/floppy;C=/": the map in the form DYX_DRIVES takes.
    std::string describe() const;

private:
    std::map<char, std::filesystem::path> folders_;
};

struct DriveMap::Parsed {
    DriveMap map;
    std::string skipped; ///< "E=relative, 7=/x"; empty when every entry was taken
};

/// The process's drive map. Read from the environment on first use.
const DriveMap& drives();
/// Replaces the process's drive map (start-up, tests).
void setDrives(DriveMap map);

/// A host folder in absolute, lexically normal form without a trailing separator.
std::filesystem::path normalFolder(const std::filesystem::path& p);

} // namespace dyx::os
