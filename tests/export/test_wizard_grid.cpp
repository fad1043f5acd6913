/*
 * Tests the block-cached row source behind the wizard's firm grid, and the Qt model and view built
 * on it. GridTest installs a message handler that keeps every Qt warning, including those of
 * QAbstractItemModelTester, and fails the test at teardown if any were kept; it then closes all
 * areas. Each test builds the firm table with makeFirmTable, opens it as FIRMAS through openFirms,
 * and then drives GridRows with reset(), row(), and the pendingChange()/applyChange() pair. That
 * pair delivers the row-count corrections found while blocks are read. FirmGridTest adds a shown
 * FirmGrid over a FirmGridModel and checks keys, clicks and the fixed layout against the table's
 * current record.
 */
#include "core/runtime_error.h"
#include "export/wizard/firm_grid.h"
#include "export/wizard/grid_rows.h"
#include "export/wizard_state.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"
#include "tests/export/test_wizard_firms.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace dyx {
namespace {

using test::FirmRow;
using test::Sandbox;

// Warnings of the model tester fail the test that caused them.
QStringList testerWarnings;
// Debug and info messages pass through; every other type is kept, so that TearDown can fail the
// test that caused it.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        testerWarnings << message;
}

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        testerWarnings.clear();
        // The handler in place before is kept so that TearDown can put it back.
        previousHandler = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override {
        // The old handler is restored before the check, so messages from later code no longer land
        // in this test's list.
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(testerWarnings.isEmpty()) << testerWarnings.join(QLatin1Char('\n')).toStdString();
        // Closing every area leaves no table open for the next test, which may rebuild Dbfs.
        dbCloseAll();
    }

    // Opens the firm table as the wizard does and gives its area.
    int openFirms(const std::string& order = "KEY_1") {
        // The table is opened under the alias FIRMAS with the DBFCDX driver. The order defaults to
        // KEY_1, and the record pointer goes to the first entry of that order before the area
        // number is returned.
        EXPECT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\firm", "FIRMAS", true));
        ordSetFocus(order);
        dbGoTop();
        return Select();
    }

    // Every row of the grid's rows as "CODI NOME", reading through row(), then applying the
    // corrections the reads left, until none is due.
    static std::vector<std::string> allRows(GridRows& rows) {
        for (;;) {
            std::vector<std::string> out;
            for (int r = 0; r < rows.rowCount(); ++r) {
                const GridRow* row = rows.row(r);
                out.push_back(row ? row->fields[0] + "|" + row->fields[1] : "<none>");
            }
            // Only a pass that left no correction due is returned.
            if (!rows.pendingChange())
                return out;
            while (rows.pendingChange())
                rows.applyChange();
        }
    }

    Sandbox sandbox;
    test::ScriptedKit kit;
    QtMessageHandler previousHandler = nullptr;
};

// Builds count firms in record order, with codes 0001 upwards and firm i named Firma count+1-i.
// For count 3 the records are 0001/Firma 003, 0002/Firma 002 and 0003/Firma 001. Record numbers
// listed in deleted are marked deleted.
std::vector<FirmRow> numbered(int count, const std::vector<int>& deleted = {}) {
    std::vector<FirmRow> firms;
    for (int i = 1; i <= count; ++i) {
        char codi[16];
        // Four digits go into a CODI field five wide, so the stored code reads as "0001 ".
        std::snprintf(codi, sizeof codi, "%04d", i);
        // Names run backwards to the numbers, so that the two orders differ.
        char nome[24];
        std::snprintf(nome, sizeof nome, "Firma %03d", count + 1 - i);
        const bool gone = std::find(deleted.begin(), deleted.end(), i) != deleted.end();
        firms.push_back({codi, nome, gone});
    }
    return firms;
}

// Gives the rows GridRows should produce, in CODI order or, with byName, in NOME order; the NOME
// order is the reverse of record order because the names run backwards. Each line is the code
// padded to its field of 5, a bar, and the name padded to 60. For count 3 by name, the first line
// is "0003 |Firma 001" and then blanks.
std::vector<std::string> expected(int count, const std::vector<int>& deleted, bool byName,
                                  bool descending = false) {
    std::vector<std::string> out;
    for (int k = 1; k <= count; ++k) {
        const int i = byName ? count + 1 - k : k;
        if (std::find(deleted.begin(), deleted.end(), i) != deleted.end())
            continue;
        char line[32];
        std::snprintf(line, sizeof line, "%04d |Firma %03d", i, count + 1 - i);
        // The snprintf writes 9 name characters ("Firma 001"), so 51 blanks pad NOME to its 60.
        out.push_back(std::string(line) + std::string(60 - 9, ' '));
    }
    // The deleted firms are already left out, so the descending list is simply the ascending one
    // reversed.
    if (descending)
        std::reverse(out.begin(), out.end());
    return out;
}

