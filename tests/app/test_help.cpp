/*
 * Drives the help calls against a scripted kit and records what they show or start. It checks the
 * boxes that appear when no help file is set, and the program and arguments started on each of the
 * l2000 paths. It also checks the stop box that names a viewer that cannot run. HelpWorld installs
 * the application in the shared settings and clears the help file and topic, so each test starts
 * with no help file; its destructor removes the pointer again.
 */
#include "app/help.h"
#include "app/tapp.h"
#include "support/shared_settings.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace dyx;

namespace {

// Members are built in order, so the sandbox and kit exist before TApp is constructed and outlive
// it when the world is destroyed.
struct HelpWorld {
    test::Sandbox box;
    test::ScriptedKit kit;
    TApp app;
    HelpWorld() {
        shared().oApp = &app;
        SETHELPFILE("");
        HELPSETTOPIC("");
    }
    ~HelpWorld() { shared().oApp = nullptr; }
};

} // namespace

TEST(Help, WithoutAnyHelpFileTheMessagesAndNothingStarts) {
    HelpWorld w;
    EXPECT_EQ(HELPTOPIC(), false);
    helpForF1(); // no topic: the index
    EXPECT_EQ(HELPSEARCH("x"), false);
    EXPECT_EQ(HELPPOPUP(3), false);
    // Each of the four calls raises one box; only the texts of the first two are compared.
    const auto boxes = w.kit.boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "Não existe ficheiro de ajuda disponível");
    EXPECT_EQ(boxes[0].caption, " Informação");
    EXPECT_EQ(boxes[1].text, "O ficheiro de ajuda não está disponível");
    EXPECT_EQ(boxes[1].caption, " Atenção");
    EXPECT_TRUE(w.kit.eventsOf("start").empty());
}

TEST(Help, ViewerOpensAtTheKeywordOrContextWithoutAShell) {
    HelpWorld w;
    // The file sits in the work folder, which is where the C:\DYX path resolves: the start
    // arguments below carry the sandbox path, not the Windows one.
    w.box.write(w.box.work() / "DyxWin.hlp", "x");
    w.app.cFullHlp = "C:\\DYX\\DyxWin.hlp";
    w.app.l2000 = true;
    SETHELPFILE(w.app.cFullHlp);
    HELPSETTOPIC("Seguranças");
    setenv("DYX_HELP_VIEWER", "dyxhelp", 1);
    helpForF1();
    HELPTOPIC(12);
    HELPINDEX();
    unsetenv("DYX_HELP_VIEWER");
    // With the variable unset, the desktop opener receives only the file, with no keyword, context
    // or index switch.
    HELPTOPIC();
    const auto starts = w.kit.eventsOf("start");
    ASSERT_EQ(starts.size(), 4u);
    const std::string file = (w.box.work() / "DyxWin.hlp").string();
    EXPECT_EQ(starts[0].text, "dyxhelp");
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{file, "--keyword", "Seguranças"}));
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{file, "--context", "12"}));
    EXPECT_EQ(starts[2].args, (std::vector<std::string>{file, "--index"}));
    EXPECT_EQ(starts[3].text, "xdg-open");
    EXPECT_EQ(starts[3].args, (std::vector<std::string>{file}));
}

TEST(Help, BeforeWindows2000TheViewerIsStartedWithItsSwitches) {
    HelpWorld w;
    w.app.cFullHlp = "C:\\DYX\\DyxWin.hlp";
    w.app.cHlpTopic = "Apresentacao";
    w.app.l2000 = false;
    // Without SETHELPFILE the calls use cFullHlp and cHlpTopic as set and pass the Windows path
    // unchanged. Each returns false even though its start is recorded, and an empty topic makes
    // the index open as context 1.
    EXPECT_EQ(HELPTOPIC(), false);
    EXPECT_EQ(HELPTOPIC(7), false);
    w.app.cHlpTopic = "";
    EXPECT_EQ(HELPINDEX(), false);
    const auto starts = w.kit.eventsOf("start");
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].text, "WinHlp32.exe");
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"-iApresentacao", "C:\\DYX\\DyxWin.hlp"}));
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{"-N7", "C:\\DYX\\DyxWin.hlp"}));
    EXPECT_EQ(starts[2].args, (std::vector<std::string>{"-N1", "C:\\DYX\\DyxWin.hlp"}));
}

TEST(Help, AViewerThatCannotStartIsNamedInABox) {
    HelpWorld w;
    // startsForReal makes the kit actually try each program, so the failure reasons come from the
    // real lookup.
    w.kit.startsForReal = true;
    w.kit.strictBoxes = true;
    w.box.write(w.box.work() / "DyxWin.hlp", "x");
    w.app.cFullHlp = "C:\\DYX\\DyxWin.hlp";
    w.app.l2000 = true;
    SETHELPFILE(w.app.cFullHlp);
    const std::filesystem::path bin = w.box.base() / "bin";
    const std::string windowsViewer = w.box.write(bin / "WinHlp32.exe", "MZP\x01 a Windows program").string();
    const std::string missingViewer = (bin / "dyxhelp").string();
    struct Case {
        const char* viewer; ///< DYX_HELP_VIEWER, nullptr: unset
        std::string program;
        std::string reason;
    };
    const Case cases[] = {
        {missingViewer.c_str(), missingViewer,
         "o programa " + missingViewer + " não existe neste computador"},
        {nullptr, "xdg-open", "o programa xdg-open não existe neste computador"},
        {windowsViewer.c_str(), windowsViewer,
         windowsViewer + " é um programa do Windows, que não pode correr neste computador"},
    };
    // getenv returns null when PATH is unset; it is then kept, and later restored, as an empty
    // string.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1); // no xdg-open on it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        if (c.viewer)
            setenv("DYX_HELP_VIEWER", c.viewer, 1);
        else
            unsetenv("DYX_HELP_VIEWER");
        // Events from the previous case are dropped, so each case sees exactly one start and one
        // box.
        w.kit.clear();
        w.kit.expectBox();
        EXPECT_EQ(HELPTOPIC(12), false);
        const auto starts = w.kit.eventsOf("start");
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].text, c.program);
        const auto boxes = w.kit.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Não foi possível abrir a ajuda: " + c.reason + ".");
        EXPECT_EQ(boxes[0].caption, " Ajuda");
        EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);
    }
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("DYX_HELP_VIEWER");
}
