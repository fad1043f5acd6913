#include "archive/deflate_jobs.h"

#include "archive/piece_record.h"
#include "archive/zip_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libdeflate.h>
#include <malloc.h>
#include <mutex>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace dyx::archive {

namespace {

// Room after a piece's stream for the bytes that make it joinable.
constexpr std::size_t kJoinRoom = 8;

// Reads up to `length` bytes at `offset`; how many, or -1 on an error.
long long readAt(int fd, unsigned char* out, std::uint64_t length, std::uint64_t offset) {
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

bool deflatePiece(const unsigned char* in, std::size_t length, int level, DeflatedPiece& piece) {
    libdeflate_compressor* c = compressorFor(level);
    if (!c)
        return false;
    const std::size_t bound = libdeflate_deflate_compress_bound(c, length);
    piece.bytes.reset(new unsigned char[bound + kJoinRoom]);
    piece.size = libdeflate_deflate_compress(c, in, length, piece.bytes.get(), bound);
    return piece.size > 0;
}

// Makes a deflate stream that is not the last piece of its entry joinable to the next:
// its final block becomes an ordinary one, and an empty stored block after it brings the
// stream to a byte boundary (what a sync flush writes), so the next piece's blocks can
// follow. Where the final block begins and where the stream ends are found by walking its
// blocks with zlib's inflate, which stops at every block boundary when asked to.
bool makeJoinable(DeflatedPiece& piece) {
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
        return false;
    unsigned char scratch[64 * 1024];
    s.next_in = piece.bytes.get();
    s.avail_in = static_cast<uInt>(piece.size);
    std::uint64_t lastHeaderBit = 0; // the first block begins at bit 0
    unsigned unusedBits = 8;         // after the final block's end-of-block code
    int rc = Z_OK;
    while (rc == Z_OK) {
        s.next_out = scratch;
        s.avail_out = sizeof scratch;
        rc = inflate(&s, Z_BLOCK);
        if (rc != Z_OK || !(s.data_type & 128))
            continue;
        // At a block boundary: after a block's end-of-block code, before the next header.
        const unsigned bits = static_cast<unsigned>(s.data_type & 7);
        if (s.data_type & 64)
            unusedBits = bits; // the final block has just ended
        else
            lastHeaderBit = (piece.size - s.avail_in) * 8 - bits;
    }
    const bool whole = rc == Z_STREAM_END && s.avail_in == 0 && unusedBits < 8;
    inflateEnd(&s);
    if (!whole)
        return false;
    unsigned char* bytes = piece.bytes.get();
    bytes[lastHeaderBit / 8] &= static_cast<unsigned char>(~(1u << (lastHeaderBit % 8)));
    // The stored block's three header bits (all zero) go where the stream ends: into the
    // last byte's unused bits when three are left, else partly into a byte of their own.
    if (unusedBits > 0)
        bytes[piece.size - 1] &= static_cast<unsigned char>(0xFFu >> unusedBits);
    if (unusedBits < 3)
        bytes[piece.size++] = 0x00;
    for (unsigned char b : {0x00, 0x00, 0xFF, 0xFF})
        bytes[piece.size++] = b;
    return true;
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

const char* inflateProblem(const unsigned char* in, std::size_t inSize, unsigned char* out,
                           std::size_t size) {
    libdeflate_decompressor* d = decompressor();
    if (!d)
        return ": no memory to inflate it";
    std::size_t usedIn = 0, gave = 0;
    switch (libdeflate_deflate_decompress_ex(d, in, inSize, out, size, &usedIn, &gave)) {
    case LIBDEFLATE_SUCCESS:
        if (gave != size)
            return ": its size differs from its header";
        if (usedIn != inSize)
            return ": bytes after the end of its data";
        return nullptr;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return " is larger than its header says";
    default:
        return ": damaged data";
    }
}

bool pieceInflatesTo(const unsigned char* in, std::size_t inSize, bool last, std::size_t length,
                     const std::array<unsigned char, 16>& hash) {
    // A joinable piece ends on a byte boundary, after an empty stored block: an empty
    // final stored block after it ends the stream.
    static const unsigned char kEnd[] = {0x01, 0x00, 0x00, 0xFF, 0xFF};
    std::unique_ptr<unsigned char[]> ended;
    if (!last) {
        ended.reset(new unsigned char[inSize + sizeof kEnd]);
        std::memcpy(ended.get(), in, inSize);
        std::memcpy(ended.get() + inSize, kEnd, sizeof kEnd);
        in = ended.get();
        inSize += sizeof kEnd;
    }
    std::unique_ptr<unsigned char[]> out(new unsigned char[length + 1]);
    return !inflateProblem(in, inSize, out.get(), length) && pieceHash(out.get(), length) == hash;
}

void keepPieceBuffersInTheHeap() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(kWholeFileLimit * 2 + (1 << 20)));
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(kZipMemoryBound));
    });
}

std::uint16_t deflaterVersion() {
    return LIBDEFLATE_VERSION_MAJOR << 8 | LIBDEFLATE_VERSION_MINOR;
}

std::vector<DeflateJob> planDeflate(std::uint64_t size) {
    std::uint64_t piece = kPieceSize;
    while ((size + piece - 1) / piece > kMaxRecordPieces)
        piece *= 2;
    if (size <= piece)
        return {DeflateJob{0, size, true}};
    std::vector<DeflateJob> jobs;
    for (std::uint64_t at = 0; at < size; at += piece)
        jobs.push_back(DeflateJob{at, std::min(piece, size - at), false});
    jobs.back().last = true;
    return jobs;
}

std::uint64_t deflateCost(const DeflateJob& job) {
    // The input, and an output that deflate keeps a little below the input's size.
    return 2 * job.length + (job.length >> 8) + 1024;
}

DeflatedPiece runDeflate(const fs::path& file, const DeflateJob& job, int level, const PieceTaker& take) {
    level = std::clamp(level, 1, 9);
    const ReadOnlyFile fd(file);
    if (fd.fd() < 0) {
        if (errno == ENOENT) {
            DeflatedPiece gone;
            gone.status = DeflatedPiece::Missing;
            return gone;
        }
        return failed("cannot read " + file.string() + ": " + std::strerror(errno));
    }
    std::unique_ptr<unsigned char[]> in(new unsigned char[job.length + 1]);
    const long long got = readAt(fd.fd(), in.get(), job.length, job.offset);
    // The last piece also asks for a byte past the end: a file that refuses reads
    // (or claims a size of 0 it does not have) must fail here, not pack as empty.
    unsigned char past = 0;
    if (got < 0 || (job.last && readAt(fd.fd(), &past, 1, job.offset + job.length) < 0))
        return failed("read error in " + file.string() + ": " + std::strerror(errno));
    // A file that shrank since it was listed gives what it still holds.
    const std::size_t length = static_cast<std::size_t>(got);

    DeflatedPiece piece;
    piece.length = length;
    piece.crc = libdeflate_crc32(0, in.get(), length);
    piece.hash = pieceHash(in.get(), length);
    if (take && take(piece)) {
        piece.taken = true;
        return piece;
    }
    if (!deflatePiece(in.get(), length, level, piece) || (!job.last && !makeJoinable(piece)))
        return failed("cannot compress " + file.string());
    piece.deflatedHash = deflatedHash(piece.bytes.get(), piece.size);
    return piece;
}

} // namespace dyx::archive