TEST_F(GridTest, RowsFollowTheOrderAndLeaveDeletedFirmsOutWhateverTheBlockSize) {
    const struct {
        int firms;
        std::vector<int> deleted;
        int blockSize;
    } cases[] = {
        {10, {}, 3},
        {10, {1, 4, 5, 6, 10}, 3}, // a whole block, the first and the last firm hidden
        {10, {2, 3, 4}, 1},
        {7, {7}, 64}, // one block for everything
        {12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 4},
        {0, {}, 4},
    };
    // Each case starts from a fresh table: every area is closed and Dbfs removed before the
    // rebuild.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.firms << " firms, block " << c.blockSize);
        dbCloseAll();
        std::filesystem::remove_all("Dbfs");
        test::makeFirmTable(numbered(c.firms, c.deleted));
        openFirms();
        // Each order gets its own GridRows, built and reset after the focus change.
        for (const std::string order : {"KEY_1", "KEY_2"}) {
            ordSetFocus(order);
            GridRows rows("FIRMAS", {"CODI", "NOME"}, c.blockSize);
            rows.reset();
            EXPECT_EQ(allRows(rows), expected(c.firms, c.deleted, order == "KEY_2")) << order;
            // Once every row has been read and the corrections applied, the count is the firms not
            // deleted. It is zero both when all twelve are deleted and when the table is empty.
            EXPECT_EQ(rows.rowCount(), c.firms - static_cast<int>(c.deleted.size()));
        }
        // Without an order the rows come in record order.
        ordSetFocus(0);
        GridRows natural("FIRMAS", {"CODI", "NOME"}, c.blockSize);
        natural.reset();
        EXPECT_EQ(allRows(natural), expected(c.firms, c.deleted, false));
    }
}

TEST_F(GridTest, DescendingOrderIsWalkedFromItsEnd) {
    test::makeFirmTable(numbered(9, {5}));
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\firm", "BUILD", false));
    // Tag DESC on CODI is built in a separate area, BUILD, and created descending, as the reversed
    // list expected below shows; that area is then closed.
    ordCreate("DESC", "CODI", "", true);
    dbCloseArea();
    openFirms("DESC");
    // With record 2 current, reset() gives the row it lands on. Before every block is read, that
    // index can count hidden entries, so only its recno is checked here.
    dbGoto(2);
    GridRows rows("FIRMAS", {"CODI", "NOME"}, 4);
    const int row = rows.reset();
    ASSERT_NE(rows.row(row), nullptr);
    EXPECT_EQ(rows.row(row)->recno, 2u);
    EXPECT_EQ(allRows(rows), expected(9, {5}, false, true));
    ASSERT_NE(rows.row(6), nullptr); // 9, 8, 7, 6, 4, 3, 2: firm 2 is the seventh row
    EXPECT_EQ(rows.row(6)->recno, 2u);
}

TEST_F(GridTest, ResetFindsTheRowOfTheCurrentRecord) {
    test::makeFirmTable(numbered(20, {3, 15}));
    openFirms();
    // Twenty firms with 3 and 15 deleted leave 18 rows, 0 to 17. In KEY_1, record 4 follows 1 and
    // 2, so it is row 2. KEY_2 runs from record 20 downwards, so record 16 is row 4 and record 1
    // is the last row, 17.
    const struct {
        const char* order;
        std::uint32_t recno;
        int row; ///< once every block has been read
    } cases[] = {
        {"KEY_1", 1, 0},  {"KEY_1", 4, 2},  {"KEY_1", 20, 17}, {"KEY_2", 20, 0},
        {"KEY_2", 16, 4}, {"KEY_2", 1, 17}, {"KEY_1", 3, -1}, // a hidden firm is no row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.order << " record " << c.recno);
        ordSetFocus(c.order);
        dbGoto(c.recno);
        GridRows rows("FIRMAS", {"CODI", "NOME"}, 4);
        // reset() gives -1 when the current record has no row, as with a deleted firm.
        const int row = rows.reset();
        if (c.row < 0) {
            EXPECT_EQ(row, -1);
            continue;
        }
        // The row as the layout stands: blocks not read yet still count every entry.
        ASSERT_NE(rows.row(row), nullptr);
        EXPECT_EQ(rows.row(row)->recno, c.recno);
        // Reading every row applies the corrections, after which the row index is the one listed
        // in the case.
        allRows(rows);
        ASSERT_NE(rows.row(c.row), nullptr);
        EXPECT_EQ(rows.row(c.row)->recno, c.recno);
    }
    dbGoto(0);
    GridRows rows("FIRMAS", {"CODI", "NOME"}, 4);
    EXPECT_EQ(rows.reset(), -1); // past the end
}

