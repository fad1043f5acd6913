#pragma once

#include "archive/zip_archive.h"

#include <filesystem>
#include <optional>
#include <string>

namespace dyx::archive {

/// Writes `target` (a host path): every entry of the archive `source` under its own name,
/// date and attributes, its compressed data as it is (nothing is inflated or deflated
/// again) and encrypted with WinZip AES-256 under `password`, so that 7-Zip and WinZip open
/// it with the password and nobody reads the contents without it. The names stay
/// readable. The copy appears under its name only once it is whole.
ZipOutcome encryptedCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::string& password);

/// The other way: writes `target` as an ordinary archive from the encrypted copy `source`,
/// each entry's compressed data as it was before it was encrypted (a copy of one of our
/// archives comes back byte for byte). Every entry's authentication code, size and CRC
/// must hold on the way, or nothing is written. The copy is flushed and appears under its
/// name only once it is whole.
ZipOutcome decryptedCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::string& password);

/// Reads every entry of an encrypted copy to its end with `password`: the AES
/// authentication code of each must hold, and each must give the size its record
/// declares (and, where one is stored, its CRC). Nothing when the copy is whole; else
/// what is wrong with it.
std::optional<std::string> encryptedCopyDamage(const std::filesystem::path& copy,
                                               const std::string& password);

} // namespace dyx::archive
