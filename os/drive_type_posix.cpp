#include "os/drive_type.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace dyx::os {

namespace {

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The kernel marks a whole disk removable; a partition inherits the mark of its disk,
// whose folder in /sys holds the partition's.
bool removableBlockDevice(unsigned major, unsigned minor) {
    std::error_code ec;
    const fs::path dev =
        fs::canonical(fs::path("/sys/dev/block") / (std::to_string(major) + ":" + std::to_string(minor)), ec);
    if (ec)
        return false;
    for (const fs::path& dir : {dev, dev.parent_path()}) {
        if (fs::exists(dir / "removable", ec))
            return readText(dir / "removable").starts_with("1");
    }
    return false;
}

} // namespace

DriveKind hostDriveKind(const fs::path& folder) {
    std::error_code ec;
    // The mount table names real folders, so a drive reached through a link is classed
    // by where the link leads.
    fs::path real = fs::canonical(folder, ec);
    if (ec)
        real = folder;
    return classifyFolder(real, mountHolding(readText("/proc/self/mountinfo"), real), removableBlockDevice);
}

} // namespace dyx::os
