// The shared table helpers against a second process holding tables and locks. Every
// wait runs on the fake clock: the times asserted are the pauses the helpers took.
#include "core/runtime_error.h"
#include "support/shared_settings.h"
#include "table_helpers/net_helpers.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"
#include "tests/common/fake_clock.h"
#include "tests/common/peer_process.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

// This follows the table name in the retry question of NET_USE and the locks, after "O ficheiro "
// and the alias.
const char* const kLocked = ".DBF está bloqueado por outro utilizador.\r\n\r\n   Tenta novamente ?";

// Notes when each question came, on the fake clock, and lets a test act after a number
// of wait windows or of window refreshes (what the other workstation does meanwhile).
class WaitingKit : public test::ScriptedKit {
public:
    explicit WaitingKit(test::FakeClock& clock) : clock_(clock) {}

    // The fake-clock seconds slept when each yes/no question came, which shows how long a helper
    // waited before asking.
    std::vector<double> askedAt;
    // This is called after each wait window with the count of windows so far, starting at 1.
    std::function<void(int)> afterWaitWindow;
    // This is called after each refresh with the scripted kit's running refresh count.
    std::function<void(int)> afterRefresh;
    std::function<void()> onQuestion; ///< what the other workstation does while the user reads
    // Counts wait windows for afterWaitWindow; it is never reset within a test.
    int waitWindows = 0;

    bool messageBox(const BoxRequest& box) override {
        // Only yes/no boxes are questions. A stop box, such as the missing-table message, is not
        // timed.
        if (box.buttons == BoxButtons::YesNo) {
            askedAt.push_back(clock_.sleptSeconds());
            if (onQuestion)
                onQuestion();
        }
        return ScriptedKit::messageBox(box);
    }
    void runWithWaitWindow(const WaitRequest& request,
                           const std::function<void(WaitWindow&)>& action) override {
        // The base kit records the window first, so the hook sees the window already counted and
        // closed.
        ScriptedKit::runWithWaitWindow(request, action);
        if (afterWaitWindow)
            afterWaitWindow(++waitWindows);
    }
    void refresh() override {
        ScriptedKit::refresh();
        if (afterRefresh)
            afterRefresh(refreshes);
    }

private:
    test::FakeClock& clock_;
};

// Pauses add up in slices of the fake clock; the sum carries rounding of its own.
void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    // Each pause is a slice of 0.2 s, and fifteen of them added as doubles need not give exactly
    // 3.0. The 1e-6 tolerance absorbs that.
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << "question " << i + 1;
}

class NetHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        // FIRM gets three records and OTHER one, both in the Dbfs folder of the sandbox.
        fs::create_directories(box.work() / "Dbfs");
        makeTable("FIRM", {"ALFA", "BETA", "GAMA"});
        makeTable("OTHER", {"UM"});
    }
    // Closing every area keeps tables from one test held open into the next.
    void TearDown() override { dbCloseAll(); }

    // A table of names with the tag NAME and the tag "apagados" of the deleted records.
    void makeTable(const std::string& name, const std::vector<std::string>& names) {
        const std::string file = "Dbfs\\" + name;
        dbCreate(file, {{"NAME", 'C', 10, 0}});
        // The open is exclusive, under an alias of its own, while the tags are built and the
        // records added.
        ASSERT_TRUE(dbUseArea(true, "", file, name + "_MAKE", false));
        ordCreate("NAME", "NAME");
        // A deleted record gets the key "0" and a live one "1", so deleted records come first in
        // this tag.
        ordCreate("apagados", "IIF(DELETED(),\"0\",\"1\")");
        for (const auto& n : names) {
            ASSERT_TRUE(dbAppend());
            FieldPut(1, n);
        }
        dbCloseArea();
    }

    test::PeerProcess peer() {
        // The peer gets this process's drive description, so the same "Dbfs\\" names reach the
        // same files.
        return test::PeerProcess(DYX_TABLES_PEER, {{"DYX_DRIVES", os::drives().describe()}});
    }

    test::Sandbox box;
    test::FakeClock fakeClock;
    WaitingKit kit{fakeClock};
};

