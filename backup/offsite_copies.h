#pragma once

#include "backup/offsite_remote.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace dyx {

// The off-site copies of the dated copies of a backup folder: each one encrypted, sent
// under its own name, and proven there.

/// Encrypts the dated copy `name` of `backupFolder` (a Windows path) into a temporary file
/// beside it and sends that; the temporary file goes whatever happens. "" or the problem.
std::string sendEncrypted(const OffsiteRemote& remote, const std::string& backupFolder,
                          const std::string& name, const std::string& password);

/// Fetches the copy `name` into a temporary file beside `near` (a host path), checks every
/// entry with the password, notes in the record of proofs beside `near` what the check
/// found, and hands the file to `use` (none: the check is all); the fetched file goes
/// afterwards. "" or the problem, naming the copy.
std::string withCheckedCopy(const OffsiteRemote& remote, const std::string& name,
                            const std::filesystem::path& near, const std::string& password,
                            const std::function<std::string(const std::filesystem::path&)>& use = {});

/// When an off-site copy was last proven whole there: sent and found there as it was sent,
/// or fetched and checked with the password. `size` is the size it had then, so that a
/// copy changed there since is not taken for the one proven.
struct OffsiteProof {
    std::uint64_t size = 0;
    std::string when; ///< "2026-12-13 21:04", the local time
};

/// The proofs the backup folder (a host path) keeps, by copy name; none when it keeps none.
std::map<std::string, OffsiteProof> offsiteProofs(const std::filesystem::path& backupFolder);

/// Notes that the copy `name`, of `size` bytes, was proven now.
void recordOffsiteProof(const std::filesystem::path& backupFolder, const std::string& name,
                        std::uint64_t size);

/// Notes that the copy `name` could not be proven: it counts as proven no more.
void forgetOffsiteProof(const std::filesystem::path& backupFolder, const std::string& name);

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
