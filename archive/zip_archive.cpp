#include "archive/zip_archive.h"

#include "archive/deflate_jobs.h"
#include "archive/piece_record.h"
#include "archive/piece_source.h"
#include "archive/raw_zip_writer.h"
#include "archive/replace_journal.h"
#include "archive/temp_names.h"
#include "archive/work_pool.h"
#include "archive/zip_directory.h"
#include "archive/zip_reader.h"
#include "archive/zip_verify.h"
#include "os/file_sync.h"
#include "os/process_state.h"
#include "os/win_path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <libdeflate.h>
#include <minizip/zip.h>
#include <set>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace dyx::archive {

namespace {

// Big enough that a table streams through in few calls, small enough that memory stays
// flat whatever the size of the data folder.
constexpr std::size_t kChunk = 256 * 1024;

// Deflate may make incompressible data slightly larger; a file this close to 4 GiB gets
// the zip64 sizes in its local header so that its compressed size always fits.
constexpr std::uint64_t kZip64Threshold = 0xFFFFFFFFull - (64ull << 20);

// The minizip we build on writes no zip64 end record for more entries than the 16-bit
// count holds, and the archive it then makes is damaged; a run that would pass this
// many fails instead.
constexpr std::size_t kMaxEntries = 65534;

// Room kept free beyond the restored files themselves: the journal and the folders' own
// growth.
constexpr std::uint64_t kRoomMargin = 1u << 20;

// The general purpose flag's bit for names in UTF-8.
constexpr unsigned kFlagUtf8 = 0x0800;
// The archive attribute of the MS-DOS file attributes: a plain file.
constexpr unsigned long kDosArchive = 0x20;

struct ArchiveWrittenHook {
    std::function<void(const fs::path&)> hook;
};
std::function<void(const fs::path&)>& archiveWrittenHook() {
    return os::processPart<ArchiveWrittenHook>().hook;
}

ZipOutcome failure(std::string message) {
    return {false, std::move(message)};
}

std::string lastName(std::string_view path) {
    const auto cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string unifiedSeparators(std::string_view path) {
    std::string s = os::foldName(path);
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

bool nonAscii(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void removeQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// A new file under one of our temporary names beside `target`, open for writing.
std::FILE* createTemporaryFile(const fs::path& target, TempKind kind, fs::path& temp) {
    const int fd = createTemporaryBeside(target, kind, temp);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        removeQuietly(temp);
    }
    return f;
}

std::time_t toTimeT(fs::file_time_type t) {
    using namespace std::chrono;
    return system_clock::to_time_t(time_point_cast<system_clock::duration>(file_clock::to_sys(t)));
}

// The local date and time as an entry stores them; MS-DOS dates run from 1980 to 2107.
tm_zip dosTimeOf(const fs::path& file) {
    tm_zip z{0, 0, 0, 1, 0, 1980};
    std::error_code ec;
    const auto changed = fs::last_write_time(file, ec);
    if (ec)
        return z;
    const std::time_t t = toTimeT(changed);
    // One thread runs the program, so localtime's shared result is safe here.
    const std::tm* tm = std::localtime(&t);
    if (!tm || tm->tm_year + 1900 < 1980)
        return z;
    if (tm->tm_year + 1900 > 2107)
        return tm_zip{58, 59, 23, 31, 11, 2107};
    return tm_zip{static_cast<uInt>(tm->tm_sec),  static_cast<uInt>(tm->tm_min),
                  static_cast<uInt>(tm->tm_hour), static_cast<uInt>(tm->tm_mday),
                  static_cast<uInt>(tm->tm_mon),  static_cast<uInt>(tm->tm_year + 1900)};
}

void setModificationTime(const fs::path& file, std::time_t when) {
    using namespace std::chrono;
    std::error_code ec;
    fs::last_write_time(file, file_clock::from_sys(system_clock::from_time_t(when)), ec);
}

// Undoes what a run has left half done when it stops early, however it stops.
class Cleanup {
public:
    ~Cleanup() {
        if (done_)
            return;
        for (const auto& f : files_)
            removeQuietly(f);
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
            std::error_code ec;
            fs::remove(*it, ec); // only an empty folder goes
        }
    }
    void file(const fs::path& p) { files_.push_back(p); }
    void folder(const fs::path& p) { folders_.push_back(p); }
    void keep() { done_ = true; }

private:
    std::vector<fs::path> files_, folders_;
    bool done_ = false;
};

// Makes the folder and the missing ones above it, remembering each one made.
bool makeFolders(const fs::path& folder, Cleanup& cleanup) {
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return true;
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !makeFolders(folder.parent_path(), cleanup))
        return false;
    if (!fs::create_directory(folder, ec) && !fs::is_directory(folder, ec))
        return false;
    cleanup.folder(folder);
    return true;
}

// --- writing -------------------------------------------------------------------------

struct ZipHandle {
    zipFile z = nullptr;
    ~ZipHandle() {
        if (z)
            zipClose(z, nullptr);
    }
};

bool packsItself(const std::string& listed, const std::string& archiveText, const fs::path& host,
                 const fs::path& archiveHost) {
    const std::string a = unifiedSeparators(listed), b = unifiedSeparators(archiveText);
    if (!a.empty() && !b.empty() && (a.find(b) != std::string::npos || b.find(a) != std::string::npos))
        return true;
    std::error_code ec;
    return fs::equivalent(host, archiveHost, ec);
}

// --- reading -------------------------------------------------------------------------

struct StoredEntry {
    std::string name;
    zip_uint64_t index = 0;
    std::uint64_t size = 0, compressedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    bool encrypted = false;
    std::time_t modified = 0;
};

bool readDirectory(zip_t* z, std::vector<StoredEntry>& entries) {
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count < 0)
        return false;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name)
            return false;
        StoredEntry e;
        e.name = st.name;
        e.index = static_cast<zip_uint64_t>(i);
        e.size = st.size;
        e.compressedSize = st.comp_size;
        e.crc = st.crc;
        e.method = st.comp_method;
        e.encrypted = st.encryption_method != ZIP_EM_NONE;
        e.modified = st.mtime;
        entries.push_back(std::move(e));
    }
    return true;
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// What became of one entry staged on a thread; empty when it is whole.
using StageProblem = std::string;

