// Thousands of appends, replaces, deletes and recalls on a table with three tags; after
// each round every tag walks in the order a plain sort of the values gives, and every
// tree keeps the invariants other engines rely on.
#include "tests/tables/table_test_util.h"

#include <algorithm>
#include <random>

using namespace dyx;
using namespace dyx::tables;

namespace {

struct Row {
    std::string name;  // C(40)
    double amount = 0; // N(9,2)
    os::Date day;
    bool deleted = false;
};

std::string padded(std::string s, std::size_t width) {
    s.resize(width, ' ');
    return s;
}

std::string upperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

class IndexMaintenance : public dyx::test::TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        engineSettings().deletedHidden = false;
        const std::string file = (dir / "stock.dbf").string();
        dbCreate(file, {{"NAME", 'C', 40, 0}, {"AMOUNT", 'N', 9, 2}, {"DAY", 'D', 8, 0}});
        ASSERT_TRUE(dbUseArea(false, "DBFCDX", file, "STOCK", false));
        ordCreate("NAME", "UPPER(name)", ".NOT.DELETED()");
        ordCreate("AMOUNT", "amount", "", true);
        ordCreate("DAY", "day");
        dbCloseArea();
        // Maintained from here on by a shared open, through the locks.
        ASSERT_TRUE(dbUseArea(false, "DBFCDX", file, "STOCK", true));
    }

    std::string randomName() {
        static const char letters[] = "abcdeFGHIJ xyz\x80\xA5";
        std::uniform_int_distribution<int> len(0, 40), pick(0, sizeof letters - 2);
        std::string s(static_cast<std::size_t>(len(rng)), ' ');
        for (auto& c : s)
            c = letters[pick(rng)];
        // Runs of equal keys, so that duplicates cross node boundaries.
        if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
            s = "DUPLICATE";
        return s;
    }

    void write(std::uint32_t recno, const Row& row) {
        ASSERT_TRUE(dbGoto(recno));
        ASSERT_TRUE(RLock());
        FieldPut(1, row.name);
        FieldPut(2, row.amount);
        FieldPut(3, row.day);
        if (row.deleted)
            dbDelete();
        else
            dbRecall();
        dbUnlock();
    }

    Row randomRow() {
        Row r;
        r.name = randomName();
        r.amount = std::uniform_int_distribution<int>(-5000, 5000)(rng) / 4.0;
        if (std::uniform_int_distribution<int>(0, 9)(rng) > 0)
            r.day =
                os::Date(1990, 1, 1)
                    .fromDays(os::Date(1990, 1, 1).days() + std::uniform_int_distribution<int>(0, 9000)(rng));
        return r;
    }

    std::vector<std::uint32_t> walk(const std::string& tag) {
        std::vector<std::uint32_t> out;
        EXPECT_TRUE(ordSetFocus(tag));
        for (dbGoTop(); !Eof(); dbSkip())
            out.push_back(RecNo());
        return out;
    }

    // What each tag must hold, from the rows alone.
    void expectOrders(const std::string& when) {
        SCOPED_TRACE(when);
        std::vector<std::uint32_t> byName, byAmount(rows.size()), byDay(rows.size());
        for (std::uint32_t i = 0; i < rows.size(); ++i) {
            byAmount[i] = byDay[i] = i + 1;
            if (!rows[i].deleted)
                byName.push_back(i + 1);
        }
        auto row = [&](std::uint32_t r) -> const Row& { return rows[r - 1]; };
        std::stable_sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) {
            const auto ka = padded(upperAscii(row(a).name), 40), kb = padded(upperAscii(row(b).name), 40);
            return std::lexicographical_compare(
                ka.begin(), ka.end(), kb.begin(), kb.end(),
                [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
        });
        std::stable_sort(byAmount.begin(), byAmount.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return row(a).amount < row(b).amount; });
        std::reverse(byAmount.begin(), byAmount.end()); // descending tag: walked from its end
        std::stable_sort(byDay.begin(), byDay.end(), [&](std::uint32_t a, std::uint32_t b) {
            const auto da = row(a).day.empty() ? 0 : row(a).day.days() + 100000;
            const auto db = row(b).day.empty() ? 0 : row(b).day.days() + 100000;
            return da < db;
        });
        EXPECT_EQ(walk("NAME"), byName);
        EXPECT_EQ(walk("AMOUNT"), byAmount);
        EXPECT_EQ(walk("DAY"), byDay);
        auto* area = workAreas().current();
        for (int i = 1; i <= ordCount(); ++i)
            EXPECT_EQ(area->verifyOrder(i), std::vector<std::string>{}) << ordName(i);
    }

    std::mt19937 rng{20240613};
    std::vector<Row> rows;
};

