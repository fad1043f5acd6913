/*
 * Tests the export wizard's text helpers, its initial settings, and WizardState, which drives the
 * wizard's pages against the firm table and the profile. WizardStateTest points the profile at
 * DyxWin.ini in the sandbox and reads what ScriptedKit recorded of message boxes, folder picks and
 * program starts. It measures pauses against test::FakeClock. The tests cover opening the firm
 * table as FIRMAS in KEY_1 order, the firm heading, page changes that refresh the records before
 * redrawing, field rules and profile writes. They also cover starting the host's help, including
 * when the Windows launcher cannot run.
 */
#include "core/cp1252.h"
#include "core/runtime_error.h"
#include "export/wizard_state.h"
#include "support/profile.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"
#include "tests/export/test_wizard_firms.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace dyx {
namespace {

using test::FirmRow;
using test::Sandbox;
using test::ScriptedKit;

TEST(WizardText, O2AConvertsFromTheHostCodePageAndTrims) {
    // With lAnsi the host's bytes are converted; without it each byte is taken as its Windows
    // character, as the Caf case expects. Either way, leading and trailing blanks go.
    const struct {
        std::string in;
        bool lAnsi;
        std::string out;
    } cases[] = {
        {"  Constru\x87\x94"
         "es Lda.   ",
         true, "Construções Lda."},
        {"Jo\x84o & Filhos", true, "João & Filhos"},
        {"\xC6", true, "ã"},             // the code page 850 byte reads as the same letter
        {"Caf\x82", false, "Caf\u201A"}, // without conversion: each byte its Windows character
        {"      ", true, ""},
        {"", true, ""},
        {" Dados da Empresa", true, "Dados da Empresa"}, // the check boxes' captions lose their blank
    };
    for (const auto& c : cases)
        EXPECT_EQ(O2A(c.in, c.lAnsi), c.out) << c.in;
}

TEST(WizardText, OrdemAlternatesBetweenNumberAndName) {
    // Ordem 1 picks the name tag; 2, and 0 as well, pick the number tag.
    EXPECT_EQ(ordemOrder(1), "KEY_2");
    EXPECT_EQ(ordemOrder(2), "KEY_1");
    EXPECT_EQ(ordemOrder(0), "KEY_1");
}

TEST(WizardText, MonthListRunsFromOpeningToClosing) {
    const auto& months = wizardMonths();
    // Fifteen entries: the opening, the twelve months at indices 1 to 12, then the regularisations
    // and the closing.
    ASSERT_EQ(months.size(), 15u);
    EXPECT_EQ(months.front(), "Abertura");
    EXPECT_EQ(months[3], "Março");
    EXPECT_EQ(months[12], "Dezembro");
    EXPECT_EQ(months[13], "Regularizações");
    EXPECT_EQ(months.back(), "Encerramento");
}

TEST(WizardSettingsTest, StartWithTheirInitialValues) {
    const WizardSettings s;
    EXPECT_TRUE(s.lFirma && s.lContas && s.lSaldos && s.lAnsi);
    EXPECT_FALSE(s.lRecap || s.lIva || s.lAnexo || s.lImob || s.lLimiteEdited);
    EXPECT_EQ(s.cPasta, std::string(128, ' '));
    EXPECT_EQ(s.cFile, std::string(128, ' '));
    EXPECT_EQ(s.cTmp, ".\\" + std::string(126, ' '));
    EXPECT_EQ(s.nLimite, 0);
    EXPECT_EQ(s.nPerDe, 1);
    // Periods 1 to 15 span the whole month list.
    EXPECT_EQ(s.nPerAte, 15);
    EXPECT_TRUE(s.cCliDe.empty() && s.cCliAte.empty() && s.cForDe.empty() && s.cForAte.empty());
}

class WizardStateTest : public ::testing::Test {
protected:
    // Each test writes its profile to DyxWin.ini in the sandbox's work folder, which profile()
    // reads back as raw bytes.
    void SetUp() override { INI_SET("DyxWin.ini"); }
    void TearDown() override { dbCloseAll(); }

    std::string profile() const { return test::readFile(sandbox.work() / "DyxWin.ini"); }

