// Every fixture written by another engine opens, reads the values the manifest and the
// independent readers report, and walks each tag in the manifest's order; the keys we
// compute from the records equal the stored ones, which is what lets us maintain them.
#include "tables/cdx_file.h"
#include "tables/work_area.h"
#include "tests/tables/table_test_util.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

using namespace dyx;
using namespace dyx::tables;
using dyx::test::fixtureDir;

namespace {

// `keys` is the key count of a tag; `first` and `last` hold up to five record numbers from each
// end of the tag's order.
struct ManifestTag {
    std::string name;
    std::size_t keys = 0;
    std::vector<std::uint32_t> first, last;
};

struct ManifestTable {
    std::string name;
    std::uint32_t records = 0, deleted = 0;
    std::size_t tagCount = 0;
    std::vector<ManifestTag> tags;
};

// The text is split on commas; `stoul` skips leading blanks, so "1, 2" reads as {1, 2}. Empty text
// gives an empty list, and an item that is no number throws.
std::vector<std::uint32_t> numberList(const std::string& text) {
    std::vector<std::uint32_t> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(static_cast<std::uint32_t>(std::stoul(item)));
    return out;
}

// What MANIFEST.md says about each table and tag.
std::map<std::string, ManifestTable> readManifest() {
    std::ifstream in(fixtureDir() / "MANIFEST.md");
    std::map<std::string, ManifestTable> tables;
    // A row like "| rooms | x | 42 (3) | 5 |" gives 42 records, 3 deleted and 5 tags. A "## name"
    // heading makes that table current. Tag headings, and the key and order lines after them,
    // attach to the current table's last tag. Key and order lines that come before any tag heading
    // are skipped.
    const std::regex row(R"(^\| (\w+) \| [^|]+\| (\d+) \((\d+)\) \| (\d+) \|)");
    const std::regex section(R"(^## (\w+)$)");
    const std::regex tagHeading(R"(^### tag (\w+)$)");
    const std::regex keys(R"(^- Keys: (\d+);)");
    const std::regex order(
        R"(^- First 5 record numbers in tag order: \[([0-9, ]*)\]; last 5: \[([0-9, ]*)\])");
    std::string line, current;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, row)) {
            auto& t = tables[m[1]];
            t.name = m[1];
            t.records = static_cast<std::uint32_t>(std::stoul(m[2]));
            t.deleted = static_cast<std::uint32_t>(std::stoul(m[3]));
            t.tagCount = std::stoul(m[4]);
        } else if (std::regex_match(line, m, section)) {
            current = m[1];
        } else if (std::regex_match(line, m, tagHeading)) {
            tables[current].tags.push_back(ManifestTag{m[1], 0, {}, {}});
        } else if (std::regex_search(line, m, keys) && !tables[current].tags.empty()) {
            tables[current].tags.back().keys = std::stoul(m[1]);
        } else if (std::regex_search(line, m, order) && !tables[current].tags.empty()) {
            tables[current].tags.back().first = numberList(m[1]);
            tables[current].tags.back().last = numberList(m[2]);
        }
    }
    return tables;
}

std::unique_ptr<WorkArea> openFixture(const std::string& name) {
    // Read-only opens need no copy: the fixtures stay untouched.
    return WorkArea::open(WorkArea::OpenRequest{fixtureDir() / (name + ".dbf"), name, false, true});
}

class FixtureTables : public dyx::test::TablesTest, public ::testing::WithParamInterface<std::string> {};

// deletedHidden is off, so the walks visit deleted records too. That lets them be counted, and
// each tag walk yields one record per stored key.
TEST_P(FixtureTables, opensWithTheManifestsCountsAndWalksEveryTagInItsOrder) {
    DYX_NEED_FIXTURES();
    const auto manifest = readManifest();
    ASSERT_TRUE(manifest.count(GetParam())) << "fixture not in MANIFEST.md";
    const ManifestTable& m = manifest.at(GetParam());
    engineSettings().deletedHidden = false;
    auto area = openFixture(GetParam());
    ASSERT_TRUE(area);

    EXPECT_EQ(area->recCount(), m.records);
    std::uint32_t deleted = 0;
    for (area->goTop(); !area->eof(); area->skip())
        deleted += area->deleted();
    EXPECT_EQ(deleted, m.deleted);

    ASSERT_EQ(static_cast<std::size_t>(area->orderCount()), m.tagCount);
    ASSERT_EQ(m.tags.size(), m.tagCount) << "manifest sections incomplete";
    for (const ManifestTag& tag : m.tags) {
        SCOPED_TRACE(tag.name);
        ASSERT_TRUE(area->setOrder(tag.name));
        std::vector<std::uint32_t> walk;
        for (area->goTop(); !area->eof(); area->skip())
            walk.push_back(area->recNo());
        ASSERT_EQ(walk.size(), tag.keys);
        // With fewer than five keys, both slices are the whole walk.
        const std::size_t n = std::min<std::size_t>(5, walk.size());
        EXPECT_EQ(std::vector<std::uint32_t>(walk.begin(), walk.begin() + static_cast<long>(n)), tag.first);
        EXPECT_EQ(std::vector<std::uint32_t>(walk.end() - static_cast<long>(n), walk.end()), tag.last);
        // `verifyOrder` returns its list of problems; an empty list means the tag checks out.
        EXPECT_EQ(area->verifyOrder(area->order(), false), std::vector<std::string>{});
    }
}

