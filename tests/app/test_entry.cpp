/*
 * Tests runEntry, the program's start: which working folder it settles in, whether that folder
 * holds every host file, which job the command line picks, and that an interrupted restore is
 * settled before any job runs. Each test builds a Sandbox, a ScriptedKit whose strictBoxes makes
 * any unexpected message box fail, and a JobRecorder whose hooks replace the real jobs. It then
 * clears the profile with INI_CLEAR and calls runEntry. StartedElsewhere adds the user's and the
 * machine's settings files, redirected into the sandbox through environment variables, and the
 * hook that reads them and asks for a folder.
 */
#include "app/entry.h"
#include "app/work_folder.h"
#include "archive/replace_journal.h"
#include "archive/temp_names.h"
#include "archive/zip_archive.h"
#include "support/profile.h"
#include "support/shared_settings.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

// The stop box is compared whole, so its CRLFs and doubled blanks must match the entry's text
// exactly.
const char* const kStopText = "Não foi encontrado o programa principal.\r\n\r\n"
                              " Por favor verifique se este Módulo se\r\n"
                              " encontra  instalado  na  mesma pasta\r\n"
                              " que o QuorDyx.\r\n\r\n"
                              "O programa irá agora ser encerrado !";

// Records which of the entry's hand-ons ran, with what, and in which folder.
struct JobRecorder {
    // ran and where grow together, one entry each per call, so where[i] is the current folder when
    // job ran[i] was called.
    std::vector<std::string> ran;
    std::vector<fs::path> where;
    // Replaces three hooks of the shared entryJobs table with lambdas that capture this, so the
    // recorder must stay alive for every runEntry it watches.
    JobRecorder() {
        auto& jobs = entryJobs();
        jobs.STARTNETCONTROL = [this] { record("STARTNETCONTROL"); };
        jobs.QUADROSPESSOAL2004 = [this] { record("QUADROSPESSOAL2004"); };
        // Recorded as its arguments joined by blanks, with " sub" when the flag is set, e.g.
        // "SEGURANCAS Baks Dbfs *.* sub".
        jobs.SEGURANCAS = [this](const std::string& b, const std::string& d, const std::string& m, bool s) {
            record("SEGURANCAS " + b + " " + d + " " + m + (s ? " sub" : ""));
        };
    }
    // The current folder is read at the call, which is how ranIn proves the entry moved into the
    // chosen folder before any job ran.
    void record(const std::string& job) {
        ran.push_back(job);
        where.push_back(fs::current_path());
    }
};

// Writes the four host files the entry requires, with contents that do not matter; the lower-case
// name checks that the file is still found despite its case.
void writeHostFiles(const test::Sandbox& box) {
    box.write(box.work() / "GO.EXE", "x");
    box.write(box.work() / "DYX.DBF", "x");
    box.write(box.work() / "DYX.FPT", "x");
    box.write(box.work() / "genpd.app", "x"); // lower case on disk
}

} // namespace