    Sandbox sandbox;
    ScriptedKit kit;
    test::FakeClock clock;
};

TEST_F(WizardStateTest, OpensTheFirmTableSharedInTheNumberOrder) {
    test::makeFirmTable({{"0002", "Beta"}, {"0001", "Alfa"}});
    WizardState state;
    ASSERT_TRUE(state.openFirmTable());
    // FIRMAS is open and selected, on tag KEY_1 at index position 1, and no box was shown.
    EXPECT_GT(Select("FIRMAS"), 0);
    EXPECT_EQ(Select(), Select("FIRMAS"));
    EXPECT_EQ(IndexOrd(), 1);
    EXPECT_EQ(ordName(), "KEY_1");
    // Opened shared: another open of the same file in this process is not refused.
    EXPECT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\firm", "OTHER", true));
    EXPECT_TRUE(kit.boxes().empty());
}

TEST_F(WizardStateTest, UsesAnOpenFirmTableAsItStandsButInTheNumberOrder) {
    test::makeFirmTable({{"0003", "Gama"}, {"0001", "Alfa"}, {"0002", "Beta"}});
    // The table is already open as FIRMAS, on KEY_2 at record 3, with another area selected.
    // openFirmTable must reselect that area, keep the record and set KEY_1.
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\firm", "FIRMAS", true));
    const int area = Select();
    ordSetFocus("KEY_2");
    dbGoto(3);
    dbSelectArea(0); // something else is selected when the wizard starts

    WizardState state;
    ASSERT_TRUE(state.openFirmTable());
    EXPECT_EQ(Select(), area);
    EXPECT_EQ(RecNo(), 3u);
    EXPECT_EQ(IndexOrd(), 1);
}

TEST_F(WizardStateTest, AMissingFirmTableIsReportedAndRefused) {
    WizardState state;
    EXPECT_FALSE(state.openFirmTable());
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].text, "O ficheiro FIRM não foi encontrado !");
    // The caption starts with a blank, like the wizard's other captions in these tests.
    EXPECT_EQ(kit.boxes()[0].caption, " DBFS\\FIRM.DBF");
    EXPECT_EQ(Select("FIRMAS"), 0);
}

TEST_F(WizardStateTest, HeadingShowsTheNumberAsStoredAndTheNameConverted) {
    const struct {
        std::string codi, nome, heading;
    } cases[] = {
        {"0001",
         "Constru\x87\x94"
         "es do Ave",
         "Firma Nº 0001  => Construções do Ave"},
        // The first "&" is doubled so that it shows; a second one marks a hot key, as always.
        {"0002", "Silva & Filhos", "Firma Nº 0002  => Silva && Filhos"},
        {"0003", "A & B & C", "Firma Nº 0003  => A && B & C"},
        {"12345", "   ", "Firma Nº 12345 => "},
    };
    std::vector<FirmRow> firms;
    for (const auto& c : cases)
        firms.push_back({c.codi, c.nome});
    test::makeFirmTable(firms);
    WizardState state;
    ASSERT_TRUE(state.openFirmTable());
    // Records follow the order of the cases, so record r belongs to case r-1.
    for (std::uint32_t r = 1; r <= std::size(cases); ++r) {
        dbGoto(r);
        EXPECT_EQ(state.firmHeading(), cases[r - 1].heading);
    }
    // Past the last firm the heading has nothing to show but its words.
    dbGoto(0);
    EXPECT_EQ(state.firmHeading(), "Firma Nº       => ");
}

TEST_F(WizardStateTest, PageChangeRefreshesTheRecordsBeforeThePageIsRedrawn) {
    test::makeFirmTable({{"0001", "Alfa"}, {"0002", "Beta"}});
    WizardState state;
    ASSERT_TRUE(state.openFirmTable());
    std::vector<std::pair<int, std::string>> redrawn;
    // Records the page drawn and the first four characters of the firm name in R10_CEMPRESA at
    // that moment. A record not refreshed before the redraw would show the other firm's name.
    state.redrawPage = [&](int page) {
        redrawn.emplace_back(page, state.records.r10.R10_CEMPRESA.substr(0, 4));
    };
    dbGoto(2);
    state.CHANGEFOLDER(kContactPage);
    dbGoto(1);
    state.CHANGEFOLDER(kFirmsPage);
    // kContactPage is drawn as page 2 and kFirmsPage as page 1.
    const std::vector<std::pair<int, std::string>> expected = {{2, "Beta"}, {1, "Alfa"}};
    EXPECT_EQ(redrawn, expected);
}

TEST_F(WizardStateTest, DadosDaEmpresaCannotBeUnticked) {
    WizardState state;
    state.setFirma(true);
    EXPECT_TRUE(kit.boxes().empty());
    // The untick is refused: the flag stays true and a stop box explains why.
    state.setFirma(false);
    EXPECT_TRUE(state.settings.lFirma);
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].text, "Os dados da Empresa são obrigatórios !");
    EXPECT_EQ(kit.boxes()[0].caption, " ATENÇÃO");
    EXPECT_EQ(kit.boxes()[0].icon, BoxIcon::Stop);
}

TEST_F(WizardStateTest, SaldosAndRecapitulativosEnableTheirFields) {
    WizardState state;
    EXPECT_TRUE(state.periodsEnabled());
    EXPECT_FALSE(state.recapFieldsEnabled());
    state.setSaldos(false);
    state.setRecap(true);
    EXPECT_FALSE(state.periodsEnabled());
    EXPECT_TRUE(state.recapFieldsEnabled());
    // ivaAnexoImobEnabled is static and gives false here.
    EXPECT_FALSE(WizardState::ivaAnexoImobEnabled());
}