// An entry held whole in memory: inflated in one go to exactly its declared size (never
// a byte more), checked against its CRC and written to its staged file.
StageProblem stageWhole(const StoredEntry& e, const unsigned char* stored, int fd) {
    const unsigned char* bytes = stored;
    std::unique_ptr<unsigned char[]> inflated;
    if (e.method == ZIP_CM_DEFLATE) {
        inflated.reset(new unsigned char[e.size + 1]);
        if (const char* wrong = inflateProblem(stored, e.compressedSize, inflated.get(), e.size))
            return e.name + wrong;
        bytes = inflated.get();
    } else if (e.compressedSize != e.size) {
        return "size of " + e.name + " differs from its header";
    }
    if (libdeflate_crc32(0, bytes, e.size) != e.crc)
        return "CRC error in " + e.name;
    if (!writeAll(fd, bytes, e.size))
        return "cannot write " + e.name + ": " + std::strerror(errno);
    return {};
}

// An entry too large to hold whole, streamed from the archive through zlib: never a
// byte past its declared size is written, and its stream must end exactly where its
// stored bytes do.
StageProblem stageStreamed(const fs::path& archive, const StoredEntry& e, int fd) {
    ZipReader own(archive);
    ZipEntryReader entry;
    entry.f = own.z ? zip_fopen_index(own.z, e.index, ZIP_FL_COMPRESSED) : nullptr;
    if (!entry.f)
        return "cannot open the entry " + e.name;
    const bool deflated = e.method == ZIP_CM_DEFLATE;
    z_stream s{};
    if (deflated && inflateInit2(&s, -MAX_WBITS) != Z_OK)
        return "no memory to inflate " + e.name;
    struct End {
        z_stream& s;
        bool on;
        ~End() {
            if (on)
                inflateEnd(&s);
        }
    } end{s, deflated};
    std::vector<unsigned char> in(kChunk), out(kChunk);
    std::uint64_t done = 0;
    std::uint32_t crc = 0;
    bool ended = !deflated;
    const auto put = [&](const unsigned char* bytes, std::size_t n) -> StageProblem {
        if (n > e.size - done)
            return e.name + " is larger than its header says";
        if (!writeAll(fd, bytes, n))
            return "cannot write " + e.name + ": " + std::strerror(errno);
        crc = libdeflate_crc32(crc, bytes, n);
        done += n;
        return {};
    };
    for (;;) {
        const zip_int64_t n = zip_fread(entry.f, in.data(), in.size());
        if (n < 0)
            return "cannot read " + e.name;
        if (n == 0)
            break;
        if (!deflated) {
            if (auto wrong = put(in.data(), static_cast<std::size_t>(n)); !wrong.empty())
                return wrong;
            continue;
        }
        if (ended)
            return "bytes after the end of " + e.name;
        s.next_in = in.data();
        s.avail_in = static_cast<uInt>(n);
        do {
            s.next_out = out.data();
            s.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&s, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return "damaged data in " + e.name;
            if (auto wrong = put(out.data(), out.size() - s.avail_out); !wrong.empty())
                return wrong;
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (rc == Z_BUF_ERROR)
                break;
        } while (s.avail_out == 0);
        if (ended && s.avail_in > 0)
            return "bytes after the end of " + e.name;
    }
    if (!ended)
        return "damaged data in " + e.name + ": the stream stops early";
    if (done != e.size)
        return "size of " + e.name + " differs from its header";
    if (crc != e.crc)
        return "CRC error in " + e.name;
    return {};
}

// Closes a staged file and gives it the entry's time and its target's permissions.
StageProblem finishStaged(int fd, const StoredEntry& e, const fs::path& staged, const fs::path& target) {
    // The disk starts writing now, while other entries inflate; the flush before the
    // files go in then finds little left to wait for.
    os::startWriteBack(fd);
    if (::close(fd) != 0)
        return "cannot write " + e.name + ": " + std::strerror(errno);
    setModificationTime(staged, e.modified);
    std::error_code ec;
    const auto status = fs::status(target, ec);
    if (!ec && fs::is_regular_file(status))
        fs::permissions(staged, status.permissions(), ec);
    return {};
}

