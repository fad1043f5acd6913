#pragma once

#include "archive/replace_journal.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dyx::archive {

// Zip archives for the backups: standard zip files (deflate, zip64 where sizes need it,
// "/" between names, each entry dated with its file's modification time), written and
// read through minizip. Every path given here is a Windows path as the program writes
// it ("Baks\20261213.ZIP", "Dbfs\FIRM.DBF", "C:\DYX"); the drive map turns it into a
// host path at the last moment.

/// Called before each file is packed or extracted: its name (as listed when packing, as
/// stored when extracting) and its 1-based position (in the list, in the selection).
using ZipItemCallback = std::function<void(const std::string& name, int position)>;
/// Called as the bytes of the current file pass: bytes done so far, the file's size.
using ZipBytesCallback = std::function<void(std::uint64_t done, std::uint64_t size)>;

/// The result of an archive call. `message` says what went wrong, for the log and the
/// tests; the backup and restore runs only look at `ok`.
struct ZipOutcome {
    bool ok = false;
    std::string message;
    /// An extraction refused before writing anything: the target's disk lacks the room.
    bool noRoom = false;
    std::uint64_t bytesNeeded = 0, bytesAvailable = 0;
    explicit operator bool() const { return ok; }
};

/// The packing list. An empty item is a listed file that is not packed: it is passed
/// over but keeps its place, so the positions given to the per-file callback stay those
/// of the list.
using ZipList = std::vector<std::optional<std::string>>;

/// The archive name as the calls take it: ".zip" is added to a name without extension.
std::string zipArchivePath(std::string_view archive);

/// Packs the listed files into a new archive, deflated at `level` (1 to 9; other values
/// are taken as the nearest of them). With `keepPaths` each entry is named by its
/// listed path (drive, leading "\", "." and ".." dropped), else by its bare name.
///
/// Listed files that do not exist are passed over, and so is the archive itself (a
/// listed path that, without regard to case, contains the archive's path or is
/// contained in it). A file that exists but cannot be read fails the run: a backup that
/// silently lacks a table is worse than one that says it failed.
///
/// The files are deflated on every core (see deflate_jobs.h) and written in list order,
/// so the archive is the same whatever the number of threads; the pieces in flight hold
/// at most kZipMemoryBound. The archive is written under a temporary name in its folder,
/// flushed, read back from the disk (every entry inflated to the size and CRC taken while
/// its file was read) and only then put in place, so a failure leaves an older archive of
/// the same name as it was. Fails, writing nothing, when the list holds no path at all or
/// the archive cannot be created.
ZipOutcome zipFiles(const std::string& archive, const ZipList& files, int level,
                    const ZipItemCallback& onFile, bool keepPaths, const ZipBytesCallback& onBytes);

/// zipFiles in its two steps, for a backup that shows them as two: pack() writes the
/// archive under a temporary name beside its own and flushes it; readBack() reads it back
/// from the disk and only then puts it in place under its name. Dropped before that, or
/// after a failed step, it removes the temporary archive, so an older archive of the same
/// name stays as it was.
class StagedZip {
public:
    explicit StagedZip(std::string archive);
    ~StagedZip();
    StagedZip(const StagedZip&) = delete;
    StagedZip& operator=(const StagedZip&) = delete;

    /// The proven archive (a host path) whose unchanged pieces the packing takes as they
    /// are instead of deflating them again; the archive made is the same byte for byte.
    void reuseFrom(std::filesystem::path archive) { reuseFrom_ = std::move(archive); }
    /// Pieces taken from it by the last packing.
    std::uint64_t piecesReused() const { return reused_; }
    /// The entry of that archive where the last packing found a piece damaged since the
    /// archive was proven (nothing more was taken from it then); "" when none was.
    const std::string& reuseDamagedAt() const { return reuseDamagedAt_; }

    ZipOutcome pack(const ZipList& files, int level, const ZipItemCallback& onFile, bool keepPaths,
                    const ZipBytesCallback& onBytes);
    /// `onBytes` hears the last file's size again as a sign of life while the archive is read.
    ZipOutcome readBack(const ZipBytesCallback& onBytes);

private:
    struct State;
    std::string archive_;
    std::unique_ptr<State> state_;
    std::filesystem::path reuseFrom_;
    std::uint64_t reused_ = 0;
    std::string reuseDamagedAt_;
};

