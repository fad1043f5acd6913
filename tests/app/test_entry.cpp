#include "app/entry.h"
#include "support/profile.h"
#include "support/shared_settings.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

const char* const kStopText = "Não foi encontrado o programa principal.\r\n\r\n"
                              " Por favor verifique se este Módulo se\r\n"
                              " encontra  instalado  na  mesma pasta\r\n"
                              " que o QuorDyx.\r\n\r\n"
                              "O programa irá agora ser encerrado !";

// Records which of the entry's hand-ons ran, and with what.
struct JobRecorder {
    std::vector<std::string> ran;
    JobRecorder() {
        auto& jobs = entryJobs();
        jobs.STARTNETCONTROL = [this] { ran.push_back("STARTNETCONTROL"); };
        jobs.QUADROSPESSOAL2004 = [this] { ran.push_back("QUADROSPESSOAL2004"); };
        jobs.SEGURANCAS = [this](const std::string& b, const std::string& d, const std::string& m, bool s) {
            ran.push_back("SEGURANCAS " + b + " " + d + " " + m + (s ? " sub" : ""));
        };
    }
    ~JobRecorder() { entryJobs() = {}; }
};

void writeHostFiles(const test::Sandbox& box) {
    box.write(box.work() / "GO.EXE", "x");
    box.write(box.work() / "DYX.DBF", "x");
    box.write(box.work() / "DYX.FPT", "x");
    box.write(box.work() / "genpd.app", "x"); // lower case on disk
}

} // namespace

TEST(Entry, OutsideAWorkingFolderStopsAfterBuildingTheApplication) {
    test::Sandbox box;
    box.write(box.work() / "GO.EXE", "x");
    box.write(box.work() / "DYX.DBF", "x");
    box.write(box.work() / "GENPD.APP", "x"); // DYX.FPT is missing
    test::ScriptedKit kit;
    kit.strictBoxes = true;
    kit.expectBox();
    JobRecorder jobs;
    INI_CLEAR();
    EXPECT_EQ(runEntry({}), 0);
    const auto boxes = kit.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, " Atenção");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);
    EXPECT_EQ(boxes[0].text, kStopText);
    EXPECT_TRUE(jobs.ran.empty());
    EXPECT_FALSE(fs::exists(box.work() / "Dbfs" / "Dyx_Ctr.Net"));
    EXPECT_TRUE(fs::exists(box.work() / "DyxWin.ini"));
    EXPECT_TRUE(fs::is_directory(box.work() / "Baks"));
}

TEST(Entry, TheCommandLineChoosesTheJob) {
    struct Case {
        std::vector<std::string> args;
        bool wizard;
    };
    const Case cases[] = {
        {{}, false},           {{"/QP2004"}, true}, {{"/qp2004"}, true}, {{"QP2004"}, true},
        {{"/QP2004X"}, true},  {{"a/qp2004"}, true}, {{"/QP200"}, false}, {{"x", "/qp2004"}, true},
    };
    for (const auto& c : cases) {
        test::Sandbox box;
        writeHostFiles(box);
        test::ScriptedKit kit;
        kit.strictBoxes = true;
        JobRecorder jobs;
        INI_CLEAR();
        EXPECT_EQ(runEntry(c.args), 0);
        ASSERT_EQ(jobs.ran.size(), 2u);
        EXPECT_EQ(jobs.ran[0], "STARTNETCONTROL");
        if (c.wizard)
            EXPECT_EQ(jobs.ran[1], "QUADROSPESSOAL2004") << (c.args.empty() ? "" : c.args.back());
        else
            EXPECT_EQ(jobs.ran[1], "SEGURANCAS Baks Dbfs *.* sub") << (c.args.empty() ? "" : c.args.back());
    }
}
