#pragma once

#include "backup/offsite_remote.h"

#include <filesystem>
#include <functional>
#include <string>

namespace dyx {

// The off-site copies of the dated copies of a backup folder: each one encrypted, sent
// under its own name, and proven there.

/// Encrypts the dated copy `name` of `backupFolder` (a Windows path) into a temporary file
/// beside it and sends that; the temporary file goes whatever happens. "" or the problem.
std::string sendEncrypted(const OffsiteRemote& remote, const std::string& backupFolder,
                          const std::string& name, const std::string& password);

/// Fetches the copy `name` into a temporary file beside `near` (a host path), checks every
/// entry with the password, and hands the file to `use` (none: the check is all); the
/// fetched file goes afterwards. "" or the problem, naming the copy.
std::string withCheckedCopy(const OffsiteRemote& remote, const std::string& name,
                            const std::filesystem::path& near, const std::string& password,
                            const std::function<std::string(const std::filesystem::path&)>& use = {});

/// Whether a file name is a dated copy's ("20261213.ZIP").
bool isDatedCopyName(const std::string& name);

/// Sends every dated copy of the backup folder newer than the newest one off-site (all of
/// them the first time), oldest first, so that a day the remote was down is made up the
/// next time, and a copy the off-site calendar pruned never goes again; `onCopy` hears each
/// name as it goes. "" when all are there; else the first problem (the copies before it
/// stay sent).
std::string sendMissingCopies(const OffsiteRemote& remote, const std::string& backupFolder,
                              const std::string& password,
                              const std::function<void(const std::string&)>& onCopy = {});

} // namespace dyx