// Steps over one UTF-8 character.
std::size_t nextChar(std::string_view s, std::size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

bool globFrom(std::string_view n, std::size_t i, std::string_view p, std::size_t j) {
    while (j < p.size()) {
        if (p[j] == '*') {
            for (std::size_t k = i;; k = nextChar(n, k)) {
                if (globFrom(n, k, p, j + 1))
                    return true;
                if (k >= n.size())
                    return false;
            }
        }
        if (p[j] == '?') {
            // At most one character: try taking one, then taking none.
            if (i < n.size() && globFrom(n, nextChar(n, i), p, j + 1))
                return true;
            ++j;
            continue;
        }
        if (i >= n.size() || n[i] != p[j])
            return false;
        ++i;
        ++j;
    }
    return i == n.size();
}

// Where libzip's walk of the directory and our own reading of it disagree, or the end
// record disagrees with the directory, the archive is damaged: trusting either reading
// alone would restore part of it and call that a success.
std::optional<std::string> directoryDisagreement(const fs::path& archive,
                                                 const std::vector<StoredEntry>& entries) {
    const ZipDirectory dir = readZipDirectory(archive);
    if (!dir.ok())
        return dir.error;
    if (dir.records.size() != entries.size())
        return std::to_string(entries.size()) + " entries listed, " + std::to_string(dir.records.size()) +
               " in the directory";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& r = dir.records[i];
        const auto& e = entries[i];
        if (r.name != e.name || r.size != e.size || r.compressedSize != e.compressedSize)
            return "record " + std::to_string(i + 1) + " read two ways";
    }
    return std::nullopt;
}

// The path an entry lands on, as DOS compares names: without regard to case.
std::string foldedPath(const std::vector<std::string>& names) {
    std::string path;
    for (const auto& name : names)
        path += (path.empty() ? "" : "/") + os::foldName(name);
    return path;
}

// A selected entry that lands where another needs a folder: the restored set would
// depend on the order of the renames, and one of them would fail half way.
std::optional<std::string> clashAmong(const std::vector<std::vector<std::string>>& paths) {
    std::set<std::string> files, folders;
    for (const auto& names : paths) {
        files.insert(foldedPath(names));
        for (std::size_t i = 1; i < names.size(); ++i)
            folders.insert(foldedPath({names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i)}));
    }
    for (const auto& file : files)
        if (folders.count(file))
            return file + " as a file and as a folder";
    return std::nullopt;
}

// Entries that land on the same file, one after another, leave the last one there: the
// set keeps the last of them, and the files staged for the others go.
void keepTheLastOfEachTarget(std::vector<Replacement>& staged,
                             const std::vector<std::vector<std::string>>& paths) {
    std::set<std::string> seen;
    std::vector<Replacement> kept;
    for (std::size_t k = staged.size(); k-- > 0;) {
        if (seen.insert(foldedPath(paths[k])).second)
            kept.push_back(std::move(staged[k]));
        else
            removeQuietly(staged[k].staged);
    }
    staged.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
}

// Adds sizes as a hostile directory may declare them, without wrapping round.
std::uint64_t addSizes(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Small enough to inflate in one go, in memory; larger entries stream.
bool stagedWhole(const StoredEntry& e) {
    return e.size <= kWholeFileLimit && e.compressedSize <= kWholeFileLimit;
}

// The memory an entry holds while it is inflated.
std::uint64_t stagingCost(const StoredEntry& e) {
    return stagedWhole(e) ? e.compressedSize + e.size : 2 * kChunk;
}

} // namespace

std::string zipArchivePath(std::string_view archive) {
    std::string path(archive);
    if (lastName(path).find('.') == std::string::npos)
        path += ".zip";
    return path;
}

