// Several workstations writing one table at once, each a real process of its own: the
// index, the memos and every counter must come out exactly as the workers' logs say.
#include "tables/byte_order.h"
#include "tests/common/peer_process.h"
#include "tests/tables/table_test_util.h"
#include "tests/tables/torture.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace dyx;
namespace torture = dyx::test::torture;

struct Case {
    int processes;
    std::uint64_t operations;
    std::uint64_t seed;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.processes << " processes x " << c.operations << " operations, seed " << c.seed;
}

class ManyWriters : public test::TablesTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ManyWriters, everyTagCounterAndMemoComesOutAsTheLogsSay) {
    const Case c = GetParam();
    constexpr std::uint32_t kRecords = 300;
    const auto table = dir / "shared.dbf";
    torture::makeTable(table, kRecords);

    std::vector<std::unique_ptr<test::PeerProcess>> workers;
    std::vector<std::filesystem::path> logs;
    for (int i = 1; i <= c.processes; ++i) {
        logs.push_back(dir / ("worker" + std::to_string(i) + ".log"));
        workers.push_back(std::make_unique<test::PeerProcess>(DYX_TABLES_PEER));
        std::ostringstream command;
        command << "torture " << table.string() << " " << i << " " << c.seed << " " << c.operations << " "
                << logs.back().string();
        workers.back()->send(command.str());
    }
    for (std::size_t i = 0; i < workers.size(); ++i) {
        EXPECT_EQ(workers[i]->reply(), "done " + std::to_string(c.operations) + " 0");
        for (const auto& error : torture::readFigures(logs[i]).firstErrors)
            ADD_FAILURE() << "worker " << i + 1 << ": " << error;
    }

    const auto result = torture::check(table, kRecords, logs, DYX_ROUND_TRIP_SCRIPT);
    EXPECT_GT(result.increments, c.operations) << "the workers changed the table";
    EXPECT_GT(result.records, kRecords) << "and appended to it";
    std::string problems;
    for (std::size_t i = 0; i < result.problems.size() && i < 20; ++i)
        problems += result.problems[i] + "\n";
    EXPECT_TRUE(result.problems.empty()) << result.problems.size() << " problems:\n" << problems;
}

// Fixed seeds: a run that fails can be run again as it was (the workers' timing still
// varies). A seed that once found a fault stays here as a case of its own.
INSTANTIATE_TEST_SUITE_P(Workstations, ManyWriters,
                         ::testing::Values(Case{3, 4000, 1}, Case{5, 2500, 2}, Case{2, 4000, 3}));

// The change counter of an index (big-endian, at offset 8 of its header).
std::uint32_t changeCounter(const std::filesystem::path& cdx) {
    const std::string header = test::readBytes(cdx);
    return header.size() < 12 ? 0 : tables::be32(tables::bytes(header.data() + 8));
}

using WriterKilled = test::TablesTest;

TEST_F(WriterKilled, halfWayLeavesReadersReadingAndTheNextWriterWriting) {
    const auto table = dir / "shared.dbf";
    torture::makeTable(table, 300);
    const auto cdx = dir / "shared.cdx";
    {
        // Killed after the new page of a split is written, before anything points at it:
        // keys that all go to the last leaf of the tag split it soon.
        test::PeerProcess peer(DYX_TABLES_PEER);
        ASSERT_EQ(peer("use " + table.string() + " shared T"), "ok");
        ASSERT_EQ(peer("stopat split-new-page TXT"), "ok");
        bool died = false;
        for (int r = 1; r <= 300 && !died; ++r) {
            ASSERT_EQ(peer("goto " + std::to_string(r)), "ok");
            ASSERT_EQ(peer("rlock"), "true");
            ASSERT_EQ(peer("put TXT ZZZZZZZZ" + std::to_string(1000 + r)), "ok");
            died = peer("unlock") == "<peer gone>";
        }
        ASSERT_TRUE(died);
        ASSERT_EQ(peer.finish(), 3) << "the helper did not stop at the split";
    }
    ASSERT_EQ(changeCounter(cdx) % 2, 1u) << "a change was under way when it died";

    // Nobody writes now: readers do not wait for the dead writer for ever, and read the
    // tree as it stands (whole: the new page is not linked in yet).
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", table.string(), "T", true));
    ordSetFocus("TXT");
    std::uint32_t walked = 0;
    for (dbGoTop(); !Eof(); dbSkip())
        ++walked;
    EXPECT_GE(walked, 299u) << "the record being written when it died may lack its key";
    // The next writer finishes a change of its own and leaves the counter quiet again.
    dbGoto(300);
    ASSERT_TRUE(RLock());
    FieldPut(2, std::string("AAAA"));
    dbUnlock();
    EXPECT_EQ(changeCounter(cdx) % 2, 0u);
    EXPECT_TRUE(dbSeek(std::string("AAAA")));
    EXPECT_EQ(RecNo(), 300u);
}

} // namespace
