/*
 * Checks that an archive just written reads back as it was packed, returning a message for the
 * first discrepancy or nothing when all agree. zipReadBack first compares the entry count and each
 * entry's name, size, CRC and method through libzip, then rereads the directory itself. Each entry
 * is then checked either whole or piece by piece, with the checks running on a pool of threads.
 * ReadBackChecks admits a check only while the memory held stays under kZipMemoryBound, and
 * collects results oldest first.
 */
#include "archive/zip_verify.h"

#include "archive/deflate_jobs.h"
#include "archive/work_pool.h"
#include "archive/zip_directory.h"
#include "archive/zip_reader.h"
#include "os/file_sync.h"

#include <deque>
#include <future>
#include <libdeflate.h>
#include <memory>
#include <numeric>

namespace fs = std::filesystem;

namespace dyx::archive {

namespace {

// An entry too large to inflate in one go, read through the library a little at a time.
bool streamsTo(const fs::path& archive, zip_uint64_t index, const PackedEntry& e) {
    ZipReader own(archive); // an archive handle serves one thread only
    if (!own.z)
        return false;
    ZipEntryReader entry;
    entry.f = zip_fopen_index(own.z, index, 0);
    if (!entry.f)
        return false;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[1 << 20]);
    std::uint64_t done = 0;
    std::uint32_t crc = 0;
    // Reads 1 MiB at a time, updating the CRC as it goes, and gives up as soon as more bytes come
    // than the entry's size.
    for (;;) {
        const zip_int64_t n = zip_fread(entry.f, buffer.get(), 1 << 20);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crc = libdeflate_crc32(crc, buffer.get(), static_cast<std::size_t>(n));
        done += static_cast<std::uint64_t>(n);
        if (done > e.size)
            return false;
    }
    return done == e.size && crc == e.crc;
}

bool inflatesTo(const unsigned char* raw, std::size_t rawSize, const PackedEntry& e) {
    // Inflates into a buffer of the full size; passes when inflateProblem reports nothing and the
    // output's CRC matches.
    std::unique_ptr<unsigned char[]> out(new unsigned char[e.size + 1]);
    return !inflateProblem(raw, rawSize, out.get(), static_cast<std::size_t>(e.size)) &&
           libdeflate_crc32(0, out.get(), static_cast<std::size_t>(e.size)) == e.crc;
}

// A piece read back: its deflated bytes have the hash recorded for them and, unless they
// were taken from an archive that proved them, inflate to the bytes read from the file.
bool pieceReadsBack(int fd, std::uint64_t at, const PieceSummary& p, bool last, bool taken) {
    std::unique_ptr<unsigned char[]> raw(new unsigned char[p.deflated + 1]);
    if (!readArchiveBytes(fd, raw.get(), p.deflated, at) ||
        deflatedHash(raw.get(), p.deflated) != p.deflatedHash)
        return false;
    // A piece taken from a proven archive is checked only by its deflated hash and is not
    // inflated, which is also why its cost leaves out its length.
    return taken || pieceInflatesTo(raw.get(), p.deflated, last, p.length, p.hash);
}

std::string entryText(std::size_t i, const PackedEntry& e) {
    return "entry " + std::to_string(i + 1) + " (" + e.name + ")";
}

// The checks of the read-back handed to the threads, in turns that keep the memory they
// hold under its bound; the first that fails names its entry.
class ReadBackChecks {
public:
    explicit ReadBackChecks(const std::function<void()>& alive) : pool_(zipThreads()), alive_(alive) {}
    ~ReadBackChecks() {
        while (!inFlight_.empty())
            collect();
    }

    void add(std::uint64_t cost, std::string entry, std::function<bool()> check) {
        // Awaits the oldest checks while held plus cost would exceed the bound. With nothing in
        // flight, a check is admitted whatever its cost, so a check larger than the bound still
        // runs.
        while (!inFlight_.empty() && held_ + cost > kZipMemoryBound)
            collect();
        inFlight_.push_back({pool_.submit(std::move(check)), cost, std::move(entry)});
        held_ += cost;
    }
    const std::optional<std::string>& wrong() const { return wrong_; }
    std::optional<std::string> finish() {
        while (!inFlight_.empty())
            collect();
        return wrong_;
    }

private:
    struct Check {
        std::future<bool> result;
        std::uint64_t cost;
        std::string entry;
    };
    // Results are collected in submission order, so the message kept names the earliest failed
    // entry; later failures are not reported.
    void collect() {
        Check c = std::move(inFlight_.front());
        inFlight_.pop_front();
        held_ -= c.cost;
        if (!waitAlive(c.result, alive_) && !wrong_)
            wrong_ = c.entry + " does not read back as it was packed";
    }
    WorkPool pool_;
    // Held by reference: the caller's function must outlive the checks.
    const std::function<void()>& alive_;
    std::deque<Check> inFlight_;
    std::uint64_t held_ = 0;
    std::optional<std::string> wrong_;
};

} // namespace