TEST(TrueAlias, IsTheBaseNameWithoutFolderDriveOrExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\DADOS\\firm.dbf", "firm"},
        {"Dbfs\\Dyx_Ctr.Net", "Dyx_Ctr"},
        {"archive.2004.dbf", "archive"},
        {"C:firm", "firm"},
        {"\\\\SERVER\\D\\Firm.Dbf", "Firm"},
        {"firm", "firm"},
        {"", ""},
    };
    // Everything up to the last backslash or colon is dropped, and so is everything from the first
    // dot. An empty name gives an empty alias.
    for (const auto& [file, alias] : cases)
        EXPECT_EQ(TRUE_ALIAS(file), alias) << file;
}

TEST_F(NetHelpers, NetUseOfAMissingTableSaysSoOnceAndGivesFalse) {
    // A missing table is reported at once: no try is repeated and no pause is taken.
    EXPECT_FALSE(NET_USE("Dbfs\\firmas"));
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].text, "O ficheiro FIRMAS não foi encontrado !");
    // The caption is the upper-cased path with .DBF added, after a leading space.
    EXPECT_EQ(kit.boxes()[0].caption, " DBFS\\FIRMAS.DBF");
    EXPECT_EQ(kit.boxes()[0].icon, BoxIcon::Stop);
    EXPECT_EQ(fakeClock.sleptSeconds(), 0);
}

TEST_F(NetHelpers, NetUseOpensSharedOrExclusiveUnderTheAliasAndReplacesAnAreaOfThatAlias) {
    // OTHER is opened shared under the alias FIRM.
    ASSERT_TRUE(NET_USE("Dbfs\\other", shared().SHARED, 2, "", "FIRM"));
    const int first = Select("FIRM");
    ASSERT_TRUE(NET_USE("Dbfs\\firm.dbf", shared().EXCLUSIVE));
    EXPECT_EQ(Select("FIRM"), first) << "the area of the alias is closed, then the first free one taken";
    // Three records shows that the area now holds FIRM and not OTHER.
    EXPECT_EQ(LastRec(), 3u) << "FIRM itself is now open under the alias";
    auto other = peer();
    // The exclusive open keeps the peer out, which the peer reports as "refused".
    EXPECT_EQ(other("use Dbfs\\FIRM.DBF shared FIRM"), "refused");
    EXPECT_TRUE(kit.boxes().empty());
}

TEST_F(NetHelpers, NetUseAgainstATableHeldExclusivelyTriesForItsWaitThenAsksAndYesGivesTwoSecondsMore) {
    auto other = peer();
    ASSERT_EQ(other("use Dbfs\\FIRM.DBF exclusive FIRM"), "ok");
    // This area takes the alias before the call, so NET_USE has to close it first.
    ASSERT_TRUE(dbUseArea(true, "", "Dbfs\\OTHER", "FIRM")); // an area of the same alias
    kit.answer(true);
    // The first answer asks for more time and the second gives up, so NET_USE gives false.
    kit.answer(false);

    EXPECT_FALSE(NET_USE("Dbfs\\firm", shared().SHARED, 3));

    // Tries at 0, 0.2 ... 2.8 s, each followed by a pause: the question at 3 s.
    expectTimes(kit.askedAt, {3.0, 5.0});
    const auto boxes = kit.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, std::string("O ficheiro FIRM") + kLocked);
    EXPECT_EQ(boxes[0].caption, " Escolha uma opção");
    // With a wait of 3 s, tries are silent; only the question shows.
    EXPECT_TRUE(kit.eventsOf("wait").empty()) << "a wait with a deadline shows no wait window";
    EXPECT_EQ(Select("FIRM"), 0) << "the area NET_USE closed before trying stays closed";

    other.finish();
    EXPECT_TRUE(NET_USE("Dbfs\\firm", shared().SHARED, 3));
    // No time is added, since the open succeeds without a pause.
    EXPECT_NEAR(fakeClock.sleptSeconds(), 5.0, 1e-6) << "a free table opens at the first try";
}

TEST_F(NetHelpers, NetUseWithoutAWaitNeverAsksAndShowsAWaitWindowPerTry) {
    auto other = peer();
    ASSERT_EQ(other("use Dbfs\\FIRM.DBF exclusive FIRM"), "ok");
    // The peer lets go after the third refused try, so the fourth try opens the table.
    kit.afterWaitWindow = [&](int n) {
        if (n == 3) {
            ASSERT_EQ(other("close FIRM"), "ok");
        }
    };

    // A wait of 0 means NET_USE keeps trying and never asks.
    EXPECT_TRUE(NET_USE("Dbfs\\firm", shared().SHARED, 0));

    EXPECT_TRUE(kit.boxes().empty());
    const auto waits = kit.eventsOf("wait");
    ASSERT_EQ(waits.size(), 3u);
    for (const auto& w : waits) {
        EXPECT_EQ(w.box.caption, "Aguarde por favor ...");
        EXPECT_EQ(w.text, "O ficheiro FIRM está bloqueado por outro utilizador.");
    }
    // Per refused try: the 3-second wait window, then two pauses of 0.2 s.
    EXPECT_NEAR(fakeClock.sleptSeconds(), 3 * 3.4, 1e-6);
}

