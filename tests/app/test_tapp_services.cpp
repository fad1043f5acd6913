// The application object's services: the about box's texts, help topics, the search for
// an old version's folder with its dialogs, opening documents through a real opener
// process, and the currency list read from a table of the engine.
#include "app/help.h"
#include "app/tapp.h"
#include "support/profile.h"
#include "support/shared_settings.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

// Every test builds its application through here, with the same names and folders. INI_CLEAR runs
// before TApp::New, so the object is made after the profile state is cleared. The fourth name
// matches the DyxWin.ini that profileText reads.
TApp newApp() {
    INI_CLEAR();
    return TApp::New("QuorDyx", "2.2.00", "Gestão de Pessoal QuorDyx", "DyxWin", "CDX", {}, 11179650, "Dbfs",
                     "Baks");
}

// Reads the profile as raw bytes from the sandbox's work folder. Tests search it for a ver6Line or
// compare it whole to see whether GetVer6Dir wrote to it.
std::string profileText(const test::Sandbox& box) {
    return test::readFile(box.work() / "DyxWin.ini");
}

// The profile line of the old version's folder (the profile is Windows-1252 on disk; the
// folders here are plain letters).
std::string ver6Line(const std::string& folder) {
    // The line ends in CR LF, so a match also shows that the profile is written with Windows line
    // ends and this exact key text.
    return "Pasta dos ficheiros antigos..=" + folder + "\r\n";
}

} // namespace

TEST(Acerca, ShowsTheApplicationsTextsCentredWithTheNoticeRunningToThisYear) {
    test::Sandbox box;
    test::ScriptedKit kit;
    kit.strictBoxes = true;
    // Two years in turn show that the notice's ending follows the clock and is not fixed.
    for (int year : {2026, 2031}) {
        SCOPED_TRACE(year);
        test::FakeClock clock({os::Date(year, 3, 1), 0});
        TApp app = newApp();
        // Set after construction, and the dialog shows this exact text, so the date field comes
        // from cVerDate and not from the clock.
        app.cVerDate = "21/11/2004";
        // Cleared each pass so that eventsOf finds only this pass's dialog. Otherwise the second
        // pass would see two.
        kit.clear();
        EXPECT_TRUE(app.Acerca());

        const auto shown = kit.eventsOf("aboutdialog");
        ASSERT_EQ(shown.size(), 1u);
        const AboutRequest& about = shown[0].about;
        EXPECT_EQ(about.appName, "QuorDyx");
        EXPECT_EQ(about.description, "Gestão de Pessoal QuorDyx");
        // The version passed to TApp::New, with "Versão " in front.
        EXPECT_EQ(about.version, "Versão 2.2.00");
        EXPECT_EQ(about.date, "21/11/2004");
        const std::string ending = "/" + std::to_string(year);
        // Only the end is checked: the notice must end in "/" and the year, for example "/2031" in
        // the second pass, and hold more than that.
        EXPECT_TRUE(about.notice.size() > ending.size() &&
                    about.notice.compare(about.notice.size() - ending.size(), ending.size(), ending) == 0)
            << about.notice;
        // 287 x 240 in the middle of the 1024 x 768 desktop.
        EXPECT_EQ(about.rect, (Rect{264, 368.5, 504, 655.5}));
    }
}

