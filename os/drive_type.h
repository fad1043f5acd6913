#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dyx::os {

/// The kinds of drive, numbered as Windows numbers its drive types, so that the
/// program's own table of drive texts reads the same on every host.
enum class DriveKind {
    Unknown = 0,
    NoRoot = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

/// How a drive letter of the drive map is classed.
///
/// A letter that is not mapped, or whose folder does not exist, has no root (NoRoot).
/// Otherwise the user's word counts first: the environment variable DYX_DRIVE_TYPES,
/// for example "A=removable;E=removable;N=network", classes a letter by one of the
/// words removable, hard, network, cdrom or ram (any case). This is how a plain folder
/// stands in for a pen drive, a network share or a CD on a machine that has none, and
/// how tests give a temporary folder the kind they need.
/// Without a word for the letter, the host is asked about the folder (hostDriveKind).
DriveKind driveKind(char letter);

/// The classes named in a DYX_DRIVE_TYPES text, and the entries that were skipped (not a
/// letter, "=" and a known word).
struct ParsedDriveTypes {
    std::map<char, DriveKind> kinds;
    std::string skipped; ///< "C=, 7=ram"; empty when every entry was taken
};
ParsedDriveTypes parseDriveTypes(std::string_view spec);

/// One mount of the host, as the kernel's mount table describes it.
struct MountFacts {
    std::filesystem::path mountPoint;
    std::string fsType; ///< "ext4", "nfs4", "fuse.sshfs", ...
    unsigned major = 0, minor = 0;
};

/// The mount holding an absolute, symlink-free path: the one with the deepest mount
/// point at or above it. Reads the text of a /proc/self/mountinfo table.
std::optional<MountFacts> mountHolding(std::string_view mountinfo, const std::filesystem::path& path);

/// The kind of drive a host folder makes, from the mount that holds it:
/// - an iso9660 or udf file system is a CD ROM drive;
/// - nfs, nfs4, cifs, smb3, smbfs and sshfs (fuse.sshfs) are network drives;
/// - a folder under /media or /run/media (where removable volumes are mounted, or wait
///   for their medium, like /media/floppy), or on a block device the kernel marks as
///   removable, is removable media;
/// - tmpfs and ramfs are RAM drives;
/// - anything else is a hard drive, also when the mount table cannot be read.
/// `path` must be absolute and free of symlinks; `removable` answers for a block device.
DriveKind classifyFolder(const std::filesystem::path& path, const std::optional<MountFacts>& mount,
                         const std::function<bool(unsigned major, unsigned minor)>& removable);

/// classifyFolder over the host's own mount table and block devices.
DriveKind hostDriveKind(const std::filesystem::path& folder);

} // namespace dyx::os