TEST_F(GridTest, ReadingRowsLeavesTheCurrentRecordAndAreaAlone) {
    test::makeFirmTable(numbered(30));
    openFirms("KEY_2");
    dbGoto(7);
    const int firms = Select();
    // The comma expression selects area 0 and then reads the area now current; the grid must leave
    // that area selected after reading.
    const int other = (dbSelectArea(0), Select());
    GridRows rows("FIRMAS", {"CODI", "NOME"}, 5);
    rows.reset();
    allRows(rows);
    EXPECT_EQ(Select(), other);
    dbSelectArea(firms);
    // FIRMAS still has record 7 current, and is not at its end, after every block was read.
    EXPECT_EQ(RecNo(), 7u);
    EXPECT_FALSE(Eof());
    // Moving the grid moves the table.
    EXPECT_TRUE(rows.goToRow(0));
    // In KEY_2 the names run backwards, so row 0 is record 30. Row 30 lies past the last of the 30
    // rows, and goToRow refuses it.
    EXPECT_EQ(RecNo(), 30u);
    EXPECT_FALSE(rows.goToRow(30));
}

TEST_F(GridTest, FirmsAddedOrRemovedElsewhereShowAsCorrections) {
    test::makeFirmTable(numbered(12));
    openFirms();
    GridRows rows("FIRMAS", {"CODI", "NOME"}, 4);
    rows.reset();
    ASSERT_EQ(rows.rowCount(), 12);

    // Another workstation adds a firm between 0006 and 0007 and deletes 0002.
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\firm", "OTHER", true));
    // The append goes through area OTHER, now selected, so FieldPut fills CODI and NOME of the new
    // record. In KEY_1, 0006A sorts after 0006 and before 0007.
    ASSERT_TRUE(dbAppend());
    FieldPut(1, std::string("0006A"));
    FieldPut(2, std::string("Nova"));
    // Record 2 is 0002. A record lock is taken before the delete and commit, and released after
    // them.
    dbGoto(2);
    ASSERT_TRUE(RLock());
    dbDelete();
    dbCommit();
    dbUnlock();

    // dropCache makes the next reads fetch their blocks from the table again, so the other area's
    // changes are seen.
    rows.dropCache();
    ASSERT_NE(rows.row(5), nullptr); // block 2 (rows 4 to 7) now holds five entries
    EXPECT_EQ(rows.row(6)->fields[0], "0006A");
    // Block 2 grew by one entry, and the correction is placed just past its old rows 4 to 7: one
    // row at row 8.
    EXPECT_EQ(rows.pendingChange(), (GridRows::Change{8, 1, true}));
    rows.applyChange();
    EXPECT_EQ(rows.rowCount(), 13);
    ASSERT_NE(rows.row(0), nullptr); // block 1 loses the deleted firm
    EXPECT_EQ(rows.row(1)->fields[0], "0003 ");
    // Block 1, rows 0 to 3, lost one entry, so the correction removes one row at its last index,
    // 3.
    EXPECT_EQ(rows.pendingChange(), (GridRows::Change{3, 1, false}));
    rows.applyChange();
    EXPECT_EQ(rows.rowCount(), 12);
    // With both corrections applied, the count is back to 12: one firm added and one removed.
    EXPECT_FALSE(rows.pendingChange());
}

TEST_F(GridTest, ADamagedTableLeavesItsRowsEmptyAndIsReportedOnce) {
    test::makeFirmTable(numbered(10));
    openFirms();
    GridRows rows("FIRMAS", {"CODI", "NOME"}, 4);
    rows.reset();
    int reported = 0;
    // The handler counts each report and asks for the default outcome, so reading goes on and the
    // count can be checked.
    setErrorHandler([&](const ErrorRecord&) {
        ++reported;
        return ErrorOutcome::Default;
    });
    // The file loses its last five records while the header still counts ten.
    const std::string header = test::readFile(sandbox.work() / "Dbfs" / "firm.dbf").substr(0, 12);
    // Bytes 8-9 and 10-11 of the table header hold the header length and the record length,
    // little-endian. The file is then cut to the header plus five records.
    const auto headerLength = static_cast<unsigned char>(header[8]) | static_cast<unsigned char>(header[9])
                                                                          << 8;
    const auto recordLength = static_cast<unsigned char>(header[10]) | static_cast<unsigned char>(header[11])
                                                                           << 8;
    std::filesystem::resize_file(sandbox.work() / "Dbfs" / "firm.dbf", headerLength + 5 * recordLength);

    // After the cache is dropped, the second block of four, rows 4 to 7, needs records 5 to 8, of
    // which only 5 remains. Its rows 5 and 6 give nullptr, and the damage is reported once
    // although two rows were asked for.
    rows.dropCache();
    ASSERT_NE(rows.row(0), nullptr); // the first block is whole
    EXPECT_EQ(rows.row(5), nullptr);
    EXPECT_EQ(rows.row(6), nullptr);
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(rows.pendingChange()); // an unreadable block changes no row count
    // The handler is removed so that it does not outlive the counter it captures by reference.
    setErrorHandler(nullptr);
}

