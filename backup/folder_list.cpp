/*
 * Lists a folder's plain files that match a mask as directory records, sorted without regard to
 * case, and creates folders while ignoring errors. Both first translate the Windows path to a host
 * path and do nothing when that fails.
 */
#include "backup/folder_list.h"

#include "os/date.h"
#include "os/win_path.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace dyx {

namespace {

DirEntry recordOf(const std::string& name, const fs::directory_entry& file) {
    DirEntry e;
    e.name = name;
    std::error_code ec;
    // A size that cannot be read becomes 0, and a timestamp that cannot be read leaves the
    // record's date and time at their defaults.
    e.size = file.file_size(ec);
    if (ec)
        e.size = 0;
    const auto changed = file.last_write_time(ec);
    if (!ec) {
        using namespace std::chrono;
        const std::time_t t =
            system_clock::to_time_t(time_point_cast<system_clock::duration>(file_clock::to_sys(changed)));
        // One thread runs the program, so localtime's shared result is safe here.
        if (const std::tm* tm = std::localtime(&t)) {
            e.date = os::Date(tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday);
            e.time = os::twoDigits(tm->tm_hour) + ":" + os::twoDigits(tm->tm_min) + ":" +
                     os::twoDigits(tm->tm_sec);
        }
    }
    // Every listed file is reported with the archive attribute only, whatever its host attributes
    // are.
    e.attributes = "A";
    return e;
}

} // namespace

std::vector<DirEntry> plainFilesIn(const std::string& folder, std::string_view mask) {
    std::vector<DirEntry> out;
    const auto host = os::toHostPath(folder);
    if (!host)
        return out;
    std::error_code ec;
    // The first iteration error ends the listing, keeping the entries already gathered.
    for (fs::directory_iterator it(*host, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        // Dot names are what the host hides.
        if (name.empty() || name.front() == '.' || !it->is_regular_file(typeEc) || typeEc)
            continue;
        if (matchesMask(name, mask))
            out.push_back(recordOf(name, *it));
    }
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        const std::string fa = os::foldName(a.name), fb = os::foldName(b.name);
        // Names that differ only in case are ordered by their exact text, so the order never
        // depends on the directory's own order.
        return fa != fb ? fa < fb : a.name < b.name;
    });
    return out;
}

void makeFolderQuietly(const std::string& folder) {
    const auto host = os::toHostPath(folder);
    std::error_code ec;
    if (host)
        fs::create_directory(*host, ec);
}

} // namespace dyx
