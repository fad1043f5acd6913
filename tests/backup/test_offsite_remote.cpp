#include "backup/offsite_remote.h"
#include "tests/common/sandbox.h"
#include "tests/common/sftp_server.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

class OffsiteRemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A server that is down is found at once, not after rclone's patient retries.
        ::setenv("RCLONE_RETRIES", "1", 1);
        ::setenv("RCLONE_LOW_LEVEL_RETRIES", "1", 1);
        ::setenv("RCLONE_CONTIMEOUT", "2s", 1);
        if (!server.running())
            GTEST_SKIP() << "rclone cannot serve SFTP here";
        settings.remote = "office:copias";
        settings.rcloneConfig = server.writeClientConfig(dir / "rclone.conf");
    }
    fs::path put(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }

    fs::path dir = test::freshTestFolder("offsite");
    test::SftpServer server{dir / "server"};
    OffsiteSettings settings;
};

} // namespace

TEST_F(OffsiteRemoteTest, ACopySentIsThereWholeUnderItsNameListedAndFetchedBack) {
    const std::string bytes = "PK archive of the day " + std::string(100000, 'z');
    const OffsiteRemote remote(settings);
    ASSERT_EQ(remote.send(put("20261213.ZIP", bytes), "20261213.ZIP"), "");
    EXPECT_EQ(test::readFile(dir / "server/copias/20261213.ZIP"), bytes);
    // Nothing but the copy: the temporary name it travelled under is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "server/copias"), fs::directory_iterator()), 1);

    const auto listing = remote.list();
    ASSERT_EQ(listing.problem, "");
    ASSERT_EQ(listing.files.size(), 1u);
    EXPECT_EQ(listing.files[0].name, "20261213.ZIP");
    EXPECT_EQ(listing.files[0].size, bytes.size());

    ASSERT_EQ(remote.fetch("20261213.ZIP", dir / "back.zip"), "");
    EXPECT_EQ(test::readFile(dir / "back.zip"), bytes);
    ASSERT_EQ(remote.remove("20261213.ZIP"), "");
    EXPECT_TRUE(remote.list().files.empty());
}

TEST_F(OffsiteRemoteTest, AServerThatIsDownIsAProblemAndNoCopyCounts) {
    const OffsiteRemote remote(settings);
    server.stop();
    const std::string sent = remote.send(put("20261213.ZIP", "archive"), "20261213.ZIP");
    EXPECT_NE(sent.find("não foi possível enviar 20261213.ZIP"), std::string::npos) << sent;
    EXPECT_NE(remote.list().problem, "");
    server.start();
    EXPECT_TRUE(remote.list().files.empty());
    EXPECT_EQ(remote.send(dir / "20261213.ZIP", "20261213.ZIP"), "");
    EXPECT_EQ(remote.list().files.size(), 1u);
}