TEST_F(NetHelpers, UseFileAsksWithItsOwnWordsAfterItsWaitAndNoRetryGivesUpAfterOneTry) {
    auto other = peer();
    ASSERT_EQ(other("use Dbfs\\FIRM.DBF exclusive FIRM"), "ok");

    // The last argument allows one try only: it fails at once with no question and no pause.
    EXPECT_FALSE(USE_FILE("Dbfs\\firm", "", 1, true, 1, "", true));
    EXPECT_TRUE(kit.boxes().empty());
    EXPECT_EQ(fakeClock.sleptSeconds(), 0) << "one try, no pause";

    kit.answer(true);
    kit.answer(false);
    // The default wait is 1 s. A yes gives one second more, so the questions come at 1 s and 2 s.
    EXPECT_FALSE(USE_FILE("Dbfs\\firm"));
    expectTimes(kit.askedAt, {1.0, 2.0});
    const auto boxes = kit.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The caption uses the base name as given, while the text names the upper-cased path with
    // .DBF.
    EXPECT_EQ(boxes[0].caption, " Erro de acesso: firm");
    EXPECT_EQ(boxes[0].text, "O ficheiro \"DBFS\\FIRM.DBF\" encontra-se bloqueado\r\n"
                             "por outro utilizador ou processo.\r\n\r\n"
                             "Certifique-se de que o programa não está a ser usado\r\n"
                             "por mais nenhum utilizador e repita a operação.\r\n\r\n"
                             "     Deseja tentar novamente a operação ?");
}

