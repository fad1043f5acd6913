// An index left out of step with its table by a process that died in the middle of a
// write, as a crash leaves it: a stale key, a missing key, a page split half written.
// A real second process is stopped at the engine's write steps; `dyxdbf check` names the
// damage, the engine refuses to write over it and says how to mend it, `dyxdbf reindex`
// mends it, and afterwards our walk of every tag and two independent readers agree on
// the records, with every tag as it was.
#include "tables/table_error.h"
#include "tests/common/peer_process.h"
#include "tests/common/run_program.h"
#include "tests/tables/table_test_util.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

using namespace dyx;
using namespace dyx::tables;
using dyx::test::runProgram;

namespace {

struct Row {
    std::string name, city;
    double amt = 0;
    std::string note;
    bool deleted = false;
};

std::string padded(const std::string& s, std::size_t width = 10) {
    std::string out = s;
    out.resize(width, ' ');
    return out;
}

std::string numbered(const char* prefix, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%04d", prefix, n);
    return buf;
}

dyx::test::ProgramResult dyxdbf(const std::vector<std::string>& args) {
    return runProgram(DYX_DYXDBF, args);
}

// The lines of `dyxdbf info` that say what the tags are (name, file, key, FOR, key
// length and options), in their order; `withCounts` keeps their key counts too.
std::string tagLines(const std::filesystem::path& table, bool withCounts) {
    const auto r = dyxdbf({"info", table.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto at = r.out.find("Tags:");
    std::istringstream in(at == std::string::npos ? std::string() : r.out.substr(at));
    std::string line, out;
    while (std::getline(in, line))
        if (withCounts || line.find("keys:") == std::string::npos)
            out += line + "\n";
    return out;
}

class IndexRepair : public dyx::test::TablesTest {
protected:
    std::filesystem::path table() const { return dir / "staff.dbf"; }
    std::filesystem::path index() const { return dir / "staff.cdx"; }

    // 300 records, every 17th deleted, a memo on every third, and four tags built over
    // them: a plain key, a FOR condition, a descending key and a unique key. Tags built
    // at once have full leaves, so that writes soon split them.
    void makeTable() {
        dbCreate(table().string(),
                 {{"NAME", 'C', 10, 0}, {"CITY", 'C', 10, 0}, {"AMT", 'N', 8, 2}, {"NOTE", 'M', 0, 0}});
        ASSERT_TRUE(dbUseArea(true, "DBFCDX", table().string(), "STAFF", false));
        const char* const cities[] = {"LISBOA", "PORTO", "FARO", "BRAGA", "EVORA"};
        for (int r = 1; r <= 300; ++r) {
            Row row{numbered("N", r * 7919 % 1000), cities[r % 5], (r * 37 % 200) - 50 + 0.25,
                    r % 3 ? std::string() : "memo of " + std::to_string(r), r % 17 == 0};
            ASSERT_TRUE(dbAppend());
            FieldPut(1, row.name);
            FieldPut(2, row.city);
            FieldPut(3, row.amt);
            FieldPut(4, row.note);
            if (row.deleted)
                dbDelete();
            dbUnlock();
            rows.push_back(row);
        }
        ordCreate("NAME", "UPPER(NAME)");
        ordCreate("CITY", "CITY+NAME", ".NOT.DELETED()");
        ordCreate("AMT", "AMT", {}, true);
        ordCreate("UCITY", "CITY", {}, false, true);
        dbCloseAll();
    }

    // Every tag walked (by `dyxdbf order`) gives the records the model says, in the
    // order the model's keys say.
    void expectTagsWalkTheRecords() const {
        struct Entry {
            std::string key;
            std::uint32_t recno;
        };
        auto sorted = [](std::vector<Entry> e) {
            std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) {
                return a.key != b.key ? a.key < b.key : a.recno < b.recno;
            });
            return e;
        };
        std::vector<Entry> name, city, amt, ucity;
        std::map<std::string, std::uint32_t> firstOfCity;
        for (std::uint32_t r = 1; r <= rows.size(); ++r) {
            const Row& row = rows[r - 1];
            name.push_back({padded(row.name), r});
            if (!row.deleted)
                city.push_back({padded(row.city) + padded(row.name), r});
            // Numbers shifted to be positive and printed wide sort as text as they do as numbers.
            char key[32];
            std::snprintf(key, sizeof key, "%012.2f", row.amt + 1000);
            amt.push_back({key, r});
            firstOfCity.emplace(padded(row.city), r);
        }
        for (const auto& [key, r] : firstOfCity)
            ucity.push_back({key, r});
        amt = sorted(amt);
        std::reverse(amt.begin(), amt.end()); // a descending tag
        const std::pair<const char*, std::vector<Entry>> tags[] = {
            {"NAME", sorted(name)}, {"CITY", sorted(city)}, {"AMT", amt}, {"UCITY", sorted(ucity)}};
        for (const auto& [tag, entries] : tags) {
            std::string want;
            for (const auto& e : entries)
                want += std::to_string(e.recno) + "\n";
            const auto r = dyxdbf({"order", table().string(), tag});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, want) << "tag " << tag;
        }
    }

