/*
 * Tests that a plain zip made by the external zip tool can be turned into an AES-256 copy with
 * encryptedCopy, read back with decryptedCopy, and checked with encryptedCopyDamage. libzip reads
 * the entry names and encryption without a password, and the external 7z and unzip programs check
 * that the copies open only with the right password and that every CRC holds. Altered copies,
 * wrong passwords and bad inputs must fail without leaving an output file behind. The last test
 * writes 70000 one-byte entries through RawZipWriter and has libzip and 7z count them.
 */
#include "archive/encrypted_copy.h"
#include "archive/raw_zip_writer.h"
#include "tests/common/run_program.h"
#include "tests/common/sandbox.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace dyx;
using test::runProgram;

namespace {

// Creates the parent folders first so that nested paths such as Dbfs/SUB/NOTES.TXT take one call;
// binary mode writes the bytes unchanged.
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The stored method and encryption of each entry, as libzip reads them without a password.
std::vector<std::string> entriesOf(const fs::path& archive) {
    std::vector<std::string> out;
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    // A one-item list rather than a crash, so a comparison against the expected entries fails with
    // a readable value.
    if (!z)
        return {"<not a zip>"};
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        // Only AES-256 counts as encrypted here; any other method, including other AES strengths,
        // shows as plain.
        out.push_back(std::string(st.name) + (st.encryption_method == ZIP_EM_AES_256 ? " aes256" : " plain"));
    }
    zip_close(z);
    return out;
}

} // namespace

TEST(EncryptedCopy, OpensIn7ZipWithThePasswordOnlyAndKeepsTheNamesReadable) {
    const fs::path dir = test::freshTestFolder("encrypted");
    // 5000 repeated letters deflate well, so the size bound at 462 is checked against a small
    // stored entry.
    const std::string firm = "FIRMA LDA " + std::string(5000, 'x');
    put(dir / "Dbfs/FIRM.DBF", firm);
    put(dir / "Dbfs/SUB/NOTES.TXT", "salarios de dezembro");
    put(dir / "Dbfs/SUB/SHORT.TXT", "13"); // its CRC is not stored
    // With -r from dir, the archive also holds the folder entries Dbfs/ and Dbfs/SUB/, which is
    // why they appear among the expected names.
    ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-6", "-r", "plain.zip", "Dbfs"}, {}, dir).status, 0);

    const std::string password = "c0rrect horse";
    const archive::ZipOutcome made =
        archive::encryptedCopy(dir / "plain.zip", dir / "20261213.ZIP", password);
    ASSERT_TRUE(made) << made.message;
    // The names are read without the password, and the folder entries are encrypted as well as the
    // files.
    EXPECT_EQ(entriesOf(dir / "20261213.ZIP"),
              (std::vector<std::string>{"Dbfs/ aes256", "Dbfs/FIRM.DBF aes256", "Dbfs/SUB/ aes256",
                                        "Dbfs/SUB/NOTES.TXT aes256", "Dbfs/SUB/SHORT.TXT aes256"}));
    // Nothing was inflated and deflated again: the copy is the original and the AES overhead.
    EXPECT_LT(fs::file_size(dir / "20261213.ZIP"), fs::file_size(dir / "plain.zip") + 5 * 200);

    // A test run with a wrong password must end with a nonzero status, so the password is really
    // needed.
    const auto wrong = runProgram("/usr/bin/7z", {"t", "-pnot the password", "20261213.ZIP"}, {}, dir);
    EXPECT_NE(wrong.status, 0) << wrong.out;
    const auto right = runProgram("/usr/bin/7z", {"x", "-p" + password, "-oout", "20261213.ZIP"}, {}, dir);
    ASSERT_EQ(right.status, 0) << right.out << right.err;
    EXPECT_EQ(test::readFile(dir / "out/Dbfs/FIRM.DBF"), firm);
    EXPECT_EQ(test::readFile(dir / "out/Dbfs/SUB/NOTES.TXT"), "salarios de dezembro");
    EXPECT_EQ(test::readFile(dir / "out/Dbfs/SUB/SHORT.TXT"), "13");
}

