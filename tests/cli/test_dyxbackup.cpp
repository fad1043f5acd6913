// dyxbackup as a user or a script runs it: a real process on a sandboxed working folder,
// its archives read with the program's own history, a second workstation a real process.
#include "os/drive_map.h"
#include "tests/common/http_server.h"
#include "tests/common/loopback.h"
#include "tests/common/peer_process.h"
#include "tests/common/run_program.h"
#include "tests/common/s3_server.h"
#include "tests/common/sandbox.h"
#include "tests/common/sftp_server.h"
#include "tests/common/smtp_server.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace dyx::test;

namespace {

class Dyxbackup : public ::testing::Test {
protected:
    void SetUp() override {
        // No terminal: the commands must not wait for an answer nobody can give.
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
        for (const char* host : {"GO.EXE", "DYX.DBF", "DYX.FPT", "GENPD.APP"})
            box.write(box.work() / host, "host");
        box.write(box.work() / "Dbfs/FIRM.DBF", std::string(5000, 'F'));
        box.write(box.work() / "Dbfs/FIRM.CDX", "index bytes");
        box.write(box.work() / "Dbfs/SUB/PEOPLE.DBF", std::string(20000, 'P'));
    }

    ProgramResult run(const std::vector<std::string>& args) {
        // A server that is down is found at once, not after rclone's patient retries.
        std::map<std::string, std::optional<std::string>> env{{"DYX_DRIVES", dyx::os::drives().describe()},
                                                              {"RCLONE_RETRIES", "1"},
                                                              {"RCLONE_LOW_LEVEL_RETRIES", "1"},
                                                              {"RCLONE_CONTIMEOUT", "2s"}};
        for (const auto& [name, value] : alsoEnv)
            env[name] = value;
        return runProgram(DYXBACKUP_BIN, args, env, box.work());
    }
    PeerProcess peer() {
        return PeerProcess(DYX_STATION_PEER, {{"DYX_DRIVES", dyx::os::drives().describe()}});
    }

    // The dated copies of the backup folder, by file name.
    std::vector<std::string> copies() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(box.work() / "Baks", ec))
            if (const std::string name = e.path().filename().string();
                name.size() == 12 && name.compare(8, 4, ".ZIP") == 0)
                names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string data(const std::string& name) const { return readFile(box.work() / "Dbfs" / name); }
    // The line of `text` that holds `what`; "" when none does.
    static std::string lineWith(const std::string& text, const std::string& what) {
        const auto at = text.find(what);
        if (at == std::string::npos)
            return {};
        const auto from = text.rfind('\n', at);
        const auto start = from == std::string::npos ? 0 : from + 1;
        return text.substr(start, text.find('\n', at) - start);
    }