std::string zipEntryName(std::string_view listedPath, bool keepPaths) {
    std::vector<std::string> names;
    for (const auto& name : os::splitWinPath(listedPath).components) {
        if (name == ".")
            continue;
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    if (names.empty())
        return {};
    if (!keepPaths)
        return names.back();
    std::string out;
    for (const auto& name : names) {
        if (!out.empty())
            out += '/';
        out += name;
    }
    return out;
}

std::optional<std::vector<std::string>> zipSafeEntryPath(std::string_view storedName) {
    if (storedName.empty() || storedName.back() == '/' || storedName.back() == '\\')
        return std::nullopt; // a folder, not a file
    // A control byte has no place in a file name; a NUL would cut the name short where the
    // system reads it, and the entry would land on another file.
    if (std::any_of(storedName.begin(), storedName.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return std::nullopt;
    const os::WinPathParts parts = os::splitWinPath(storedName);
    if (parts.drive || parts.rooted)
        return std::nullopt;
    std::vector<std::string> names;
    for (const auto& name : parts.components) {
        if (name == ".")
            continue;
        if (name == "..") {
            if (names.empty())
                return std::nullopt;
            names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    if (names.empty())
        return std::nullopt;
    return names;
}

bool zipPatternMatches(std::string_view name, std::string_view pattern) {
    if (!pattern.empty() && pattern.front() == '*') {
        if (name.empty())
            return false;
        const auto first = static_cast<unsigned char>(name.front());
        // Letters beyond ASCII come as UTF-8 sequences, whose bytes are all above 0x7F.
        if (!(std::isalnum(first) || first == '_' || first >= 0x80))
            return false;
    }
    return globFrom(os::foldName(name), 0, os::foldName(pattern), 0);
}

namespace {

// A listed file that goes into the archive, and the pieces it is deflated in.
struct FileToPack {
    std::string listed;
    int position = 0; ///< in the list, from 1
    fs::path host;
    std::string entryName;
    std::uint64_t size = 0;
    std::vector<DeflateJob> jobs;
};

// A piece given to the threads, waiting to be written.
struct PieceInFlight {
    std::future<DeflatedPiece> result;
    std::uint64_t cost = 0;
};

// Gives the threads the pieces of the files in list order, as far as the memory allowed
// for pieces in flight lets it (always at least one), and hands them back in that order.
class PieceQueue {
public:
    PieceQueue(const std::vector<FileToPack>& files, int level, WorkPool& pool, const PieceSource* source)
        : files_(files), level_(level), pool_(pool), source_(source) {}

    DeflatedPiece next(const std::function<void()>& alive) {
        fill();
        PieceInFlight piece = std::move(inFlight_.front());
        inFlight_.pop_front();
        DeflatedPiece done = waitAlive(piece.result, alive);
        held_ -= piece.cost;
        fill();
        return done;
    }

private:
    void fill() {
        while (file_ < files_.size()) {
            const FileToPack& f = files_[file_];
            if (job_ == f.jobs.size()) {
                ++file_;
                job_ = 0;
                continue;
            }
            const DeflateJob& job = f.jobs[job_];
            const std::uint64_t cost = deflateCost(job);
            if (!inFlight_.empty() && held_ + cost > kZipMemoryBound)
                return;
            PieceTaker take;
            if (source_)
                take = [source = source_, entry = f.entryName, index = job_, job](DeflatedPiece& piece) {
                    return source->take(entry, index, job, piece);
                };
            inFlight_.push_back({pool_.submit([host = f.host, job, level = level_, take = std::move(take)] {
                                     return runDeflate(host, job, level, take);
                                 }),
                                 cost});
            held_ += cost;
            ++job_;
        }
    }

    const std::vector<FileToPack>& files_;
    const int level_;
    WorkPool& pool_;
    const PieceSource* source_;
    std::deque<PieceInFlight> inFlight_;
    std::uint64_t held_ = 0;
    std::size_t file_ = 0, job_ = 0;
};

std::vector<FileToPack> filesToPack(const ZipList& files, bool keepPaths, const std::string& archiveText,
                                    const fs::path& archiveHost) {
    std::vector<FileToPack> out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i])
            continue;
        const std::string& listed = *files[i];
        const auto host = os::toHostPath(listed);
        std::error_code ec;
        if (!host || !fs::is_regular_file(*host, ec) || packsItself(listed, archiveText, *host, archiveHost))
            continue;
        const std::uint64_t size = fs::file_size(*host, ec);
        FileToPack f{listed, static_cast<int>(i + 1), *host, zipEntryName(listed, keepPaths), ec ? 0 : size,
                     {}};
        f.jobs = planDeflate(f.size);
        out.push_back(std::move(f));
    }
    return out;
}

// Writes one file's entry from its deflated pieces; false with a message when the run
// must fail. A file gone before its first piece was read is passed over.
bool writeEntry(zipFile z, const FileToPack& f, int level, PieceQueue& pieces,
                const ZipBytesCallback& onBytes, std::vector<PackedEntry>& packed, std::string& message) {
    std::uint64_t done = 0;
    std::uint32_t crc = 0;
    const auto alive = [&] {
        if (onBytes)
            onBytes(done, f.size);
    };
    alive();
    bool open = false;
    bool ok = true;
    PieceRecord record;
    std::vector<bool> taken;
    record.deflaterVersion = deflaterVersion();
    record.level = static_cast<std::uint8_t>(level);
    for (std::size_t k = 0; k < f.jobs.size(); ++k) {
        DeflatedPiece piece = pieces.next(alive);
        if (!ok)
            continue; // the rest of the file's pieces are only collected
        if (piece.status == DeflatedPiece::Missing && k == 0) {
            ok = false; // gone: no entry
            continue;
        }
        if (piece.status != DeflatedPiece::Ok) {
            message = piece.status == DeflatedPiece::Missing ? f.host.string() + " went away" : piece.message;
            return false;
        }
        if (!open) {
            zip_fileinfo info{};
            info.tmz_date = dosTimeOf(f.host);
            info.external_fa = kDosArchive;
            const bool zip64 = f.size >= kZip64Threshold;
            // Room for the record of the pieces in both headers (other programs want the
            // two alike); it is filled in once the pieces are known.
            const std::string room = pieceRecordRoom(f.jobs.size());
            const auto roomSize = static_cast<uInt>(room.size());
            if (zipOpenNewFileInZip4_64(z, f.entryName.c_str(), &info, room.data(), roomSize, room.data(),
                                        roomSize, nullptr, Z_DEFLATED, level, 1, -MAX_WBITS, 8,
                                        Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                        nonAscii(f.entryName) ? kFlagUtf8 : 0, zip64 ? 1 : 0) != ZIP_OK) {
                message = "cannot write the entry " + f.entryName;
                return false;
            }
            open = true;
        }
        if (piece.size > 0 &&
            zipWriteInFileInZip(z, piece.bytes.get(), static_cast<unsigned>(piece.size)) != ZIP_OK) {
            message = "cannot write the entry " + f.entryName;
            return false;
        }
        crc = static_cast<std::uint32_t>(crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.length)));
        record.pieces.push_back({static_cast<std::uint32_t>(piece.length),
                                 static_cast<std::uint32_t>(piece.size), piece.hash, piece.deflatedHash});
        taken.push_back(piece.taken);
        done += piece.length;
        alive();
    }
    if (!open)
        return true;
    if (zipCloseFileInZipRaw64(z, done, crc) != ZIP_OK) {
        message = "cannot write the entry " + f.entryName;
        return false;
    }
    packed.push_back({f.entryName, done, crc, std::move(record), std::move(taken)});
    return true;
}

// Writes the archive's directory again with each entry's record of its pieces in a field
// of its own (minizip takes a record's fields when the entry starts, before its pieces
// are known). False when it cannot.
bool addPieceRecords(const fs::path& archive, const std::vector<PackedEntry>& packed) {
    const ZipDirectory directory = readZipDirectory(archive);
    if (!directory.ok() || directory.records.size() != packed.size())
        return false;
    const int fd = ::open(archive.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(directory.offset)) == 0 &&
              ::lseek(fd, static_cast<off_t>(directory.offset), SEEK_SET) >= 0;
    RawZipWriter writer(fd, directory.offset);
    for (std::size_t i = 0; ok && i < packed.size(); ++i) {
        const ZipDirectoryRecord& r = directory.records[i];
        const std::string field = pieceRecordField(packed[i].pieces);
        // The local header's room, right after its name.
        ok = r.extra.size() == field.size() &&
             ::pwrite(fd, field.data(), field.size(),
                      static_cast<off_t>(r.localOffset + 30 + r.name.size())) ==
                 static_cast<ssize_t>(field.size());
        RawEntry e{r.name,    r.versionMadeBy, r.versionNeeded,      r.flags, r.method,         r.dosTime,
                   r.dosDate, r.crc,           r.externalAttributes, r.size,  r.compressedSize, field};
        writer.adopt(e, r.localOffset);
    }
    ok = ok && writer.finish();
    return ::close(fd) == 0 && ok;
}

} // namespace

