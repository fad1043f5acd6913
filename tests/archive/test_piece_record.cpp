#include "archive/deflate_jobs.h"
#include "archive/piece_record.h"

#include <gtest/gtest.h>

using namespace dyx::archive;

namespace {

PieceRecord recordOf(std::size_t pieces) {
    PieceRecord r;
    r.deflaterVersion = 0x010e;
    r.level = 9;
    for (std::size_t k = 0; k < pieces; ++k) {
        const std::string bytes = "piece " + std::to_string(k);
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        r.pieces.push_back({static_cast<std::uint32_t>(4u << 20), static_cast<std::uint32_t>(1000 + k),
                            pieceHash(b, bytes.size()), deflatedHash(b, bytes.size() / 2)});
    }
    return r;
}

} // namespace

// The record goes into a field and comes back whole, among the fields of other programs;
// its room has its size before the pieces are known; one that does not fit a field is
// left out rather than cut.
TEST(PieceRecord, ComesBackFromItsFieldAmongOthers) {
    for (const std::size_t pieces : {std::size_t{0}, std::size_t{1}, std::size_t{16}, kMaxRecordPieces}) {
        const PieceRecord r = recordOf(pieces);
        const std::string field = pieceRecordField(r);
        ASSERT_FALSE(field.empty()) << pieces;
        EXPECT_EQ(pieceRecordRoom(pieces).size(), field.size());
        const std::string others = std::string("UT\x05\x00\x01\x02\x03\x04\x05", 9);
        EXPECT_EQ(pieceRecordIn(others + field + others), r) << pieces;
    }
    EXPECT_EQ(pieceRecordField(recordOf(kMaxRecordPieces + 1)), "");
    EXPECT_EQ(pieceRecordRoom(kMaxRecordPieces + 1), "");

    std::string damaged = pieceRecordField(recordOf(3));
    damaged[2] = static_cast<char>(damaged[2] - 1); // its size no longer fits its pieces
    EXPECT_EQ(pieceRecordIn(damaged), std::nullopt);
    EXPECT_EQ(pieceRecordIn(pieceRecordRoom(3)), std::nullopt) << "room not filled in yet";
    EXPECT_EQ(pieceRecordIn(""), std::nullopt);
}

// A file is cut into pieces of the same size whatever it holds; one that would have more
// pieces than a record holds has pieces twice as large, or four times, so that its record
// fits and a file that grows by a day keeps its pieces.
TEST(PieceRecord, PiecesOfAFileDependOnItsSizeAndFitARecord) {
    const std::uint64_t p = kPieceSize, most = kMaxRecordPieces;
    struct Case {
        std::uint64_t size, pieces, length;
    };
    const Case cases[] = {{0, 1, 0},
                          {p, 1, p},
                          {p + 1, 2, p},
                          {p * most, most, p},
                          {p * most + 1, most / 2 + 1, 2 * p},
                          {p * most * 2 + 1, most / 2 + 1, 4 * p}};
    for (const Case& c : cases) {
        const std::vector<DeflateJob> plan = planDeflate(c.size);
        ASSERT_EQ(plan.size(), c.pieces) << c.size;
        EXPECT_EQ(plan.front().length, c.length) << c.size;
        std::uint64_t at = 0;
        for (const DeflateJob& job : plan) {
            EXPECT_EQ(job.offset, at);
            EXPECT_EQ(job.last, &job == &plan.back());
            at += job.length;
        }
        EXPECT_EQ(at, c.size);
    }
}