TEST(HelpTopic, NoFileOldViewerOrTheHelpFunctions) {
    test::Sandbox box;
    const std::string helpFile = "C:\\DYX\\DyxWin.hlp";
    // The file is written in the work folder. The help engine cases expect its host path as first
    // argument although cFullHlp names C:\DYX\DyxWin.hlp, so that path is mapped to the work
    // folder.
    box.write(box.work() / "DyxWin.hlp", "help");
    // The help engine cases expect the program named here. It is unset at 130 so that later tests
    // do not see it.
    setenv("DYX_HELP_VIEWER", "helpviewer", 1);
    struct Case {
        const char* name;
        std::string fullHlp;
        bool l2000;
        HelpTopicArg topic;
        std::vector<std::string> infoBoxes;
        std::string program; ///< "" when nothing starts
        std::vector<std::string> args;
    };
    const std::string host = (box.work() / "DyxWin.hlp").string();
    // With no cFullHlp, both systems show one box and start nothing. The old system starts
    // WinHlp32.exe with -N and the trimmed topic, and the help engine starts the viewer with
    // --keyword for text or --context for a number.
    const Case cases[] = {
        {"no help file", "", true, 12, {"Não existe ficheiro de ajuda disponível"}, "", {}},
        {"no help file, old system", "", false, 12, {"Não existe ficheiro de ajuda disponível"}, "", {}},
        {"old system, context number", helpFile, false, 12, {}, "WinHlp32.exe", {"-N12", helpFile}},
        {"old system, topic trimmed",
         helpFile,
         false,
         std::string("  Seguranças "),
         {},
         "WinHlp32.exe",
         {"-NSeguranças", helpFile}},
        {"help engine, keyword",
         helpFile,
         true,
         std::string("Seguranças"),
         {},
         "helpviewer",
         {host, "--keyword", "Seguranças"}},
        {"help engine, context number", helpFile, true, 12, {}, "helpviewer", {host, "--context", "12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedKit kit;
        TApp app;
        // Reset at 128, since each pass's app is gone once the pass ends.
        shared().oApp = &app; // the help functions read the application object
        app.cFullHlp = c.fullHlp;
        app.l2000 = c.l2000;
        // The old system cases pass "" here and still start WinHlp32.exe with the file, so that
        // path takes the file from cFullHlp.
        SETHELPFILE(c.l2000 ? c.fullHlp : "");
        app.HelpTopic(c.topic);

        // Compared whole: a missing file gives exactly one box, and a present file gives none.
        EXPECT_EQ(kit.boxTexts(), c.infoBoxes);
        const auto starts = kit.eventsOf("start");
        if (c.program.empty()) {
            EXPECT_TRUE(starts.empty());
        } else {
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].text, c.program);
            EXPECT_EQ(starts[0].args, c.args);
        }
    }
    shared().oApp = nullptr;
    SETHELPFILE("");
    unsetenv("DYX_HELP_VIEWER");
}

class GetVer6Dir : public ::testing::Test {
protected:
    void SetUp() override { app = newApp(); }

    // Puts the file into a folder of drive C, creating it.
    void place(const std::string& hostFolder, const std::string& name = "QUOR6.DBF") {
        // The content does not matter to the search, only the name and the folder under drive C.
        box.write(box.drive('C') / hostFolder / name, "x");
    }

    test::Sandbox box;
    test::ScriptedKit kit;
    TApp app;
};

TEST_F(GetVer6Dir, OneCandidateIsTakenWithoutAskingAndStored) {
    kit.strictBoxes = true;
    place("DYX/Velho", "quor6.dbf"); // the old version wrote lower case; we ask in upper case
    // A folder holding only another file's name is no candidate, so the single candidate is taken
    // without a list.
    place("Outra", "QUOR5.DBF");

    EXPECT_TRUE(app.GetVer6Dir("C:\\", "QUOR6.DBF"));
    // Given back in drive-letter form with backslashes, keeping the folder's case as it is on
    // disk.
    EXPECT_EQ(app.cDirVer6, "C:\\DYX\\Velho");
    EXPECT_NE(profileText(box).find(ver6Line("C:\\DYX\\Velho")), std::string::npos) << profileText(box);
    EXPECT_EQ(kit.textsOf("wait"), std::vector<std::string>{"Aguarde: A procurar a versão antiga ..."});
    // One candidate opens neither the list nor the file dialog.
    EXPECT_TRUE(kit.eventsOf("list").empty());
    EXPECT_TRUE(kit.eventsOf("file").empty());
}

TEST_F(GetVer6Dir, TheFolderFoundBeforeIsOneMoreCandidateUnlessFoundAgain) {
    place("DYX/Velho");
    app.cDirVer6 = "c:\\dyx\\VELHO"; // the same folder, written another way
    // The earlier folder matches the found one without regard to case, so they count as one
    // candidate, and the spelling on disk replaces the stored one.
    EXPECT_TRUE(app.GetVer6Dir("C:\\", "QUOR6.DBF"));
    EXPECT_TRUE(kit.eventsOf("list").empty()) << "one folder is no choice";
    EXPECT_EQ(app.cDirVer6, "C:\\DYX\\Velho");

    // A folder found before that the search does not reach stays on offer.
    kit.clear();
    app.cDirVer6 = "E:\\Antigo";
    // List answers are zero-based. The list holds the found folders and then the earlier one, so 1
    // picks E:\Antigo.
    kit.answerList(1);
    // A search from C:\DYX reaches Velho only, and E:\Antigo comes from cDirVer6 alone.
    EXPECT_TRUE(app.GetVer6Dir("C:\\DYX", "QUOR6.DBF"));
    const auto lists = kit.eventsOf("list");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].args, (std::vector<std::string>{"C:\\DYX\\Velho", "E:\\Antigo"}));
    EXPECT_EQ(app.cDirVer6, "E:\\Antigo");
}

