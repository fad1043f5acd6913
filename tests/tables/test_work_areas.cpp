// The work areas as the rest of the program uses them: areas and aliases, moving with
// deleted records hidden, seeking, orders, and the locks and open modes that two areas
// of one process see of each other exactly as two processes do.
#include "tables/table_error.h"
#include "tests/tables/table_test_util.h"

using namespace dyx;
using namespace dyx::tables;

namespace {

// Builds small CODE/N tables in the fixture's folder and lists record numbers in the current
// order.
class WorkAreasTest : public dyx::test::TablesTest {
protected:
    // CODE C(4) with records "R1".."Rn"; the listed ones deleted.
    std::string makeTable(const std::string& name, int records, std::vector<int> deleted = {}) {
        const std::string file = (dir / name).string();
        dbCreate(file, {{"CODE", 'C', 4, 0}, {"N", 'N', 4, 0}});
        // Opened exclusive with an empty alias and closed before returning, so each test opens the
        // file again in its own mode.
        dbUseArea(true, "DBFCDX", file, "", false);
        for (int i = 1; i <= records; ++i) {
            dbAppend();
            FieldPut(1, "R" + std::to_string(i));
            FieldPut(2, static_cast<double>(i));
            // Record numbers in `deleted` that lie beyond `records` are never reached and have no
            // effect.
            if (std::find(deleted.begin(), deleted.end(), i) != deleted.end())
                dbDelete();
        }
        dbCloseArea();
        return file;
    }
    // Visits records from dbGoTop until Eof, in the focused order, and skips whatever the
    // deleted-records setting hides.
    std::vector<std::uint32_t> walk() {
        std::vector<std::uint32_t> out;
        for (dbGoTop(); !Eof(); dbSkip())
            out.push_back(RecNo());
        return out;
    }
};

TEST_F(WorkAreasTest, areasAndAliases) {
    const std::string a = makeTable("alpha.dbf", 1), b = makeTable("beta.dbf", 1);
    // The alias defaults to the file name in upper case ("alpha.dbf" becomes ALPHA). The empty
    // driver name on the second open still gives DBFCDX, as rddName() for area 2 shows.
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", a));
    ASSERT_TRUE(dbUseArea(true, "", b, "second"));
    // Looking an alias up by name ignores case and gives its area number; an unknown alias gives
    // 0.
    EXPECT_EQ(Select("ALPHA"), 1);
    EXPECT_EQ(Select("Second"), 2);
    EXPECT_EQ(Select(), 2);
    EXPECT_EQ(Alias(), "SECOND");
    EXPECT_EQ(Alias(1), "ALPHA");
    EXPECT_EQ(Alias(3), "");
    EXPECT_EQ(Select("nothere"), 0);
    EXPECT_EQ(rddName(), "DBFCDX");
    EXPECT_EQ(rddName(3), "");
    EXPECT_EQ(rddList(), std::vector<std::string>{"DBFCDX"});

    // Selecting area 0 returns the area that was current (2) and moves to the first free area, 3.
    EXPECT_EQ(dbSelectArea(0), 2); // the first free area
    EXPECT_EQ(Select(), 3);
    EXPECT_FALSE(Used());
    EXPECT_TRUE(Eof());
    EXPECT_EQ(RecNo(), 0u);
    // engineErrorOf runs the lambda and gives the error record it raised. Reading a field in an
    // empty area is kNoTable, and area 256 is outside the valid range.
    EXPECT_EQ(dyx::test::engineErrorOf([] { FieldGet(1); }).subCode, subcode::kNoTable);
    // An alias already in use is refused with kAlias, even for a different file.
    EXPECT_EQ(dyx::test::engineErrorOf([&] { dbUseArea(false, "DBFCDX", b, "ALPHA"); }).subCode,
              subcode::kAlias);
    // DBFCDX is the only driver listed, and the error for DBFNTX names DBFCDX as its subsystem.
    EXPECT_EQ(dyx::test::engineErrorOf([&] { dbUseArea(false, "DBFNTX", b); }).subsystem, "DBFCDX");
    EXPECT_EQ(dyx::test::engineErrorOf([] { dbSelectArea(256); }).subCode, subcode::kArgument);

    EXPECT_TRUE(dbSelectArea("alpha"));
    // Reads a field of another area through its alias without changing the selected area.
    EXPECT_EQ(FieldGet("SECOND", "code").text(), "R1  ");
    // The error report's facts: no relations in this system.
    EXPECT_EQ(dbRelation(1), "");
    EXPECT_EQ(dbRSelect(1), 0);

    // Closing area 1 leaves area 2 open. dbCloseAll then empties every area and selects area 1
    // again.
    dbCloseArea();
    EXPECT_EQ(Alias(1), "");
    EXPECT_EQ(Alias(2), "SECOND");
    dbCloseAll();
    EXPECT_EQ(Alias(2), "");
    EXPECT_EQ(Select(), 1);
}

TEST_F(WorkAreasTest, deletedRecordsAreHiddenFromEveryMoveButGoto) {
    // Records 1, 3 and 6 are deleted, so only 2, 4 and 5 are visible.
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", makeTable("t.dbf", 6, {1, 3, 6})));
    EXPECT_EQ(walk(), (std::vector<std::uint32_t>{2, 4, 5}));
    EXPECT_TRUE(Eof());
    // At Eof the record number is LastRec()+1 (here 7), and fields read blank: four spaces for
    // CODE C(4).
    EXPECT_EQ(RecNo(), 7u); // the record past the end
    EXPECT_EQ(FieldGet(1).text(), "    ");
    dbSkip(-1);
    EXPECT_EQ(RecNo(), 5u);
    dbGoTop();
    EXPECT_EQ(RecNo(), 2u);
    // Skipping back from the first visible record fails, sets Bof, and stays on record 2.
    EXPECT_FALSE(dbSkip(-1));
    EXPECT_TRUE(Bof());
    EXPECT_EQ(RecNo(), 2u);
    dbGoBottom();
    EXPECT_EQ(RecNo(), 5u);
    // Skipping -2 from record 5 passes record 4 and skips the hidden record 3, landing on record
    // 2.
    EXPECT_TRUE(dbSkip(-2));
    EXPECT_EQ(RecNo(), 2u);
    // dbGoto reaches a deleted record. A record number past the end fails and leaves the area at
    // Eof.
    EXPECT_TRUE(dbGoto(3));
    EXPECT_TRUE(Deleted());
    EXPECT_FALSE(dbGoto(9));
    EXPECT_TRUE(Eof());

    engineSettings().deletedHidden = false;
    // With deleted records shown, the walk visits all six.
    EXPECT_EQ(walk(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(WorkAreasTest, anEmptyTableIsAtBothEnds) {
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", makeTable("t.dbf", 0)));
    // In an empty table dbGoTop sets both Eof and Bof, and RecNo is LastRec()+1 = 1, which has no
    // record to lock.
    dbGoTop();
    EXPECT_TRUE(Eof());
    EXPECT_TRUE(Bof());
    EXPECT_EQ(RecNo(), 1u);
    EXPECT_EQ(LastRec(), 0u);
    EXPECT_FALSE(RLock());
}

TEST_F(WorkAreasTest, skipZeroReadsTheRecordAfresh) {
    const std::string file = makeTable("t.dbf", 2);
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "ONE"));
    // Opening TWO makes it the current area, positioned on record 1, and there it writes "NEW".
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "TWO"));
    ASSERT_TRUE(RLock());
    FieldPut(1, "NEW");
    dbUnlock();
    dbSelectArea("ONE");
    // Area ONE still holds its earlier read of record 1 until dbSkip(0) reads the record again.
    EXPECT_EQ(FieldGet(1).text(), "R1  ");
    dbSkip(0);
    EXPECT_EQ(FieldGet(1).text(), "NEW ");
}

