// Two real processes on one folder: open modes, record, file and append locks exclude
// each other, a refusal sets the network-error flag, concurrent appends keep the table
// and its index whole, and a reader never sees half of a record being written.
#include "tests/common/peer_process.h"
#include "tests/tables/table_test_util.h"

#include <fstream>
#include <memory>

using namespace dyx;
using namespace dyx::tables;

namespace {

class TwoProcesses : public dyx::test::TablesTest {
protected:
    std::string makeTable(const std::string& name,
                          std::vector<FieldDefinition> fields = {{"CODE", 'C', 10, 0}}) {
        const std::string file = (dir / name).string();
        dbCreate(file, fields);
        return file;
    }
};

TEST_F(TwoProcesses, exclusiveAndSharedOpensExcludeEachOther) {
    const std::string file = makeTable("dyx_ctr.net"); // the station file keeps its own extension
    test::PeerProcess peer(DYX_TABLES_PEER);
    ASSERT_EQ(peer("use " + file + " exclusive NET_CTR"), "ok");
    EXPECT_FALSE(dbUseArea(true, "DBFCDX", file, "NET_CTR", true));
    EXPECT_TRUE(NETERR());
    EXPECT_FALSE(dbUseArea(true, "DBFCDX", file, "NET_CTR", false));
    EXPECT_TRUE(NETERR());
    ASSERT_EQ(peer("close"), "ok");

    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "NET_CTR", true));
    EXPECT_FALSE(NETERR());
    EXPECT_EQ(peer("use " + file + " exclusive NET_CTR"), "refused");
    EXPECT_EQ(peer("use " + file + " shared NET_CTR"), "ok");
    dbCloseAll();
    EXPECT_EQ(peer("close"), "ok");
    EXPECT_EQ(peer("use " + file + " exclusive NET_CTR"), "ok");
}

TEST_F(TwoProcesses, recordFileAndAppendLocks) {
    const std::string file = makeTable("t.dbf");
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", true));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(dbAppend());
    dbUnlock();
    test::PeerProcess peer(DYX_TABLES_PEER);
    ASSERT_EQ(peer("use " + file + " shared T"), "ok");
    EXPECT_EQ(peer("lastrec"), "3");

    ASSERT_TRUE(dbGoto(1));
    ASSERT_TRUE(RLock());
    peer("goto 1");
    EXPECT_EQ(peer("rlock"), "false");
    peer("goto 2");
    EXPECT_EQ(peer("rlock"), "true");
    EXPECT_FALSE(FLock()); // the peer holds record 2
    dbUnlock();
    peer("goto 1");
    EXPECT_EQ(peer("rlock"), "true");
    peer("unlock");

    EXPECT_EQ(peer("flock"), "true");
    ASSERT_TRUE(dbGoto(3));
    EXPECT_FALSE(RLock());
    EXPECT_FALSE(FLock());
    EXPECT_FALSE(dbAppend()); // the table lock covers the append lock
    EXPECT_TRUE(NETERR());
    EXPECT_EQ(LastRec(), 3u);
    peer("unlock");

    ASSERT_TRUE(dbAppend());
    EXPECT_FALSE(NETERR());
    EXPECT_EQ(RecNo(), 4u);
    // The peer re-reads the count under its append lock: its record comes after ours.
    EXPECT_EQ(peer("append"), "true 5 false");
    EXPECT_EQ(LastRec(), 5u);
    peer("goto 4");
    EXPECT_EQ(peer("rlock"), "false"); // our appended record stays locked for us
}

TEST_F(TwoProcesses, concurrentAppendsKeepTheTableAndItsIndexWhole) {
    const std::string file = makeTable("t.dbf");
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", false));
    ordCreate("CODE", "code");
    dbCloseAll();
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", true));
    test::PeerProcess peer(DYX_TABLES_PEER);
    ASSERT_EQ(peer("use " + file + " shared T"), "ok");
    constexpr int kEach = 300;
    peer.send("appendmany " + std::to_string(kEach) + " P");
    for (int i = 0; i < kEach; ++i) {
        while (!dbAppend()) {
        }
        FieldPut(1, "T" + std::to_string(i));
        dbUnlock();
    }
    EXPECT_EQ(peer.reply(), "done");
    EXPECT_EQ(LastRec(), 2u * kEach);

    std::vector<std::string> codes;
    ordSetFocus("CODE");
    for (dbGoTop(); !Eof(); dbSkip())
        codes.push_back(FieldGet(1).text());
    EXPECT_EQ(codes.size(), 2u * kEach);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
    EXPECT_EQ(workAreas().current()->verifyOrder(1), std::vector<std::string>{});
}