TEST_F(GetVer6Dir, SeveralCandidatesAreOfferedInTheChoiceDialog) {
    place("DYX/V6");
    // A folder below one that already holds the file is also searched and offered.
    place("DYX/V6/Copia");
    place("Arquivo");
    // Zero-based, so 2 picks the third item, C:\DYX\V6\Copia.
    kit.answerList(2);

    EXPECT_TRUE(app.GetVer6Dir("C:\\", "QUOR6.DBF"));
    const auto lists = kit.eventsOf("list");
    ASSERT_EQ(lists.size(), 1u);
    const ListChoiceRequest& list = lists[0].list;
    EXPECT_EQ(list.caption, "Seleccione a pasta para a importação dos dados");
    EXPECT_EQ(list.text, "Seleccione a pasta onde se encontram os ficheiros da versão antiga.\r\n\r\n"
                         "A seguir pode ver a lista de pastas onde foram encontradas copias da versão antiga "
                         "do programa:");
    // Sorted by path, so Arquivo comes first though it was placed last.
    EXPECT_EQ(list.items, (std::vector<std::string>{"C:\\Arquivo", "C:\\DYX\\V6", "C:\\DYX\\V6\\Copia"}));
    EXPECT_EQ(list.button.text, "O&k");
    EXPECT_EQ(list.button.place, (UnitRect{89, 88, 20, 10}));
    EXPECT_LE(list.list.row + list.list.height, list.button.place.row) << "the list runs under the button";
    // A 387 x 204 dialog centred on 1024 x 768: left is (1024 - 387) / 2 = 318.5 and top is (768 -
    // 204) / 2 = 282.
    EXPECT_EQ(list.rect, (Rect{282, 318.5, 486, 705.5}));
    EXPECT_EQ(app.cDirVer6, "C:\\DYX\\V6\\Copia");
    EXPECT_NE(profileText(box).find(ver6Line("C:\\DYX\\V6\\Copia")), std::string::npos);
}

TEST_F(GetVer6Dir, NothingFoundOrNothingChosenWithoutAskingIsFalse) {
    kit.strictBoxes = true;
    app.cDirVer6 = "";
    // Snapshot, so 217 can show that a failed search writes nothing to the profile.
    const std::string before = profileText(box);

    // With the third argument true, a search that finds nothing returns false and shows nothing
    // but the wait window.
    EXPECT_FALSE(app.GetVer6Dir("C:\\", "QUOR6.DBF", true));
    EXPECT_EQ(kit.events().size(), 1u) << "the wait window and nothing else";
    EXPECT_EQ(kit.textsOf("wait").size(), 1u);

    // Two candidates, the dialog closed: no folder, and no file dialog either.
    place("A1");
    place("A2");
    // -1 is the dialog closed without a choice.
    kit.answerList(-1);
    EXPECT_FALSE(app.GetVer6Dir("C:\\", "QUOR6.DBF", true));
    EXPECT_TRUE(kit.eventsOf("file").empty());
    EXPECT_EQ(app.cDirVer6, "");
    EXPECT_EQ(profileText(box), before);
}