// What one staged archive holds between packing and reading back.
struct StagedZip::State {
    std::string archiveText;
    fs::path archiveHost;
    fs::path folder;
    Cleanup cleanup;
    fs::path temp;
    std::vector<PackedEntry> packed;
    std::optional<std::uint64_t> lastSize; ///< of the last file packed, for the window's sign of life
};

StagedZip::StagedZip(std::string archive) : archive_(std::move(archive)) {}

StagedZip::~StagedZip() = default;

ZipOutcome StagedZip::pack(const ZipList& files, int level, const ZipItemCallback& onFile, bool keepPaths,
                           const ZipBytesCallback& onBytes) {
    if (std::none_of(files.begin(), files.end(), [](const auto& f) { return f.has_value(); }))
        return failure("nothing to pack");
    state_ = std::make_unique<State>();
    State& st = *state_;
    st.archiveText = zipArchivePath(archive_);
    const auto archiveHost = os::toHostPath(st.archiveText);
    if (!archiveHost)
        return failure("no drive holds " + st.archiveText);
    st.archiveHost = *archiveHost;
    std::error_code ec;
    st.folder = archiveHost->parent_path();
    if (!fs::is_directory(st.folder, ec))
        return failure("no folder " + st.folder.string());

    std::FILE* made = createTemporaryFile(*archiveHost, TempKind::Writing, st.temp);
    if (!made)
        return failure("cannot create " + st.archiveText);
    std::fclose(made);
    st.cleanup.file(st.temp);

    ZipHandle zip;
    zip.z = zipOpen64(st.temp.string().c_str(), APPEND_STATUS_CREATE);
    if (!zip.z)
        return failure("cannot create " + st.archiveText);

    level = std::clamp(level, 1, 9);
    const std::vector<FileToPack> toPack = filesToPack(files, keepPaths, st.archiveText, *archiveHost);
    if (toPack.size() > kMaxEntries)
        return failure("more files than one archive holds");
    {
        // Before the pool: its threads may still hold pieces to take when the packing stops early.
        const std::unique_ptr<PieceSource> source =
            reuseFrom_.empty() ? nullptr : PieceSource::open(reuseFrom_, level);
        WorkPool pool(zipThreads());
        PieceQueue pieces(toPack, level, pool, source.get());
        for (const FileToPack& f : toPack) {
            if (onFile)
                onFile(f.listed, f.position);
            std::string message;
            if (!writeEntry(zip.z, f, level, pieces, onBytes, st.packed, message))
                return failure(message);
        }
        reused_ = source ? source->taken() : 0;
        reuseDamagedAt_ = source ? source->damagedEntry() : std::string();
    }
    if (!toPack.empty())
        st.lastSize = toPack.back().size;

    const int closed = zipClose(zip.z, nullptr);
    zip.z = nullptr;
    if (closed != ZIP_OK || !addPieceRecords(st.temp, st.packed))
        return failure("cannot finish " + st.archiveText);
    if (archiveWrittenHook())
        archiveWrittenHook()(st.temp);
    if (!os::syncFile(st.temp))
        return failure("cannot flush " + st.archiveText);
    return {true, {}};
}

