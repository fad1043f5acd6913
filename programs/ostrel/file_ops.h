#pragma once

#include <filesystem>
#include <string>

namespace ostrel {

/// A file operation that failed, with the errno it set. It ends the whole run.
struct FileFailure {
    int error;
};

/// The whole content of a file (open, read, close), or a FileFailure.
std::string readFile(const std::filesystem::path& path);

/// Creates or overwrites a file with the bytes and flushes it to disk before closing,
/// so that the renames that follow never put an unwritten file in the target's place.
void writeFileToDisk(const std::filesystem::path& path, const std::string& bytes);

/// Deletes a file if it can; a failure shows itself in the rename that follows.
void removeQuietly(const std::filesystem::path& path);

/// Renames a file, failing (as on Windows) when the new name is already taken.
void renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

/// The Windows system error number for an errno (the number the error texts are keyed
/// by), or 0 when Windows has no counterpart.
int systemErrorNumber(int error);

/// The text that names a failure by its errno ("File access denied", "I/O error 183").
std::string failureText(int error);

} // namespace ostrel