TEST_F(WorkAreasTest, seekFindsAKeyOrEndsAtTheEndNeverTheNearestKey) {
    DYX_NEED_FIXTURES();
    const auto rooms = dyx::test::copyFixture("rooms", dir.path());
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", rooms.string()));
    ASSERT_TRUE(ordSetFocus("roomname"));
    EXPECT_TRUE(dbSeek("Mix C"));
    EXPECT_TRUE(Found());
    EXPECT_EQ(RecNo(), 20u);
    // A seek value shorter than the key matches the first key that begins with it.
    EXPECT_TRUE(dbSeek("Mix")); // a leading part of the key
    EXPECT_EQ(FieldGet(1).text(), "Mix A     ");
    // A failed plain seek does not stop on the nearest key. It leaves the area at Eof with RecNo
    // LastRec()+1.
    EXPECT_FALSE(dbSeek("Mix Z"));
    EXPECT_FALSE(Found());
    EXPECT_TRUE(Eof());
    EXPECT_EQ(RecNo(), LastRec() + 1);
    // Soft seeking (never the system's setting) stops on the next key instead.
    EXPECT_FALSE(dbSeek("Mix Z", true));
    EXPECT_FALSE(Eof());
    EXPECT_EQ(FieldGet(1).text(), "SCANNING  ");
    // A FOR tag holds only its records.
    ASSERT_TRUE(ordSetFocus("FILM"));
    // The FILM tag's FOR condition keeps this room out of it, so the seek fails.
    EXPECT_FALSE(dbSeek("Mix A"));
    // Order 0 is the natural record order, and seeking without a focused order raises kNoOrder.
    ordSetFocus(0);
    EXPECT_EQ(dyx::test::engineErrorOf([] { dbSeek("x"); }).subCode, subcode::kNoOrder);

    const auto people = dyx::test::copyFixture("people", dir.path());
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", people.string()));
    ordSetFocus("PPL_AMNT");
    // A numeric tag is sought with a number; a string value raises kDataType.
    EXPECT_TRUE(dbSeek(98.99));
    EXPECT_EQ(RecNo(), 2u);
    EXPECT_EQ(dyx::test::engineErrorOf([] { dbSeek("98.99"); }).subCode, subcode::kDataType);
    ordSetFocus("PPL_BRTH");
    EXPECT_TRUE(dbSeek(os::Date(1960, 2, 12)));
    EXPECT_EQ(RecNo(), 1u);
}