TEST_P(FixtureTables, keysComputedFromTheRecordsEqualTheStoredKeys) {
    DYX_NEED_FIXTURES();
    auto area = openFixture(GetParam());
    ASSERT_TRUE(area);
    // Each key built by `keyOf` from the raw record must equal the stored key byte for byte. A
    // record for which no key is built fails the FOR condition and must be absent from the tag.
    for (int i = 1; i <= area->orderCount(); ++i) {
        const Order& order = *area->orderInfo(i);
        SCOPED_TRACE(order.info().name + " " + order.info().keyExpression);
        ASSERT_EQ(order.problem, "");
        std::map<std::uint32_t, std::string> stored;
        {
            // The snapshot scope is in its own block, so it has ended before any record is read.
            CdxFile::Scope scope(*order.index, IndexAccess::Snapshot);
            order.index->forEach(order.tag, [&](const CdxEntry& e) {
                stored[e.recno] = e.key;
                return true;
            });
        }
        std::string record;
        // Every record from 1 to the count is read, deleted ones included.
        for (std::uint32_t r = 1; r <= area->recCount(); ++r) {
            area->table().readRecord(r, record);
            const auto key = area->keyOf(order, record, r);
            if (!key) {
                EXPECT_FALSE(stored.count(r))
                    << "record " << r << " fails the FOR condition but is in the tag";
                continue;
            }
            ASSERT_TRUE(stored.count(r)) << "record " << r << " missing";
            EXPECT_EQ(stored[r], *key) << "record " << r;
        }
    }
}

// Each name becomes the parameter of both tests above and must have its own MANIFEST.md section.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTables,
                         ::testing::Values("rooms", "people", "table1", "fxures", "pfhelp", "fstok",
                                           "vfptypes"));

struct ValueCase {
    const char* table;
    std::uint32_t recno;
    const char* field;
    Value expected;
};

// Each case opens its own area. DETALLE is compared by prefix only, since the field is wider than
// the text. The settings are restored to their defaults at the end.
TEST(FixtureValues, readEveryFieldTypeAsOtherReadersDo) {
    DYX_NEED_FIXTURES();
    const ValueCase cases[] = {
        {"people", 1, "AMOUNT", 147.99},
        {"people", 2, "AGE", 37.0},
        {"people", 1, "BIRTH_DATE", os::Date(1960, 2, 12)},
        {"people", 1, "MARRIED", true},
        {"people", 2, "MARRIED", false},
        {"people", 1, "COMMENT", "New Customer"}, // 0xF5 table, ASCII block number, 512-byte blocks
        {"people", 2, "COMMENT", ""},
        {"vfptypes", 1, "PRODUCTID", 1.0},
        {"vfptypes", 1, "PRICE", 12.3456},
        {"vfptypes", 1, "DOUBLE", 78.9},
        {"vfptypes", 1, "INTEGER", 4.56},
        {"vfptypes", 1, "FLOAT", 123.0},
        {"vfptypes", 2, "DATETIME", "20221010210425"},
        {"vfptypes", 1, "DESC", "PRODUCT DESCRIPTION"},
        {"vfptypes", 1, "VAR_NIL", Value()},
        {"vfptypes", 1, "VAR", ""},
        {"vfptypes", 3, "VAR", "Test"},
        {"vfptypes", 2, "VARBIN_NIL", Value()},
        {"pfhelp", 1, "UPDATED", "20110326195011"},
        {"pfhelp", 3, "SORTORDER", 30.0},
        {"table1", 7, "CHAR2", Value()},
        {"table1", 1, "CHAR2", "Eve                 "},
        {"table1", 1, "MEMO2", "Alice"},
        {"table1", 7, "MEMO2", Value()},
        {"fstok", 86, "DETALLE", "PA\xA5O LUPA"},
    };
    engineSettings().deletedHidden = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.recno) + " " + c.field);
        auto area = openFixture(c.table);
        ASSERT_TRUE(area->goTo(c.recno));
        const int pos = area->fieldPos(c.field);
        ASSERT_GT(pos, 0);
        const Value v = area->fieldGet(pos);
        if (c.expected.isText() && std::string(c.field) == "DETALLE")
            EXPECT_EQ(v.text().substr(0, c.expected.text().size()), c.expected.text());
        else if (c.expected.isNumber())
            EXPECT_DOUBLE_EQ(v.number(), c.expected.number());
        else
            EXPECT_TRUE(v.storage() == c.expected.storage()) << "got type " << v.typeLetter();
    }
    engineSettings() = EngineSettings{};
}

// table1 has a _NullFlags column, but it is not counted as a field, and `fieldPos` gives 0 for it
// as for any unknown name.
TEST(FixtureValues, hiddenNullFlagsColumnIsNoField) {
    DYX_NEED_FIXTURES();
    auto area = openFixture("table1");
    EXPECT_EQ(area->fieldCount(), 8);
    EXPECT_EQ(area->fieldPos("_NullFlags"), 0);
}

} // namespace
