#pragma once

#include "backup/offsite_retention.h"

#include <filesystem>
#include <optional>
#include <string>

namespace dyx {

/// The [offsite] section of the unattended side's settings file:
///
///   [offsite]
///   remote = NAME:folder          ; an rclone remote and a folder on it
///   rclone_config = /etc/dyxbackup/rclone.conf
///   password_file = /etc/dyxbackup/offsite.pass
///   keep_daily = 7
///   keep_weekly = 5
///   keep_monthly = 12
///   keep_yearly = 3
///   bwlimit =                     ; passed to rclone as --bwlimit when set
struct OffsiteSettings {
    std::string remote;
    std::filesystem::path rcloneConfig = "/etc/dyxbackup/rclone.conf";
    std::filesystem::path passwordFile = "/etc/dyxbackup/offsite.pass";
    KeepRule keep;
    std::string bwlimit;
};

/// The settings file a command reads when none is named.
inline constexpr const char* kDefaultSettingsFile = "/etc/dyxbackup/dyxbackup.ini";

/// What reading the settings came to: the settings when the file has an [offsite]
/// section with a remote; nothing when it has none (no off-site copy is made); a problem,
/// in the user's words, when the file or a value cannot be used.
struct OffsiteSettingsRead {
    std::optional<OffsiteSettings> settings;
    std::string problem;
};

/// Reads the settings file. A missing file means no off-site copy.
OffsiteSettingsRead readOffsiteSettings(const std::filesystem::path& file);

/// Why a file holding a secret cannot be used ("" when it can): it must be a file that
/// only its owner may read or write; the message names the file and the chmod that mends it.
std::string secretFileProblem(const std::filesystem::path& file);

/// The password of the off-site copies: the first line of its file, once the file is its
/// owner's alone. `problem` says why not otherwise.
struct SecretRead {
    std::string secret;
    std::string problem;
};
SecretRead readSecretFile(const std::filesystem::path& file);

} // namespace dyx
