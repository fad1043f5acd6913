#pragma once

#include "backup/offsite_settings.h"
#include "os/process.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dyx {

/// One file of the off-site folder.
struct RemoteFile {
    std::string name;
    std::uint64_t size = 0;
};

/// How far a transfer is, from a line of rclone's one-line statistics
/// ("    1.027 MiB / 2.861 MiB, 36%, 1.0 MiB/s, ETA 1s"): the share, 0 to 100; nothing for
/// any other line.
std::optional<double> transferPercent(const std::string& line);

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

    /// Hears how far each upload and download is: the copy's name and the share done,
    /// 0 to 100, about twice a second.
    using TransferProgress = std::function<void(const std::string& name, double percent)>;
    void onTransfer(TransferProgress progress) { progress_ = std::move(progress); }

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
    os::ProgramRun transfer(const std::string& from, const std::string& to, const std::string& name) const;

    OffsiteSettings settings_;
    std::string rclone_;
    TransferProgress progress_;
};

} // namespace dyx