TEST_F(IndexMaintenance, randomAppendsReplacesAndDeletesKeepEveryTagSortedAndValid) {
    for (int round = 0; round < 4; ++round) {
        for (int op = 0; op < 1000; ++op) {
            const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
            if (kind < 4 || rows.empty()) {
                ASSERT_TRUE(dbAppend());
                rows.push_back(randomRow());
                write(RecNo(), rows.back());
            } else {
                const auto recno = std::uniform_int_distribution<std::uint32_t>(
                    1, static_cast<std::uint32_t>(rows.size()))(rng);
                Row& row = rows[recno - 1];
                if (kind < 8)
                    row = Row{randomRow().name, randomRow().amount, randomRow().day, row.deleted};
                else
                    row.deleted = !row.deleted;
                write(recno, row);
            }
        }
        expectOrders("round " + std::to_string(round));
    }
    // Most records leave the FOR tag, a whole range of its keys at once: leaves and
    // interior nodes empty out and leave the tree; then the records come back.
    for (std::uint32_t r = 1; r <= rows.size(); ++r)
        if (upperAscii(rows[r - 1].name) < "X") {
            rows[r - 1].deleted = true;
            write(r, rows[r - 1]);
        }
    expectOrders("after deleting a range of names");
    for (std::uint32_t r = 1; r <= rows.size(); ++r) {
        rows[r - 1].deleted = false;
        write(r, rows[r - 1]);
    }
    expectOrders("after recalling all");

    // A rebuild gives the same orders from freshly built trees.
    dbCloseArea();
    ASSERT_TRUE(dbUseArea(false, "DBFCDX", (dir / "stock.dbf").string(), "STOCK", false));
    ordListRebuild();
    expectOrders("after rebuild");
}

TEST_F(IndexMaintenance, aTagEmptiedAndRefilledStaysValid) {
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(dbAppend());
        rows.push_back(randomRow());
        write(RecNo(), rows.back());
    }
    for (std::uint32_t r = 1; r <= rows.size(); ++r) {
        rows[r - 1].deleted = true;
        write(r, rows[r - 1]);
    }
    expectOrders("all deleted");
    EXPECT_EQ(walk("NAME").size(), 0u);
    for (std::uint32_t r = rows.size(); r >= 1; --r) {
        rows[r - 1].deleted = false;
        write(r, rows[r - 1]);
    }
    expectOrders("all recalled");
}

TEST_F(IndexMaintenance, keysArrivingInOrderFillTheLeaves) {
    // Ascending appends keep the left node full on a split, as a build would.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(dbAppend());
        Row r;
        char name[16];
        std::snprintf(name, sizeof name, "K%06d", i);
        r.name = name;
        r.amount = i;
        r.day = os::Date(2000, 1, 1).fromDays(os::Date(2000, 1, 1).days() + i);
        rows.push_back(r);
        write(RecNo(), r);
    }
    expectOrders("ascending appends");
    const auto before = std::filesystem::file_size(dir / "stock.cdx");
    dbCloseArea();
    ASSERT_TRUE(dbUseArea(false, "DBFCDX", (dir / "stock.dbf").string(), "STOCK", false));
    ordListRebuild();
    // Maintained trees are at most a little larger than freshly built ones.
    EXPECT_LT(before, std::filesystem::file_size(dir / "stock.cdx") * 3 / 2);
}

} // namespace
