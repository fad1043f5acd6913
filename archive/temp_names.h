#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dyx::archive {

// The files we write for a moment beside the file they become or replace: an archive or
// a copy being written, a restored file waiting to go in, a working file set aside
// while a restore puts the new set in. They are hidden (a leading ".") so that folder
// listings pass them over, and they carry a name no user would choose
// (".FIRM.DBF.dyxnew-3fa9c01b2d4e"), so that what a killed run left behind can be
// found again and removed without ever touching a user's file.

enum class TempKind {
    Writing,  ///< an archive, a copy or a journal being written ("dyxtmp")
    Staged,   ///< a restored file waiting to replace its working file ("dyxnew")
    SetAside, ///< a working file moved aside while the restored set goes in ("dyxold")
};

/// A new unique name of the kind for a file beside one called `name`. Safe to call from
/// any thread.
std::string temporaryFileName(std::string_view name, TempKind kind);

/// Creates a new file (exclusively, mode 0666 less the umask) under a temporary name
/// beside `target`; its descriptor, or -1 with errno set. `made` gets its path.
int createTemporaryBeside(const std::filesystem::path& target, TempKind kind, std::filesystem::path& made);

/// The kind of one of our temporary names, nothing for any other name.
std::optional<TempKind> temporaryKindOf(std::string_view fileName);

/// Is `temp` one of our temporaries of the kind for `target` (same folder, name built
/// from the target's)?
bool isTemporaryFor(const std::filesystem::path& temp, const std::filesystem::path& target, TempKind kind);

/// What a sweep removed.
struct LeftoverSweep {
    std::uint64_t files = 0, bytes = 0;
};

/// The bit of a kind in the set of kinds a sweep takes.
constexpr unsigned kindBit(TempKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

/// Removes our temporaries of the kinds asked for (kindBit()s or'ed together) in the
/// folder, and with `below` in every folder under it. Only plain files of our own
/// names go; links and folders of such names stay.
LeftoverSweep removeLeftovers(const std::filesystem::path& folder, bool below, unsigned kinds);

} // namespace dyx::archive
