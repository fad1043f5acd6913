/*
 * Exercises OffsiteRemote against a local SFTP server served through rclone. The tests cover a
 * round trip of send, list, fetch and remove, what a stopped server does to a send and a listing,
 * how transferPercent reads rclone's statistics lines, and the progress callbacks of a
 * rate-limited upload. The fixture builds a fresh folder and starts the server under it. It then
 * points the settings at a client config written for that server, and each test builds its own
 * OffsiteRemote from those settings. Every fixture test is skipped when the server cannot run.
 */
#include "backup/offsite_remote.h"
#include "tests/common/sandbox.h"
#include "tests/common/sftp_server.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

class OffsiteRemoteTest : public ::testing::Test {
protected:
    // The variables are set after the members, the server among them, are built. They are
    // therefore in the environment of any process started later, and the overwrite flag 1 replaces
    // whatever the shell already set.
    void SetUp() override {
        // A server that is down is found at once, not after rclone's patient retries.
        ::setenv("RCLONE_RETRIES", "1", 1);
        ::setenv("RCLONE_LOW_LEVEL_RETRIES", "1", 1);
        ::setenv("RCLONE_CONTIMEOUT", "2s", 1);
        // GTEST_SKIP in SetUp skips the test body too, so no test below runs against a server that
        // is not there.
        if (!server.running())
            GTEST_SKIP() << "rclone cannot serve SFTP here";
        // The server keeps its files under dir/server, which is why the tests look for sent copies
        // in dir/server/copias.
        settings.remote = "office:copias";
        settings.rcloneConfig = server.writeClientConfig(dir / "rclone.conf");
    }
    // The temporary ofstream is destroyed at the end of the statement, so the file is flushed and
    // complete before its path is returned. Binary mode keeps the bytes exactly as given.
    fs::path put(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }

    // dir is declared before server, so it is initialised first and the server's root folder can
    // sit inside it.
    fs::path dir = test::freshTestFolder("offsite");
    test::SftpServer server{dir / "server"};
    OffsiteSettings settings;
};

} // namespace

TEST_F(OffsiteRemoteTest, ACopySentIsThereWholeUnderItsNameListedAndFetchedBack) {
    const std::string bytes = "PK archive of the day " + std::string(100000, 'z');
    const OffsiteRemote remote(settings);
    // An empty string from send means success; any other text is the problem to report.
    ASSERT_EQ(remote.send(put("20261213.ZIP", bytes), "20261213.ZIP"), "");
    EXPECT_EQ(test::readFile(dir / "server/copias/20261213.ZIP"), bytes);
    // Nothing but the copy: the temporary name it travelled under is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "server/copias"), fs::directory_iterator()), 1);

    // A listing carries a problem text and the files with their names and sizes. The size must
    // match the bytes sent, 100022 here.
    const auto listing = remote.list();
    ASSERT_EQ(listing.problem, "");
    ASSERT_EQ(listing.files.size(), 1u);
    EXPECT_EQ(listing.files[0].name, "20261213.ZIP");
    EXPECT_EQ(listing.files[0].size, bytes.size());

    ASSERT_EQ(remote.fetch("20261213.ZIP", dir / "back.zip"), "");
    EXPECT_EQ(test::readFile(dir / "back.zip"), bytes);
    ASSERT_EQ(remote.remove("20261213.ZIP"), "");
    // After remove the folder lists no copies at all.
    EXPECT_TRUE(remote.list().files.empty());
}

TEST_F(OffsiteRemoteTest, AServerThatIsDownIsAProblemAndNoCopyCounts) {
    const OffsiteRemote remote(settings);
    // The remote is built while the server is up; only then is the server stopped, so the failure
    // comes from the send itself.
    server.stop();
    const std::string sent = remote.send(put("20261213.ZIP", "archive"), "20261213.ZIP");
    EXPECT_NE(sent.find("não foi possível enviar 20261213.ZIP"), std::string::npos) << sent;
    EXPECT_NE(remote.list().problem, "");
    server.start();
    // Once the server is back, the listing is empty: the failed send left nothing that counts as a
    // copy.
    EXPECT_TRUE(remote.list().files.empty());
    // The local file that put wrote earlier is still in the test folder, so the same path is sent
    // again.
    EXPECT_EQ(remote.send(dir / "20261213.ZIP", "20261213.ZIP"), "");
    EXPECT_EQ(remote.list().files.size(), 1u);
}

// Only a line shaped like a transfer statistic yields a percent. A "-" in place of the percent
// gives nullopt, and so do error lines that merely contain "50%" or "99%".
TEST(TransferPercent, ReadsRclonesOneLineStatisticsAndNothingElse) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"2026/12/13 20:55:25 NOTICE:       540 KiB / 2.861 MiB, 18%, 0 B/s, ETA -", 18},
        {"2026/12/13 20:55:26 NOTICE:     2.861 MiB / 2.861 MiB, 100%, 1.027 MiB/s, ETA 0s", 100},
        {"NOTICE:         0 B / 0 B, -, 0 B/s, ETA -", std::nullopt},
        {"2026/12/13 20:55:24 NOTICE: Config file \"rclone.conf\" not found - using defaults", std::nullopt},
        {"2026/12/13 20:55:27 ERROR : 20261213.ZIP: Failed to copy: 50%, disk full", std::nullopt},
        {"Failed to copyto: corrupted on transfer: 12 / 10, 99%, mismatch", std::nullopt},
    };
    for (const auto& [line, percent] : cases)
        EXPECT_EQ(transferPercent(line), percent) << line;
}

// A slow upload and its download tell how far they are as they go, and end at 100.
TEST_F(OffsiteRemoteTest, TransfersTellHowFarTheyAre) {
    // At a 200k limit the 400000 bytes take about two seconds to send, long enough for statistics
    // lines between 0 and 100.
    settings.bwlimit = "200k";
    OffsiteRemote remote(settings);
    std::vector<std::pair<std::string, double>> heard;
    remote.onTransfer([&](const std::string& name, double percent) { heard.emplace_back(name, percent); });
    std::string bytes(400000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 2654435761u >> 13);
    ASSERT_EQ(remote.send(put("20261213.ZIP", bytes), "20261213.ZIP"), "");
    // The callback must fire at least three times: 0 at the start, 100 at the end, and at least
    // once in between.
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), std::make_pair(std::string("20261213.ZIP"), 0.0));
    EXPECT_EQ(heard.back(), std::make_pair(std::string("20261213.ZIP"), 100.0));
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(),
                            [](const auto& h) { return h.second > 0 && h.second < 100; }));
    // is_sorted with < accepts equal neighbours, so repeated percents pass but a percent that goes
    // down fails.
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; }));
}