TEST_F(NetHelpers, UseFileOpensWithTheIndexOrderedByNumberOrTagAndSaysWhenTheTableIsMissing) {
    struct Case {
        Value order;
        int expected;
    };
    // Order 1 and the tag NAME both give order 1; order 2 and the tag "apagados" give order 2.
    const Case cases[] = {{1, 1}, {2, 2}, {"apagados", 2}, {"NAME", 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(USE_FILE("Dbfs\\firm", "", c.order, false));
        EXPECT_EQ(IndexOrd(), c.expected);
        // Each open leaves the table at the top of the order set. With no record deleted, every
        // order starts at record 1.
        EXPECT_EQ(RecNo(), 1u);
        // NUSE_FILE gives 1 where USE_FILE gives true, and 0 where it gives false.
        EXPECT_EQ(NUSE_FILE("Dbfs\\firm.dbf", "", c.order, false), 1);
    }
    EXPECT_FALSE(USE_FILE("Dbfs\\nada"));
    EXPECT_EQ(NUSE_FILE("Dbfs\\nada"), 0);
    const auto boxes = kit.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Each of the two missing-table calls shows its own box.
    EXPECT_EQ(boxes[0].text, "O ficheiro DBFS\\NADA.DBF não foi encontrado !");
    EXPECT_EQ(boxes[0].caption, " Atenção");
}

TEST_F(NetHelpers, UseFileReusesASharedAreaWithoutOpeningTheFileAgain) {
    ASSERT_TRUE(USE_FILE("Dbfs\\firm", "", 0));
    const int area = Select();
    // Moving away from the top shows, at 645, that the reused area is positioned again.
    dbGoto(3);
    // Were the table opened again, it would now be missing.
    for (const char* ext : {".dbf", ".cdx"})
        fs::rename(box.work() / "Dbfs" / ("FIRM" + std::string(ext)),
                   box.work() / "Dbfs" / ("GONE" + std::string(ext)));

    // Reusing the area only sets the order and goes to the top.
    ASSERT_TRUE(USE_FILE("Dbfs\\firm", "", "NAME"));
    EXPECT_EQ(Select(), area);
    EXPECT_EQ(IndexOrd(), 1);
    EXPECT_EQ(FieldGet(1).text(), "ALFA      ") << "at the top of the order";
    EXPECT_TRUE(kit.boxes().empty());

    auto other = peer();
    EXPECT_EQ(other("use Dbfs\\GONE.DBF shared GONE"), "ok");
    EXPECT_EQ(other("goto 1"), "ok");
    // The peer locks record 1 of the renamed table, so nothing of this process is still locking
    // it.
    EXPECT_EQ(other("rlock"), "true") << "the probe lock was released";

    // Not shared: always a fresh open, which now misses the file.
    EXPECT_FALSE(USE_FILE("Dbfs\\firm", "", 1, false));
    EXPECT_EQ(Select("FIRM"), 0);
    ASSERT_EQ(kit.boxes().size(), 1u);
}

TEST_F(NetHelpers, RecLockTriesTwelveTimesInTwoPointTwoSecondsThenAsks) {
    ASSERT_TRUE(NET_USE("Dbfs\\firm"));
    EXPECT_TRUE(REC_LOCK()) << "a free record locks at once";
    // A free record takes no pause.
    EXPECT_EQ(fakeClock.sleptSeconds(), 0);
    dbUnlock();

    auto other = peer();
    ASSERT_EQ(other("use Dbfs\\FIRM.DBF shared FIRM"), "ok");
    ASSERT_EQ(other("goto 1"), "ok");
    ASSERT_EQ(other("rlock"), "true");
    kit.answer(true);
    kit.answer(false);

    EXPECT_FALSE(REC_LOCK());

    // One try at once, then eleven while 2, less 0.2 at a time, stays above 0.
    expectTimes(kit.askedAt, {2.2, 4.4});
    EXPECT_EQ(kit.boxes()[0].text, "Registo em uso por outro utilizador.\r\n\r\n   Tenta novamente ?");
}

TEST_F(NetHelpers, RecLockWithoutAWaitTriesUntilTheRecordIsFree) {
    ASSERT_TRUE(NET_USE("Dbfs\\firm"));
    auto other = peer();
    ASSERT_EQ(other("use Dbfs\\FIRM.DBF shared FIRM"), "ok");
    ASSERT_EQ(other("goto 1"), "ok");
    ASSERT_EQ(other("rlock"), "true");
    bool released = false;
    // The peer lets go at the 100th refresh, so the loop must refresh on its tries. The flag makes
    // sure it closes only once.
    kit.afterRefresh = [&](int n) {
        if (n == 100 && !released) {
            released = true;
            ASSERT_EQ(other("close FIRM"), "ok");
        }
    };
    // A wait of 0 keeps trying until the lock holds, with no question.
    EXPECT_TRUE(REC_LOCK(0));
    EXPECT_TRUE(released);
    EXPECT_TRUE(kit.boxes().empty());
}

TEST_F(NetHelpers, FileLockAndAddRecAskTheirOwnQuestions) {
    ASSERT_TRUE(NET_USE("Dbfs\\firm"));
    auto other = peer();
    ASSERT_EQ(other("use Dbfs\\FIRM.DBF shared FIRM"), "ok");
    ASSERT_EQ(other("flock"), "true");
    kit.answer(false);
    kit.answer(false);

    // FILE_LOCK asks after its own 0.4 s.
    EXPECT_FALSE(FILE_LOCK(0.4));
    // ADD_REC keeps the 2.2 s schedule of REC_LOCK, so its question comes at 2.6 s on the clock.
    EXPECT_FALSE(ADD_REC());
    expectTimes(kit.askedAt, {0.4, 0.4 + 2.2});
    EXPECT_EQ(LastRec(), 3u) << "a refused append leaves the table as it was";

    const auto boxes = kit.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, std::string("O ficheiro 'FIRM") +
                                 ".DBF' está bloqueado por outro utilizador.\r\n\r\n"
                                 "   Tenta novamente ?");
    EXPECT_EQ(boxes[1].text,
              "Inserção de registos bloqueada por outro utilizador.\r\n\r\n   Tenta novamente ?");

    other.finish();
    // Once the peer is gone, both succeed with no question, and the append adds record 4.
    EXPECT_TRUE(FILE_LOCK());
    EXPECT_TRUE(ADD_REC());
    EXPECT_EQ(LastRec(), 4u);
}

