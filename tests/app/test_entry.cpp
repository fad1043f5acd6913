#include "app/entry.h"
#include "archive/replace_journal.h"
#include "archive/temp_names.h"
#include "archive/zip_archive.h"
#include "support/profile.h"
#include "support/shared_settings.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
        {{}, false},          {{"/QP2004"}, true},  {{"/qp2004"}, true}, {{"QP2004"}, true},
        {{"/QP2004X"}, true}, {{"a/qp2004"}, true}, {{"/QP200"}, false}, {{"x", "/qp2004"}, true},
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

namespace {

// A restore stopped half way in the working folder: FIRM.DBF already new, FIRM.CDX not yet.
void interruptedRestore(const test::Sandbox& box, archive::CommitStep stopAt, std::size_t file) {
    std::vector<archive::Replacement> set;
    for (const char* name : {"FIRM.DBF", "FIRM.CDX"}) {
        const fs::path target = box.write(box.work() / "Dbfs" / name, std::string("old ") + name);
        fs::path staged;
        const int fd = archive::createTemporaryBeside(target, archive::TempKind::Staged, staged);
        const std::string bytes = std::string("new ") + name;
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        set.push_back({target, staged});
    }
    archive::setCommitFaultHook([=](archive::CommitStep s, std::size_t f) {
        return s == stopAt && f == file ? archive::FaultAction::Abandon : archive::FaultAction::Go;
    });
    EXPECT_EQ(archive::commitReplacements(box.work() / archive::kUnzipJournalName, set).kind,
              archive::CommitOutcome::Pending);
    archive::setCommitFaultHook({});
}

std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().string()] = test::readFile(e.path());
    return files;
}

std::string tableOf(const test::Sandbox& box, const char* name) {
    return test::readFile(box.work() / "Dbfs" / name);
}

} // namespace

TEST(Entry, AnInterruptedRestoreIsSettledBeforeAnyJob) {
    const std::pair<archive::CommitStep, const char*> cases[] = {
        {archive::CommitStep::MoveIn, "old "},      // not yet marked done: undone
        {archive::CommitStep::RemoveAside, "new "}, // marked done: finished
    };
    for (const auto& [stopAt, expected] : cases) {
        test::Sandbox box;
        writeHostFiles(box);
        interruptedRestore(box, stopAt, 1);
        test::ScriptedKit kit;
        kit.strictBoxes = true;
        kit.expectBox();
        std::size_t boxesBeforeStation = 99;
        JobRecorder jobs;
        entryJobs().STARTNETCONTROL = [&] { boxesBeforeStation = kit.boxes().size(); };
        INI_CLEAR();
        EXPECT_EQ(runEntry({}), 0);
        EXPECT_EQ(boxesBeforeStation, 1u);
        ASSERT_EQ(kit.boxes().size(), 1u);
        EXPECT_EQ(kit.boxes()[0].caption, " Repor copias");
        EXPECT_NE(kit.boxes()[0].text.find(std::string(expected) == "new " ? "concluída" : "anulada"),
                  std::string::npos);
        EXPECT_EQ(tableOf(box, "FIRM.DBF"), std::string(expected) + "FIRM.DBF");
        EXPECT_EQ(tableOf(box, "FIRM.CDX"), std::string(expected) + "FIRM.CDX");
        EXPECT_FALSE(fs::exists(box.work() / archive::kUnzipJournalName));
    }
}

TEST(Entry, AnUnreadableRestoreJournalStopsTheProgramBeforeTheData) {
    test::Sandbox box;
    writeHostFiles(box);
    interruptedRestore(box, archive::CommitStep::MoveIn, 1);
    std::string journal = test::readFile(box.work() / archive::kUnzipJournalName);
    journal[journal.size() / 2] ^= 0x20;
    box.write(box.work() / archive::kUnzipJournalName, journal);
    const auto before = filesBelow(box.work());

    test::ScriptedKit kit;
    kit.strictBoxes = true;
    kit.expectBox();
    JobRecorder jobs;
    INI_CLEAR();
    EXPECT_EQ(runEntry({}), 1);
    EXPECT_TRUE(jobs.ran.empty());
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].icon, BoxIcon::Stop);
    EXPECT_NE(kit.boxes()[0].text.find("O programa irá agora ser encerrado !"), std::string::npos);
    EXPECT_EQ(filesBelow(box.work()), before); // nothing touched: not even the profile is made
}
