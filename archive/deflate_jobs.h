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
// A file is cut into pieces of kPieceSize (one piece when it is no larger); a file that
// would have more than a record of pieces holds is cut into pieces of twice the size,
// four times, and so on, so that a file that grows by a day's records keeps its pieces.
// Each piece's stream but the last is made joinable (its final block turned into an
// ordinary one and an empty stored block added, as a sync flush ends), so that the pieces
// joined are one stream. The pieces depend only on the file's size and bytes, so the
// archive is the same whatever the number of threads, and a piece whose bytes did not
// change deflates to the bytes it had in the last archive.

constexpr std::uint64_t kPieceSize = 128ull << 10;

/// An entry up to this size is inflated in memory in one go; a larger one is streamed.
constexpr std::uint64_t kWholeFileLimit = 64ull << 20;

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
    std::uint64_t deflatedHash = 0;         ///< of `bytes` (deflatedHash)
    bool taken = false;                     ///< `bytes` came from an earlier archive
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

/// Inflates one piece's stream on its own (a piece that is not the last is given the end
/// of a stream first) and checks it gives exactly `length` bytes of this hash.
bool pieceInflatesTo(const unsigned char* in, std::size_t inSize, bool last, std::size_t length,
                     const std::array<unsigned char, 16>& hash);

/// Inflates a whole deflate stream that must give exactly `size` bytes and end exactly
/// where its input does: nothing when it does, else what is wrong (a text that follows
/// the entry's name: " is larger than its header says").
const char* inflateProblem(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t size);

/// Gives a piece just read (its length, CRC and hash taken) its deflated bytes and their
/// hash from elsewhere; false when it cannot, and the piece is deflated.
using PieceTaker = std::function<bool(DeflatedPiece& piece)>;

/// Reads the piece from the file and deflates it at `level` (1 to 9), unless `take` gives
/// its bytes. Missing when the file has gone; Failed, with a message, when it cannot be
/// read or compressed.
DeflatedPiece runDeflate(const std::filesystem::path& file, const DeflateJob& job, int level,
                         const PieceTaker& take = {});

} // namespace dyx::archive