TEST_F(WorkAreasTest, ordersAreNumberedAsTheirTagsWereCreated) {
    DYX_NEED_FIXTURES();
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", dyx::test::copyFixture("rooms", dir.path()).string()));
    // Tag numbers follow creation order. IndexOrd() is 0 until a tag is focused, and ordKey() with
    // no argument is then empty.
    EXPECT_EQ(ordCount(), 5);
    EXPECT_EQ(IndexOrd(), 0);
    const std::vector<std::string> names = {"ROOMNAME", "FACILITY", "AUDIO", "MAIN", "FILM"};
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ordName(i), names[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(ordKey(2), "facility");
    EXPECT_EQ(ordFor(3), "TRIM(UPPER(facility))==\"AUDIO\"");
    EXPECT_EQ(ordKey(), "");
    // Tag names match regardless of case.
    EXPECT_TRUE(ordSetFocus("main"));
    EXPECT_EQ(IndexOrd(), 4);
    EXPECT_EQ(ordKey(), "roomname");
    EXPECT_EQ(ordName(), "MAIN");
    // A failed ordSetFocus keeps the current focus, still 4. Order 6 and names past the last tag
    // give nothing.
    EXPECT_FALSE(ordSetFocus("nosuch"));
    EXPECT_EQ(IndexOrd(), 4);
    EXPECT_FALSE(ordSetFocus(6));
    EXPECT_EQ(ordName(9), "");
}

TEST_F(WorkAreasTest, descendingTagsWalkFromTheirEnd) {
    const std::string file = makeTable("t.dbf", 5, {2});
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", false));
    // ordCreate takes the name, key, FOR condition, descending flag and unique flag. LEFT(code,1)
    // is "R" for every record, so the unique tag keeps only the first record.
    ordCreate("FIRSTS", "LEFT(code,1)", "", false, true);
    EXPECT_TRUE(ordIsUnique());
    EXPECT_EQ(walk(), (std::vector<std::uint32_t>{1})); // one record per key: the first
    // The newly created tag takes the focus, so ordDescend and ordIsUnique below refer to DOWN.
    ordCreate("DOWN", "n", "", true);
    EXPECT_TRUE(ordDescend());
    EXPECT_FALSE(ordIsUnique());
    // Descending on N with record 2 deleted gives 5, 4, 3, 1.
    EXPECT_EQ(walk(), (std::vector<std::uint32_t>{5, 4, 3, 1}));
    EXPECT_TRUE(dbSeek(3.0));
    EXPECT_EQ(RecNo(), 3u);
    dbSkip();
    // Skipping forward from 3 passes over the hidden record 2 to record 1. Skipping -2 from record
    // 1 goes through 3 to 4.
    EXPECT_EQ(RecNo(), 1u);
    dbSkip(-2);
    EXPECT_EQ(RecNo(), 4u);
    dbGoBottom();
    // The bottom of a descending tag is its smallest key: N = 1, which is record 1.
    EXPECT_EQ(RecNo(), 1u);
    // A key change moves the record to its new place in the walk.
    ASSERT_TRUE(dbGoto(1));
    // N = 10 is now the largest key, so record 1 moves to the front of the descending walk.
    FieldPut(2, 10.0);
    EXPECT_EQ(walk(), (std::vector<std::uint32_t>{1, 5, 4, 3}));
}

TEST_F(WorkAreasTest, furtherIndexFilesComeAndGoButTheStructuralOneStays) {
    const std::string file = makeTable("t.dbf", 3);
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", false));
    ordCreate("CODE", "code");
    dbCloseArea();
    // extra.cdx is a copy of the structural index. Reopening the table loads only t.cdx, so
    // ordCount is 1 until extra is added.
    std::filesystem::copy_file(dir / "t.cdx", dir / "extra.cdx");
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", false));
    EXPECT_EQ(ordCount(), 1);
    ASSERT_TRUE(ordListAdd((dir / "extra").string()));
    EXPECT_EQ(ordCount(), 2);
    EXPECT_TRUE(ordSetFocus(2));
    // ordListClear drops only the added file's order and resets the focus to natural order 0.
    ordListClear();
    EXPECT_EQ(ordCount(), 1);
    EXPECT_EQ(IndexOrd(), 0);
}

TEST_F(WorkAreasTest, twoAreasLockEachOtherOutAsTwoProcessesWould) {
    const std::string file = makeTable("t.dbf", 3);
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "ONE"));
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "TWO"));
    // `in` selects an area by alias and runs f there. `lock` goes to record r in that area and
    // tries a record lock.
    auto in = [](const char* alias, auto f) {
        dbSelectArea(std::string(alias));
        return f();
    };
    auto lock = [&](const char* alias, std::uint32_t r) {
        return in(alias, [&] {
            dbGoto(r);
            return RLock();
        });
    };
    EXPECT_TRUE(lock("ONE", 1));
    EXPECT_FALSE(lock("TWO", 1));
    EXPECT_TRUE(lock("TWO", 2));
    EXPECT_FALSE(lock("ONE", 2));
    // Locking another record in the same area lets go of the one it held before, so each area here
    // holds one record lock at a time.
    EXPECT_TRUE(lock("ONE", 3)); // releases record 1
    EXPECT_TRUE(lock("TWO", 1)); // which also lets go of 2
    EXPECT_TRUE(lock("ONE", 2));

    // A file lock fails while another area holds a record lock. Once ONE holds it, TWO can neither
    // lock a record nor append.
    EXPECT_FALSE(in("ONE", [] { return FLock(); })); // TWO holds record 1
    in("TWO", [] {
        dbUnlock();
        return true;
    });
    EXPECT_TRUE(in("ONE", [] { return FLock(); }));
    EXPECT_FALSE(lock("TWO", 3));
    EXPECT_FALSE(in("TWO", [] { return dbAppend(); })); // the table lock covers the header
    EXPECT_TRUE(NETERR());
    // The refused append added nothing, so the table still has 3 records.
    EXPECT_EQ(in("TWO", [] { return LastRec(); }), 3u);
    in("ONE", [] {
        dbUnlock();
        return true;
    });
    EXPECT_TRUE(in("TWO", [] { return dbAppend(); }));
    EXPECT_FALSE(NETERR());
    EXPECT_EQ(RecNo(), 4u);
    // The record TWO appended stays locked to TWO, so ONE cannot lock it.
    EXPECT_FALSE(lock("ONE", 4)); // appended records come locked
}