std::optional<std::string> zipReadBack(const fs::path& archive, const std::vector<PackedEntry>& expected,
                                       const std::function<void()>& alive) {
    // The archive's cached pages are dropped first, so that the read-back goes to the disk rather
    // than to pages left over from writing.
    os::dropCachedPages(archive);
    // ZIP_CHECKCONS has libzip check the archive's consistency when opening it.
    ZipReader zip(archive, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!zip.z)
        return "it cannot be opened as a zip archive";
    const zip_int64_t count = zip_get_num_entries(zip.z, 0);
    if (count != static_cast<zip_int64_t>(expected.size()))
        return std::to_string(count) + " entries instead of " + std::to_string(expected.size());

    std::vector<zip_stat_t> stats(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        zip_stat_t& st = stats[i];
        const PackedEntry& e = expected[i];
        // ZIP_FL_ENC_RAW gives the name as stored, so it is compared byte for byte.
        if (zip_stat_index(zip.z, i, ZIP_FL_ENC_RAW, &st) != 0 || !st.name || e.name != st.name ||
            st.size != e.size || st.crc != e.crc || st.comp_method != ZIP_CM_DEFLATE)
            return entryText(i, e) + " is not as it was packed";
    }
    const ZipDirectory directory = readZipDirectory(archive);
    const ReadOnlyFile file(archive);
    if (!directory.ok() || directory.records.size() != expected.size() || file.fd() < 0)
        return "its directory cannot be read";

    // Declared after file so that it is destroyed first. Its destructor waits for every check, and
    // the piece checks read through file's descriptor.
    ReadBackChecks checks(alive);
    for (std::size_t i = 0; i < expected.size() && !checks.wrong(); ++i) {
        const PackedEntry& e = expected[i];
        const ZipDirectoryRecord& r = directory.records[i];
        if (e.pieces.pieces.empty()) {
            // No record of pieces to go by: the whole entry inflates to its size and CRC.
            if (e.size > kWholeFileLimit) {
                // A streamed check holds its 1 MiB buffer and is charged 2 MiB. archive is
                // captured by reference, which holds because every check is drained before this
                // function returns.
                checks.add(2u << 20, entryText(i, e), [&archive, i, e] { return streamsTo(archive, i, e); });
                continue;
            }
            // The shared_ptr makes the lambda copyable for std::function. The check holds the
            // stored bytes and the inflated output, hence a cost of both sizes.
            auto raw = std::make_shared<std::unique_ptr<unsigned char[]>>();
            if (!readStoredBytes(zip.z, i, stats[i].comp_size, *raw))
                return entryText(i, e) + " cannot be read";
            const std::size_t rawSize = static_cast<std::size_t>(stats[i].comp_size);
            checks.add(rawSize + e.size, entryText(i, e),
                       [raw, rawSize, e] { return inflatesTo(raw->get(), rawSize, e); });
            continue;
        }
        const auto& pieces = e.pieces.pieces;
        const std::uint64_t deflated =
            std::accumulate(pieces.begin(), pieces.end(), std::uint64_t{0},
                            [](std::uint64_t n, const PieceSummary& p) { return n + p.deflated; });
        const auto start = entryDataOffset(file.fd(), r);
        // The pieces recorded in the extra field must equal those packed, and their deflated sizes
        // must sum to the compressed size; only then can each piece's offset be derived.
        if (pieceRecordIn(r.extra) != e.pieces || deflated != r.compressedSize || !start)
            return entryText(i, e) + " does not record its pieces as they were packed";
        std::uint64_t at = *start;
        // Pieces lie back to back: deflated sizes of 300 and 200 starting at 1000 are read at 1000
        // and 1300.
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const PieceSummary p = pieces[k];
            const bool last = k + 1 == pieces.size(), taken = k < e.taken.size() && e.taken[k];
            checks.add(
                p.deflated + (taken ? 0 : p.length), entryText(i, e),
                [fd = file.fd(), at, p, last, taken] { return pieceReadsBack(fd, at, p, last, taken); });
            at += p.deflated;
        }
    }
    // Waits for the checks still running and returns the first failure, if any.
    return checks.finish();
}

} // namespace dyx::archive