/// Installs a hook that sees the temporary archive once it is written, before it is
/// flushed and read back (none: nothing is called). For the tests, which damage it.
void setArchiveWrittenHook(std::function<void(const std::filesystem::path& temporary)> hook);

/// The number of entries of the archive, selected or not; nothing when it cannot be
/// read as a zip archive.
std::optional<std::uint64_t> zipEntryCount(const std::string& archive);

/// The journal of an extraction that is putting its files in place.
inline constexpr const char* kUnzipJournalName = "Dyx_Rep.Jnl";

/// Extracts the entries whose stored name matches one of the patterns: pattern by
/// pattern, in archive order within each, every entry once. With `keepPaths` an entry
/// goes to the target folder plus its stored path (missing folders are made), else to
/// the target folder under its bare name. An empty target is the current folder.
///
/// The archive is believed only as far as it is consistent: its end record must count
/// the entries its directory holds, and an entry must inflate to exactly the size and
/// CRC its record declares (never a byte more is written). A selected entry whose path
/// is absolute, carries a drive, climbs out of the target with "..", holds a control
/// byte, lands where another needs a folder, is encrypted or uses a method other than
/// store or deflate fails the run before anything is written; so does a target disk
/// without room for every selected entry beside the files they replace. Of entries that
/// land on the same file (names compared without regard to case) the last one stays.
///
/// Nothing is replaced until everything has passed: each entry is written to a
/// temporary file beside its target, and only when every selected entry is there are
/// they put in place as one set, with a journal in `journalFolder` (the target when
/// empty), so that the working files are either all old or all new whatever stops the
/// program (a replaced file keeps its permissions). On a failure the temporary files and
/// the folders made for them are removed.
///
/// Fails when the archive cannot be read as a zip archive or when no entry matches.
ZipOutcome unzipFiles(const std::string& archive, const ZipItemCallback& onEntry, bool keepPaths,
                      const std::string& targetFolder, const std::vector<std::string>& patterns,
                      const ZipBytesCallback& onBytes, const std::string& journalFolder = {});

/// unzipFiles in its two steps, for a restore that shows them as two: stage() checks the
/// archive, the entries and the room as unzipFiles does, and writes every selected entry
/// beside its target; commit() puts the set in place under the journal. Dropped before
/// commit() has run, or after a failed stage(), it removes what it staged.
class StagedUnzip {
public:
    StagedUnzip(std::string archive, bool keepPaths, std::string targetFolder,
                std::vector<std::string> patterns, std::string journalFolder = {});
    ~StagedUnzip();
    StagedUnzip(const StagedUnzip&) = delete;
    StagedUnzip& operator=(const StagedUnzip&) = delete;

    ZipOutcome stage(const ZipItemCallback& onEntry, const ZipBytesCallback& onBytes);
    ZipOutcome commit();

private:
    struct State;
    std::string archive_;
    bool keepPaths_;
    std::string targetFolder_;
    std::vector<std::string> patterns_;
    std::string journalFolder_;
    std::unique_ptr<State> state_;
};

/// Settles an extraction that a stopped program left half in place, from the journal in
/// `journalFolder` (the current folder when empty).
RecoveryOutcome recoverUnzip(const std::string& journalFolder);

/// Does a stored entry name match the selection pattern? The whole name counts, stored
/// path included, without regard to case; "*" stands for any run of characters, "?" for
/// at most one, and a pattern that begins with "*" needs a name that begins with a
/// letter, a digit or "_".
bool zipPatternMatches(std::string_view name, std::string_view pattern);

/// The name a listed path is stored under.
std::string zipEntryName(std::string_view listedPath, bool keepPaths);

/// The names of a stored path below the target folder; nothing when the path is
/// absolute, carries a drive, climbs out with "..", or names no file.
std::optional<std::vector<std::string>> zipSafeEntryPath(std::string_view storedName);

} // namespace dyx::archive