TEST_F(GridTest, OnlyAFewBlocksStayInMemory) {
    test::makeFirmTable(numbered(200));
    openFirms();
    // Blocks of eight entries with at most three kept, as the check below expects; 200 firms make
    // 25 blocks.
    GridRows rows("FIRMAS", {"CODI", "NOME"}, 8, 3);
    rows.reset();
    EXPECT_EQ(rows.blockCount(), 25u);
    // Any eight consecutive rows include a multiple of seven, so steps of seven touch every one of
    // the 25 blocks.
    for (int r = 0; r < rows.rowCount(); r += 7)
        ASSERT_NE(rows.row(r), nullptr);
    EXPECT_LE(rows.cachedBlockCount(), 3u);
}

// -- The model and the grid

std::vector<ui::GridColumn> firmColumns() {
    // Column 0 shows CODI as stored, orders by KEY_1 and is 60 wide. Column 1 shows NOME through
    // O2A, orders by KEY_2 and is 510 wide. Each column passes two alignments.
    return {ui::GridColumn{QStringLiteral("Firma Nº"), "CODI",
                           [](const std::string& s) { return QString::fromLatin1(s.c_str()); },
                           Qt::AlignCenter, Qt::AlignCenter, "KEY_1", 60},
            ui::GridColumn{QStringLiteral("Denominação"), "NOME",
                           [](const std::string& s) { return QString::fromStdString(O2A(s)); },
                           Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, "KEY_2", 510}};
}

// Reads every cell of column c through data(). These reads also fetch blocks and so leave
// corrections to come.
QStringList column(const QAbstractItemModel& m, int c) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, c)).toString();
    return out;
}

TEST_F(GridTest, ModelPassesTheModelTesterThroughOrderChangesAndCorrections) {
    // Forty firms with 9 to 13 and 30 deleted leave 34 rows. Five hidden firms fall in the second
    // block of eight, rows 8 to 15, so that block shrinks only when it is read. Firm 1's name is
    // replaced with host bytes whose converted text is checked below.
    std::vector<FirmRow> firms = numbered(40, {9, 10, 11, 12, 13, 30});
    firms[0].nome = "Constru\x87\x94"
                    "es Ferreira";
    test::makeFirmTable(firms);
    openFirms();
    // Small blocks, so that the hidden firms are found block by block as the rows are read.
    ui::FirmGridModel model("FIRMAS", firmColumns(), nullptr, 8);
    // In Warning mode the tester reports its findings through the Qt message handler, which
    // GridTest turns into failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.reload();
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Denominação"));
    // KEY_1 is the open order, and column 0 is the one ordered by it.
    EXPECT_EQ(model.orderedColumn(), 0);
    // Names are shown converted and trimmed; numbers as stored.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Construções Ferreira"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("0001 "));

    EXPECT_EQ(model.rowCount(), 40); // the blocks not read yet count every entry
    column(model, 0);
    QCoreApplication::processEvents(); // the reads' corrections reach the view
    EXPECT_EQ(model.rowCount(), 34);
    EXPECT_FALSE(column(model, 0).contains(QString()));
    // With 9 to 13 hidden, the row after 0008 holds 0014.
    EXPECT_EQ(model.data(model.index(8, 0)).toString(), QStringLiteral("0014 "));

    model.setOrder("KEY_2");
    EXPECT_EQ(model.orderedColumn(), 1);
    column(model, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 34);
    // In name order, the converted first name sorts before every "Firma" name, and the rest run
    // upwards from 001. Row 33 is Firma 039 because firm 1, which would have been Firma 040, was
    // renamed.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Construções Ferreira"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Firma 001"));
    EXPECT_EQ(model.data(model.index(33, 1)).toString(), QStringLiteral("Firma 039"));
}

class FirmGridTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        // Fifty firms with firm 20 deleted.
        test::makeFirmTable(numbered(50, {20}));
        openFirms();
        model = new ui::FirmGridModel("FIRMAS", firmColumns());
        grid = std::make_unique<ui::FirmGrid>(model, QFont(), QFont());
        // Once the grid is the model's parent, destroying the grid in TearDown destroys the model
        // too.
        model->setParent(grid.get());
        grid->resize(590, 308);
        grid->show();
        // Lets the shown grid lay itself out before the first key or click.
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The grid, and the model with it, goes before GridTest closes the areas they read.
        grid.reset();
        GridTest::TearDown();
    }

    void clickHeading(int c) {
        QHeaderView* h = grid->horizontalHeader();
        // Clicks the middle of heading c, in the header's own viewport coordinates.
        const int x = h->sectionViewportPosition(c) + h->sectionSize(c) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }
    QString recordNumber() {
        // Reads field 1, CODI, of the current FIRMAS record, so the checks follow the table rather
        // than the view.
        dbSelectArea("FIRMAS");
        return QString::fromLatin1(FieldGet(1).text().c_str());
    }

    ui::FirmGridModel* model = nullptr;
    std::unique_ptr<ui::FirmGrid> grid;
};

TEST_F(FirmGridTest, HeadingClicksOrderByTheirColumnKeepingTheFirm) {
    // Two Down keys from the first row reach 0003.
    QTest::keyClick(grid.get(), Qt::Key_Down);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(recordNumber(), QStringLiteral("0003 "));
    const QColor plain = ui::firmGridColours().headingText,
                 ordered = ui::firmGridColours().orderedHeadingText;
    EXPECT_EQ(grid->header()->headingColour(0), ordered);
    EXPECT_EQ(grid->header()->headingColour(1), plain);

    // Clicking the name heading switches to KEY_2, index order 2, and 0003 stays current. In that
    // order records 50 down to 4, less 20, come first: 46 rows, so 0003 is row 46.
    clickHeading(1);
    EXPECT_EQ(IndexOrd(), 2);
    EXPECT_EQ(recordNumber(), QStringLiteral("0003 "));
    EXPECT_EQ(grid->currentRow(), 46); // names run backwards; firm 20 is hidden
    EXPECT_EQ(model->data(model->index(grid->currentRow(), 0)).toString(), QStringLiteral("0003 "));
    EXPECT_EQ(grid->header()->headingColour(0), plain);
    EXPECT_EQ(grid->header()->headingColour(1), ordered);

    // Back on KEY_1, 0003 is row 2 again.
    clickHeading(0);
    EXPECT_EQ(IndexOrd(), 1);
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(recordNumber(), QStringLiteral("0003 "));
}

TEST_F(FirmGridTest, TypedCharactersAndDoubleClicksAskForDetails) {
    QSignalSpy details(grid.get(), &ui::FirmGrid::detailsRequested);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    QTest::keyClick(grid.get(), Qt::Key_PageDown);
    // Navigation keys, Escape and an Alt shortcut move or leave the table but ask for nothing;
    // Ctrl+End ends on the last firm.
    QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(grid.get(), Qt::Key_Escape);
    QTest::keyClick(grid.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(details.count(), 0);
    EXPECT_EQ(recordNumber(), QStringLiteral("0050 ")); // the keys moved the table along

    // Return, a letter, a digit and Space each ask for details once.
    QTest::keyClick(grid.get(), Qt::Key_Return);
    QTest::keyClick(grid.get(), Qt::Key_A);
    QTest::keyClick(grid.get(), Qt::Key_5);
    QTest::keyClick(grid.get(), Qt::Key_Space);
    EXPECT_EQ(details.count(), 4);

    const QRect cell = grid->visualRect(model->index(grid->currentRow(), 1));
    // The single click only selects; the double click on the same cell is the fifth request.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(details.count(), 5);
}

TEST_F(FirmGridTest, HasTheFixedLookOfTheOldGrid) {
    EXPECT_EQ(grid->columnWidth(0), 60);
    EXPECT_EQ(grid->columnWidth(1), 510);
    EXPECT_EQ(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(grid->horizontalHeader()->sectionsMovable());
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // The heading is the kit line height of the header font plus 20; rows are that of the grid
    // font plus 8.
    EXPECT_EQ(grid->horizontalHeader()->height(),
              ui::FirmGrid::kitLineHeight(grid->horizontalHeader()->font()) + 20);
    EXPECT_EQ(grid->rowHeight(0), ui::FirmGrid::kitLineHeight(grid->font()) + 8);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
}

} // namespace
} // namespace dyx
