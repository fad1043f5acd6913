/*
 * Builds the application object through TApp::New inside a sandboxed working folder with a
 * scripted kit, then checks what a build leaves behind. That covers the data and backup folders,
 * the exact profile bytes, the notes file in the temporary folder, the derived flags and brush,
 * and the help file found on disk. newApp clears the profile state first, so each build reads
 * DyxWin.ini afresh from the sandbox. The tests also read shared settings, which TApp::New fills
 * as it builds.
 */
#include "app/help.h"
#include "app/tapp.h"
#include "core/cp1252.h"
#include "support/profile.h"
#include "support/shared_settings.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

// The numeric argument is the default background colour, which a new profile records as Cor de
// fundo.
TApp newApp(const std::vector<std::string>& args = {}) {
    INI_CLEAR();
    return TApp::New("QuorDyx", "2.2.00", "Gestão de Pessoal QuorDyx", "DyxWin", "CDX", args, 11179650,
                     "Dbfs", "Baks");
}

// The profile's bytes as text (Windows-1252 on disk; the test keeps to plain letters
// where it compares whole lines).
std::string profileText(const test::Sandbox& box) {
    return test::readFile(box.work() / "DyxWin.ini");
}

} // namespace

TEST(TApp, FirstRunInAnEmptyWorkingFolder) {
    test::Sandbox box;
    test::ScriptedKit kit;
    kit.strictBoxes = true;
    test::FakeClock clock;
    const TApp app = newApp();

    EXPECT_TRUE(fs::is_directory(box.work() / "Dbfs"));
    EXPECT_TRUE(fs::is_directory(box.work() / "Baks"));
    EXPECT_EQ(app.cDirUser, "Dbfs");
    EXPECT_EQ(shared().cUserDir, "Dbfs");
    EXPECT_TRUE(kit.eventsOf("beep").empty()) << "a first run writes the stamps without a beep";

    const std::string expected = "[Dados do Programa QuorDyx]\r\n"
                                 "COPYRIGHT....................=" +
                                 utf8ToCp1252(TApp::kCopyright) +
                                 "\r\n"
                                 "Descri\xE7\xE3o....................=Gest\xE3o de Pessoal QuorDyx\r\n"
                                 "Vers\xE3o.......................=2.2.00\r\n"
                                 "\r\n[Sistema e Interface]\r\n\r\n"
                                 "Pasta de ficheiros.....(User)=Dbfs\r\n"
                                 "Pasta dos ficheiros antigos..=\r\n"
                                 "Janela principal maximizada..=0\r\n"
                                 "Confirmar saida do programa..=0\r\n"
                                 "Ficheiros sempre abertos.....=1\r\n"
                                 "Listas em 3D.................=0\r\n"
                                 "Nome da firma como titulo....=0\r\n"
                                 "Ficheiro de fundo ...........=\r\n"
                                 "Cor de fundo.................=11179650\r\n";
    EXPECT_EQ(profileText(box), expected);

    // The temporary folder lies on drive C under Quor\Temp and the application name, which the
    // sandbox maps to box.drive('C').
    const fs::path notes = box.drive('C') / "Quor" / "Temp" / "QuorDyx" / "!Notas.txt";
    EXPECT_EQ(test::readFile(notes),
              "\r\nEsta pasta contem ficheiros tempor\xE1rios criados pelo programa QuorDyx."
              "\r\n\r\nOs ficheiros podem ser apagados manualmente mas n\xE3o apague a pasta."
              "\r\n\r\n");
    EXPECT_EQ(app.cDirLocalTmp, "C:\\Quor\\Temp\\QuorDyx");

    // With confirm-exit at 0 the exit is fast, and the default colour gives a solid brush and the
    // first logo.
    EXPECT_TRUE(app.lFastExit);
    EXPECT_TRUE(app.lAllOpen);
    EXPECT_FALSE(app.lFullScr);
    EXPECT_EQ(app.nCorFundo, 11179650);
    ASSERT_TRUE(app.oBrush);
    EXPECT_EQ(app.oBrush->kind, Brush::Kind::Solid);
    EXPECT_EQ(app.oBrush->colour, 11179650u);
    EXPECT_EQ(app.cBmpLogo, "Logo1");
    EXPECT_TRUE(app.lCdx);
    EXPECT_FALSE(app.lAds || app.lAdsCdx || app.lNoRdd);
    EXPECT_EQ(app.cIniFile, "DyxWin.ini");
    EXPECT_EQ(app.cNetFile, "DyxWin.net");
    EXPECT_FALSE(app.lXP);
    EXPECT_TRUE(app.l2000);
    EXPECT_EQ(shared().nDesktop, 3);
    EXPECT_EQ(shared().dDataTrab, os::Date(2026, 12, 13));
    EXPECT_EQ(shared().nDlgBkCor, kit.buttonFace);
    EXPECT_TRUE(app.cFullHlp.empty());

    // A second run reads what the first one wrote and writes nothing new.
    const std::string before = profileText(box);
    newApp();
    EXPECT_EQ(profileText(box), before);
}

