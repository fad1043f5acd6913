/*
 * Indexes the pieces recorded in an earlier archive so that a new backup can copy a piece's
 * deflated bytes instead of deflating it again. open keeps only entries whose record matches the
 * current deflater, its version and level, and whose pieces add up to the entry. take then hands
 * out a piece's bytes only when the new job and the piece just read match it exactly, and checks
 * those bytes against their recorded hash. The first read or hash failure marks the whole source
 * damaged, after which it gives nothing.
 */
#include "archive/piece_source.h"

#include "archive/zip_directory.h"

namespace dyx::archive {

std::unique_ptr<PieceSource> PieceSource::open(const std::filesystem::path& archive, int level) {
    const ZipDirectory directory = readZipDirectory(archive);
    if (!directory.ok())
        return nullptr;
    std::unique_ptr<PieceSource> source(new PieceSource);
    source->file_ = std::make_unique<ReadOnlyFile>(archive);
    if (source->file_->fd() < 0)
        return nullptr;
    for (const ZipDirectoryRecord& r : directory.records) {
        const auto record = pieceRecordIn(r.extra);
        // Only deflated, unencrypted entries made by this deflater version at this level are used,
        // so that taken bytes equal what deflating would give.
        if (!record || record->deflater != 1 || record->deflaterVersion != deflaterVersion() ||
            record->level != level || r.method != 8 || (r.flags & 1))
            continue;
        const auto start = entryDataOffset(source->file_->fd(), r);
        if (!start)
            continue;
        std::uint64_t data = *start;
        // Example: pieces of 131072, 131072 and 5000 bytes deflated to 40000, 41000 and 1500 get
        // file offsets 0, 131072 and 262144 and data at D, D+40000 and D+81000; the entry must
        // then be 267144 bytes, 82500 compressed.
        std::uint64_t fileOffset = 0, deflated = 0;
        std::vector<Piece> pieces;
        for (std::size_t k = 0; k < record->pieces.size(); ++k) {
            const PieceSummary& p = record->pieces[k];
            pieces.push_back({fileOffset, data, p, k + 1 == record->pieces.size()});
            fileOffset += p.length;
            data += p.deflated;
            deflated += p.deflated;
        }
        // A record that does not add up to its entry is not believed.
        if (fileOffset == r.size && deflated == r.compressedSize)
            source->entries_[r.name] = std::move(pieces);
    }
    // With no usable entry there is no source at all.
    if (source->entries_.empty())
        return nullptr;
    return source;
}

PieceSource::~PieceSource() = default;

bool PieceSource::take(const std::string& entry, std::size_t index, const DeflateJob& job,
                       DeflatedPiece& piece) const {
    if (damaged_)
        return false;
    const auto found = entries_.find(entry);
    if (found == entries_.end() || index >= found->second.size())
        return false;
    const Piece& p = found->second[index];
    // Everything that fixes the deflated bytes must agree: position in the file, length read,
    // whether the piece ends the stream, and the hash of its bytes.
    if (p.fileOffset != job.offset || p.summary.length != piece.length || p.last != job.last ||
        p.summary.hash != piece.hash)
        return false;
    // Room for a joinable piece's tail, as the deflater leaves it.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[p.summary.deflated + 8]);
    if (!readArchiveBytes(file_->fd(), bytes.get(), p.summary.deflated, p.dataOffset) ||
        deflatedHash(bytes.get(), p.summary.deflated) != p.summary.deflatedHash) {
        // Only the first damaged entry is kept; from then on every take fails at its first check.
        const std::lock_guard<std::mutex> lock(damage_);
        if (!damaged_.exchange(true))
            damagedEntry_ = entry;
        return false;
    }
    piece.bytes = std::move(bytes);
    piece.size = p.summary.deflated;
    piece.deflatedHash = p.summary.deflatedHash;
    ++taken_;
    return true;
}

std::uint64_t PieceSource::taken() const {
    return taken_;
}

std::string PieceSource::damagedEntry() const {
    const std::lock_guard<std::mutex> lock(damage_);
    return damagedEntry_;
}

} // namespace dyx::archive
