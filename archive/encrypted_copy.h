#pragma once

#include "archive/zip_archive.h"

#include <filesystem>
#include <string>

namespace dyx::archive {

/// Writes `target` (a host path): every entry of the archive `source` under its own name
/// and date, its compressed data as it is (nothing is inflated or deflated again), and
/// encrypted with WinZip AES-256 under `password`, so that 7-Zip and WinZip open it with
/// the password and nobody reads the contents without it. The names stay readable. The
/// copy appears under its name only once it is whole.
ZipOutcome encryptedCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::string& password);

} // namespace dyx::archive