TEST(EncryptedCopy, RefusesWithoutAPasswordOrASourceAndLeavesNoCopy) {
    const fs::path dir = test::freshTestFolder("encrypted");
    put(dir / "A.TXT", "a");
    ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "plain.zip", "A.TXT"}, {}, dir).status, 0);
    // Three refusals in turn: an empty password, a source that does not exist, and a file that
    // starts with PK but is not an archive.
    EXPECT_FALSE(archive::encryptedCopy(dir / "plain.zip", dir / "copy.zip", ""));
    EXPECT_FALSE(archive::encryptedCopy(dir / "missing.zip", dir / "copy.zip", "pw"));
    put(dir / "damaged.zip", "PK not really");
    EXPECT_FALSE(archive::encryptedCopy(dir / "damaged.zip", dir / "copy.zip", "pw"));
    // Checked after all three calls, so none of them left even a partial copy under the target
    // name.
    EXPECT_FALSE(fs::exists(dir / "copy.zip"));
}

TEST(EncryptedCopy, ACheckWithThePasswordFindsAnyByteChangedAndAWrongPassword) {
    const fs::path dir = test::freshTestFolder("encrypted");
    // Bytes that do not compress, so that the first entry's data runs well past its name.
    std::mt19937 noise(7);
    std::string firm(30000, '\0');
    for (char& c : firm)
        c = static_cast<char>(noise());
    put(dir / "Dbfs/FIRM.DBF", firm);
    put(dir / "Dbfs/PEOPLE.DBF", std::string(20000, 'p'));
    ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-6", "-r", "plain.zip", "Dbfs"}, {}, dir).status, 0);
    ASSERT_TRUE(archive::encryptedCopy(dir / "plain.zip", dir / "sealed.zip", "pw"));
    // nullopt means nothing wrong was found. A wrong password and an unencrypted archive must both
    // give a message.
    EXPECT_EQ(archive::encryptedCopyDamage(dir / "sealed.zip", "pw"), std::nullopt);
    EXPECT_NE(archive::encryptedCopyDamage(dir / "sealed.zip", "not it"), std::nullopt);
    EXPECT_NE(archive::encryptedCopyDamage(dir / "plain.zip", "pw"), std::nullopt); // not encrypted

    // One byte in the middle of the first entry's data, as a failing disk or a tamperer
    // would change it.
    std::string bytes = test::readFile(dir / "sealed.zip");
    // The first match of the name is the entry's own header, and the 30000 random bytes do not
    // shrink, so 100 bytes past it falls inside that entry's data. XOR with 0x20 changes one bit.
    bytes[bytes.find("Dbfs/FIRM.DBF") + 100] ^= 0x20;
    put(dir / "altered.zip", bytes);
    const auto damage = archive::encryptedCopyDamage(dir / "altered.zip", "pw");
    ASSERT_NE(damage, std::nullopt);
    // The message names the entry whose data was changed.
    EXPECT_NE(damage->find("FIRM.DBF"), std::string::npos) << *damage;
}