TEST_F(TwoProcesses, opensThatMeetAnAppendInProgressNeverTakeItForDamage) {
    // One table without companions, one with a memo and tags: thousands of opens, each
    // while the other process appends as fast as it can.
    struct Case {
        const char* name;
        std::vector<FieldDefinition> fields;
        std::vector<std::string> tags;
    };
    const std::vector<Case> cases = {
        {"plain.dbf", {{"CODE", 'C', 10, 0}}, {}},
        {"full.dbf",
         {{"CODE", 'C', 10, 0}, {"NOTE", 'M', 10, 0}},
         {"CODE", "UPPER(CODE)", "RIGHT(CODE,3)", "LEFT(CODE,2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = makeTable(c.name, c.fields);
        ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", false));
        for (std::size_t i = 0; i < c.tags.size(); ++i)
            ordCreate("TAG" + std::to_string(i), c.tags[i]);
        dbCloseAll();

        test::PeerProcess peer(DYX_TABLES_PEER);
        ASSERT_EQ(peer("use " + file + " shared T"), "ok");
        const auto stop = dir / (std::string(c.name) + ".stop");
        peer.send("appenduntil " + stop.string());
        int damaged = 0;
        std::string firstProblem;
        for (int i = 0; i < 3000; ++i) {
            try {
                if (dbUseArea(true, "DBFCDX", file, "R", true))
                    dbCloseArea();
            } catch (const RuntimeError& e) {
                if (firstProblem.empty())
                    firstProblem = e.what();
                ++damaged;
            }
        }
        EXPECT_EQ(damaged, 0) << firstProblem;
        std::ofstream{stop};
        EXPECT_GT(std::stoi(peer.reply()), 0);
    }
}

TEST_F(TwoProcesses, aWriterGetsItsTurnWhileOthersWalkTheIndex) {
    const std::string file = makeTable("busy.dbf", {{"CODE", 'C', 10, 0}, {"N", 'N', 8, 0}});
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", false));
    for (int i = 0; i < 2000; ++i) {
        dbAppend();
        FieldPut(1, "C" + std::to_string(i * 7 % 2000));
        FieldPut(2, static_cast<double>(i));
    }
    ordCreate("CODE", "code");
    ordCreate("N", "n");
    dbCloseAll();

    // Six workstations walk the tags without pause; every update of ours moves keys in
    // both tags and so needs the index to itself. A wait longer than the (generous) limit
    // would ask the user.
    const auto stop = dir / "busy.stop";
    std::vector<std::unique_ptr<test::PeerProcess>> walkers;
    for (int i = 0; i < 6; ++i) {
        walkers.push_back(std::make_unique<test::PeerProcess>(DYX_TABLES_PEER));
        ASSERT_EQ((*walkers.back())("use " + file + " shared T"), "ok");
        walkers.back()->send(std::string("walkuntil ") + (i % 2 ? "CODE " : "N ") + stop.string());
    }
    engineSettings().lockWait = std::chrono::milliseconds(2000);
    int asked = 0;
    setErrorHandler([&](const ErrorRecord&) {
        ++asked;
        return ErrorOutcome::Default;
    });
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", true));
    int written = 0;
    for (int i = 0; i < 200; ++i) {
        dbGoto(static_cast<std::uint32_t>(i * 37 % 2000 + 1));
        ASSERT_TRUE(RLock());
        FieldPut(1, "W" + std::to_string(i));
        FieldPut(2, static_cast<double>(100000 + i));
        dbUnlock();
        ++written;
    }
    std::ofstream{stop};
    for (auto& w : walkers)
        EXPECT_GT(std::stol(w->reply()), 0) << "every walker kept walking";
    EXPECT_EQ(asked, 0) << "no wait for the index ran out";
    EXPECT_EQ(written, 200);
    ordSetFocus("CODE");
    EXPECT_EQ(workAreas().current()->verifyOrder(1), std::vector<std::string>{});
    EXPECT_EQ(workAreas().current()->verifyOrder(2), std::vector<std::string>{});
}

TEST_F(TwoProcesses, aReaderSeesTheOldOrTheNewRecordNeverAMix) {
    // Four fields of 1000 bytes: the record crosses a page boundary of the file.
    std::vector<FieldDefinition> fields;
    for (int i = 0; i < 4; ++i)
        fields.push_back({"F" + std::to_string(i), 'C', 250, 0});
    const std::string file = makeTable("t.dbf", fields);
    // 250-byte fields: the peer's 1000-byte texts are cut to the field.
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", true));
    ASSERT_TRUE(dbAppend());
    for (int f = 1; f <= 4; ++f)
        FieldPut(f, std::string(250, 'A'));
    dbUnlock();
    test::PeerProcess peer(DYX_TABLES_PEER);
    ASSERT_EQ(peer("use " + file + " shared T"), "ok");
    peer.send("rewrite 1 20000");
    int mixed = 0;
    for (int i = 0; i < 20000; ++i) {
        dbSkip(0);
        std::string all;
        for (int f = 1; f <= 4; ++f)
            all += FieldGet(f).text();
        if (all != std::string(1000, 'A') && all != std::string(1000, 'B'))
            ++mixed;
    }
    EXPECT_EQ(peer.reply(), "done");
    EXPECT_EQ(mixed, 0);
}

} // namespace