// Whatever another workstation holds: the user answers "Sim" (try again) while it lets go,
// and the operation then goes through, after exactly that one question.
TEST_F(NetHelpers, YesToTryAgainTriesAgainAndGoesThroughOnceTheOtherLetsGo) {
    struct Kind {
        const char* name;
        std::vector<std::string> held; ///< what the other process does to hold it
        std::function<bool()> operation;
    };
    const std::vector<Kind> kinds = {
        {"an open refused",
         {"use Dbfs\\FIRM.DBF exclusive FIRM"},
         [] { return NET_USE("Dbfs\\firm", shared().SHARED, 1); }},
        {"a record lock", {"use Dbfs\\FIRM.DBF shared FIRM", "goto 1", "rlock"}, [] { return REC_LOCK(); }},
        {"a file lock", {"use Dbfs\\FIRM.DBF shared FIRM", "flock"}, [] { return FILE_LOCK(0.4); }},
        {"an append", {"use Dbfs\\FIRM.DBF shared FIRM", "flock"}, [] { return ADD_REC(); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        // The other operations need FIRM already open; the refused open is itself the operation
        // under test.
        if (std::string(k.name) != "an open refused") {
            ASSERT_TRUE(NET_USE("Dbfs\\firm"));
        }
        auto other = peer();
        for (const auto& command : k.held) {
            // Every peer command answers "ok" or "true" when it works, so "false" means the peer
            // failed to take its hold.
            ASSERT_NE(other(command), "false");
        }
        // The peer lets go while the question is on screen, so the retry after the yes answer goes
        // through.
        kit.onQuestion = [&] { ASSERT_EQ(other("close FIRM"), "ok"); };
        kit.askedAt.clear();
        kit.answer(true);

        EXPECT_TRUE(k.operation());
        EXPECT_EQ(kit.askedAt.size(), 1u);
        kit.onQuestion = nullptr;
        // Closing every area leaves the next kind with nothing open. The peer ends with this
        // iteration.
        dbCloseAll();
    }
}

TEST_F(NetHelpers, NewRecAppendsWhenNothingIsDeletedAndReusesADeletedRecordWithItsOldValues) {
    ASSERT_TRUE(USE_FILE("Dbfs\\firm", "", "NAME"));
    // With no deleted record, NEW_REC appends record 4 and stays on it.
    ASSERT_TRUE(NEW_REC());
    EXPECT_EQ(LastRec(), 4u);
    EXPECT_EQ(RecNo(), 4u);
    dbUnlock();

    dbGoto(2);
    ASSERT_TRUE(RLock());
    dbDelete();
    dbUnlock();
    // Record 2 is deleted and the table is left at the top, to show that NEW_REC finds the deleted
    // record itself.
    dbGoTop();

    ASSERT_TRUE(NEW_REC());
    // The deleted record is recalled and reused in place. Its old field values stay as they were.
    EXPECT_EQ(RecNo(), 2u);
    EXPECT_FALSE(Deleted());
    EXPECT_EQ(FieldGet(1).text(), "BETA      ");
    EXPECT_EQ(LastRec(), 4u) << "nothing appended";
    // The order in force before the call is given back.
    EXPECT_EQ(IndexOrd(), 1) << "the order is given back";
    EXPECT_TRUE(tables::engineSettings().deletedHidden);
    // This writes the reuse so the peer sees it.
    dbCommit();

    auto other = peer();
    ASSERT_EQ(other("use Dbfs\\FIRM.DBF shared FIRM"), "ok");
    ASSERT_EQ(other("goto 2"), "ok");
    // NEW_REC leaves the record it gives back locked, so the peer's lock fails.
    EXPECT_EQ(other("rlock"), "false") << "the reused record is locked";
}

TEST_F(NetHelpers, NewRecGivesFalseAndAppendsNothingWhenTheDeletedRecordIsLocked) {
    ASSERT_TRUE(USE_FILE("Dbfs\\firm"));
    dbGoto(3);
    ASSERT_TRUE(RLock());
    dbDelete();
    dbUnlock();
    dbCommit();
    auto other = peer();
    ASSERT_EQ(other("use Dbfs\\FIRM.DBF shared FIRM"), "ok");
    ASSERT_EQ(other("goto 3"), "ok");
    ASSERT_EQ(other("rlock"), "true");
    // This is the answer to the lock question for the deleted record, which the peer holds.
    kit.answer(false);

    EXPECT_FALSE(NEW_REC());

    // NEW_REC neither appends nor takes another record when the deleted one is locked.
    EXPECT_EQ(LastRec(), 3u);
    EXPECT_TRUE(tables::engineSettings().deletedHidden);
    // The flag is switched off before going to record 3, so its deleted mark can be checked.
    tables::engineSettings().deletedHidden = false;
    dbGoto(3);
    EXPECT_TRUE(Deleted());
}

TEST_F(NetHelpers, CloseAllKeepsTheStationFileAndEveryAliasThatIsPartOfAKeptName) {
    struct Case {
        // The empty case calls CLOSE_ALL with no arguments. Otherwise the first and third
        // arguments come from this list.
        std::vector<std::string> keep; ///< empty: the defaults
        std::vector<std::string> open;
    };
    const Case cases[] = {
        {{}, {"NET_CTR", "NET"}},
        {{"", ""}, {}},
        {{"firm", ""}, {"FIRM"}},
        {{"firm", "NET_CTR"}, {"FIRM", "NET_CTR", "NET"}},
    };
    for (const auto& c : cases) {
        for (const char* alias : {"FIRM", "NET_CTR", "NET", "OTHER"})
            ASSERT_TRUE(
                dbUseArea(true, "", alias == std::string("FIRM") ? "Dbfs\\FIRM" : "Dbfs\\OTHER", alias));
        if (c.keep.empty())
            CLOSE_ALL();
        else
            CLOSE_ALL(c.keep[0], false, c.keep[1]);
        std::vector<std::string> open;
        // The open aliases are collected in area order, which is the order they were opened in.
        for (int area = 1; area <= 255; ++area)
            if (!Alias(area).empty())
                open.push_back(Alias(area));
        EXPECT_EQ(open, c.open);
        dbCloseAll();
    }
}

TEST_F(NetHelpers, CloseLikeClosesByPrefixAndCloseFileByAliasLeavingTheSelection) {
    for (const char* alias : {"TMP1", "FIRM", "tmp2", "NET_CTR"})
        ASSERT_TRUE(dbUseArea(true, "", "Dbfs\\OTHER", alias));
    // The prefix matches whatever its case, so TMP1 and tmp2 both close.
    CLOSE_LIKE("tmp");
    EXPECT_EQ(Select("TMP1"), 0);
    EXPECT_EQ(Select("TMP2"), 0);
    EXPECT_NE(Select("FIRM"), 0);

    dbSelectArea("NET_CTR");
    const int selected = Select();
    EXPECT_TRUE(CLOSE_FILE("firm"));
    // Closing another area leaves the current selection where it was.
    EXPECT_EQ(Select(), selected);
    // A second close of the same alias finds nothing and gives false, as does an empty alias.
    EXPECT_FALSE(CLOSE_FILE("firm"));
    EXPECT_FALSE(CLOSE_FILE(""));
    // NET_CTR stays open and selected.
    EXPECT_TRUE(Used());

    CLOSE_LIKE("");
    EXPECT_FALSE(Used()) << "an empty prefix closes the station file too";
}

TEST_F(NetHelpers, SelectingByAlias) {
    ASSERT_TRUE(USE_FILE("Dbfs\\firm", "", 0));
    ASSERT_TRUE(USE_FILE("Dbfs\\other", "", 0));
    const int firm = Select("FIRM");
    const int other = Select("OTHER");

    EXPECT_FALSE(SEL_FILE("nada"));
    // An alias that is not open leaves the selection as it was.
    EXPECT_EQ(Select(), other) << "an alias not open leaves the selection";
    // The tag name picks order 2 of FIRM as it selects the area.
    EXPECT_TRUE(SEL_FILE("firm", Value("apagados")));
    EXPECT_EQ(Select(), firm);
    EXPECT_EQ(IndexOrd(), 2);
    ZSELECT(other);
    EXPECT_TRUE(SEL_FILE("firm"));
    EXPECT_EQ(Select(), firm);
    // With no order given, the order set before stays.
    EXPECT_EQ(IndexOrd(), 2) << "no order given, none set";
    EXPECT_TRUE(SEL_FILE("firm", Value(1)));
    EXPECT_EQ(IndexOrd(), 1);

    EXPECT_TRUE(SEL_ALIAS("other"));
    EXPECT_EQ(Select(), other);
    // SEL_ALIAS matches the alias whatever its case.
    EXPECT_TRUE(SEL_ALIAS("OTHER"));
    EXPECT_FALSE(SEL_ALIAS("nada"));
    EXPECT_EQ(Select(), other);

    // ZSELECT takes either an area number or an alias.
    ZSELECT(firm);
    EXPECT_EQ(Select(), firm);
    ZSELECT("other");
    EXPECT_EQ(Select(), other);
}

} // namespace
