/*
 * Tests how the [offsite] section of the ini file is read and how the password file is checked.
 * readOffsiteSettings returns optional settings plus a problem text. A missing file, a missing
 * section or a missing remote means "not configured" with no problem. A malformed value also means
 * not configured, but with a problem that names the key or the line. readSecretFile keeps only the
 * first line of the secret and refuses a file that group or others can read or write. Its message
 * includes the chmod command that would mend it.
 */
#include "backup/offsite_settings.h"
#include "tests/common/sandbox.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

// The default permissions are owner read and write only, the mode readSecretFile accepts. The file
// is written first so that permissions applies to an existing path.
fs::path writeFile(const fs::path& path, const std::string& text,
                   fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
    return path;
}

} // namespace

TEST(OffsiteSettings, TheSectionAsWrittenWithCommentsAndDefaults) {
    const fs::path dir = test::freshTestFolder("settings");
    // The text tests several parsing rules at once. The earlier [other] section's remote must be
    // ignored. A trailing "; the bucket" must be stripped, while the # in the password path must
    // stay. keep_yearly must parse with no spaces around the =.
    const auto read =
        readOffsiteSettings(writeFile(dir / "dyxbackup.ini", "; unattended backups\n"
                                                             "[other]\nremote = nope:x\n"
                                                             "[offsite]\n"
                                                             "remote = b2:escritorio/copias ; the bucket\n"
                                                             "password_file = /srv/pw#1\n"
                                                             "keep_daily = 10\n"
                                                             "keep_yearly=0\n"
                                                             "bwlimit = 2M\n"));
    // The problem text is streamed only if the settings are absent, which helps when the assertion
    // fails.
    ASSERT_TRUE(read.settings) << read.problem;
    const OffsiteSettings& s = *read.settings;
    EXPECT_EQ(s.remote, "b2:escritorio/copias");
    EXPECT_EQ(s.passwordFile, "/srv/pw#1");
    // With no rclone_config key, the settings fall back to this fixed path.
    EXPECT_EQ(s.rcloneConfig, "/etc/dyxbackup/rclone.conf");
    EXPECT_EQ(s.keep.daily, 10);
    // keep_weekly and keep_monthly are not in the text, so 5 and 12 are the defaults.
    EXPECT_EQ(s.keep.weekly, 5);
    EXPECT_EQ(s.keep.monthly, 12);
    EXPECT_EQ(s.keep.yearly, 0);
    EXPECT_EQ(s.bwlimit, "2M");
}

TEST(OffsiteSettings, NoSectionNoCopyAndBadValuesAreNamed) {
    const fs::path dir = test::freshTestFolder("settings");
    struct Case {
        const char* what;
        std::string text;
        bool configured;
        std::string problemHas;
    };
    // An empty problemHas means the case must produce no problem at all. Otherwise the problem
    // must contain that text, such as the key name or "linha 2" for the second line.
    const Case cases[] = {
        {"no file", "", false, ""},
        {"no section", "[other]\nremote = a:b\n", false, ""},
        {"a section without a remote", "[offsite]\nkeep_daily = 3\n", false, ""},
        {"a remote without a colon", "[offsite]\nremote = escritorio\n", false, "NOME:pasta"},
        {"a count that is no number", "[offsite]\nremote = a:b\nkeep_weekly = cinco\n", false, "keep_weekly"},
        {"a key nobody knows", "[offsite]\nremote = a:b\npassword = segredo\n", false, "password"},
        {"a line without =", "[offsite]\nremote a:b\n", false, "linha 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "dyxbackup.ini";
        // The file is removed first so that one case's text cannot leak into the next. The "no
        // file" case then writes nothing.
        fs::remove(file);
        // Cases are told apart by their description, so renaming "no file" would change what this
        // case tests.
        if (std::string(c.what) != "no file")
            writeFile(file, c.text);
        const auto read = readOffsiteSettings(file);
        EXPECT_EQ(read.settings.has_value(), c.configured);
        if (c.problemHas.empty())
            EXPECT_EQ(read.problem, "");
        else
            EXPECT_NE(read.problem.find(c.problemHas), std::string::npos) << read.problem;
    }
}

TEST(OffsiteSettings, ASecretOthersCanReadIsRefusedWithTheMend) {
    const fs::path dir = test::freshTestFolder("settings");
    // Only "s3gredo da firma" counts: the newline and the second line are dropped.
    const fs::path pw = writeFile(dir / "offsite.pass", "s3gredo da firma\nignored\n");
    EXPECT_EQ(readSecretFile(pw).secret, "s3gredo da firma");
    EXPECT_EQ(readSecretFile(pw).problem, "");

    // Each extra bit is tried on its own. Group write alone is refused just as group read or
    // others read.
    for (const auto extra : {fs::perms::group_read, fs::perms::others_read, fs::perms::group_write}) {
        fs::permissions(pw, fs::perms::owner_read | fs::perms::owner_write | extra);
        const SecretRead read = readSecretFile(pw);
        EXPECT_EQ(read.secret, "");
        EXPECT_NE(read.problem.find("chmod 600 " + pw.string()), std::string::npos) << read.problem;
    }
    // A file whose first line is empty yields a problem rather than an empty secret.
    writeFile(pw, "\n");
    EXPECT_NE(readSecretFile(pw).problem, "");
    EXPECT_NE(readSecretFile(dir / "missing.pass").problem, "");
    // A directory given as the secret file is reported as a problem.
    EXPECT_NE(secretFileProblem(dir), "");
}