ZipOutcome StagedZip::readBack(const ZipBytesCallback& onBytes) {
    if (!state_ || state_->temp.empty())
        return failure("nothing packed to read back");
    State& st = *state_;
    // Read back from the disk before it counts: a damaged archive never replaces one.
    const auto alive = [&] {
        if (onBytes && st.lastSize)
            onBytes(*st.lastSize, *st.lastSize);
    };
    if (const auto wrong = zipReadBack(st.temp, st.packed, alive))
        return failure(st.archiveText + " does not read back: " + *wrong);
    std::error_code ec;
    fs::rename(st.temp, st.archiveHost, ec);
    if (ec)
        return failure("cannot put " + st.archiveText + " in place: " + ec.message());
    st.cleanup.keep();
    os::syncFolder(st.folder);
    state_.reset();
    return {true, {}};
}

ZipOutcome zipFiles(const std::string& archive, const ZipList& files, int level,
                    const ZipItemCallback& onFile, bool keepPaths, const ZipBytesCallback& onBytes) {
    StagedZip zip(archive);
    if (ZipOutcome packed = zip.pack(files, level, onFile, keepPaths, onBytes); !packed)
        return packed;
    return zip.readBack(onBytes);
}

void setArchiveWrittenHook(std::function<void(const fs::path&)> hook) {
    archiveWrittenHook() = std::move(hook);
}

