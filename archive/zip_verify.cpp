#include "archive/zip_verify.h"

#include "archive/deflate_jobs.h"
#include "archive/work_pool.h"
#include "archive/zip_reader.h"
#include "os/file_sync.h"

#include <deque>
#include <future>
#include <libdeflate.h>
#include <memory>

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
    std::unique_ptr<unsigned char[]> out(new unsigned char[e.size + 1]);
    return !inflateProblem(raw, rawSize, out.get(), static_cast<std::size_t>(e.size)) &&
           libdeflate_crc32(0, out.get(), static_cast<std::size_t>(e.size)) == e.crc;
}

} // namespace

std::optional<std::string> zipReadBack(const fs::path& archive, const std::vector<PackedEntry>& expected,
                                       const std::function<void()>& alive) {
    os::dropCachedPages(archive);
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
        if (zip_stat_index(zip.z, i, ZIP_FL_ENC_RAW, &st) != 0 || !st.name || e.name != st.name ||
            st.size != e.size || st.crc != e.crc || st.comp_method != ZIP_CM_DEFLATE)
            return "entry " + std::to_string(i + 1) + " (" + e.name + ") is not as it was packed";
    }

    // Every entry inflated on the threads, in turns that keep memory under its bound.
    WorkPool pool(zipThreads());
    std::deque<std::pair<std::future<bool>, std::uint64_t>> inFlight;
    std::uint64_t held = 0;
    std::optional<std::string> wrong;
    const auto collect = [&] {
        auto [result, cost] = std::move(inFlight.front());
        inFlight.pop_front();
        held -= cost;
        if (!waitAlive(result, alive) && !wrong)
            wrong = "an entry does not inflate to what was packed";
    };
    for (std::size_t i = 0; i < expected.size() && !wrong; ++i) {
        const PackedEntry& e = expected[i];
        const std::uint64_t cost = e.size > kWholeFileLimit ? (2u << 20) : stats[i].comp_size + e.size;
        while (!inFlight.empty() && held + cost > kZipMemoryBound)
            collect();
        if (e.size > kWholeFileLimit) {
            inFlight.emplace_back(pool.submit([&archive, i, e] { return streamsTo(archive, i, e); }), cost);
        } else {
            auto raw = std::make_shared<std::unique_ptr<unsigned char[]>>();
            if (!readStoredBytes(zip.z, i, stats[i].comp_size, *raw))
                return "entry " + std::to_string(i + 1) + " (" + e.name + ") cannot be read";
            const std::size_t rawSize = static_cast<std::size_t>(stats[i].comp_size);
            inFlight.emplace_back(
                pool.submit([raw, rawSize, e] { return inflatesTo(raw->get(), rawSize, e); }), cost);
        }
        held += cost;
    }
    while (!inFlight.empty())
        collect();
    return wrong;
}

} // namespace dyx::archive