    // python3-dbf and dbfread read the records the model says.
    void expectReadersAgree() const {
        dyx::test::ExpectedTable t{"staff.dbf", {}, {}};
        for (std::uint32_t r = 1; r <= rows.size(); ++r) {
            const Row& row = rows[r - 1];
            char amt[32];
            std::snprintf(amt, sizeof amt, "%.2f", row.amt);
            t.records.push_back({{"NAME", {'C', dyx::test::hexOf(row.name)}},
                                 {"CITY", {'C', dyx::test::hexOf(row.city)}},
                                 {"AMT", {'N', amt}},
                                 {"NOTE", {'M', dyx::test::hexOf(row.note)}}});
            if (row.deleted)
                t.deleted.push_back(r);
        }
        dyx::test::writeExpected(dir / "expected.json", {t});
        const auto r = runProgram("/usr/bin/python3", {DYX_ROUND_TRIP_SCRIPT, "check", dir.path().string()});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }

    std::vector<Row> rows; ///< what the records hold
};

TEST_F(IndexRepair, aWriteStoppedHalfWayIsNamedByCheckRefusedByTheEngineAndMendedByReindex) {
    struct Crash {
        const char* what;
        /// Sent to the helper after it opened the table; it dies at the hook in the last.
        std::vector<std::string> commands;
        /// What the records hold after the helper died, given the last record it began
        /// to write (from its "writing R" lines).
        std::function<void(std::vector<Row>&, int lastWriting)> records;
        /// A line `dyxdbf check` must print, from the records before the crash.
        std::function<std::string(const std::vector<Row>&)> line;
        std::uint32_t refusedRecord; ///< a record the engine must refuse to write; 0: none
    };
    const Crash crashes[] = {
        {"stale key: the record written, its keys not",
         {"stopat record-written", "goto 2", "rlock", "put NAME ZED", "unlock"},
         [](std::vector<Row>& rows, int) { rows[1].name = "ZED"; },
         [](const std::vector<Row>& rows) {
             return "tag NAME, record 2: stale key \"" + rows[1].name + "\" (the record gives \"ZED\")";
         },
         2},
        {"missing key: the record appended, no key",
         {"stopat record-appended", "append"},
         [](std::vector<Row>& rows, int) { rows.push_back(Row{}); },
         [](const std::vector<Row>&) {
             return std::string("tag NAME, record 301: no entry for its key \"\"");
         },
         301},
        {"broken tree: a split stopped before the parent knows the new page",
         {"stopat split-old-page NAME", "renamemany 300 Z"},
         [](std::vector<Row>& rows, int last) {
             for (int r = 1; r <= last; ++r)
                 rows[static_cast<std::size_t>(r - 1)].name = numbered("Z", r);
         },
         [](const std::vector<Row>&) { return std::string("tag NAME: tree: "); },
         0},
    };
    for (const auto& c : crashes) {
        SCOPED_TRACE(c.what);
        rows.clear();
        makeTable();
        const std::string tagsBefore = tagLines(table(), false);

        int lastWriting = 0;
        {
            dyx::test::PeerProcess peer(DYX_TABLES_PEER);
            ASSERT_EQ(peer("use " + table().string() + " shared STAFF"), "ok");
            for (std::size_t i = 0; i + 1 < c.commands.size(); ++i)
                ASSERT_NE(peer(c.commands[i]).rfind("error", 0), 0u) << c.commands[i];
            peer.send(c.commands.back());
            for (std::string reply = peer.reply(); reply != "<peer gone>"; reply = peer.reply()) {
                ASSERT_EQ(reply.rfind("writing ", 0), 0u) << "the helper finished without dying: " << reply;
                lastWriting = std::stoi(reply.substr(8));
            }
            EXPECT_EQ(peer.finish(), 3) << "the helper did not stop at the hook";
        }
        const std::string line = c.line(rows);
        c.records(rows, lastWriting);

        // Check reads only, finds the damage and says how to mend it.
        const std::string indexBefore = dyx::test::readBytes(index());
        const auto found = dyxdbf({"check", table().string()});
        EXPECT_EQ(found.status, 1) << found.out << found.err;
        EXPECT_NE(found.out.find(line), std::string::npos) << line << "\n" << found.out;
        EXPECT_NE(found.out.find("dyxdbf reindex"), std::string::npos) << found.out;
        EXPECT_EQ(dyx::test::readBytes(index()), indexBefore);

        // The engine refuses to write over the damage, names the table and says to rebuild,
        // and the table stays as it was.
        if (c.refusedRecord) {
            ASSERT_TRUE(dbUseArea(true, "DBFCDX", table().string(), "STAFF", true));
            dbGoto(c.refusedRecord);
            ASSERT_TRUE(RLock());
            FieldPut(1, std::string("OTHER"));
            const std::string tableBefore = dyx::test::readBytes(table());
            const ErrorRecord e = dyx::test::engineErrorOf([] { dbUnlock(); });
            EXPECT_EQ(e.subCode, subcode::kKey);
            EXPECT_EQ(e.fileName, table().string());
            EXPECT_NE(e.description.find("etiqueta NAME, registo " + std::to_string(c.refusedRecord)),
                      std::string::npos)
                << e.description;
            EXPECT_NE(e.description.find("reconstrua o índice (dyxdbf reindex)"), std::string::npos)
                << e.description;
            EXPECT_EQ(dyx::test::readBytes(table()), tableBefore);
            dbCloseAll();
        }

        const auto mended = dyxdbf({"reindex", table().string()});
        EXPECT_EQ(mended.status, 0) << mended.out << mended.err;
        const auto clean = dyxdbf({"check", table().string()});
        EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
        EXPECT_EQ(tagLines(table(), false), tagsBefore);
        expectTagsWalkTheRecords();
        expectReadersAgree();
        for (const auto& f : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(f.path().filename().string().front(), '.') << "left behind: " << f.path();

        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
    }
}

TEST_F(IndexRepair, reindexRefusesWhileAnotherProcessHasTheTableOpen) {
    makeTable();
    const std::string indexBefore = dyx::test::readBytes(index());
    dyx::test::PeerProcess peer(DYX_TABLES_PEER);
    ASSERT_EQ(peer("use " + table().string() + " shared STAFF"), "ok");
    const auto refused = dyxdbf({"reindex", table().string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("open in another process"), std::string::npos) << refused.err;
    EXPECT_EQ(dyx::test::readBytes(index()), indexBefore);
    // Check opens shared: it runs beside the other process.
    EXPECT_EQ(dyxdbf({"check", table().string()}).status, 0);
    ASSERT_EQ(peer("close"), "ok");
    EXPECT_EQ(dyxdbf({"reindex", table().string()}).status, 0);
    EXPECT_EQ(dyxdbf({"check"}).status, 2);
    EXPECT_EQ(dyxdbf({"reindex", table().string(), "more"}).status, 2);
}

TEST_F(IndexRepair, otherEnginesIndexesCheckCleanAndRebuildWithEveryTagAsItWas) {
    DYX_NEED_FIXTURES();
    // FOR conditions (rooms), nullable keys (table1), a candidate key (fxures), a tag on
    // DELETED() two levels deep (pfhelp), four-level tags with code page bytes (fstok).
    for (const char* base : {"rooms", "table1", "fxures", "pfhelp", "fstok"}) {
        SCOPED_TRACE(base);
        const auto copy = dyx::test::copyFixture(base, dir.path());
        const auto before = dyxdbf({"check", copy.string()});
        EXPECT_EQ(before.status, 0) << before.out << before.err;
        const std::string tags = tagLines(copy, true);
        const auto rebuilt = dyxdbf({"reindex", copy.string()});
        EXPECT_EQ(rebuilt.status, 0) << rebuilt.out << rebuilt.err;
        EXPECT_EQ(tagLines(copy, true), tags);
        const auto after = dyxdbf({"check", copy.string()});
        EXPECT_EQ(after.status, 0) << after.out << after.err;
    }
}

TEST_F(IndexRepair, checkNamesDamagedRecordsAndMemosAndSendsNobodyToReindexForThem) {
    DYX_NEED_FIXTURES();
    // people: header 289 bytes; record 1's memo pointer COMMENT is its bytes 54 to 63.
    struct Damage {
        const char* what;
        std::size_t offset;
        std::string bytes;
        const char* line;
    };
    const Damage damages[] = {
        {"deletion mark", 289, "X", "record 1: deletion mark 0x58 is neither blank nor '*'"},
        {"memo block past the end of the memo file", 289 + 54, "      9999",
         "record 1: memo field COMMENT: "},
        {"memo pointer that is not a number", 289 + 54, "  12ab    ",
         "record 1: memo field COMMENT does not"},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        const auto copy = dyx::test::copyFixture("people", dir.path());
        std::string b = dyx::test::readBytes(copy);
        b.replace(d.offset, d.bytes.size(), d.bytes);
        dyx::test::writeBytes(copy, b);
        const auto r = dyxdbf({"check", copy.string()});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(d.line), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("dyxdbf reindex"), std::string::npos) << r.out;
    }
}

} // namespace