TEST(EncryptedCopy, DecryptedBackItIsAnOrdinaryArchiveOfTheSameFiles) {
    const fs::path dir = test::freshTestFolder("encrypted");
    put(dir / "Dbfs/FIRM.DBF", "FIRMA LDA " + std::string(30000, 'q'));
    // Short enough that its CRC is not stored in the encrypted copy: taken again on the way back.
    put(dir / "Dbfs/SUB/NOTES.TXT", "salarios");
    ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-6", "-r", "plain.zip", "Dbfs"}, {}, dir).status, 0);
    ASSERT_TRUE(archive::encryptedCopy(dir / "plain.zip", dir / "sealed.zip", "pw"));
    // A wrong password gives false and leaves no file under the target name.
    EXPECT_FALSE(archive::decryptedCopy(dir / "sealed.zip", dir / "wrong.zip", "not it"));
    EXPECT_FALSE(fs::exists(dir / "wrong.zip"));
    const archive::ZipOutcome back = archive::decryptedCopy(dir / "sealed.zip", dir / "back.zip", "pw");
    ASSERT_TRUE(back) << back.message;
    EXPECT_EQ(entriesOf(dir / "back.zip"),
              (std::vector<std::string>{"Dbfs/ plain", "Dbfs/FIRM.DBF plain", "Dbfs/SUB/ plain",
                                        "Dbfs/SUB/NOTES.TXT plain"}));
    // Every entry's CRC checked by another program, the short one's included.
    const auto tested = runProgram("/usr/bin/unzip", {"-t", "back.zip"}, {}, dir);
    EXPECT_EQ(tested.status, 0) << tested.out;
    ASSERT_EQ(runProgram("/usr/bin/unzip", {"-q", "back.zip", "-d", "out"}, {}, dir).status, 0);
    EXPECT_EQ(test::readFile(dir / "out/Dbfs/FIRM.DBF"), "FIRMA LDA " + std::string(30000, 'q'));
    EXPECT_EQ(test::readFile(dir / "out/Dbfs/SUB/NOTES.TXT"), "salarios");
}

TEST(EncryptedCopy, ADamagedCopyIsNotDecryptedAndLeavesNothingBehind) {
    const fs::path dir = test::freshTestFolder("encrypted");
    std::mt19937 noise(11);
    std::string firm(40000, '\0');
    for (char& c : firm)
        c = static_cast<char>(noise());
    put(dir / "Dbfs/FIRM.DBF", firm);
    ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-6", "-r", "plain.zip", "Dbfs"}, {}, dir).status, 0);
    ASSERT_TRUE(archive::encryptedCopy(dir / "plain.zip", dir / "sealed.zip", "pw"));
    std::string bytes = test::readFile(dir / "sealed.zip");
    // 5000 bytes past the name, well inside the 40000 bytes of data that do not compress.
    bytes[bytes.find("Dbfs/FIRM.DBF") + 5000] ^= 0x01;
    put(dir / "altered.zip", bytes);

    const archive::ZipOutcome back = archive::decryptedCopy(dir / "altered.zip", dir / "back.zip", "pw");
    EXPECT_FALSE(back);
    // The damage is reported through the AES authentication check, before any plain output is
    // kept.
    EXPECT_NE(back.message.find("authentication"), std::string::npos) << back.message;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the inputs remain, so no back.zip and no temporary file of the decryption is left in
    // the folder.
    EXPECT_EQ(left, (std::vector<std::string>{"Dbfs", "altered.zip", "plain.zip", "sealed.zip"}));
}

// More entries than the end record counts: the zip64 end record carries the number, and
// other programs read every entry.
TEST(RawZipWriter, ManyEntriesGoInTheZip64EndRecord) {
    const fs::path dir = test::freshTestFolder("rawzip");
    // RawZipWriter works on a raw file descriptor, so the file is opened and closed here around
    // it.
    const int fd = ::open((dir / "many.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    archive::RawZipWriter zip(fd);
    const unsigned char byte = 'x';
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &byte, 1));
    // 70000 is more than 65535, the most that the classic end record's 16-bit entry count can
    // hold.
    constexpr int kEntries = 70000;
    for (int i = 0; i < kEntries; ++i) {
        archive::RawEntry e;
        e.name = "F" + std::to_string(i);
        e.crc = crc;
        // size equals storedSize, so each entry is stored as it is, with the CRC of the single
        // byte 'x'.
        e.size = e.storedSize = 1;
        ASSERT_TRUE(zip.begin(e) && zip.write(&byte, 1));
    }
    ASSERT_TRUE(zip.finish());
    ::close(fd);
    int error = 0;
    // ZIP_CHECKCONS makes libzip also check that the central directory and the end records agree.
    zip_t* z = zip_open((dir / "many.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(z, nullptr) << error;
    EXPECT_EQ(zip_get_num_entries(z, 0), kEntries);
    zip_close(z);
    const auto tested = runProgram("/usr/bin/7z", {"t", "many.zip"}, {}, dir);
    EXPECT_EQ(tested.status, 0) << tested.out;
}
