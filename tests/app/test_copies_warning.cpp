#include "app/copies_warning.h"
#include "backup/status_record.h"
#include "support/kit.h"
#include "support/profile.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

class CopiesWarning : public ::testing::Test {
protected:
    void SetUp() override {
        installKit(&kit);
        INI_SET("DyxWin.ini");
        fs::create_directories(box.work() / "Baks");
    }
    void TearDown() override { installKit(nullptr); }
    bool warn() { return warnAboutCopies("Baks", memory); }

    test::Sandbox box;     // the program runs in C:\DYX
    test::FakeClock clock; // 13/12/2026
    test::ScriptedKit kit;
    fs::path memory = box.base() / "config/dyxwin/avisos";
};

} // namespace

// Said once a day on a workstation, whatever the job; nothing when all is well.
TEST_F(CopiesWarning, ABadStateIsSaidOnceADay) {
    ASSERT_TRUE(warn());
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_NE(kit.boxes()[0].text.find("Não há nenhuma copia de segurança provada"), std::string::npos)
        << kit.boxes()[0].text;
    EXPECT_FALSE(warn()) << "the same day";
    clock.advance(24 * 3600);
    EXPECT_TRUE(warn()) << "the next day";
    EXPECT_EQ(kit.boxes().size(), 2u);

    // A good copy of today and a good last run: nothing to say, the next day either.
    box.write(box.work() / "Baks/20261214.ZIP", "copy");
    recordRun(box.work() / "Baks", RunKind::Backup, runNow(true, 1, "Copia 20261214.ZIP feita"));
    clock.advance(24 * 3600);
    EXPECT_FALSE(warn());
    EXPECT_EQ(kit.boxes().size(), 2u);

    // The nightly run failed: said, with when, where and what.
    recordRun(box.work() / "Baks", RunKind::Backup,
              {"2026-12-15 02:30", "servidor", false, 2, "disco cheio"});
    EXPECT_TRUE(warn());
    ASSERT_EQ(kit.boxes().size(), 3u);
    EXPECT_NE(kit.boxes()[2].text.find("(2026-12-15 02:30, em servidor) falhou: disco cheio"),
              std::string::npos)
        << kit.boxes()[2].text;
}
