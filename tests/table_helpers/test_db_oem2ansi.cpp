/*
 * Tests DBOEM2ANSI, which converts the text and memo fields of every table in a folder from the
 * OEM code page to ANSI. The fixture copies the fixture tables into a sandboxed Dbfs folder and
 * adds a notas table. notas has OEM bytes in a character field, a memo and the key of a NOME tag,
 * next to a text file that must stay as it is. Each test reads columns by record number before and
 * after the conversion. It then checks the bytes against OEMTOANSI, that binary fields are
 * untouched, that every tag is rebuilt in order, the progress text shown, and what happens with a
 * table in use or a folder without tables.
 */
#include "core/codepage.h"
#include "core/runtime_error.h"
#include "table_helpers/db_oem2ansi.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"
#include "tests/tables/table_test_util.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace dyx {
namespace {

// A copy of the fixture tables in the data folder of a sandboxed working folder, with
// one table of our own that has OEM text in a memo and an index over a converted field.
class DbOem2Ansi : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dbfs);
        if (test::haveFixtures())
            for (const auto& e : fs::directory_iterator(test::fixtureDir())) {
                // The manifest is not a table and is not copied.
                if (e.path().filename() == "MANIFEST.md")
                    continue;
                fs::copy_file(e.path(), dbfs / e.path().filename());
                // The conversion rewrites the copies in place, so each one gets owner write
                // permission whatever the fixture's own permissions are.
                fs::permissions(dbfs / e.path().filename(), fs::perms::owner_write, fs::perm_options::add);
            }
        // This is a plain text file in the data folder with an OEM byte, used to show that only
        // tables are converted.
        sandbox.write(dbfs / "leiame.txt", "Jo\xC6o\r\n");

        dbCreate("Dbfs\\notas", {{"NOME", 'C', 20}, {"VALOR", 'N', 8, 2}, {"OBS", 'M', 10}});
        ASSERT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\notas", "NOTAS", false));
        // The tag is built while the names still hold OEM bytes, so its order is the one the
        // conversion has to redo.
        ordCreate("NOME", "NOME");
        const char* names[] = {"Z\xC6"
                               "a",
                               "Jo\xC6o", "Cunha"}; // cp850 "ã" sorts after "z" until converted
        for (const char* n : names) {
            ASSERT_TRUE(dbAppend());
            FieldPut(1, std::string(n));
            FieldPut(2, 12.5);
            // The memo mixes OEM letters with bytes that have no ANSI counterpart.
            FieldPut(3, std::string("Observa\x87\xE4"
                                    "es \xC9\xCD\xBB"));
        }
        // All areas are closed so the conversion finds no table held by this process.
        dbCloseAll();
    }
    void TearDown() override { dbCloseAll(); }

    // Every visible record's value of a field, by record number.
    static std::map<std::uint32_t, std::string> column(const std::string& table, const std::string& field) {
        std::map<std::uint32_t, std::string> out;
        EXPECT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\" + table, "", true, true));
        const int pos = FieldPos(field);
        // Order 0 walks the records in physical order, so each record is read once whatever tags
        // the table has.
        ordSetFocus(0);
        for (dbGoTop(); !Eof(); dbSkip())
            out[RecNo()] = FieldGet(pos).text();
        dbCloseArea();
        return out;
    }

    // Every tag's tree is sound and walks its keys in order.
    static void checkIndexes(const std::string& table) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\" + table, "", true, true));
        auto* area = tables::workAreas().current();
        for (int i = 1; i <= ordCount(); ++i)
            EXPECT_EQ(area->verifyOrder(i, false), std::vector<std::string>{}) << ordName(i);
        dbCloseArea();
    }

    test::Sandbox sandbox;
    test::ScriptedKit kit;
    test::FakeClock clock; // the pauses between tables and the retries pass at once
    // This is the folder the tests open as "Dbfs\\name".
    fs::path dbfs = sandbox.work() / "Dbfs";
};