std::optional<std::uint64_t> zipEntryCount(const std::string& archive) {
    const auto host = os::toHostPath(zipArchivePath(archive));
    if (!host)
        return std::nullopt;
    ZipReader zip(*host);
    const zip_int64_t count = zip.z ? zip_get_num_entries(zip.z, 0) : -1;
    if (count < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(count);
}

namespace {

// The entries a restore takes, in the order it takes them, and where each one lands.
struct Selection {
    std::vector<const StoredEntry*> entries;
    std::vector<std::vector<std::string>> paths;
    std::uint64_t declared = 0; ///< their sizes added as the directory declares them
};

// The archive's entries, its directory read two ways; a refusal when they disagree.
std::optional<std::string> readEntries(const ZipReader& zip, const fs::path& host,
                                       const std::string& archiveText, std::vector<StoredEntry>& entries) {
    if (!zip.z)
        return archiveText + " is not a zip archive, or a damaged one";
    if (!readDirectory(zip.z, entries))
        return "damaged directory in " + archiveText;
    if (const auto why = directoryDisagreement(host, entries))
        return "damaged directory in " + archiveText + ": " + *why;
    return std::nullopt;
}

// The entries that match a pattern, in the order of the patterns, each one once.
Selection selectEntries(const std::vector<StoredEntry>& entries, const std::vector<std::string>& patterns) {
    Selection chosen;
    std::vector<bool> taken(entries.size());
    for (const auto& pattern : patterns)
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!taken[i] && zipPatternMatches(entries[i].name, pattern)) {
                taken[i] = true;
                chosen.entries.push_back(&entries[i]);
            }
    return chosen;
}

// Finds where each chosen entry lands and adds up their sizes; a refusal for an entry
// that cannot be restored as it is.
std::optional<std::string> planLandings(Selection& chosen, bool keepPaths) {
    for (const StoredEntry* e : chosen.entries) {
        auto names = zipSafeEntryPath(e->name);
        if (!names)
            return "refused entry " + e->name;
        if (e->encrypted)
            return "encrypted entry " + e->name;
        if (e->method != ZIP_CM_STORE && e->method != ZIP_CM_DEFLATE)
            return "unsupported method in " + e->name;
        if (!keepPaths)
            names->erase(names->begin(), names->end() - 1);
        chosen.paths.push_back(std::move(*names));
        chosen.declared = addSizes(chosen.declared, e->size);
    }
    if (const auto clash = clashAmong(chosen.paths))
        return "refused entries: " + *clash;
    return std::nullopt;
}

// The new files stand beside the old ones until the end: the disk must hold both.
std::optional<ZipOutcome> noRoomFor(std::uint64_t declared, const fs::path& targetHost) {
    const std::uint64_t needed = addSizes(declared, kRoomMargin);
    const auto available = os::availableBytes(targetHost);
    if (!available || *available >= needed)
        return std::nullopt;
    ZipOutcome noRoom =
        failure("no room for " + std::to_string(declared) + " bytes in " + targetHost.string());
    noRoom.noRoom = true;
    noRoom.bytesNeeded = needed;
    noRoom.bytesAvailable = *available;
    return noRoom;
}

// An entry given to the threads to inflate into its staged file.
struct EntryInFlight {
    std::future<StageProblem> result;
    std::uint64_t cost = 0;
};

// One restore of the chosen entries: each is staged beside its target, then the set goes
// in under the replace journal. Whatever is left half done when it stops early goes.
class Extraction {
public:
    Extraction(const fs::path& archiveHost, zip_t* zip, const Selection& chosen, const fs::path& targetHost)
        : archiveHost_(archiveHost), zip_(zip), chosen_(chosen), targetHost_(targetHost),
          staged_(chosen.entries.size()) {}

    // Stages every entry, taking them back from the threads in order.
    std::optional<std::string> stageAll(const ZipItemCallback& onEntry, const ZipBytesCallback& onBytes) {
        Flight flight;
        for (std::size_t k = 0; k < chosen_.entries.size(); ++k) {
            if (auto wrong = fill(flight))
                return wrong;
            if (auto wrong = waitFor(k, flight, onEntry, onBytes))
                return wrong;
        }
        return std::nullopt;
    }

    ZipOutcome commit(const fs::path& journalHost) {
        keepTheLastOfEachTarget(staged_, chosen_.paths);
        const CommitOutcome committed = commitReplacements(journalHost / kUnzipJournalName, staged_);
        if (committed.kind == CommitOutcome::Pending) {
            // Half way: the journal and the files it names stay for recoverUnzip() at the
            // next start.
            cleanup_.keep();
            return failure(committed.message);
        }
        if (!committed.ok())
            return failure(committed.message);
        cleanup_.keep();
        return {true, {}};
    }

private:
    // The entries on the threads. The pool waits for them all before a failed run's
    // files go.
    struct Flight {
        WorkPool pool{zipThreads()};
        std::deque<EntryInFlight> inFlight;
        std::uint64_t held = 0;
        std::size_t next = 0;
    };

    // The threads get what the memory bound lets in flight (always one).
    std::optional<std::string> fill(Flight& flight) {
        const auto& entries = chosen_.entries;
        while (flight.next < entries.size() &&
               (flight.inFlight.empty() ||
                flight.held + stagingCost(*entries[flight.next]) <= kZipMemoryBound)) {
            EntryInFlight job;
            if (auto wrong = stage(flight.next, flight.pool, job))
                return wrong;
            flight.held += job.cost;
            flight.inFlight.push_back(std::move(job));
            ++flight.next;
        }
        return std::nullopt;
    }

    // Prepares entry k's staged file on this thread (folders and names depend on the
    // entries before it) and gives its inflating to the threads.
    std::optional<std::string> stage(std::size_t k, WorkPool& pool, EntryInFlight& job) {
        const StoredEntry& e = *chosen_.entries[k];
        fs::path dest;
        if (auto wrong = makeTarget(k, dest))
            return wrong;
        fs::path temp;
        const int fd = createTemporaryBeside(dest, TempKind::Staged, temp);
        if (fd < 0)
            return "cannot create a file beside " + dest.string() + ": " + std::strerror(errno);
        cleanup_.file(temp);
        staged_[k] = {dest, temp};
        job.cost = stagingCost(e);
        if (!stagedWhole(e)) {
            job.result = pool.submit([archiveHost = archiveHost_, e, fd, temp, dest] {
                StageProblem wrong = stageStreamed(archiveHost, e, fd);
                StageProblem closed = finishStaged(fd, e, temp, dest);
                return wrong.empty() ? closed : wrong;
            });
            return std::nullopt;
        }
        auto stored = std::make_shared<std::unique_ptr<unsigned char[]>>();
        // Read here, on the program's own thread, which alone uses this handle.
        if (!readStoredBytes(zip_, e.index, e.compressedSize, *stored)) {
            ::close(fd);
            return "cannot read " + e.name;
        }
        job.result = pool.submit([stored, e, fd, temp, dest] {
            StageProblem wrong = stageWhole(e, stored->get(), fd);
            StageProblem closed = finishStaged(fd, e, temp, dest);
            return wrong.empty() ? closed : wrong;
        });
        return std::nullopt;
    }

    // Makes the folders entry k lands in and finds the file it replaces. Resolved now,
    // not before, so that a folder made for one entry is found, whatever its letter
    // case, by the entries that follow.
    std::optional<std::string> makeTarget(std::size_t k, fs::path& dest) {
        if (!makeFolders(targetHost_, cleanup_))
            return "cannot make " + targetHost_.string();
        std::vector<std::string> names = chosen_.paths[k];
        const std::string file = names.back();
        names.pop_back();
        const fs::path parent = os::resolveCase(targetHost_, names);
        if (!makeFolders(parent, cleanup_))
            return "cannot make " + parent.string();
        dest = os::resolveCase(parent, {file});
        std::error_code ec;
        if (fs::is_directory(dest, ec))
            return dest.string() + " is a folder";
        return std::nullopt;
    }

    // Tells the callbacks of entry k and waits, keeping the window alive, until its
    // staged file is whole.
    std::optional<std::string> waitFor(std::size_t k, Flight& flight, const ZipItemCallback& onEntry,
                                       const ZipBytesCallback& onBytes) {
        const StoredEntry& e = *chosen_.entries[k];
        if (onEntry)
            onEntry(e.name, static_cast<int>(k + 1));
        EntryInFlight job = std::move(flight.inFlight.front());
        flight.inFlight.pop_front();
        const auto alive = [&] {
            if (onBytes)
                onBytes(0, e.size);
        };
        alive();
        const StageProblem wrong = waitAlive(job.result, alive);
        flight.held -= job.cost;
        if (!wrong.empty())
            return wrong;
        if (onBytes)
            onBytes(e.size, e.size);
        return std::nullopt;
    }

    const fs::path& archiveHost_;
    zip_t* const zip_; ///< used on the program's own thread only
    const Selection& chosen_;
    const fs::path& targetHost_;
    Cleanup cleanup_;
    std::vector<Replacement> staged_;
};

} // namespace

