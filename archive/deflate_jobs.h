#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dyx::archive {

// Compressing one file of an archive in pieces that any thread can do, joined in order
// into the entry's one deflate stream.
//
// Every piece is deflated by libdeflate, faster and smaller than zlib at the same level.
// A file up to kWholeFileLimit is one piece. A larger file is cut into blocks of
// kDeflateBlock; each block's stream but the last is made joinable (its final block
// turned into an ordinary one and an empty stored block added, as a sync flush ends),
// so that the blocks joined are one stream. The pieces depend only on the file's size,
// so the archive is the same whatever the number of threads.

constexpr std::uint64_t kWholeFileLimit = 64ull << 20;
constexpr std::uint64_t kDeflateBlock = 4ull << 20;

/// What the pieces in flight (their inputs and outputs, compressing or inflating) may
/// hold at one time, whatever the size of the files: a piece is only given to the
/// threads while the pieces already out leave room for it (one always goes).
constexpr std::uint64_t kZipMemoryBound = 160ull << 20;

/// One piece: a run of the file's bytes.
struct DeflateJob {
    std::uint64_t offset = 0, length = 0;
    bool last = false; ///< the piece that ends the stream
};

struct DeflatedPiece {
    enum Status { Ok, Missing, Failed };
    Status status = Ok;
    std::unique_ptr<unsigned char[]> bytes; ///< the deflate data
    std::size_t size = 0;                   ///< of `bytes`
    std::uint32_t crc = 0;                  ///< of the bytes read
    std::uint64_t length = 0;               ///< bytes read (fewer than asked when the file shrank)
    std::array<unsigned char, 16> hash{};   ///< of the bytes read (pieceHash)
    std::string message;
};

/// Lets the pieces' buffers (up to a few tens of megabytes each) come from the heap and
/// be used again, instead of fresh pages that the system must map and zero for every
/// piece; what the heap keeps stays under the memory bound. The library never changes the
/// allocator's settings of its own accord: each program that packs or unpacks archives
/// calls this at its start, before it starts any thread. Calls after the first do nothing.
void keepPieceBuffersInTheHeap();

/// The deflater's version as the records of pieces name it: libdeflate's major << 8 | minor.
std::uint16_t deflaterVersion();

/// The pieces of a file of this size, in order.
std::vector<DeflateJob> planDeflate(std::uint64_t size);

/// The memory a piece holds at most while it is compressed: its input and its output.
std::uint64_t deflateCost(const DeflateJob& job);

/// Inflates a whole deflate stream that must give exactly `size` bytes and end exactly
/// where its input does: nothing when it does, else what is wrong (a text that follows
/// the entry's name: " is larger than its header says").
const char* inflateProblem(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t size);

/// Gives a piece just read (its length, CRC and hash taken) its deflated bytes from
/// elsewhere; false when it cannot, and the piece is deflated.
using PieceTaker = std::function<bool(DeflatedPiece& piece)>;

/// Reads the piece from the file and deflates it at `level` (1 to 9), unless `take` gives
/// its bytes. Missing when the file has gone; Failed, with a message, when it cannot be
/// read or compressed.
DeflatedPiece runDeflate(const std::filesystem::path& file, const DeflateJob& job, int level,
                         const PieceTaker& take = {});

} // namespace dyx::archive
