#pragma once

#include "backup/offsite_settings.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dyx {

/// One file of the off-site folder.
struct RemoteFile {
    std::string name;
    std::uint64_t size = 0;
};

/// The off-site folder, reached through rclone: started without a shell, its arguments a
/// list, its configuration the settings' file. No secret is ever on its command line.
class OffsiteRemote {
public:
    explicit OffsiteRemote(OffsiteSettings settings, std::string rclone = "rclone");

    struct Listing {
        std::vector<RemoteFile> files; ///< in name order
        std::string problem;           ///< "" when the folder could be listed
    };
    Listing list() const;

    /// The remote and folder, as the settings name them ("office:copias").
    const std::string& where() const { return settings_.remote; }

    /// Makes the folder when it is not there yet (the first copy). "" or the problem.
    std::string makeFolder() const;

    /// Sends `local` as `name`. It goes under a temporary name first and takes its own name
    /// only when whole, so a cut upload never looks like a copy; then it is proven: the
    /// remote's hash of it against ours where the remote keeps one, else it is fetched
    /// back and compared byte by byte. "" when it is there and proven; else the problem.
    std::string send(const std::filesystem::path& local, const std::string& name) const;

    /// Fetches `name` to `local` (replaced only when the fetch is whole). "" or the problem.
    std::string fetch(const std::string& name, const std::filesystem::path& local) const;

    /// Removes `name`. "" or the problem.
    std::string remove(const std::string& name) const;

private:
    std::string at(const std::string& name) const;
    std::vector<std::string> withOptions(std::vector<std::string> args) const;
    std::string proven(const std::filesystem::path& local, const std::string& name) const;

    OffsiteSettings settings_;
    std::string rclone_;
};

} // namespace dyx
