/*
 * Turns Windows paths on drive C into host paths. driveCFolder takes C's host folder from
 * DYX_DRIVES or the root, and findDosFile walks each backslash-separated name down from it through
 * entryNamed, which falls back to a match in any letter case. Only a regular file is accepted at
 * the end of the walk.
 */
#include "ostrel/dos_drive.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace ostrel {

namespace {

// "c=/dos;C=/mnt/c" yields /mnt/c because the letter is upper-cased before the comparison; an item
// shorter than three bytes, without '=' as its second byte, or naming a relative folder is
// skipped.
std::optional<fs::path> mappedFolder(std::string_view map, char letter) {
    std::optional<fs::path> found;
    while (!map.empty()) {
        const size_t end = std::min(map.find(';'), map.size());
        const std::string_view item = map.substr(0, end);
        // This also removes the ';', and on the last item min keeps the removal within the view,
        // which ends the loop.
        map.remove_prefix(std::min(end + 1, map.size()));
        if (item.size() < 3 || item[1] != '=' || std::toupper(static_cast<unsigned char>(item[0])) != letter)
            continue;
        const fs::path folder(std::string(item.substr(2)));
        if (folder.is_absolute())
            found = folder; // a later entry for the same letter wins
    }
    return found;
}

// Unequal lengths compare false, and bytes are compared through std::tolower.
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// lstat does not follow a symbolic link, so a link counts as an entry even when it points nowhere.
bool isEntry(const fs::path& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

bool isRegularFile(const fs::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Empty names are dropped, so "\Windows\\System32" gives Windows and System32.
std::vector<std::string> windowsNames(std::string_view path) {
    std::vector<std::string> names;
    while (!path.empty()) {
        const size_t end = std::min(path.find('\\'), path.size());
        if (end > 0)
            names.emplace_back(path.substr(0, end));
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return names;
}

} // namespace

std::optional<fs::path> driveCFolder() {
    const char* map = std::getenv("DYX_DRIVES");
    const std::optional<fs::path> folder = map && *map ? mappedFolder(map, 'C') : fs::path("/");
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec))
        return std::nullopt;
    return folder;
}

std::optional<fs::path> findDosFile(std::string_view windowsPath) {
    // The prefix is compared as written, so a path starting with "c:" gives nothing.
    if (windowsPath.substr(0, 2) != "C:")
        return std::nullopt;
    std::optional<fs::path> path = driveCFolder();
    if (!path)
        return std::nullopt;
    // A missing folder on the way does not stop the walk: entryNamed returns the name as given,
    // and the isRegularFile check below then fails.
    for (const std::string& name : windowsNames(windowsPath.substr(2)))
        path = entryNamed(*path, name);
    // Only a plain file counts: a folder or a device of that name is no start-up file.
    if (!isRegularFile(*path))
        return std::nullopt;
    return path;
}

fs::path entryNamed(const fs::path& folder, const std::string& name) {
    if (isEntry(folder / name))
        return folder / name;
    std::vector<std::string> matches;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (sameNameIgnoringCase(entry.path().filename().string(), name))
            matches.push_back(entry.path().filename().string());
    if (matches.empty())
        return folder / name;
    // A case-sensitive file system may hold several; take the same one on every run.
    return folder / *std::min_element(matches.begin(), matches.end());
}

} // namespace ostrel