TEST_F(WorkAreasTest, aRefusedOpenFailsQuietlyAndSetsTheNetworkErrorFlag) {
    const std::string file = makeTable("t.dbf", 1);
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "MINE", false)); // exclusive
    std::vector<ErrorRecord> seen;
    setErrorHandler([&](const ErrorRecord& rec) {
        seen.push_back(rec);
        // quietOutcome gives the outcome for an error that is to fail quietly; anything else falls
        // back to Default.
        return quietOutcome(rec).value_or(ErrorOutcome::Default);
    });
    EXPECT_FALSE(dbUseArea(true, "DBFCDX", file, "OTHER", true));
    EXPECT_TRUE(NETERR());
    // The refusal reaches the handler exactly once, as an open error that may be defaulted, from
    // subsystem DBFCDX.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].genCode, gencode::kOpen);
    EXPECT_EQ(seen[0].osCode, 32);
    EXPECT_TRUE(seen[0].canDefault);
    EXPECT_EQ(seen[0].subsystem, "DBFCDX");
    EXPECT_FALSE(Used());
    setErrorHandler(nullptr);
    // Without a handler, the refused open still only returns false and sets NETERR instead of
    // raising.
    EXPECT_FALSE(dbUseArea(false, "DBFCDX", file, "OTHER", false)); // no handler: still quiet
    EXPECT_TRUE(NETERR());

    dbSelectArea("MINE");
    dbCloseArea();
    EXPECT_TRUE(dbUseArea(true, "DBFCDX", file, "OTHER", true));
    EXPECT_FALSE(NETERR());
    // Shared opens coexist, but an exclusive open is refused while shared ones exist.
    EXPECT_TRUE(dbUseArea(true, "DBFCDX", file, "THIRD", true)); // shared opens share
    EXPECT_FALSE(dbUseArea(true, "DBFCDX", file, "FOURTH", false));
}