// Without a way to the working folder registered (the command line, which is given its
// folder), the current folder is taken as it is.
TEST(Entry, OutsideAWorkingFolderStopsAfterBuildingTheApplication) {
    test::Sandbox box;
    box.write(box.work() / "GO.EXE", "x");
    box.write(box.work() / "DYX.DBF", "x");
    box.write(box.work() / "GENPD.APP", "x"); // DYX.FPT is missing
    test::ScriptedKit kit;
    kit.strictBoxes = true;
    // Each expectBox allows one more box; with strictBoxes any box beyond those expected fails the
    // test.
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

namespace {

// The default file list for folderWith: a folder holding all four is one the entry accepts.
const std::vector<std::string> kAllHostFiles = {"GO.EXE", "DYX.DBF", "DYX.FPT", "GENPD.APP"};

// An environment variable set for a while, put back as it was.
class EnvSetting {
public:
    // Keeps the variable's earlier value, if any, and overwrites it.
    EnvSetting(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    // Puts the old value back, or removes the variable when it had none.
    ~EnvSetting() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // Not copyable, so no two objects restore the same variable.
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// DyxWin started from the menu: in an empty folder (the user's home, on drive C), with the
// user's and the machine's configuration files inside the sandbox, not yet written.
struct StartedElsewhere {
    // Members are built in declaration order, so the sandbox exists before the paths and
    // environment settings that use box.base().
    test::Sandbox box{"ACE", "home"};
    fs::path userConfig = box.base() / "config" / "dyxwin" / "dyxwin.conf";
    fs::path systemConfig = box.base() / "etc" / "dyxwin.conf";
    // Points the user's settings lookup under the sandbox, where userConfig lies.
    EnvSetting xdg{"XDG_CONFIG_HOME", (box.base() / "config").string()};
    // The machine's settings file is found through this variable; it is not written until a test
    // calls writeConfig.
    EnvSetting system{"DYX_SYSTEM_CONFIG", systemConfig.string()};
    test::ScriptedKit kit;
    JobRecorder jobs;

    StartedElsewhere() {
        // Installs the real folder finder, so runEntry reads both settings files and may open the
        // picker.
        entryJobs().enterWorkFolder = enterWorkFolderOfThisUser; // as DyxWin's main has it
        kit.strictBoxes = true;
        INI_CLEAR();
    }
    // A folder on drive C holding these host files.
    fs::path folderWith(const std::string& name,
                        const std::vector<std::string>& files = kAllHostFiles) const {
        // Each file gets the content "x"; only its presence counts.
        const fs::path folder = box.drive('C') / name;
        fs::create_directories(folder);
        for (const auto& f : files)
            box.write(folder / f, "x");
        return folder;
    }
    // A settings file as its owner alone may write it, whatever the umask.
    void writeConfig(const fs::path& file, const std::string& text) const {
        box.write(file, text);
        // Owner may write, group and others may only read (rw-r--r--), so the entry's check on who
        // may write the file passes.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
    }
    // True only when exactly two jobs ran, the station job and the chosen one, and both ran in
    // that folder.
    bool ranIn(const fs::path& folder) const {
        return jobs.ran.size() == 2 && jobs.where.size() == 2 && jobs.where[0] == folder &&
               jobs.where[1] == folder;
    }
};

// Every file and folder below a folder.
std::set<std::string> everythingBelow(const fs::path& folder) {
    // Full paths of every entry below the folder, used to prove a run created nothing.
    std::set<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        found.insert(e.path().string());
    return found;
}

} // namespace

// Each form puts the working folder where the '@' is: a plain line, one behind comments and a
// section header, one with spaces, mixed case, quotes and CRLF, and one where the last assignment
// in the matching section wins over another section's line and its own earlier line.
TEST(Entry, StartedElsewhereItWorksInTheMachinesConfiguredFolderAndMakesNothingWhereItStarted) {
    // The same setting written as an administrator might write it.
    const char* const forms[] = {
        "workfolder = @\n",
        "; the office's working folder\n# set at installation\n\n[dyxwin]\nworkfolder=@\n",
        "  WorkFolder   =   \"@\"   \r\n",
        "[other]\nworkfolder = /nowhere\n[DyxWin]\nworkfolder = /old/one\nworkfolder = @\n",
    };
    for (const std::string form : forms) {
        SCOPED_TRACE(form);
        // A fresh fixture per form, so neither settings file nor earlier run leaks between forms.
        StartedElsewhere w;
        const fs::path work = w.folderWith("srv/quordyx");
        std::string text = form;
        // Only the first '@' is replaced; each form has one.
        text.replace(text.find('@'), 1, work.string());
        w.writeConfig(w.systemConfig, text);
        EXPECT_EQ(runEntry({}), 0);
        EXPECT_TRUE(w.kit.boxes().empty());
        EXPECT_TRUE(w.ranIn(work));
        EXPECT_EQ(w.jobs.ran[1], "SEGURANCAS Baks Dbfs *.* sub");
        EXPECT_TRUE(fs::is_directory(work / "Baks"));
        EXPECT_TRUE(fs::exists(work / "DyxWin.ini"));
        // The start folder stays empty: nothing is made where the program was launched.
        EXPECT_TRUE(fs::is_empty(w.box.work()));
        EXPECT_FALSE(fs::exists(w.userConfig)); // a configured folder is not remembered again
    }
}

// Both files name a valid folder; the user's wins, and /QP2004 picks the wizard job.
TEST(Entry, TheUsersRememberedFolderWinsOverTheMachines) {
    StartedElsewhere w;
    const fs::path mine = w.folderWith("mine");
    const fs::path office = w.folderWith("office");
    w.writeConfig(w.userConfig, "workfolder = " + mine.string() + "\n");
    w.writeConfig(w.systemConfig, "workfolder = " + office.string() + "\n");
    EXPECT_EQ(runEntry({"/QP2004"}), 0);
    EXPECT_TRUE(w.kit.boxes().empty());
    EXPECT_TRUE(w.ranIn(mine));
    EXPECT_EQ(w.jobs.ran[1], "QUADROSPESSOAL2004");
    // The machine's folder is never entered, so no profile appears there.
    EXPECT_FALSE(fs::exists(office / "DyxWin.ini"));
}

TEST(Entry, TheFolderPickedIsTakenOnlyWithTheHostFilesAndIsRemembered) {
    const std::string userConfigText = "# mine\n[other]\nkey = 1\n";
    StartedElsewhere w;
    // A folder holding only GO.EXE, refused first; the folder with blanks is accepted second.
    const fs::path wrong = w.folderWith("wrong", {"GO.EXE"});
    const fs::path work = w.folderWith("quor dyx"); // blanks and all
    w.writeConfig(w.userConfig, userConfigText);
    // Boxes and folder answers are consumed in the order queued: the explanation, then the
    // refusal.
    w.kit.expectBox(); // what is wanted
    w.kit.expectBox(); // the wrong folder
    w.kit.answerFolder(wrong.string());
    w.kit.answerFolder(work.string());
    EXPECT_EQ(runEntry({}), 0);
    EXPECT_TRUE(w.ranIn(work));
    EXPECT_TRUE(fs::is_empty(w.box.work()));

    const auto boxes = w.kit.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
    EXPECT_NE(boxes[0].text.find("GO.EXE, DYX.DBF, DYX.FPT e GENPD.APP"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[1].icon, BoxIcon::Stop);
    EXPECT_NE(
        boxes[1].text.find("A pasta " + wrong.string() +
                           " não é a pasta do QuorDyx: faltam os ficheiros DYX.DBF, DYX.FPT e GENPD.APP."),
        std::string::npos)
        << boxes[1].text;
    const auto pickers = w.kit.eventsOf("folder");
    ASSERT_EQ(pickers.size(), 2u);
    // The picker first opens at the start folder, then at the folder just refused.
    EXPECT_EQ(pickers[0].text, w.box.work().string()); // it opens where the program started
    EXPECT_EQ(pickers[1].text, wrong.string());        // then at the folder just refused

    // Remembered in the user's file, whose other lines stay; the next start goes there at once.
    const WorkFolderSetting remembered = readWorkFolderSetting(w.userConfig);
    EXPECT_EQ(remembered.kind, WorkFolderSetting::Set);
    EXPECT_EQ(remembered.folder, work.string());
    // The setting line is inserted before the first section header; the comment and the other
    // section stay as they were.
    EXPECT_EQ(test::readFile(w.userConfig), "# mine\nworkfolder = " + work.string() + "\n[other]\nkey = 1\n");
    // The rewritten file must not be writable by group or others.
    EXPECT_EQ(fs::status(w.userConfig).permissions() & (fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);

    w.kit.clear();
    w.jobs.ran.clear();
    w.jobs.where.clear();
    // The second run starts from the launch folder again; with no events at all it went straight
    // to the remembered folder.
    fs::current_path(w.box.work());
    EXPECT_EQ(runEntry({}), 0);
    EXPECT_TRUE(w.kit.events().empty());
    EXPECT_TRUE(w.ranIn(work));
}

TEST(Entry, WithNoWorkingFolderAndThePickerCancelledItSaysHowToSetOneAndMakesNothing) {
    StartedElsewhere w;
    // The folder it starts in holds some host files, not all.
    w.box.write(w.box.work() / "GO.EXE", "x");
    w.box.write(w.box.work() / "DYX.DBF", "x");
    w.box.write(w.box.work() / "GENPD.APP", "x");
    // Snapshot taken after the partial host files are written, so the comparison shows only what
    // runEntry added.
    const auto before = everythingBelow(w.box.base());
    w.kit.expectBox();
    w.kit.expectBox();
    // An empty answer is how the scripted picker cancels.
    w.kit.answerFolder(""); // cancelled
    EXPECT_EQ(runEntry({}), 0);
    EXPECT_TRUE(w.jobs.ran.empty());
    EXPECT_EQ(everythingBelow(w.box.base()), before); // no profile, no Dbfs, no Baks, no settings
    const auto boxes = w.kit.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, " Atenção");
    EXPECT_EQ(boxes[1].icon, BoxIcon::Stop);
    const std::string& text = boxes[1].text;
    EXPECT_EQ(text.rfind("Não foi encontrado o programa principal.\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("seleccione-a quando ele a pedir"), std::string::npos) << text;
    EXPECT_NE(text.find("workfolder = /caminho/da/pasta\r\n   no ficheiro " + w.systemConfig.string()),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("O programa irá agora ser encerrado !")) << text;
}

TEST(Entry, ARememberedOrConfiguredFolderThatCannotServeIsNamedWithWhatItLacks) {
    struct Case {
        const char* name;
        bool inUserConfig;              ///< else in the machine's
        std::vector<std::string> files; ///< the stale folder's host files; none: no folder
        std::string why;                ///< what the box says of it
    };
    // Each case names a stale folder and the reason its warning must give; an empty file list
    // means the folder is never created.
    const Case cases[] = {
        {"remembered, one file gone", true, {"GO.EXE", "DYX.DBF", "DYX.FPT"}, "falta o ficheiro GENPD.APP"},
        {"configured, two files gone",
         false,
         {"GO.EXE", "GENPD.APP"},
         "faltam os ficheiros DYX.DBF e DYX.FPT"},
        {"configured, folder gone", false, {}, "a pasta não existe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartedElsewhere w;
        const fs::path stale = c.files.empty() ? w.box.drive('C') / "gone" : w.folderWith("stale", c.files);
        w.writeConfig(c.inUserConfig ? w.userConfig : w.systemConfig,
                      "workfolder = " + stale.string() + "\n");
        // Remembered: the machine's folder is the next; configured: the user is asked.
        const fs::path work = w.folderWith("work");
        // A stale remembered folder falls back to the machine's setting without asking; a stale
        // configured one leads to the picker.
        if (c.inUserConfig) {
            w.writeConfig(w.systemConfig, "workfolder = " + work.string() + "\n");
        } else {
            w.kit.expectBox(); // what is wanted
            w.kit.answerFolder(work.string());
        }
        // The warning about the stale folder, expected in every case.
        w.kit.expectBox();
        EXPECT_EQ(runEntry({}), 0);
        EXPECT_TRUE(w.ranIn(work));
        const auto boxes = w.kit.boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].icon, BoxIcon::Warning);
        const std::string where = c.inUserConfig
                                      ? "escolhida anteriormente (guardada em " + w.userConfig.string() + ")"
                                      : "configurada em " + w.systemConfig.string();
        EXPECT_EQ(boxes[0].text, "A pasta de trabalho " + stale.string() + ", " + where +
                                     ", não pode ser usada: " + c.why + ".");
    }
}

TEST(Entry, ASettingsFileOthersCouldWriteIsNotRead) {
    struct Case {
        const char* name;
        fs::perms perms;
        std::string why;
    };
    // Cases: group write, and all permission bits.
    const Case cases[] = {
        {"group may write", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write,
         "outros utilizadores podem alterá-lo"},
        {"anyone may write", fs::perms::all, "outros utilizadores podem alterá-lo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartedElsewhere w;
        // A folder of someone else's choosing, whose programs help would start.
        const fs::path planted = w.folderWith("planted");
        w.writeConfig(w.systemConfig, "workfolder = " + planted.string() + "\n");
        // Widens the permissions that writeConfig set, after writing.
        fs::permissions(w.systemConfig, c.perms);
        // Expected boxes: the file refused, the explanation with the picker, and the stop box
        // after the cancel.
        w.kit.expectBox(); // the file not read
        w.kit.expectBox(); // what is wanted
        w.kit.expectBox(); // how to set one
        w.kit.answerFolder("");
        EXPECT_EQ(runEntry({}), 0);
        EXPECT_TRUE(w.jobs.ran.empty());
        // The planted folder is never entered, since its file was not read.
        EXPECT_FALSE(fs::exists(planted / "DyxWin.ini"));
        const auto boxes = w.kit.boxes();
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0].text.rfind("O ficheiro " + w.systemConfig.string() + " não foi lido: " + c.why, 0),
                  0u)
            << boxes[0].text;
    }
}

TEST(Entry, TheCommandLineChoosesTheJob) {
    struct Case {
        std::vector<std::string> args;
        bool wizard;
    };
    // As the table has it, any argument that contains qp2004 in any case picks the wizard,
    // wherever it stands; "/QP200" and no arguments pick the backup job.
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
    // Stages two replacements, each target holding "old <name>" and its staged file "new <name>",
    // then commits them with a hook that abandons at one step of one file.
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
    // The hook captures stopAt and file by value, so it outlives this function's arguments.
    archive::setCommitFaultHook([=](archive::CommitStep s, std::size_t f) {
        return s == stopAt && f == file ? archive::FaultAction::Abandon : archive::FaultAction::Go;
    });
    // Abandoning leaves the commit Pending, with its journal left in the work folder for the entry
    // to settle.
    EXPECT_EQ(archive::commitReplacements(box.work() / archive::kUnzipJournalName, set).kind,
              archive::CommitOutcome::Pending);
    // Cleared so that commits made later run through.
    archive::setCommitFaultHook({});
}

// Maps each regular file's path to its contents, so a change of content is caught too.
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
    // At MoveIn of file 1 the commit is not yet marked done, so it is undone and both tables stay
    // old; at RemoveAside it was marked done, so it is finished and both are new.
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
        // 99 shows when the station job never ran.
        std::size_t boxesBeforeStation = 99;
        JobRecorder jobs;
        // Overrides the recorder's station hook to count the boxes shown so far; 1 proves the
        // restore box came before the station job.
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
    // Flips one bit in the middle byte, so the journal no longer reads back.
    journal[journal.size() / 2] ^= 0x20;
    box.write(box.work() / archive::kUnzipJournalName, journal);
    const auto before = filesBelow(box.work());

    test::ScriptedKit kit;
    kit.strictBoxes = true;
    kit.expectBox();
    JobRecorder jobs;
    INI_CLEAR();
    // Exit code 1 with one stop box, and no job runs.
    EXPECT_EQ(runEntry({}), 1);
    EXPECT_TRUE(jobs.ran.empty());
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].icon, BoxIcon::Stop);
    EXPECT_NE(kit.boxes()[0].text.find("O programa irá agora ser encerrado !"), std::string::npos);
    EXPECT_EQ(filesBelow(box.work()), before); // nothing touched: not even the profile is made
}