// What one staged extraction holds between its two steps. The extraction is the last
// member, so that what it staged goes before the archive closes.
struct StagedUnzip::State {
    explicit State(const fs::path& archiveHost) : host(archiveHost), zip(archiveHost) {}
    fs::path host;
    ZipReader zip;
    std::vector<StoredEntry> entries;
    Selection chosen;
    fs::path journalHost;
    std::optional<Extraction> extraction;
};

StagedUnzip::StagedUnzip(std::string archive, bool keepPaths, std::string targetFolder,
                         std::vector<std::string> patterns, std::string journalFolder)
    : archive_(std::move(archive)), keepPaths_(keepPaths), targetFolder_(std::move(targetFolder)),
      patterns_(std::move(patterns)), journalFolder_(std::move(journalFolder)) {}

StagedUnzip::~StagedUnzip() = default;

ZipOutcome StagedUnzip::stage(const ZipItemCallback& onEntry, const ZipBytesCallback& onBytes) {
    const std::string archiveText = zipArchivePath(archive_);
    const auto host = os::toHostPath(archiveText);
    if (!host)
        return failure("no drive holds " + archiveText);
    std::error_code ec;
    if (!fs::is_regular_file(*host, ec))
        return failure("no archive " + archiveText);
    // Not libzip's strict checks: they refuse the zip64 records Info-ZIP writes. The
    // directory is checked against the end record on our side instead.
    state_ = std::make_unique<State>(*host);
    State& st = *state_;
    if (const auto refused = readEntries(st.zip, *host, archiveText, st.entries))
        return failure(*refused);
    st.chosen = selectEntries(st.entries, patterns_);
    if (st.chosen.entries.empty())
        return failure("no entry of " + archiveText + " matches");
    // Everything that can be refused is refused before a byte is written.
    if (const auto refused = planLandings(st.chosen, keepPaths_))
        return failure(*refused);

    const std::string target = targetFolder_.empty() ? std::string(".") : targetFolder_;
    const auto targetHost = os::toHostPath(target);
    if (!targetHost)
        return failure("no drive holds " + target);
    const auto journalHost = os::toHostPath(journalFolder_.empty() ? target : journalFolder_);
    if (!journalHost)
        return failure("no drive holds " + journalFolder_);
    st.journalHost = *journalHost;
    if (auto noRoom = noRoomFor(st.chosen.declared, *targetHost))
        return *noRoom;

    st.extraction.emplace(*host, st.zip.z, st.chosen, *targetHost);
    if (const auto wrong = st.extraction->stageAll(onEntry, onBytes)) {
        st.extraction.reset();
        return failure(*wrong);
    }
    return {true, {}};
}

ZipOutcome StagedUnzip::commit() {
    if (!state_ || !state_->extraction)
        return failure("nothing staged to put in place");
    const ZipOutcome committed = state_->extraction->commit(state_->journalHost);
    state_.reset();
    return committed;
}

ZipOutcome unzipFiles(const std::string& archive, const ZipItemCallback& onEntry, bool keepPaths,
                      const std::string& targetFolder, const std::vector<std::string>& patterns,
                      const ZipBytesCallback& onBytes, const std::string& journalFolder) {
    StagedUnzip unzip(archive, keepPaths, targetFolder, patterns, journalFolder);
    if (ZipOutcome staged = unzip.stage(onEntry, onBytes); !staged)
        return staged;
    return unzip.commit();
}

RecoveryOutcome recoverUnzip(const std::string& journalFolder) {
    const auto host = os::toHostPath(journalFolder.empty() ? std::string(".") : journalFolder);
    if (!host)
        return {RecoveryOutcome::Nothing, {}};
    return recoverReplacements(os::resolveCase(*host, {kUnzipJournalName}));
}

} // namespace dyx::archive
