/*
 * Compresses a file into raw deflate pieces, one job at a time. planDeflate gives one whole-file
 * job for small sizes and fixed-size blocks otherwise, and deflateCost estimates a job's memory.
 * runDeflate reads a job's bytes, for a block together with up to 32 KiB of the bytes before it as
 * a dictionary. Whole files go through libdeflate; blocks go through zlib and end in a sync flush,
 * or a finish for the last one, so the pieces laid end to end form one stream. Compressors and the
 * decompressor are kept per thread and reused, and inflateExactly checks a raw stream against the
 * size it must give.
 */
#include "platform/deflate_jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace dyx {

namespace {

// Deflate's window: a block can refer back at most this far, so no more preceding bytes are worth
// reading as its dictionary.
constexpr std::size_t kWindow = 32 * 1024;

// Room for the sync flush's empty stored block and for the end of the stream.
constexpr std::size_t kFlushRoom = 64;

class Descriptor {
public:
    // On failure fd_ is -1 and errno still holds open's error, which runDeflate reads right after
    // the construction.
    explicit Descriptor(const fs::path& p) : fd_(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `length` bytes at `offset`; how many, or -1 on an error.
long long readAt(int fd, unsigned char* out, std::uint64_t length, std::uint64_t offset) {
    // pread may return fewer bytes than asked, so the loop goes on until the length is met or the
    // file ends; near the end the count comes out short: 5 bytes asked at offset 8 of a 10-byte
    // file gives 2.
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    return static_cast<long long>(done);
}

// One compressor per thread and level: making one costs more than a small file.
libdeflate_compressor* compressorFor(int level) {
    struct Compressors {
        libdeflate_compressor* byLevel[13] = {};
        ~Compressors() {
            for (auto* c : byLevel)
                if (c)
                    libdeflate_free_compressor(c);
        }
    };
    thread_local Compressors mine;
    // Indexed by level, which runDeflate clamps to 1..9; a failed allocation stays null and is
    // tried again on the next call.
    auto*& c = mine.byLevel[level];
    if (!c)
        c = libdeflate_alloc_compressor(level);
    return c;
}

DeflatedPiece failed(std::string message) {
    DeflatedPiece p;
    p.status = DeflatedPiece::Failed;
    p.message = std::move(message);
    return p;
}

bool deflateWhole(const unsigned char* in, std::size_t length, int level, DeflatedPiece& piece) {
    libdeflate_compressor* c = compressorFor(level);
    if (!c)
        return false;
    const std::size_t bound = libdeflate_deflate_compress_bound(c, length);
    piece.bytes.reset(new unsigned char[bound]);
    piece.size = libdeflate_deflate_compress(c, in, length, piece.bytes.get(), bound);
    // libdeflate returns 0 when the output does not fit the buffer, and that counts as failure
    // here.
    return piece.size > 0;
}

bool deflateBlock(const unsigned char* dictionary, std::size_t dictionaryLength, const unsigned char* in,
                  std::size_t length, bool last, int level, DeflatedPiece& piece) {
    z_stream s{};
    // Negative window bits give raw deflate with no zlib header or trailer, so a block's output
    // can follow the previous piece directly.
    if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The dictionary lets this block's matches reach back into the preceding bytes without those
    // bytes being emitted again.
    bool ok = dictionaryLength == 0 ||
              deflateSetDictionary(&s, dictionary, static_cast<uInt>(dictionaryLength)) == Z_OK;
    const std::size_t bound = deflateBound(&s, length) + kFlushRoom;
    piece.bytes.reset(new unsigned char[bound]);
    s.next_in = const_cast<unsigned char*>(in);
    s.avail_in = static_cast<uInt>(length);
    s.next_out = piece.bytes.get();
    s.avail_out = static_cast<uInt>(bound);
    if (ok) {
        const int rc = deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH);
        // One deflate call must do all the work: finishing needs Z_STREAM_END, and a middle block
        // needs Z_OK with every input byte taken, which the buffer sized from deflateBound plus
        // kFlushRoom allows.
        ok = last ? rc == Z_STREAM_END : rc == Z_OK && s.avail_in == 0;
    }
    // Set even on failure; callers look only at the returned flag then.
    piece.size = bound - s.avail_out;
    deflateEnd(&s);
    return ok;
}

libdeflate_decompressor* decompressor() {
    struct Owner {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Owner() {
            if (d)
                libdeflate_free_decompressor(d);
        }
    };
    thread_local Owner mine;
    return mine.d;
}

} // namespace

bool inflateExactly(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t size) {
    libdeflate_decompressor* d = decompressor();
    std::size_t usedIn = 0, gave = 0;
    // True only when the whole input is consumed and the output is exactly size bytes; no
    // decompressor for this thread gives false.
    return d && libdeflate_deflate_decompress_ex(d, in, inSize, out, size, &usedIn, &gave) == LIBDEFLATE_SUCCESS &&
           usedIn == inSize && gave == size;
}

std::vector<DeflateJob> planDeflate(std::uint64_t size) {
    // Example in block units B: a size of 2.5 B above kWholeFileLimit gives jobs at 0, B and 2 B,
    // the third of length 0.5 B and marked last; here the loop runs at least once, so back() has
    // an element.
    if (size <= kWholeFileLimit)
        return {DeflateJob{0, size, true, true}};
    std::vector<DeflateJob> jobs;
    for (std::uint64_t at = 0; at < size; at += kDeflateBlock)
        jobs.push_back(DeflateJob{at, std::min(kDeflateBlock, size - at), false, false});
    jobs.back().last = true;
    return jobs;
}

std::uint64_t deflateCost(const DeflateJob& job) {
    // The input, and an output that deflate keeps a little below the input's size.
    return 2 * job.length + kWindow + (job.length >> 8) + 1024;
}

DeflatedPiece runDeflate(const fs::path& file, const DeflateJob& job, int level) {
    level = std::clamp(level, 1, 9);
    const Descriptor fd(file);
    if (fd.get() < 0) {
        // A file gone since it was listed is reported as Missing rather than as a read error.
        if (errno == ENOENT) {
            DeflatedPiece gone;
            gone.status = DeflatedPiece::Missing;
            return gone;
        }
        return failed("cannot read " + file.string() + ": " + std::strerror(errno));
    }
    // Example: a block at offset 1,000,000 reads 32768 dictionary bytes starting at 967,232; one
    // at offset 10,000 uses all 10,000 bytes before it, read from 0.
    const std::size_t dictionaryLength = job.whole ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, job.offset));
    std::unique_ptr<unsigned char[]> in(new unsigned char[dictionaryLength + job.length + 1]);
    const long long got = readAt(fd.get(), in.get(), dictionaryLength + job.length, job.offset - dictionaryLength);
    // The last piece also asks for a byte past the end: a file that refuses reads
    // (or claims a size of 0 it does not have) must fail here, not pack as empty.
    unsigned char past = 0;
    if (got < 0 || (job.last && readAt(fd.get(), &past, 1, job.offset + job.length) < 0))
        return failed("read error in " + file.string() + ": " + std::strerror(errno));
    // A file that shrank since it was listed gives what it still holds.
    const std::size_t dictionary = std::min<std::size_t>(dictionaryLength, static_cast<std::size_t>(got));
    // Example: a 32768-byte dictionary and a 65536-byte job with only 40000 bytes read gives a
    // piece of 7232 bytes; fewer bytes than the dictionary gives an empty piece.
    const std::size_t length = static_cast<std::size_t>(got) - dictionary;

    DeflatedPiece piece;
    piece.length = length;
    // The CRC and the length cover only the piece's own bytes, never the dictionary in front of
    // them.
    piece.crc = libdeflate_crc32(0, in.get() + dictionary, length);
    const bool ok = job.whole ? deflateWhole(in.get(), length, level, piece)
                              : deflateBlock(in.get(), dictionary, in.get() + dictionary, length, job.last, level, piece);
    if (!ok)
        return failed("cannot compress " + file.string());
    return piece;
}

} // namespace dyx
