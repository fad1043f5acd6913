#pragma once

#include "core/runtime_error.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"
#include "tests/tables/expected_table.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace dyx::test {

/// The read-only fixtures written by other engines.
inline std::filesystem::path fixtureDir() {
    return std::filesystem::path(DYX_FIXTURES) / "xbase";
}

/// Whether they are there: a clone of the repository alone has none.
inline bool haveFixtures() {
    return std::filesystem::exists(fixtureDir() / "MANIFEST.md");
}

} // namespace dyx::test

/// The first line of a test that reads the other engines' fixtures: without them it is
/// skipped, with one line that says where they were looked for.
#define DYX_NEED_FIXTURES()                                                                                  \
    do {                                                                                                     \
        if (!::dyx::test::haveFixtures())                                                                    \
            GTEST_SKIP() << "no fixtures of other engines in " << ::dyx::test::fixtureDir().string();        \
    } while (false)

namespace dyx::test {

/// A fresh folder for one test, removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// Copies a fixture's table with its memo and index (writable copies) and gives the
/// table's path.
std::filesystem::path copyFixture(const std::string& base, const std::filesystem::path& to);

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

/// Every test starts with no table open and the process settings as the system runs.
class TablesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ScratchDir dir;
};

/// The error record of the engine error that `f` raises (fails the test when none).
template <class F> ErrorRecord engineErrorOf(F&& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.record();
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

} // namespace dyx::test