TEST_F(GetVer6Dir, TheFileDialogComesAgainUntilItsFolderHoldsTheFileOrItIsCancelled) {
    // Outra holds no QUOR6.DBF, so a file chosen there is refused with a Stop box, and the dialog
    // comes again.
    box.write(box.drive('C') / "Outra" / "NOTAS.TXT", "x");
    place("Velho");
    // The file chosen need not be QUOR6.DBF itself; any file of a folder that holds it is enough.
    box.write(box.drive('C') / "Velho" / "LEIAME.TXT", "x");

    // A folder without the file, then any file of a folder that holds it.
    kit.answerFile((box.drive('C') / "Outra" / "NOTAS.TXT").string());
    kit.answerFile((box.drive('C') / "Velho" / "LEIAME.TXT").string());
    // Velho sits outside C:\DYX, so the search finds nothing and goes straight to the file dialog,
    // which takes the two scripted answers in order.
    EXPECT_TRUE(app.GetVer6Dir("C:\\DYX", "QUOR6.DBF"));
    const auto files = kit.eventsOf("file");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].box.caption, "Seleccione o ficheiro QUOR6.DBF para importar os dados");
    EXPECT_EQ(files[0].box.text, "Localizar o ficheiro QUOR6.DBF | QUOR6.DBF | Todos os ficheiros | *.*|");
    EXPECT_EQ(files[0].text, "") << "starts in the dialog's own folder";
    const auto boxes = kit.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "A pasta indicada não contem ficheiros da versão antiga");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);
    // The folder of the accepted file, given back in drive C's form.
    EXPECT_EQ(app.cDirVer6, "C:\\Velho");

    // Cancelled: the search ends with no folder, the one known before stays.
    kit.clear();
    // "" is the dialog cancelled.
    kit.answerFile("");
    app.cDirVer6 = "";
    EXPECT_FALSE(app.GetVer6Dir("C:\\DYX", "QUOR6.DBF"));
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].text, "Importação abortada");
    EXPECT_EQ(kit.boxes()[0].icon, BoxIcon::Information);
    EXPECT_EQ(app.cDirVer6, "");
    // The folder stored by the first part is still in the profile, so a cancel leaves the profile
    // as it was.
    EXPECT_NE(profileText(box).find(ver6Line("C:\\Velho")), std::string::npos);
}

TEST_F(GetVer6Dir, AFileAtADrivesRootGivesTheRootItself) {
    box.write(box.drive('A') / "QUOR6.DBF", "x");
    kit.answerFile((box.drive('A') / "QUOR6.DBF").string());
    EXPECT_TRUE(app.GetVer6Dir("C:\\DYX", "QUOR6.DBF"));
    // At a drive's root the folder keeps its backslash, "A:\" rather than "A:".
    EXPECT_EQ(app.cDirVer6, "A:\\");
}

namespace {

// A stand-in for the desktop's opener, first on PATH: it notes how many arguments it got
// and each one, then a last line, so a run is known to be whole once that line is there.
class StandInOpener {
public:
    // Writes a shell script named xdg-open into bin under the sandbox and puts that folder first
    // on PATH, so this script is found before any other opener.
    explicit StandInOpener(const test::Sandbox& box)
        : bin_(box.base() / "bin"), log_(box.base() / "opener.log") {
        fs::create_directories(bin_);
        const fs::path script = bin_ / "xdg-open";
        // The count, each argument in angle brackets and then "end" are appended to the log in one
        // group, so a run's lines stay together.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "{ printf 'run %s\\n' \"$#\"\n"
                                 "  for a in \"$@\"; do printf 'arg<%s>\\n' \"$a\"; done\n"
                                 "  printf 'end\\n'; } >> '"
                              << log_.string() << "'\n";
        // Without the execute bits the PATH lookup would pass the script by.
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
    }
    // Puts PATH back as it was read in the constructor.
    ~StandInOpener() { setenv("PATH", oldPath_.c_str(), 1); }

    // The log once a run has ended (the opener runs detached from us); "" if none came.
    std::string logAfterARun() const {
        // Polls up to 1000 times at 20 ms, so it waits about 20 seconds at most, because WinStart
        // returns before the opener has written.
        for (int i = 0; i < 1000; ++i) {
            const std::string log = test::readFile(log_);
            // "end" is written after every argument, so a half-written log is never returned.
            if (log.find("end\n") != std::string::npos)
                return log;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

private:
    fs::path bin_, log_;
    std::string oldPath_;
};

} // namespace

TEST(WinStart, TheTargetReachesTheOpenerAsOneArgumentAndRunsNoCommand) {
    test::Sandbox box;
    test::ScriptedKit kit;
    StandInOpener opener(box);
    TApp app;
    app.lXP = true;
    const std::string target =
        "http://www.quor.pt/a?b=1&touch AMP; touch SEMI | touch PIPE \"q\" 'touch QUOTE' "
        "$(touch SUB) `touch TICK` > REDIR";

    EXPECT_TRUE(app.WinStart(target));
    // Exactly one run with one argument equal to the whole target, byte for byte.
    EXPECT_EQ(opener.logAfterARun(), "run 1\narg<" + target + ">\nend\n");
    for (const char* name : {"touch", "AMP", "SEMI", "PIPE", "QUOTE", "SUB", "TICK", "REDIR"})
        EXPECT_FALSE(fs::exists(box.work() / name)) << name;
    // No events at all, so a successful start shows nothing.
    EXPECT_TRUE(kit.events().empty());
}

TEST(WinStart, FalseWhenNoOpenerCanBeStarted) {
    test::Sandbox box;
    const fs::path empty = box.base() / "nothing";
    fs::create_directories(empty);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The only folder on PATH is empty, so no opener can be found.
    setenv("PATH", empty.c_str(), 1);
    TApp app;
    const bool started = app.WinStart("Manual.pdf");
    // Restored before the expectation, so PATH is back whatever the result.
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(started);
}

class InitEuros : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(box.work() / "Dbfs");
        shared().cUserDir = "Dbfs";
        // OUTRA stays open and selected, and its area is kept in other so that tests can check
        // INIT_EUROS gives the selection back.
        dbCreate("Dbfs\\OUTRA", {{"N", 'N', 2, 0}});
        ASSERT_TRUE(dbUseArea(true, "", "Dbfs\\OUTRA", "OUTRA"));
        other = Select();
    }
    void TearDown() override {
        // Resets the currency list and nMoedaCor, so the next test starts from an empty list and
        // 1.
        dbCloseAll();
        currencies().aMoedas.clear();
        currencies().nMoedaCor = 1;
    }