TEST_F(DbOem2Ansi, ConvertsTextAndMemoFieldsOfEveryTableAndKeepsTheIndexesInOrder) {
    DYX_NEED_FIXTURES();
    const auto detalle = column("fstok", "DETALLE");
    const auto nommarca = column("fstok", "NOMMARCA");
    const auto bin1 = column("table1", "BIN1");
    const auto memoBin = column("table1", "MEMOBIN1");
    // Record 86 is a known sample holding an OEM byte, used before and after the conversion.
    ASSERT_EQ(detalle.at(86).substr(0, 9), "PA\xA5O LUPA");

    DBOEM2ANSI("Dbfs");

    const auto detalleAfter = column("fstok", "DETALLE");
    ASSERT_EQ(detalleAfter.size(), detalle.size());
    // Each converted value equals OEMTOANSI of the old one, for every record, so the table
    // conversion follows the same byte mapping.
    for (const auto& [recno, before] : detalle)
        EXPECT_EQ(detalleAfter.at(recno), OEMTOANSI(before)) << recno;
    EXPECT_EQ(detalleAfter.at(86).substr(0, 9), "PA\xD1O LUPA");
    const auto nommarcaAfter = column("fstok", "NOMMARCA");
    for (const auto& [recno, before] : nommarca)
        EXPECT_EQ(nommarcaAfter.at(recno), OEMTOANSI(before)) << recno;

    // Fields marked binary are left as they were.
    EXPECT_EQ(column("table1", "BIN1"), bin1);
    EXPECT_EQ(column("table1", "MEMOBIN1"), memoBin);

    const auto name = [](std::string s) {
        // Character fields read back padded with spaces to their width of 20.
        s.resize(20, ' ');
        return s;
    };
    const std::string za = name("Z\xE3"
                                "a"),
                      joao = name("Jo\xE3o"), cunha = name("Cunha");
    EXPECT_EQ(column("notas", "NOME"),
              (std::map<std::uint32_t, std::string>{{1, za}, {2, joao}, {3, cunha}}));
    // The three trailing bytes have no ANSI form and come back as question marks.
    EXPECT_EQ(column("notas", "OBS").at(1), "Observa\xE7\xF5"
                                            "es ???");
    // The text file keeps its bytes, so only tables are touched.
    EXPECT_EQ(test::readFile(dbfs / "leiame.txt"), "Jo\xC6o\r\n");

    for (const char* t : {"fstok", "fxures", "notas", "people", "pfhelp", "rooms", "table1"})
        checkIndexes(t);

    // The name order now follows the converted bytes, and a seek finds a converted key.
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\notas", "NOTAS", true, true));
    ordSetFocus("NOME");
    std::vector<std::string> walk;
    for (dbGoTop(); !Eof(); dbSkip())
        walk.push_back(FieldGet(1).text());
    // Cunha, then Jo..., then Z... is the order of the converted bytes, so the NOME tag was
    // rebuilt and not left in its OEM order.
    EXPECT_EQ(walk, (std::vector<std::string>{cunha, joao, za}));
    dbCloseArea();

    ASSERT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\fstok", "", true, true));
    ordSetFocus("DETALLE");
    std::vector<std::string> keys;
    for (dbGoTop(); !Eof(); dbSkip())
        keys.push_back(FieldGet(FieldPos("DETALLE")).text());
    EXPECT_EQ(keys.size(), detalle.size());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // The seek finds the converted text, so the keys stored in the tag are converted too.
    EXPECT_TRUE(dbSeek(Value(detalleAfter.at(86))));
    EXPECT_EQ(FieldGet(FieldPos("DETALLE")).text(), detalleAfter.at(86));
}

TEST_F(DbOem2Ansi, ShowsEachTableAndTheRecordReached) {
    DYX_NEED_FIXTURES();
    DBOEM2ANSI("C:\\DYX\\Dbfs");
    // One wait window covers the whole run, and its text changes table by table.
    ASSERT_EQ(kit.eventsOf("wait").size(), 1u);
    std::vector<std::string> tables;
    std::string lastOfNotas;
    for (const auto& e : kit.eventsOf("waittext")) {
        // A progress text without "Registo" announces a table; one with it reports the record
        // reached in that table.
        if (e.text.find("Registo") == std::string::npos)
            tables.push_back(e.text);
        else if (e.text.rfind("Ficheiro notas.dbf", 0) == 0)
            lastOfNotas = e.text;
    }
    // Tables are shown in name order, by file name only, even when the folder is given as a full
    // path.
    EXPECT_EQ(tables,
              (std::vector<std::string>{"Ficheiro fstok.dbf", "Ficheiro fxures.dbf", "Ficheiro notas.dbf",
                                        "Ficheiro people.dbf", "Ficheiro pfhelp.dbf", "Ficheiro rooms.dbf",
                                        "Ficheiro table1.dbf", "Ficheiro vfptypes.dbf"}));
    // notas has three records, yet the last report names record 4, the position after the last
    // record.
    EXPECT_EQ(lastOfNotas, "Ficheiro notas.dbf   Registo 4");
    EXPECT_TRUE(kit.boxes().empty());
    // No area is left open after the conversion.
    EXPECT_FALSE(Used());
}

TEST_F(DbOem2Ansi, LeavesATableInUseAndGoesOnWithTheNext) {
    DYX_NEED_FIXTURES();
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\notas", "HELD", true));
    const int held = Select();
    // This answers the retry question for the table that is in use.
    kit.answer(false); // no more tries
    DBOEM2ANSI("Dbfs");
    ASSERT_EQ(kit.boxes().size(), 1u);
    // The one box names the table that could not be converted.
    EXPECT_EQ(kit.boxes()[0].text.rfind("O ficheiro NOTAS.DBF ", 0), 0u);

    EXPECT_EQ(Alias(held), "HELD");
    dbSelectArea(held);
    // The table held in use keeps its OEM bytes.
    EXPECT_EQ(FieldGet(1).text().substr(0, 4), "Z\xC6"
                                               "a ");
    dbCloseArea();
    // Tables after the refused one are still converted.
    EXPECT_EQ(column("fstok", "DETALLE").at(86).substr(0, 9), "PA\xD1O LUPA");
}

TEST_F(DbOem2Ansi, AFolderWithoutTablesChangesNothing) {
    DBOEM2ANSI("Baks");
    // No table is announced, so nothing is converted.
    EXPECT_TRUE(kit.eventsOf("waittext").empty());
}

} // namespace
} // namespace dyx
