/*
 * Maps drive letters to host folders and keeps one such map per process. A map comes from a
 * DYX_DRIVES text or from the standard layout, and every stored folder passes through normalFolder
 * and every letter through driveLetter, so lookups ignore letter case and trailing separators.
 * drives() builds the map from the environment on first call and keeps it until setDrives replaces
 * it.
 */
#include "os/drive_map.h"

#include "os/process_state.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace dyx::os {

namespace {

char driveLetter(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // A non-letter becomes the zero character, which callers treat as no letter; lower case is
    // folded so 'c' and 'C' name one drive.
    return std::isalpha(u) ? static_cast<char>(std::toupper(u)) : '\0';
}

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Is `inner` the folder `outer` itself or somewhere below it? Compared by components.
bool holds(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin();
    auto i = inner.begin();
    // Walks the outer path's components beside the inner's; a missing or different component ends
    // it. Components compare whole, so /srv/dos holds /srv/dos/c but /srv/do does not hold
    // /srv/dos.
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue; // the empty last element of a path ending in "/"
        if (i == inner.end() || *o != *i)
            return false;
    }
    return true;
}

size_t depth(const fs::path& p) {
    return static_cast<size_t>(std::distance(p.begin(), p.end()));
}

std::vector<fs::path> mountedVolumes() {
    std::vector<fs::path> volumes;
    // Without a user name there are no per-user mount folders to read, so no volumes.
    const char* user = std::getenv("USER");
    if (!user || !*user)
        return volumes;
    for (const fs::path& base : {fs::path("/media") / user, fs::path("/run/media") / user}) {
        std::error_code ec;
        // A missing base folder sets ec and gives an empty iteration instead of throwing.
        for (const auto& entry : fs::directory_iterator(base, ec))
            if (entry.is_directory(ec))
                volumes.push_back(entry.path());
    }
    // Sorted by the last component so letters follow volume names, not the order of the two bases.
    std::sort(volumes.begin(), volumes.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return volumes;
}

} // namespace

fs::path normalFolder(const fs::path& p) {
    std::error_code ec;
    fs::path abs = p.is_absolute() ? p : fs::absolute(p, ec);
    abs = abs.lexically_normal();
    std::string s = abs.string();
    // Drops trailing slashes but keeps a lone "/", so the root stays the root.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return fs::path(s);
}

DriveMap::Parsed DriveMap::parse(std::string_view spec) {
    Parsed parsed;
    DriveMap& map = parsed.map;
    std::string& skipped = parsed.skipped;
    size_t start = 0;
    // "<=" lets the loop reach the item after the last ';'; empty items from "a;;b" or a trailing
    // ';' are passed over without being reported.
    while (start <= spec.size()) {
        size_t end = spec.find(';', start);
        if (end == std::string_view::npos)
            end = spec.size();
        const std::string_view item = spec.substr(start, end - start);
        if (!item.empty()) {
            // "E=/media/usb" is a letter, '=' and at least one more character; "7=/x" yields no
            // letter and "E=relative" fails the absolute test, so both go to skipped.
            const char letter = item.size() >= 3 && item[1] == '=' ? driveLetter(item[0]) : '\0';
            const fs::path folder = letter ? fs::path(std::string(item.substr(2))) : fs::path();
            if (letter && folder.is_absolute())
                map.set(letter, folder);
            else
                skipped += (skipped.empty() ? "" : ", ") + std::string(item);
        }
        start = end + 1;
    }
    return parsed;
}

DriveMap DriveMap::standard() {
    DriveMap map;
    map.set('C', "/");
    map.set('A', "/media/floppy");
    // Volumes take D, E and onward in sorted order; any beyond Z stay unmapped.
    char next = 'D';
    for (const auto& volume : mountedVolumes()) {
        if (next > 'Z')
            break;
        map.set(next++, volume);
    }
    return map;
}

DriveMap::Parsed DriveMap::fromEnvironment() {
    const char* spec = std::getenv("DYX_DRIVES");
    if (spec && *spec)
        return parse(spec);
    return {standard(), {}};
}

void DriveMap::set(char letter, const fs::path& folder) {
    if (const char l = driveLetter(letter))
        folders_[l] = normalFolder(folder);
}

void DriveMap::remove(char letter) {
    folders_.erase(driveLetter(letter));
}

std::optional<fs::path> DriveMap::folder(char letter) const {
    const auto it = folders_.find(driveLetter(letter));
    if (it == folders_.end())
        return std::nullopt;
    return it->second;
}

bool DriveMap::exists(char letter) const {
    const auto f = folder(letter);
    return f && isDirectory(*f);
}

std::vector<char> DriveMap::existingLetters() const {
    std::vector<char> letters;
    for (const auto& [letter, folder] : folders_)
        if (isDirectory(folder))
            letters.push_back(letter);
    return letters;
}

std::optional<char> DriveMap::driveOf(const fs::path& hostPath) const {
    const fs::path p = normalFolder(hostPath);
    std::optional<char> best;
    size_t bestDepth = 0;
    for (const auto& [letter, folder] : folders_) {
        // The deepest existing folder wins: with C=/ and E=/media/usb, /media/usb/x belongs to E
        // because E's folder has more components.
        if (holds(folder, p) && isDirectory(folder) && (!best || depth(folder) > bestDepth)) {
            best = letter;
            bestDepth = depth(folder);
        }
    }
    return best;
}

std::string DriveMap::describe() const {
    std::string out;
    for (const auto& [letter, folder] : folders_) {
        if (!out.empty())
            out += ';';
        out += letter;
        out += '=';
        out += folder.string();
    }
    return out;
}

namespace {
struct DrivesInUse {
    std::optional<DriveMap> map;
};
std::optional<DriveMap>& processMap() {
    return processPart<DrivesInUse>().map;
}
} // namespace

const DriveMap& drives() {
    auto& map = processMap();
    if (!map)
        map = DriveMap::fromEnvironment().map;
    return *map;
}

void setDrives(DriveMap map) {
    processMap() = std::move(map);
}

} // namespace dyx::os