    // The settings of an off-site folder on `server` (folderOn(server), "office:copias"): its
    // rclone configuration, `password` in an owner-only file (offsitePass()), and `extra`
    // lines of [offsite], in the settings file `name`; the settings file's path.
    template <class Server>
    fs::path offsiteSettings(const Server& server, const std::string& password, const std::string& extra = {},
                             const std::string& name = "dyxbackup.ini") const {
        const fs::path etc = box.base() / "etc";
        fs::create_directories(etc);
        std::ofstream(offsitePass()) << password << "\n";
        fs::permissions(offsitePass(), fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(etc / name) << "[offsite]\nremote = " << folderOn(server) << "\nrclone_config = "
                                  << server.writeClientConfig(etc / "rclone.conf").string()
                                  << "\npassword_file = " << offsitePass().string() << "\n"
                                  << extra;
        return etc / name;
    }
    static std::string folderOn(const SftpServer&) { return "office:copias"; }
    // S3 keeps objects in buckets: the folder is one in the bucket the server makes.
    static std::string folderOn(const S3Server&) { return "office:offsite/copias"; }
    fs::path offsitePass() const { return box.base() / "etc/offsite.pass"; }
    // Waits (at most half a minute) until an upload has put bytes under its temporary name
    // in the off-site folder `there`; whether it did.
    static bool uploadBegun(const fs::path& there) {
        for (int i = 0; i < 1500; ++i) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(there, ec))
                if (e.path().filename().string().find(".partial") != std::string::npos &&
                    fs::file_size(e.path(), ec) > 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Every line of stderr starts with the program's name: one message, one line.
    static void expectMessageLines(const ProgramResult& r) {
        std::size_t from = 0;
        while (from < r.err.size()) {
            const auto end = r.err.find('\n', from);
            EXPECT_EQ(r.err.compare(from, 11, "dyxbackup: "), 0) << r.err;
            if (end == std::string::npos)
                break;
            from = end + 1;
        }
    }

    // `size` bytes that do not compress, the same ones every time.
    static std::string noise(std::size_t size) {
        std::string bytes(size, '\0');
        unsigned x = 12345;
        for (char& c : bytes)
            c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
        return bytes;
    }

    // Changes four bytes of the first entry's data, `at` bytes in; the directory at the
    // archive's end, with every entry's size and CRC, stays as it was.
    static void damageFirstEntry(const fs::path& archive, int at) {
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char header[30];
        f.read(reinterpret_cast<char*>(header), sizeof header);
        const int data = 30 + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
        f.seekp(data + at);
        f.write("\x55\xAA\x55\xAA", 4);
    }

    Sandbox box;
    // More of dyxbackup's environment, over run()'s own (an empty value removes the variable).
    std::map<std::string, std::optional<std::string>> alsoEnv;
};

TEST_F(Dyxbackup, BackupMakesOneDatedCopyThatListAndVerifyReadBackWhole) {
    const auto r = run({"backup"});
    ASSERT_EQ(r.status, 0) << r.err;
    expectMessageLines(r);
    const auto made = copies();
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(made[0].size(), 12u);
    EXPECT_TRUE(std::all_of(made[0].begin(), made[0].begin() + 8, ::isdigit)) << made[0];

    const auto list = run({"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const std::string date = made[0].substr(0, 4) + "-" + made[0].substr(4, 2) + "-" + made[0].substr(6, 2);
    EXPECT_NE(list.out.find(date + "  " + made[0]), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(std::to_string(fs::file_size(box.work() / "Baks" / made[0])) + " bytes"),
              std::string::npos)
        << list.out;
    // The three data files; the station file is no entry.
    EXPECT_NE(list.out.find(" 3 entradas  íntegra"), std::string::npos) << list.out;

    EXPECT_EQ(run({"verify"}).status, 0);
    EXPECT_EQ(run({"verify", "--all"}).status, 0);
    EXPECT_EQ(run({"verify", made[0]}).status, 0);
}

TEST_F(Dyxbackup, ADamagedCopyFailsVerifyAndListSaysSo) {
    ASSERT_EQ(run({"backup"}).status, 0);
    const fs::path archive = box.work() / "Baks" / copies().at(0);
    damageFirstEntry(archive, 2);
    const auto verify = run({"verify"});
    EXPECT_EQ(verify.status, 1);
    EXPECT_NE(verify.err.find("danificada"), std::string::npos) << verify.err;
    expectMessageLines(verify);
    EXPECT_EQ(run({"verify", "--all"}).status, 1);

    const auto list = run({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("DANIFICADA"), std::string::npos) << list.out;

    // A copy that is not there fails as well.
    EXPECT_EQ(run({"verify", "19990101"}).status, 1);
}

TEST_F(Dyxbackup, RestoreWithYesPutsTheCopysFilesBack) {
    const std::string firm = data("FIRM.DBF"), people = data("SUB/PEOPLE.DBF");
    ASSERT_EQ(run({"backup"}).status, 0);
    box.write(box.work() / "Dbfs/FIRM.DBF", "changed after the backup");
    box.write(box.work() / "Dbfs/SUB/PEOPLE.DBF", "changed too");

    const std::string name = copies().at(0);
    const std::string dashed = name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2);
    const auto r = run({"restore", dashed, "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    expectMessageLines(r);
    EXPECT_EQ(data("FIRM.DBF"), firm);
    EXPECT_EQ(data("SUB/PEOPLE.DBF"), people);
}

TEST_F(Dyxbackup, RestoreWithoutATerminalOrYesChangesNothing) {
    ASSERT_EQ(run({"backup"}).status, 0);
    box.write(box.work() / "Dbfs/FIRM.DBF", "newer work");
    const auto r = run({"restore", copies().at(0)});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    expectMessageLines(r);
    EXPECT_EQ(data("FIRM.DBF"), "newer work");
}

TEST_F(Dyxbackup, RestoreOfACopyThatIsNotThereFailsAndChangesNothing) {
    ASSERT_EQ(run({"backup"}).status, 0);
    box.write(box.work() / "Dbfs/FIRM.DBF", "newer work");
    const auto r = run({"restore", "19990101", "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(data("FIRM.DBF"), "newer work");
}

TEST_F(Dyxbackup, AnotherStationHoldingTheDataExclusivelyRefusesBackupAndRestore) {
    ASSERT_EQ(run({"backup"}).status, 0);
    const std::string name = copies().at(0);
    fs::remove(box.work() / "Baks" / name);
    box.write(box.work() / "Dbfs/FIRM.DBF", "work in progress");

    auto other = peer();
    ASSERT_EQ(other("exclusive"), "true dialogs=0");
    const auto backup = run({"backup"});
    EXPECT_EQ(backup.status, 3) << backup.err;
    expectMessageLines(backup);
    EXPECT_TRUE(copies().empty());
    // A refused backup is a backup that did not happen: the status says so, like a
    // monitoring plugin, until one does; the station's holder does not stop it from telling.
    auto state = run({"status"});
    EXPECT_EQ(state.status, 2) << state.out << state.err;
    EXPECT_EQ(state.out.rfind("CRÍTICO: ", 0), 0u) << state.out;
    EXPECT_NE(state.out.find("falhou: Recusado: outro posto"), std::string::npos) << state.out;
    const auto restore = run({"restore", name, "--yes"});
    EXPECT_EQ(restore.status, 3) << restore.err;
    EXPECT_EQ(data("FIRM.DBF"), "work in progress");
    EXPECT_EQ(other.finish(), 0);

    // Once it has gone, the same command goes through.
    EXPECT_EQ(run({"backup"}).status, 0);
    EXPECT_EQ(copies().size(), 1u);
    state = run({"status"});
    EXPECT_EQ(state.status, 0) << state.out;
    EXPECT_EQ(state.out.rfind("OK: Última copia: ", 0), 0u) << state.out;
    EXPECT_NE(state.out.find("(hoje); última execução: correu bem"), std::string::npos) << state.out;
}

TEST_F(Dyxbackup, RestoreIsRefusedWhileAnotherStationIsIn) {
    ASSERT_EQ(run({"backup"}).status, 0);
    box.write(box.work() / "Dbfs/FIRM.DBF", "work in progress");
    auto other = peer();
    ASSERT_EQ(other("register"), "registered dialogs=0");
    const auto r = run({"restore", copies().at(0), "--yes"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(data("FIRM.DBF"), "work in progress");
    // Listing does not need the data to itself.
    EXPECT_EQ(run({"list"}).status, 0);
}

TEST_F(Dyxbackup, BadUsageExitsWithTwoAndOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"restore"},
        {"verify", "2024-13"},
        {"verify", "--all", "20240101"},
        {"backup", "--also", "EE"},
        {"list", "--nonsense"},
        {"notify"},
        {"notify", "--test", "--failure", "falhou"},
        {"-C", (box.base() / "no-such-folder").string(), "list"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        const auto r = run(args);
        EXPECT_EQ(r.status, 2) << shown << r.err;
        EXPECT_EQ(r.err.find("dyxbackup: "), 0u) << shown << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << r.err;
    }
}

TEST_F(Dyxbackup, WorkFolderOptionWorksFromElsewhere) {
    const auto r = runProgram(DYXBACKUP_BIN, {"-C", box.work().string(), "backup"},
                              {{"DYX_DRIVES", dyx::os::drives().describe()}}, box.base());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(copies().size(), 1u);
}

TEST_F(Dyxbackup, QuietSaysNothingWhenAllGoesWell) {
    const auto r = run({"--quiet", "backup"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(Dyxbackup, VersionAndHelp) {
    const auto version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("dyxbackup ") + DYX_PROJECT_VERSION + "\n");
    const auto help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"backup", "list", "verify", "restore", "-C WORKFOLDER", "--quiet", "--version"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;
    EXPECT_TRUE(copies().empty()) << "help does nothing";
}

} // namespace

TEST_F(Dyxbackup, BackupSendsEveryCopyOffsiteEncryptedAndCatchesUpAfterTheServerWasDown) {
    SftpServer server(box.base() / "sftp");
    if (!server.running())
        GTEST_SKIP() << "rclone cannot serve SFTP here";
    const fs::path ini = offsiteSettings(server, "palavra passe da firma");
    const fs::path pass = offsitePass();

    // The server is down: the local copy is made and said to be fine, the command fails.
    server.stop();
    auto r = run({"--config", ini.string(), "backup"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("está bem, mas a copia fora do escritório falhou"), std::string::npos) << r.err;
    expectMessageLines(r);
    const auto made = copies();
    ASSERT_EQ(made.size(), 1u);
    // The status says the off-site copy failed, and when, until one goes.
    auto state = run({"--config", ini.string(), "status"});
    EXPECT_EQ(state.status, 2) << state.out << state.err;
    EXPECT_NE(state.out.find("A última copia fora do escritório ("), std::string::npos) << state.out;
    // An older day's copy that never went either.
    fs::copy_file(box.work() / "Baks" / made[0], box.work() / "Baks/20261201.ZIP");

    server.start();
    r = run({"--config", ini.string(), "backup"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" bytes), e está em office:copias."), std::string::npos) << r.err;
    state = run({"status"});
    EXPECT_EQ(state.status, 0) << state.out;
    EXPECT_NE(state.out.find("(hoje); fora do escritório: "), std::string::npos) << state.out;
    const fs::path there = box.base() / "sftp/copias";
    EXPECT_TRUE(fs::exists(there / "20261201.ZIP"));
    ASSERT_TRUE(fs::exists(there / made[0]));
    // 7-Zip opens the copy with the password and nothing else.
    EXPECT_NE(runProgram("/usr/bin/7z", {"t", "-pnot it", (there / made[0]).string()}).status, 0);
    const auto opened =
        runProgram("/usr/bin/7z", {"x", "-ppalavra passe da firma", "-o" + (box.base() / "out").string(),
                                   (there / made[0]).string()});
    ASSERT_EQ(opened.status, 0) << opened.out;
    EXPECT_EQ(readFile(box.base() / "out/Dbfs/SUB/PEOPLE.DBF"), std::string(20000, 'P'));

    // list names both, newest first; verify reads them back with the password.
    r = run({"--config", ini.string(), "offsite", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.out.find(made[0]), r.out.find("2026-12-01  20261201.ZIP")) << r.out;
    r = run({"--config", ini.string(), "offsite", "verify", "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A copy changed there is found and named; push sends a copy that went missing.
    std::string altered = readFile(there / "20261201.ZIP");
    altered[altered.find("Dbfs/FIRM.DBF") + 60] ^= 1;
    std::ofstream(there / "20261201.ZIP", std::ios::binary) << altered;
    r = run({"--config", ini.string(), "offsite", "verify", "2026-12-01"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("20261201.ZIP em office:copias está danificada"), std::string::npos) << r.err;
    // list tells which copies were proven there, and when: a copy that failed its check
    // is proven no more.
    r = run({"--config", ini.string(), "offsite", "list"});
    EXPECT_NE(lineWith(r.out, made[0]).find("bytes  provada em 20"), std::string::npos) << r.out;
    EXPECT_NE(lineWith(r.out, "20261201.ZIP").find("bytes  não provada"), std::string::npos) << r.out;
    fs::remove(there / made[0]);
    r = run({"--config", ini.string(), "offsite", "push"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(there / made[0])) << r.err << r.out;

    // get: the damaged copy is refused and nothing lands; today's comes back as an ordinary
    // dated copy, and restores.
    fs::remove(box.work() / "Baks/20261201.ZIP");
    r = run({"--config", ini.string(), "offsite", "get", "20261201"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(box.work() / "Baks/20261201.ZIP"));
    const std::string original = readFile(box.work() / "Baks" / made[0]);
    fs::remove(box.work() / "Baks" / made[0]);
    r = run({"--config", ini.string(), "offsite", "get", made[0]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(copies(), (std::vector<std::string>{made[0]}));
    // Byte for byte the copy that was sent: decrypting gives back every entry's stored bytes.
    EXPECT_TRUE(readFile(box.work() / "Baks" / made[0]) == original);
    box.write(box.work() / "Dbfs/SUB/PEOPLE.DBF", "changed after the backup");
    r = run({"restore", "--yes", made[0]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(data("SUB/PEOPLE.DBF"), std::string(20000, 'P'));

    // A local copy older than the newest one there is one the calendar pruned there: it
    // does not go again.
    fs::copy_file(box.work() / "Baks" / made[0], box.work() / "Baks/20261130.ZIP");
    r = run({"--config", ini.string(), "offsite", "push"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(there / "20261130.ZIP"));

    // A password file others can read is refused, and the local copy still made.
    fs::permissions(pass, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    r = run({"--config", ini.string(), "backup"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("chmod 600 " + pass.string()), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("palavra passe da firma"), std::string::npos);
}

TEST_F(Dyxbackup, OffsitePruneKeepsTheCalendarAndRefusesAListingThatLooksWrong) {
    SftpServer server(box.base() / "sftp");
    if (!server.running())
        GTEST_SKIP() << "rclone cannot serve SFTP here";
    const fs::path ini =
        offsiteSettings(server, "pw", "keep_daily = 3\nkeep_weekly = 2\nkeep_monthly = 2\nkeep_yearly = 1\n");
    // Forty days of copies there, 4 November to 13 December 2026 (a Sunday).
    const fs::path there = box.base() / "sftp/copias";
    fs::create_directories(there);
    for (int day = 4; day <= 43; ++day) {
        char name[16];
        std::snprintf(name, sizeof name, "2026%02d%02d.ZIP", day <= 30 ? 11 : 12, day <= 30 ? day : day - 30);
        std::ofstream(there / name) << name;
    }
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(there))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    // Days 11-13 December, the Sunday of last week (6 December), and November's last day.
    const std::vector<std::string> kept{"20261130.ZIP", "20261206.ZIP", "20261211.ZIP", "20261212.ZIP",
                                        "20261213.ZIP"};

    auto r = run({"--config", ini.string(), "offsite", "prune", "--dry-run"});
    EXPECT_EQ(r.status, 1); // 35 of 40 would go: more than half
    EXPECT_NE(r.err.find("mais de metade"), std::string::npos) << r.err;
    r = run({"--config", ini.string(), "offsite", "prune", "--dry-run", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("apagaria 20261104.ZIP"), std::string::npos) << r.out;
    EXPECT_EQ(names().size(), 40u);
    r = run({"--config", ini.string(), "offsite", "prune", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names(), kept);

    // A listing with fewer copies than the prune left is refused, even if only two would go.
    for (const char* lost : {"20261130.ZIP", "20261206.ZIP", "20261211.ZIP"})
        fs::remove(there / lost);
    r = run({"--config", ini.string(), "offsite", "prune"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("menos do que as 5"), std::string::npos) << r.err;
    EXPECT_EQ(names().size(), 2u);
    // And an empty one, even forced.
    fs::remove(there / "20261212.ZIP");
    fs::remove(there / "20261213.ZIP");
    r = run({"--config", ini.string(), "offsite", "prune", "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vazia"), std::string::npos) << r.err;
}

TEST_F(Dyxbackup, KilledInTheMiddleOfAnUploadNoPartialCopyCounts) {
    SftpServer server(box.base() / "sftp");
    if (!server.running())
        GTEST_SKIP() << "rclone cannot serve SFTP here";
    const fs::path slow = offsiteSettings(server, "pw", "bwlimit = 100k\n", "slow.ini");
    const fs::path fast = offsiteSettings(server, "pw", "", "fast.ini");
    // Two megabytes that do not compress: twenty seconds at the limit.
    box.write(box.work() / "Dbfs/BIG.DBF", noise(2 << 20));

    // The backup in a process group of its own, so that it and its rclone die together,
    // as a machine that loses its power takes both.
    const std::string drives = "DYX_DRIVES=" + dyx::os::drives().describe();
    std::vector<std::string> args{DYXBACKUP_BIN, "--config", slow.string(), "backup"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText{drives, "RCLONE_RETRIES=1", "RCLONE_LOW_LEVEL_RETRIES=1"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DYX_DRIVES=", 0) != 0)
            envText.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const fs::path cwd = fs::current_path();
    fs::current_path(box.work());
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, DYXBACKUP_BIN, nullptr, &attr, argv.data(), envp.data()), 0);
    fs::current_path(cwd);
    posix_spawnattr_destroy(&attr);

    // Killed once the upload has begun.
    const fs::path there = box.base() / "sftp/copias";
    const bool uploading = uploadBegun(there);
    ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(uploading) << "the upload never began";

    // Beside the dated copy lies the encrypted copy it was sending, under a temporary name
    // the next backup sweeps.
    std::vector<std::string> made;
    for (const auto& name : copies())
        if (name.size() == 12 && name.front() != '.')
            made.push_back(name);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(fs::exists(there / made[0]));
    auto r = run({"--config", fast.string(), "offsite", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(made[0]), std::string::npos) << r.out;
    EXPECT_EQ(run({"verify", made[0]}).status, 0);

    // What else lies there are temporaries of our own names only ("..dyxtmp-..."), which
    // the next backup sweeps.
    const auto hidden = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(box.work() / "Baks"))
            if (e.path().filename().string().front() == '.')
                names.push_back(e.path().filename().string());
        return names;
    };
    ASSERT_FALSE(hidden().empty());
    for (const auto& name : hidden())
        EXPECT_NE(name.find(".dyxtmp-"), std::string::npos) << name;

    // The next run completes it.
    r = run({"--config", fast.string(), "offsite", "push"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runProgram("/usr/bin/7z", {"t", "-ppw", (there / made[0]).string()}).status, 0);
    r = run({"--config", fast.string(), "backup"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(hidden().empty()) << hidden().front();
}

TEST_F(Dyxbackup, TheServerStoppedInTheMiddleOfAnUploadFailsAndTheNextRunCompletes) {
    SftpServer server(box.base() / "sftp");
    if (!server.running())
        GTEST_SKIP() << "rclone cannot serve SFTP here";
    const fs::path slow = offsiteSettings(server, "pw", "bwlimit = 100k\n", "slow.ini");
    const fs::path fast = offsiteSettings(server, "pw", "", "fast.ini");
    box.write(box.work() / "Dbfs/BIG.DBF", noise(2 << 20));

    ProgramResult backup;
    std::thread running([&] { backup = run({"--config", slow.string(), "backup"}); });
    const fs::path there = box.base() / "sftp/copias";
    const bool uploading = uploadBegun(there);
    server.stop();
    running.join();
    ASSERT_TRUE(uploading) << "the upload never began";

    EXPECT_EQ(backup.status, 1) << backup.err;
    EXPECT_NE(backup.err.find("está bem, mas a copia fora do escritório falhou"), std::string::npos)
        << backup.err;
    expectMessageLines(backup);
    const auto made = copies();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(run({"verify", made[0]}).status, 0);
    const std::string local = readFile(box.work() / "Baks" / made[0]);

    // What got there before the server went is not a copy: nothing under the copy's name,
    // nothing listed; the next run sends it whole.
    server.start();
    EXPECT_FALSE(fs::exists(there / made[0]));
    auto r = run({"--config", fast.string(), "offsite", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(made[0]), std::string::npos) << r.out;
    r = run({"--config", fast.string(), "offsite", "push"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runProgram("/usr/bin/7z", {"t", "-ppw", (there / made[0]).string()}).status, 0);
    EXPECT_EQ(readFile(box.work() / "Baks" / made[0]), local);
}

namespace {

// The off-site folder in a bucket of an S3-compatible server: s3rver on the loopback address.
class DyxbackupS3 : public Dyxbackup {
protected:
    void SetUp() override {
        Dyxbackup::SetUp();
        ASSERT_TRUE(server.running()) << server.problem();
        // rclone 1.60 fails every S3 call while AWS_CA_BUNDLE is set, whatever the endpoint
        // ("LoadCustomCABundleError ... unsupported transport"), and machines set it for their
        // other tools.
        alsoEnv["AWS_CA_BUNDLE"] = std::nullopt;
    }
    // Where s3rver keeps the off-site copy `name`: the bytes sent, in a file of their own.
    fs::path stored(const std::string& name) const {
        return box.base() / "s3/offsite/copias" / (name + "._S3rver_object");
    }
    // The names s3rver keeps in the off-site folder.
    std::vector<std::string> storedNames() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(box.base() / "s3/offsite/copias", ec))
            names.push_back(e.path().filename().string());
        return names;
    }

    S3Server server{box.base() / "s3"};
};

} // namespace

TEST_F(DyxbackupS3, BackupSendsTheCopyEncryptedAndItComesBackToRestoreUnlessChangedThere) {
    // Bytes that do not compress lie in the local copy as they are.
    const std::string known = noise(64 << 10);
    box.write(box.work() / "Dbfs/NOISE.DBF", known);
    const std::string people = data("SUB/PEOPLE.DBF");
    const fs::path ini = offsiteSettings(server, "palavra passe da firma");
    auto r = run({"--config", ini.string(), "backup"});
    ASSERT_EQ(r.status, 0) << r.err;
    expectMessageLines(r);
    const auto made = copies();
    ASSERT_EQ(made.size(), 1u);

    // In the bucket: the copy under its own name, the temporary one it went under gone, and
    // none of the data file's bytes to be read there.
    const fs::path object = stored(made[0]);
    ASSERT_TRUE(fs::exists(object));
    for (const auto& name : storedNames())
        EXPECT_EQ(name.rfind(made[0], 0), 0u) << name;
    const std::string slice = known.substr(known.size() / 2, 64);
    ASSERT_NE(readFile(box.work() / "Baks" / made[0]).find(slice), std::string::npos);
    EXPECT_EQ(readFile(object).find(slice), std::string::npos);

    r = run({"--config", ini.string(), "offsite", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(made[0]), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" " + std::to_string(fs::file_size(object)) + " bytes"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    r = run({"--config", ini.string(), "offsite", "verify", "--all"});
    EXPECT_EQ(r.status, 0) << r.err;

    // get brings it back as an ordinary dated copy, which restores.
    fs::remove(box.work() / "Baks" / made[0]);
    r = run({"--config", ini.string(), "offsite", "get", made[0]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(copies(), made);
    box.write(box.work() / "Dbfs/SUB/PEOPLE.DBF", "changed after the backup");
    box.write(box.work() / "Dbfs/NOISE.DBF", "changed too");
    r = run({"restore", "--yes", made[0]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(data("SUB/PEOPLE.DBF"), people);
    EXPECT_EQ(data("NOISE.DBF"), known);

    // With another password the copy does not open: verify names it, get brings nothing.
    std::ofstream(offsitePass()) << "outra palavra passe\n";
    fs::remove(box.work() / "Baks" / made[0]);
    r = run({"--config", ini.string(), "offsite", "verify", made[0]});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(made[0]), std::string::npos) << r.err;
    EXPECT_EQ(run({"--config", ini.string(), "offsite", "get", made[0]}).status, 1);
    EXPECT_TRUE(copies().empty());
    std::ofstream(offsitePass()) << "palavra passe da firma\n";

    // Bytes changed in the middle of the object there: verify names the copy, get brings
    // nothing.
    std::string altered = readFile(object);
    for (std::size_t i = altered.size() / 2; i < altered.size() / 2 + 4; ++i)
        altered[i] = static_cast<char>(~altered[i]);
    std::ofstream(object, std::ios::binary) << altered;
    r = run({"--config", ini.string(), "offsite", "verify", made[0]});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(made[0]), std::string::npos) << r.err;
    expectMessageLines(r);
    r = run({"--config", ini.string(), "offsite", "get", made[0]});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(copies().empty());
}

TEST_F(DyxbackupS3, WithTheServerDownTheLocalCopyIsMadeAndPushSendsItLater) {
    const fs::path ini = offsiteSettings(server, "pw");
    server.stop();
    auto r = run({"--config", ini.string(), "backup"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("está bem, mas a copia fora do escritório falhou"), std::string::npos) << r.err;
    expectMessageLines(r);
    const auto made = copies();
    ASSERT_EQ(made.size(), 1u);
    const std::string local = readFile(box.work() / "Baks" / made[0]);
    EXPECT_EQ(run({"verify", made[0]}).status, 0);

    server.start();
    ASSERT_TRUE(server.running()) << server.problem();
    r = run({"--config", ini.string(), "offsite", "push"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(stored(made[0]))) << r.err;
    EXPECT_EQ(run({"--config", ini.string(), "offsite", "verify", made[0]}).status, 0);
    EXPECT_EQ(copies(), made);
    EXPECT_EQ(readFile(box.work() / "Baks" / made[0]), local);
}

namespace {

constexpr const char* kMailUser = "avisos@example.pt";
constexpr const char* kMailPassword = "palavra-passe-do-correio";

// dyxbackup telling how its runs ended: a mail server (STARTTLS, its own certificate, the
// login required) and an HTTP server for the webhooks, both on 127.0.0.1.
class DyxbackupNotify : public Dyxbackup {
protected:
    void SetUp() override {
        Dyxbackup::SetUp();
        ASSERT_FALSE(certificate.cert.empty()) << "openssl could not make a certificate";
        ASSERT_TRUE(mail.running()) << mail.problem();
        ASSERT_TRUE(hooks.running()) << hooks.problem();
    }

    static fs::path writeLogin(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << kMailUser << "\n" << kMailPassword << "\n";
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        return file;
    }

    // The settings file: [notify] with mail through the server (its certificate trusted
    // unless not `trusted`) and both webhooks, and `extra` lines.
    fs::path notifySettings(const std::string& extra = {}, bool trusted = true) const {
        const fs::path ini = box.base() / "etc/dyxbackup.ini";
        std::ofstream(ini)
            << "[notify]\nsmtp_url = " << mail.url() << "\nsmtp_login_file = " << login.string() << "\n"
            << (trusted ? "smtp_ca_file = " + certificate.cert.string() + "\n" : "")
            << "mail_from = copias@example.pt\nmail_to = suporte@example.pt, gerencia@example.pt\n"
            << "webhook_success = " << hooks.url("/ok") << "\nwebhook_failure = " << hooks.url("/fail")
            << "\n"
            << extra;
        return ini;
    }
    // From now on a backup fails: where its folder should be lies a file.
    void breakBackups() const { box.write(box.work() / "Baks", "not a folder"); }
    // A message line without the program's name.
    static std::string said(const std::string& line) { return line.substr(line.find(": ") + 2); }
    static std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
    std::string folder() const { return fs::canonical(box.work()).string(); }
    // The requests the webhooks got with `method`.
    std::size_t requestsWith(const std::string& method) const {
        const auto all = hooks.requests();
        return std::count_if(all.begin(), all.end(), [&](const Kept& r) { return r.at("method") == method; });
    }

    Certificate certificate = makeSelfSignedCertificate(box.base() / "tls", "IP:127.0.0.1");
    fs::path login = writeLogin(box.base() / "etc/smtp.login");
    SmtpServer mail{box.base() / "mail", SmtpServer::Tls::StartTls, certificate, login};
    HttpServer hooks{box.base() / "http"};
};

} // namespace

TEST_F(DyxbackupNotify, AFailedBackupIsMailedAndPostedAndExitsAsItWouldUntold) {
    breakBackups();
    const auto untold = run({"backup"});
    ASSERT_EQ(untold.status, 1) << untold.err;
    const std::string failure = said(firstLine(untold.err));

    const auto r = run({"--config", notifySettings().string(), "backup"});
    EXPECT_EQ(r.status, untold.status);
    EXPECT_EQ(firstLine(r.err), firstLine(untold.err));
    expectMessageLines(r);
    EXPECT_EQ(r.err.find(kMailPassword), std::string::npos) << r.err;

    const auto mails = mail.messages();
    ASSERT_EQ(mails.size(), 1u) << r.err;
    const Kept& m = mails[0];
    EXPECT_EQ(m.at("rcpt"), "suporte@example.pt\ngerencia@example.pt");
    EXPECT_EQ(m.at("auth-login"), kMailUser);
    EXPECT_EQ(m.at("defects"), "");
    EXPECT_NE(m.at("subject").find("FALHOU: cópia de segurança de " + folder()), std::string::npos)
        << m.at("subject");
    EXPECT_NE(m.at("body").find("O que o dyxbackup disse: " + failure + "\n"), std::string::npos)
        << m.at("body");
    EXPECT_NE(m.at("body").find("Pasta de trabalho: " + folder() + "\n"), std::string::npos) << m.at("body");
    // The password reached the server as the login, and nowhere a test can see: not the
    // message, not a command line of any process while it went.
    EXPECT_EQ(m.at("password-in-cmdline"), "no");
    EXPECT_EQ(m.at("raw").find(kMailPassword), std::string::npos);

    const auto requests = hooks.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].at("method"), "POST");
    EXPECT_EQ(requests[0].at("path"), "/fail");
    EXPECT_EQ(requests[0].at("json/status"), "failed");
    EXPECT_EQ(requests[0].at("json/kind"), "backup");
    EXPECT_EQ(requests[0].at("json/message"), failure);
    EXPECT_EQ(requests[0].at("json/folder"), folder());
}

TEST_F(DyxbackupNotify, AGoodRunIsMailedOnlyWithOnSuccessAndPingsTheSuccessWebhook) {
    struct Case {
        const char* onSuccess;
        std::size_t mails;
    };
    for (const Case c : {Case{"no", 0}, Case{"yes", 1}}) {
        SCOPED_TRACE(c.onSuccess);
        const std::size_t mailsBefore = mail.messages().size(), getsBefore = requestsWith("GET");
        // Quiet, the run writes nothing, and the notice still says what it did.
        const auto r =
            run({"--quiet", "--config",
                 notifySettings("on_success = " + std::string(c.onSuccess) + "\n").string(), "backup"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto mails = mail.messages();
        ASSERT_EQ(mails.size(), mailsBefore + c.mails);
        if (c.mails) {
            EXPECT_NE(mails.back().at("subject").find("Correu bem: cópia de segurança de " + folder()),
                      std::string::npos)
                << mails.back().at("subject");
            EXPECT_NE(mails.back().at("body").find("O que o dyxbackup disse: Copia feita: "),
                      std::string::npos)
                << mails.back().at("body");
        }
        EXPECT_EQ(requestsWith("GET"), getsBefore + 1);
        EXPECT_EQ(hooks.requests().back().at("path"), "/ok");
    }
    EXPECT_EQ(requestsWith("POST"), 0u);
}

TEST_F(DyxbackupNotify, AMailServerItCannotTrustIsOneLineAndTheStatusStays) {
    const fs::path ini = notifySettings("on_success = yes\n", false);
    struct Case {
        const char* what;
        int status;
    };
    for (const Case c : {Case{"a good backup", 0}, Case{"a failed backup", 1}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(box.work() / "Baks");
        if (c.status != 0)
            breakBackups();
        const auto r = run({"--config", ini.string(), "backup"});
        EXPECT_EQ(r.status, c.status) << r.err;
        expectMessageLines(r);
        const std::string line = lineWith(r.err, "avisar");
        EXPECT_EQ(line.rfind("dyxbackup: não foi possível avisar por correio: o certificado", 0), 0u)
            << r.err;
        EXPECT_EQ(r.err.find("avisar", r.err.find(line) + line.size()), std::string::npos) << r.err;
    }
    EXPECT_TRUE(mail.messages().empty());
    // The webhooks do not depend on the mail.
    EXPECT_EQ(requestsWith("GET"), 1u);
    EXPECT_EQ(requestsWith("POST"), 1u);
}

TEST_F(DyxbackupNotify, ServersThatNeverAnswerDoNotHoldTheRun) {
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    const std::string hanging = "127.0.0.1:" + std::to_string(silent.port());
    const fs::path ini = box.base() / "etc/hanging.ini";
    std::ofstream(ini) << "[notify]\nsmtp_url = smtp://" << hanging << "\nmail_from = copias@example.pt\n"
                       << "mail_to = suporte@example.pt\nwebhook_failure = http://" << hanging << "/fail\n";
    breakBackups();
    alsoEnv["DYX_TEST_NOTIFY_TIMEOUT_MS"] = "300";
    const auto r = run({"--config", ini.string(), "backup"});
    EXPECT_EQ(r.status, 1) << r.err;
    expectMessageLines(r);
    EXPECT_NE(r.err.find("dyxbackup: não foi possível avisar por correio: o servidor não respondeu"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("dyxbackup: não foi possível avisar pelo webhook_failure: o servidor não respondeu"),
              std::string::npos)
        << r.err;
}

TEST_F(DyxbackupNotify, NotifyTestSaysWhichChannelsWorked) {
    HttpServer broken(box.base() / "broken", 500);
    ASSERT_TRUE(broken.running()) << broken.problem();
    struct Case {
        const char* what;
        std::string extra;
        int status;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"every channel works",
         "",
         0,
         {"aviso de teste enviado por correio.", "aviso de teste enviado pelo webhook_success.",
          "aviso de teste enviado pelo webhook_failure."}},
        {"the failure webhook answers 500",
         "webhook_failure = " + broken.url("/fail") + "\n",
         1,
         {"aviso de teste enviado por correio.", "aviso de teste enviado pelo webhook_success.",
          "não foi possível avisar pelo webhook_failure: o servidor respondeu HTTP 500"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = run({"--config", notifySettings(c.extra).string(), "notify", "--test"});
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string expected;
        for (const auto& line : c.lines)
            expected += "dyxbackup: " + line + "\n";
        EXPECT_EQ(r.err, expected);
        ASSERT_FALSE(mail.messages().empty());
        EXPECT_NE(mail.messages().back().at("subject").find("Teste dos avisos"), std::string::npos);
    }
    const auto posted = hooks.requests();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[1].at("json/status"), "test");

    // Nothing to test is a failure too.
    std::ofstream(box.base() / "etc/empty.ini") << "[offsite]\n";
    const auto r = run({"--config", (box.base() / "etc/empty.ini").string(), "notify", "--test"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[notify]"), std::string::npos) << r.err;
}

TEST_F(DyxbackupNotify, NotifyFailureSendsTheTextGivenUnlessTheBackupHasToldAlready) {
    // As the unit systemd starts when the nightly one failed: the folder may be what is
    // missing, and systemd says how the backup ended.
    const std::string gone = (box.base() / "srv/dyx").string();
    const std::string text = "A cópia nocturna de " + gone + " falhou ou foi interrompida (veja journalctl).";
    struct Case {
        const char* what;
        const char *result, *code, *status;
        bool sent;
    };
    const Case cases[] = {
        {"run by hand", nullptr, nullptr, nullptr, true},
        {"killed at its time-out", "timeout", "killed", "TERM", true},
        {"killed for want of memory", "oom-kill", "killed", "KILL", true},
        {"a wrong command line", "exit-code", "exited", "2", true},
        {"a failed backup, told already", "exit-code", "exited", "1", false},
        {"refused, told already", "exit-code", "exited", "3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        alsoEnv["MONITOR_SERVICE_RESULT"] = opt(c.result);
        alsoEnv["MONITOR_EXIT_CODE"] = opt(c.code);
        alsoEnv["MONITOR_EXIT_STATUS"] = opt(c.status);
        const std::size_t mailsBefore = mail.messages().size(), postsBefore = requestsWith("POST");
        const auto r = run({"-C", gone, "--config", notifySettings().string(), "notify", "--failure", text});
        EXPECT_EQ(r.status, 0) << r.err;
        expectMessageLines(r);
        const auto mails = mail.messages();
        ASSERT_EQ(mails.size(), mailsBefore + (c.sent ? 1 : 0)) << r.err;
        EXPECT_EQ(requestsWith("POST"), postsBefore + (c.sent ? 1 : 0));
        if (!c.sent)
            continue;
        EXPECT_NE(mails.back().at("subject").find("FALHOU: cópia de segurança de " + gone), std::string::npos)
            << mails.back().at("subject");
        EXPECT_NE(mails.back().at("body").find("O que o dyxbackup disse: " + text + "\n"), std::string::npos)
            << mails.back().at("body");
        const Kept posted = hooks.requests().back();
        EXPECT_EQ(posted.at("json/message"), text);
        EXPECT_EQ(posted.at("json/folder"), gone);
        EXPECT_EQ(posted.at("json/status"), "failed");
    }
}

TEST_F(DyxbackupNotify, SettingsThatCannotBeUsedAreNamedAndTheRunGoesOn) {
    struct Case {
        const char* what;
        std::string extra;
        fs::perms loginPerms;
        std::string lineHas;
    };
    const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
    const Case cases[] = {
        {"a login file others can read", "on_success = yes\n", owner | fs::perms::others_read,
         "não foi possível avisar por correio: o ficheiro " + login.string() +
             " pode ser lido ou alterado por outros utilizadores; proteja-o com: chmod 600 " +
             login.string()},
        {"a key nobody knows", "smtp_password = " + std::string(kMailPassword) + "\n", owner,
         "não foi possível avisar: a chave smtp_password de [notify] em "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(login, c.loginPerms);
        const auto r = run({"--config", notifySettings(c.extra).string(), "backup"});
        EXPECT_EQ(r.status, 0) << r.err;
        expectMessageLines(r);
        EXPECT_NE(r.err.find("dyxbackup: " + c.lineHas), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(kMailPassword), std::string::npos) << r.err;
    }
    EXPECT_TRUE(mail.messages().empty());
}

// The status for tools: one JSON object with the state, the record's copies and runs.
TEST_F(Dyxbackup, StatusInJsonForTools) {
    auto r = run({"status", "--json"});
    EXPECT_EQ(r.status, 2) << r.out; // no copy yet
    ASSERT_EQ(run({"backup"}).status, 0);
    ASSERT_EQ(run({"verify", "--all"}).status, 0);
    r = run({"status", "--json"});
    EXPECT_EQ(r.status, 0) << r.out;
    box.write(box.base() / "status.json", r.out);
    const auto parsed = runProgram(
        "/usr/bin/python3", {"-c",
                             "import json,sys; d=json.load(open(sys.argv[1])); "
                             "print(d['status'], d['exit'], d['newest_local'] == sorted(sys.argv[2:])[-1], "
                             "d['runs']['backup']['result'], "
                             "d['runs']['verify']['result'], bool(d['last_full_verify']), d['problems'])",
                             (box.base() / "status.json").string(), copies().at(0)});
    EXPECT_EQ(parsed.status, 0) << parsed.err << r.out;
    EXPECT_EQ(parsed.out, "ok 0 True ok ok True []\n") << r.out;
}

// A few tables back from a copy: into a folder of their own by default, never part of the
// working set; over the working files only when asked, after the question.
TEST_F(Dyxbackup, RestoreOnlyNamedTablesIntoAFolderOfTheirOwnOrOverWhenAsked) {
    ASSERT_EQ(run({"backup"}).status, 0);
    const std::string copy = copies().at(0);
    const std::string day = copy.substr(0, 8);
    box.write(box.work() / "Dbfs/FIRM.DBF", "changed since");
    box.write(box.work() / "Dbfs/SUB/PEOPLE.DBF", "changed too");

    auto r = run({"restore", day, "--only", "firm"});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path own = box.work() / ("COPIA_" + day);
    EXPECT_EQ(readFile(own / "Dbfs/FIRM.DBF"), std::string(5000, 'F'));
    EXPECT_EQ(readFile(own / "Dbfs/FIRM.CDX"), "index bytes");
    EXPECT_FALSE(fs::exists(own / "Dbfs/SUB/PEOPLE.DBF"));
    EXPECT_EQ(data("FIRM.DBF"), "changed since") << "the working set is not touched";
    ASSERT_EQ(run({"restore", day, "--only", "PEOPLE.DBF"}).status, 0);
    EXPECT_EQ(readFile(box.work() / ("COPIA_" + day + "_2") / "Dbfs/SUB/PEOPLE.DBF"),
              std::string(20000, 'P'));
    r = run({"restore", day, "--only", "firm", "--to", (box.work().parent_path() / "ELSEWHERE").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(box.work().parent_path() / "ELSEWHERE/Dbfs/FIRM.DBF"), std::string(5000, 'F'));

    // A name the copy does not hold: said, and nothing made.
    r = run({"restore", day, "--only", "firm,NADA"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("não tem NADA"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(box.work() / ("COPIA_" + day + "_3")));
    EXPECT_EQ(run({"restore", day, "--to", "x"}).status, 2);
    EXPECT_EQ(run({"restore", day, "--only", "firm", "--to", "x", "--over"}).status, 2);

    // Over the working files: not without an answer; with --yes, the named table only.
    EXPECT_EQ(run({"restore", day, "--only", "firm", "--over"}).status, 2);
    EXPECT_EQ(data("FIRM.DBF"), "changed since");
    r = run({"restore", day, "--only", "firm", "--over", "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(data("FIRM.DBF"), std::string(5000, 'F'));
    EXPECT_EQ(data("SUB/PEOPLE.DBF"), "changed too");
}

// The next backup takes the pieces that did not change from the newest copy; a piece of
// that copy damaged since it was proven is deflated again instead, nothing more is taken
// from the copy, and that is said.
TEST_F(Dyxbackup, ADamagedCopyIsNotReusedAndThatIsSaid) {
    box.write(box.work() / "Dbfs/NOISE.DBF", noise(200000));
    ASSERT_EQ(run({"backup"}).status, 0);
    const fs::path archive = box.work() / "Baks" / copies().at(0);
    const std::string before = readFile(archive);
    damageFirstEntry(archive, 10);
    auto r = run({"backup"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("não se lê bem"), std::string::npos) << r.err;
    EXPECT_EQ(run({"verify", "--all"}).status, 0);
    EXPECT_TRUE(readFile(archive) == before) << "made without the damaged piece, it is the copy it was";
    r = run({"backup", "--full"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(archive) == before);
}
