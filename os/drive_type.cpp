/*
 * Decides what kind of drive a letter names. driveKind requires the letter to exist in the process
 * drive map, then lets DYX_DRIVE_TYPES name a kind for that letter, and otherwise asks
 * hostDriveKind about the mapped folder. The helpers here read mount table lines to find the mount
 * holding a path, and classify a folder by file-system type, by lying under /media or /run/media,
 * or by a device test the caller supplies.
 */
#include "os/drive_type.h"

#include "os/drive_map.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace dyx::os {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<DriveKind> kindWord(std::string_view word) {
    // Matched after lowering the word, so "CDROM" and "cdrom" both give CdRom.
    static const std::array<std::pair<const char*, DriveKind>, 5> words{{
        {"removable", DriveKind::Removable},
        {"hard", DriveKind::Fixed},
        {"network", DriveKind::Remote},
        {"cdrom", DriveKind::CdRom},
        {"ram", DriveKind::RamDisk},
    }};
    const std::string w = lower(word);
    for (const auto& [name, kind] : words)
        if (w == name)
            return kind;
    return std::nullopt;
}

// The mount table writes blanks, tabs, newlines and backslashes of a path as "\ooo".
std::string unescapeMountPath(std::string_view s) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Needs a backslash and three octal digits: \040 is 4*8 = 32, a blank. A backslash without
        // them is kept as written.
        if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += s[i];
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        // Splits on blanks only; runs of blanks give no empty fields.
        while (i < line.size() && line[i] == ' ')
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ')
            ++j;
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Is `inner` the folder `outer` itself or below it? Compared by components.
bool holds(const fs::path& outer, const fs::path& inner) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue;
        if (i == inner.end() || *o != *i)
            return false;
    }
    return true;
}

// Strictly below `outer`: /media itself is an ordinary folder of the system disk.
bool below(const fs::path& outer, const fs::path& inner) {
    // Needs at least one more component, so /media/usb is below /media but /media itself is not.
    return holds(outer, inner) &&
           std::distance(inner.begin(), inner.end()) > std::distance(outer.begin(), outer.end());
}

} // namespace

ParsedDriveTypes parseDriveTypes(std::string_view spec) {
    ParsedDriveTypes parsed;
    auto& out = parsed.kinds;
    std::string& skipped = parsed.skipped;
    size_t start = 0;
    while (start <= spec.size()) {
        size_t end = spec.find(';', start);
        if (end == std::string_view::npos)
            end = spec.size();
        const std::string_view item = spec.substr(start, end - start);
        if (!item.empty()) {
            // Entries take the same form as the drive map's, "E=cdrom"; an unknown word or a
            // non-letter key goes to skipped.
            const bool letter =
                item.size() >= 3 && item[1] == '=' && std::isalpha(static_cast<unsigned char>(item[0]));
            const auto kind = letter ? kindWord(item.substr(2)) : std::nullopt;
            // The letter is folded to upper case, so "e=ram" sets E.
            if (kind)
                out[static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])))] = *kind;
            else
                skipped += (skipped.empty() ? "" : ", ") + std::string(item);
        }
        start = end + 1;
    }
    return parsed;
}

std::optional<MountFacts> mountHolding(std::string_view mountinfo, const fs::path& path) {
    std::optional<MountFacts> best;
    size_t bestDepth = 0;
    size_t start = 0;
    while (start < mountinfo.size()) {
        size_t end = mountinfo.find('\n', start);
        if (end == std::string_view::npos)
            end = mountinfo.size();
        const auto f = fields(mountinfo.substr(start, end - start));
        start = end + 1;
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        // Needs the '-' separator with a type after it and at least six fields before it (id
        // through options); other lines are passed over.
        if (f.size() < 5 || dash == f.end() || std::next(dash) == f.end() || dash - f.begin() < 6)
            continue;
        MountFacts m;
        m.mountPoint = unescapeMountPath(f[4]);
        m.fsType = std::string(*std::next(dash));
        const std::string_view dev = f[2];
        // "8:1" gives major 8 and minor 1; without a colon both stay as MountFacts starts them.
        const size_t colon = dev.find(':');
        if (colon != std::string_view::npos) {
            m.major =
                static_cast<unsigned>(std::strtoul(std::string(dev.substr(0, colon)).c_str(), nullptr, 10));
            m.minor =
                static_cast<unsigned>(std::strtoul(std::string(dev.substr(colon + 1)).c_str(), nullptr, 10));
        }
        // Relative mount points and mounts that do not hold the path are passed over.
        if (!m.mountPoint.is_absolute() || !holds(m.mountPoint, path))
            continue;
        // A later mount on the same point hides the earlier one, so ">=".
        const auto depth = static_cast<size_t>(std::distance(m.mountPoint.begin(), m.mountPoint.end()));
        if (!best || depth >= bestDepth) {
            best = std::move(m);
            bestDepth = depth;
        }
    }
    return best;
}

DriveKind classifyFolder(const fs::path& path, const std::optional<MountFacts>& mount,
                         const std::function<bool(unsigned, unsigned)>& removable) {
    const std::string type = mount ? lower(mount->fsType) : std::string();
    // Checked in order: optical file systems, network file systems, the desktop's media folders,
    // the caller's device test, then memory file systems; the first match decides, so a CD mounted
    // under /media still reads as CdRom.
    if (type == "iso9660" || type == "udf")
        return DriveKind::CdRom;
    static const std::array<const char*, 7> network{"nfs",   "nfs4",  "cifs",      "smb3",
                                                    "smbfs", "sshfs", "fuse.sshfs"};
    if (std::find(network.begin(), network.end(), type) != network.end())
        return DriveKind::Remote;
    if (below("/media", path) || below("/run/media", path))
        return DriveKind::Removable;
    // Major 0 is never passed to the test, and with no mount or no test the folder falls through
    // to the later checks.
    if (mount && mount->major != 0 && removable && removable(mount->major, mount->minor))
        return DriveKind::Removable;
    if (type == "tmpfs" || type == "ramfs")
        return DriveKind::RamDisk;
    return DriveKind::Fixed;
}

DriveKind driveKind(char letter) {
    const char l = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // A letter that is not mapped, or whose folder is missing, reports NoRoot before any setting
    // is read.
    if (!drives().exists(l))
        return DriveKind::NoRoot;
    // Read at every call, so a change to the setting counts at once.
    if (const char* spec = std::getenv("DYX_DRIVE_TYPES"); spec && *spec) {
        // An entry for this letter that could not be parsed is skipped, so the letter falls back
        // to the host's answer.
        const auto words = parseDriveTypes(spec).kinds;
        if (const auto it = words.find(l); it != words.end())
            return it->second;
    }
    // exists() above guarantees folder() has a value here.
    return hostDriveKind(*drives().folder(l));
}

} // namespace dyx::os
