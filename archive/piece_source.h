#pragma once

#include "archive/deflate_jobs.h"
#include "archive/piece_record.h"
#include "archive/zip_directory.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace dyx::archive {

/// A proven archive whose pieces a new one can take instead of deflating them again: a
/// piece of the same entry, at the same offset, of the same length and hash, that ended
/// its stream the same way, deflated by the same deflater at the same level, gives
/// exactly the bytes a deflate would give. Its deflated bytes are only taken while they
/// still have the hash the archive recorded when it was made and proven: at the first
/// piece that does not, the archive is damaged and nothing more is taken from it. Safe to
/// ask from any thread.
class PieceSource {
public:
    /// The archive's pieces made at `level`; nothing when it cannot be read or holds no
    /// records of pieces.
    static std::unique_ptr<PieceSource> open(const std::filesystem::path& archive, int level);
    ~PieceSource();
    PieceSource(const PieceSource&) = delete;
    PieceSource& operator=(const PieceSource&) = delete;

    /// Fills the piece's deflated bytes from the archive when it holds the same piece of
    /// the same entry (the piece's hash, length and CRC are already taken); false when it
    /// does not, or cannot be read.
    bool take(const std::string& entry, std::size_t index, const DeflateJob& job, DeflatedPiece& piece) const;

    /// Pieces taken so far.
    std::uint64_t taken() const;

    /// The entry where a piece was found damaged; "" while none was.
    std::string damagedEntry() const;

private:
    struct Piece {
        std::uint64_t fileOffset = 0, dataOffset = 0;
        PieceSummary summary;
        bool last = false;
    };
    PieceSource() = default;
    std::unique_ptr<ReadOnlyFile> file_;
    std::map<std::string, std::vector<Piece>> entries_;
    mutable std::atomic<std::uint64_t> taken_{0};
    mutable std::mutex damage_;
    mutable std::string damagedEntry_;
    mutable std::atomic<bool> damaged_{false};
};

} // namespace dyx::archive