TEST_F(WizardStateTest, FolderPickerWritesTheFieldToTheProfileEvenWhenCancelled) {
    // The profile is written in Windows-1252, so the section name is converted before it is
    // searched for.
    const std::string section = utf8ToCp1252("[Exportação - ATD]");
    WizardState state;
    // Cancelled before any folder was chosen: the blank field goes to the profile.
    kit.answerFolder("");
    state.pickFolder();
    EXPECT_EQ(state.settings.cPasta, std::string(128, ' '));
    // After this cancel cTmp is empty, while cPasta keeps its 128 blanks.
    EXPECT_EQ(state.settings.cTmp, "");
    // Each entry is the key, dots to a fixed column, "=" and the value, and lines end in CR LF.
    EXPECT_NE(profile().find(section + "\r\nPasta destino................=" + std::string(128, ' ')),
              std::string::npos)
        << profile();

    std::filesystem::create_directories(sandbox.drive('E') / "Export");
    kit.answerFolder((sandbox.drive('E') / "Export").string());
    state.pickFolder();
    // Unlike an edited field, a picked folder is stored unpadded, in drive-letter form.
    EXPECT_EQ(state.settings.cPasta, "E:\\Export");
    EXPECT_NE(profile().find("Pasta destino................=E:\\Export\r\n"), std::string::npos) << profile();

    // Cancelled again: the folder chosen before stays, and is written again.
    kit.answerFolder("");
    state.pickFolder();
    EXPECT_EQ(state.settings.cPasta, "E:\\Export");
    EXPECT_NE(profile().find("Pasta destino................=E:\\Export\r\n"), std::string::npos);
    // Every pick opened the folder dialog, the cancelled ones included.
    const auto folders = kit.eventsOf("folder");
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].box.caption, "Seleccione a pasta de destino");
}

TEST_F(WizardStateTest, EditedFieldsKeepTheirFixedWidth) {
    WizardState state;
    state.editFolder("C:\\Saida");
    // Eight characters are padded with 120 blanks to 128, and 130 characters are cut to 128.
    EXPECT_EQ(state.settings.cPasta, "C:\\Saida" + std::string(120, ' '));
    state.editFile(std::string(130, 'x'));
    EXPECT_EQ(state.settings.cFile, std::string(128, 'x'));
}

TEST_F(WizardStateTest, LimitIsSavedOnceWhenTheFieldIsLeftAfterAnEdit) {
    const std::string key = utf8ToCp1252("Valor limite (mínimo)........=");
    WizardState state;
    state.leaveLimit();
    // Leaving the field without an edit writes nothing to the profile.
    EXPECT_EQ(profile().find(key), std::string::npos);

    state.editLimit(1500);
    EXPECT_TRUE(state.settings.lLimiteEdited);
    state.leaveLimit();
    // Leaving after an edit writes the limit and clears the edited flag, so the next leave writes
    // nothing.
    EXPECT_FALSE(state.settings.lLimiteEdited);
    EXPECT_NE(profile().find(utf8ToCp1252("[Exportação - ATD]")), std::string::npos);
    EXPECT_NE(profile().find(key + "1500\r\n"), std::string::npos) << profile();

    // Leaving again without an edit writes nothing over a value changed meanwhile.
    INI_WRITE(kExportSection, kLimitKey, "7");
    state.leaveLimit();
    EXPECT_NE(profile().find(key + "7\r\n"), std::string::npos);
}

