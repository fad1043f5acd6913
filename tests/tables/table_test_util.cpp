/*
 * Provides the helpers behind the table tests: a scratch folder for each test, writable copies of
 * fixture files, whole-file byte reads and writes, and a fixture base that closes every table
 * after each test. The `dir` member of TablesTest is destroyed after TearDown, so tables are
 * closed before their folder is removed.
 */
#include "tests/tables/table_test_util.h"

#include "tests/common/sandbox.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dyx::test {

ScratchDir::ScratchDir() : path_(freshTestFolder("tables-")) {}

// The error_code overload keeps a failed removal from throwing out of a destructor.
ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path copyFixture(const std::string& base, const std::filesystem::path& to) {
    // A fixture may lack its memo or index; missing companions are skipped, and the .dbf path is
    // returned either way.
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
        const auto from = fixtureDir() / (base + ext);
        if (std::filesystem::exists(from)) {
            std::filesystem::copy_file(from, to / (base + ext),
                                       std::filesystem::copy_options::overwrite_existing);
            // Copies of the read-only fixtures get owner write permission so tests can open and
            // change them.
            std::filesystem::permissions(to / (base + ext), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
    }
    return to / (base + ".dbf");
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // An unopenable file inserts nothing, so the result is an empty string rather than an
    // exception.
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    // Truncation matters when a test writes back fewer bytes than before, as when a damaged header
    // is cut to 20 bytes; otherwise the old tail would remain.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TablesTest::SetUp() {}

void TablesTest::TearDown() {
    // Closing every area here means a table left open by a failed assertion cannot leak into the
    // next test.
    dbCloseAll();
}

} // namespace dyx::test