TEST_F(WorkAreasTest, aCandidateKeyRefusesASecondRecordWithTheSameKey) {
    DYX_NEED_FIXTURES();
    // fxures: tag TCLNAME is a candidate key, UPPER(tclass)+UPPER(tname) FOR .NOT.DELETED().
    const auto table = dyx::test::copyFixture("fxures", dir.path());
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", table.string(), "FX", true));
    dbGoto(1);
    const Value tclass = FieldGet(1), tname = FieldGet(3);
    const std::string before = dyx::test::readBytes(dir / "fxures.dbf");
    dbGoto(2);
    ASSERT_TRUE(RLock());
    FieldPut(1, tclass);
    FieldPut(3, tname);
    // The key is checked when dbUnlock writes the record. The write is refused with kKey, and the
    // table's bytes are unchanged.
    EXPECT_EQ(dyx::test::engineErrorOf([] { dbUnlock(); }).subCode, subcode::kKey);
    EXPECT_EQ(dyx::test::readBytes(dir / "fxures.dbf"), before);
    dbCloseAll();

    ASSERT_TRUE(dbUseArea(true, "DBFCDX", table.string(), "ONE", true));
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", table.string(), "TWO", true));
    // The blank record appended in TWO takes the candidate key of the blank fields.
    ASSERT_TRUE(dbAppend()); // the first blank key
    dbUnlock();
    dbSelectArea("ONE");
    // A second blank record would repeat that key, so the append raises kKey and LastRec stays 19.
    EXPECT_EQ(dyx::test::engineErrorOf([] { dbAppend(); }).subCode, subcode::kKey); // a second one
    EXPECT_EQ(LastRec(), 19u);
    // The refused append left no lock behind on the record that was to come.
    dbSelectArea("TWO");
    dbGoto(19);
    ASSERT_TRUE(RLock());
    FieldPut(1, std::string("ANOTHER"));
    dbUnlock();
    // With record 19's key changed, a new blank record is allowed and becomes record 20.
    EXPECT_TRUE(dbAppend());
    EXPECT_EQ(RecNo(), 20u);
}

TEST_F(WorkAreasTest, aMissingTableIsAnErrorNotARefusal) {
    const ErrorRecord e =
        dyx::test::engineErrorOf([&] { dbUseArea(true, "DBFCDX", (dir / "none").string()); });
    // A missing file raises an open error rather than refusing quietly, and NETERR stays false.
    EXPECT_EQ(e.genCode, gencode::kOpen);
    EXPECT_EQ(e.osCode, 2);
    EXPECT_FALSE(NETERR());
}

} // namespace