TEST_F(WizardStateTest, HelpStartsTheHostsLauncherAtTheContextNumber) {
    // The host installs its files in upper case; the names are found all the same.
    sandbox.write(sandbox.work() / "LIB" / "RUNAPP.EXE", "launcher");
    sandbox.write(sandbox.work() / "LIB" / "ATD.HLP", "help");
    WizardState state;
    const auto before = clock.steadyNow();
    // Context 3 becomes -N3 for the viewer. The help file appears in its path under the host's
    // drive letter, not the sandbox path.
    state.help(3);
    EXPECT_TRUE(kit.boxes().empty());
    const auto starts = kit.eventsOf("start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].text, (sandbox.work() / "LIB" / "RUNAPP.EXE").string());
    const std::vector<std::string> args = {"WinHlp32.exe", "-N3", "C:\\DYX\\Lib\\Atd.hlp"};
    EXPECT_EQ(starts[0].args, args);
    // Then a half-second pause that keeps the windows answering.
    EXPECT_GE(clock.steadyNow() - before, std::chrono::milliseconds(500));
    // refreshes counts the event processing done during the pause, which keeps the windows
    // answering.
    EXPECT_GT(kit.refreshes, 0);
}

TEST_F(WizardStateTest, HelpTellsWhichPartOfTheHostsHelpIsMissing) {
    const struct {
        bool launcher, file;
        std::string text;
    } cases[] = {
        {false, true, "O programa de ajuda C:\\DYX\\Lib\\RunApp.exe não foi encontrado !"},
        {false, false, "O programa de ajuda C:\\DYX\\Lib\\RunApp.exe não foi encontrado !"},
        {true, false, "O ficheiro de ajuda C:\\DYX\\Lib\\Atd.hlp não foi encontrado !"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty Lib and a cleared kit.
        std::filesystem::remove_all(sandbox.work() / "Lib");
        if (c.launcher)
            sandbox.write(sandbox.work() / "Lib" / "RunApp.exe", "launcher");
        if (c.file)
            sandbox.write(sandbox.work() / "Lib" / "Atd.hlp", "help");
        kit.clear();
        WizardState state;
        state.help(1);
        EXPECT_TRUE(kit.eventsOf("start").empty());
        ASSERT_EQ(kit.boxes().size(), 1u);
        EXPECT_EQ(kit.boxes()[0].text, c.text);
        EXPECT_EQ(kit.boxes()[0].icon, BoxIcon::Stop);
    }
}

TEST_F(WizardStateTest, AWindowsLauncherHandsTheHelpFileToTheViewerOrSaysWhyNeitherStarted) {
    // The kit starts programs for real here, and its boxes are strict: a case that should show a
    // box announces it with expectBox().
    kit.startsForReal = true;
    kit.strictBoxes = true;
    const std::filesystem::path launcher =
        sandbox.write(sandbox.work() / "Lib" / "RunApp.exe", "MZP\x01 Windows");
    const std::string helpFile = sandbox.write(sandbox.work() / "Lib" / "Atd.hlp", "help").string();
    // A viewer that writes its arguments, one a line, and puts the record in place whole.
    const std::filesystem::path record = sandbox.base() / "viewer.args";
    // mv renames within one folder, so the existence poll below never sees a half-written record.
    const std::filesystem::path viewer =
        sandbox.write(sandbox.base() / "bin" / "dyxhelp",
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".new' && mv '" +
                          record.string() + ".new' '" + record.string() + "'\n");
    // owner_all makes the script executable.
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    const std::string missing = (sandbox.base() / "bin" / "nothing").string();
    const std::string launcherReason =
        "C:\\DYX\\Lib\\RunApp.exe é um programa do Windows, que não pode correr neste computador";
    struct Case {
        std::string viewer;
        bool executableLauncher;
        int context;
        std::string box; ///< "" when the viewer opens the help
    };
    // The first two cases differ only in whether the launcher may execute; either way it is
    // classed as a Windows program, and the viewer opens the help. The third names a viewer that
    // does not exist, so the box lists both reasons.
    const Case cases[] = {
        {viewer.string(), false, 3, ""},
        {viewer.string(), true, 1, ""},
        {missing, false, 3,
         "Não foi possível abrir a ajuda:\r\n- " + launcherReason + ";\r\n- o programa " + missing +
             " não existe neste computador."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewer + " " + std::to_string(c.context));
        std::filesystem::permissions(launcher, c.executableLauncher
                                                   ? std::filesystem::perms::owner_all
                                                   : std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);
        std::filesystem::remove(record);
        // The variable is set only around help(), so later cases and tests start without it.
        setenv("DYX_HELP_VIEWER", c.viewer.c_str(), 1);
        kit.clear();
        if (!c.box.empty())
            kit.expectBox();
        WizardState state;
        state.help(c.context);
        unsetenv("DYX_HELP_VIEWER");

        const auto starts = kit.eventsOf("start");
        // Each case makes two starts: the launcher, then the viewer with the help file, --context
        // and the number.
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[0].text, launcher.string());
        EXPECT_EQ(starts[0].start.kind, os::StartResult::WindowsProgram);
        EXPECT_EQ(starts[1].text, c.viewer);
        const std::vector<std::string> args = {helpFile, "--context", std::to_string(c.context)};
        EXPECT_EQ(starts[1].args, args);
        if (c.box.empty()) {
            EXPECT_TRUE(kit.boxes().empty());
            // The viewer runs on its own; its record comes when it has run.
            for (int i = 0; i < 3000 && !std::filesystem::exists(record); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(test::readFile(record), helpFile + "\n--context\n" + std::to_string(c.context) + "\n");
        } else {
            ASSERT_EQ(kit.boxes().size(), 1u);
            EXPECT_EQ(kit.boxes()[0].text, c.box);
            EXPECT_EQ(kit.boxes()[0].caption, " Ajuda");
            EXPECT_EQ(kit.boxes()[0].icon, BoxIcon::Stop);
        }
    }
}

} // namespace
} // namespace dyx