    test::Sandbox box;
    test::ScriptedKit kit;
    int other = 0;
};

TEST_F(InitEuros, ListsTheCurrenciesInTheFirstOrderTrimmed) {
    {
        // Made in another area, so the test's own selection is what INIT_EUROS must restore.
        dbCreate("Dbfs\\CFG_MOE", {{"SIGLA", 'C', 3, 0},
                                   {"SIMBOLO", 'C', 5, 0},
                                   {"EXTENSO", 'C', 20, 0},
                                   {"CAMBIO", 'N', 12, 6},
                                   {"DECIMAIS", 'N', 1, 0},
                                   {"POSICAO", 'C', 1, 0}});
        ASSERT_TRUE(dbUseArea(true, "", "Dbfs\\CFG_MOE", "MAKE", false));
        // The rows go in as USD, PTE, EUR but the SIGLA order is EUR, PTE, USD, so the expected
        // list shows the read follows this order.
        ordCreate("SIGLA", "SIGLA");
        const std::vector<std::vector<Value>> rows = {
            {"USD", "  $", "  Dólares   ", 0.875, 2, "E"},
            {"PTE", "Esc", "Escudos", 200.5, 0, "D"},
            {"EUR", "EUR", "Euros", 1, 2, "D"},
        };
        for (const auto& row : rows) {
            ASSERT_TRUE(dbAppend());
            // Field numbers start at 1, in the order of the fields at creation.
            for (int i = 0; i < int(row.size()); ++i)
                FieldPut(i + 1, row[i]);
        }
        dbCloseArea();
        dbSelectArea(other);
    }
    // A stale list and nMoedaCor 3, so the test shows both are replaced: the list by the table's
    // rows and nMoedaCor by 1.
    currencies().aMoedas = {Moeda{"OLD", "O", "Antiga", 2, 0, "D"}};
    currencies().nMoedaCor = 3;

    INIT_EUROS();

    const std::vector<Moeda> expected = {
        {"EUR", "EUR", "Euros", 1, 2, "D"},
        {"PTE", "Esc", "Escudos", 200.5, 0, "D"},
        {"USD", "$", "Dólares", 0.875, 2, "E"},
    };
    // Trimmed on both sides: "  $" becomes "$" and "  Dólares   " becomes "Dólares".
    EXPECT_EQ(currencies().aMoedas, expected);
    EXPECT_EQ(currencies().nMoedaCor, 1);
    // The currency table was read under the alias MOEDAS and is closed again.
    EXPECT_EQ(Select("MOEDAS"), 0) << "the table is closed again";
    EXPECT_EQ(Select(), other);
    EXPECT_TRUE(kit.boxes().empty());
}

TEST_F(InitEuros, ATableThatCannotBeOpenedLeavesTheListEmpty) {
    currencies().aMoedas = {Moeda{"EUR", "EUR", "Euros", 1, 2, "D"}};
    currencies().nMoedaCor = 2;

    // No table of this name exists, so the open fails.
    INIT_EUROS("CFG_XXX");

    EXPECT_TRUE(currencies().aMoedas.empty());
    EXPECT_EQ(currencies().nMoedaCor, 1);
    EXPECT_EQ(Select(), other);
    // OUTRA is still selected and still under its own alias.
    EXPECT_EQ(Alias(), "OUTRA") << "nothing was read from the area that was selected";
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].icon, BoxIcon::Stop);
}