TEST(TApp, ProfileSettingsAndAChangedVersion) {
    test::Sandbox box;
    // An older profile with another version, a user folder on another drive, colour choice 12 and
    // confirm-exit set to 1.
    box.write(box.work() / "DyxWin.ini", "[Dados do Programa QuorDyx]\r\n"
                                         "Vers\xE3o.......................=2.1.00\r\n"
                                         "\r\n[Sistema e Interface]\r\n"
                                         "Pasta de ficheiros.....(User)=D:\\Dados\r\n"
                                         "Cor de fundo.................=12\r\n"
                                         "Confirmar saida do programa..=1\r\n");
    test::ScriptedKit kit;
    const TApp app = newApp();
    EXPECT_EQ(app.cDirUser, "D:\\Dados");
    EXPECT_EQ(shared().cUserDir, "D:\\Dados");
    EXPECT_TRUE(fs::is_directory(box.work() / "Dbfs")) << "the default data folder is still created";
    EXPECT_FALSE(app.lFastExit);
    EXPECT_EQ(app.nCorFundo, 12);
    // Colour 12 selects the resource brush Fundo2 and the second logo.
    EXPECT_EQ(app.oBrush->kind, Brush::Kind::Resource);
    EXPECT_EQ(app.oBrush->source, "Fundo2");
    EXPECT_EQ(app.cBmpLogo, "Logo2");
    // The version line is rewritten to the running version, and that rewrite is the only beep.
    EXPECT_NE(profileText(box).find("Vers\xE3o.......................=2.2.00\r\n"), std::string::npos);
    EXPECT_EQ(kit.eventsOf("beep").size(), 1u) << "only the changed version beeps";
}

TEST(TApp, BackgroundChoices) {
    test::Sandbox box;
    test::ScriptedKit kit;
    TApp app = newApp();
    struct Case {
        int choice;
        long long nCorFundo;
        Brush::Kind kind;
        const char* logo;
    };
    // Cases run in order on one app: choices 13 to 15 store the choice itself, while 99 leaves
    // nCorFundo at the 15 from the row before and falls back to a solid brush.
    const Case cases[] = {
        {1, 11179650, Brush::Kind::Solid, "Logo1"}, {8, 8345392, Brush::Kind::Solid, "Logo1"},
        {10, 0, Brush::Kind::Solid, "Logo1"},       {13, 13, Brush::Kind::Resource, "Logo2"},
        {14, 14, Brush::Kind::Pattern, "Logo1"},    {15, 15, Brush::Kind::File, "Logo1"},
        {99, 15, Brush::Kind::Solid, "Logo1"}};
    for (const auto& c : cases) {
        app.SetBackground(c.choice);
        EXPECT_EQ(app.nCorFundo, c.nCorFundo) << c.choice;
        EXPECT_EQ(app.oBrush->kind, c.kind) << c.choice;
        EXPECT_EQ(app.cBmpLogo, c.logo) << c.choice;
    }
}

TEST(TApp, CommandLineSwitches) {
    test::Sandbox box;
    test::ScriptedKit kit;
    const TApp app = newApp({"/develop", "beta"});
    // Each argument is upper-cased and given a leading slash when it lacks one: "/develop" and
    // "beta" give "/DEVELOP/BETA".
    EXPECT_EQ(app.cExtParam, "/DEVELOP/BETA");
    EXPECT_TRUE(app.lDevelop);
    EXPECT_TRUE(app.lBeta);
    EXPECT_EQ(shared().cExtParam, "/DEVELOP/BETA");
}

TEST(TApp, HelpFileInSystemDocsAndTheTopicInPlainLetters) {
    test::Sandbox box;
    // Folder and file are written in lower case, yet found and reported as System\Docs\DyxWin.hlp,
    // so the lookup ignores case.
    box.write(box.work() / "system" / "docs" / "dyxwin.hlp", "x");
    test::ScriptedKit kit;
    TApp app = newApp();
    EXPECT_EQ(app.cDirHlp, "C:\\DYX\\System\\Docs");
    EXPECT_EQ(app.cFullHlp, "C:\\DYX\\System\\Docs\\DyxWin.hlp");
    // The initial topic keeps its accent, while topics set through HelpSetTopic are stored in
    // cHlpTopic without accents.
    EXPECT_EQ(app.cHlpTopic, "Apresentação");
    EXPECT_EQ(GETHELPFILE(), app.cFullHlp);
    app.HelpSetTopic("Seguranças");
    EXPECT_EQ(app.cHlpTopic, "Segurancas");
    // GETHELPTOPIC returns the topic as it was given, accents included.
    EXPECT_EQ(GETHELPTOPIC(), "Seguranças");
    app.HelpSetTopic();
    // With no argument the default topic comes back, now in plain letters.
    EXPECT_EQ(app.cHlpTopic, "Apresentacao");
}
