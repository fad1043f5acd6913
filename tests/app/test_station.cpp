// Station control between this process and another one that speaks the same protocol
// through the same code: registering, going exclusive, the dialog and its answers.
#include "app/station_control.h"
#include "app/tapp.h"
#include "errors/error_sys.h"
#include "errors/program_end.h"
#include "support/shared_settings.h"
#include "tables/rdd.h"
#include "tests/common/peer_process.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

// Thrown by the program-end hook set in SetUp, so a call that would end the process unwinds back
// to the test carrying its status.
struct ProgramEnded {
    int status;
};

// The exact dialog text, with CRLF line breaks, that each dialog in the backup test must carry.
const char* const kText =
    "Está outro utilizador ou processo a usar uma opção de acesso exclusivo (por exemplo, as "
    "copias de segurança).\r\n\r\nPor favor aguarde que o processo termine.";

// Lets a test act while the station dialog is up, as the other workstation would.
class StationKit : public test::ScriptedKit {
public:
    // Called with the 1-based count of showings before the scripted answer is taken, so a test can
    // change the peer's state between one showing and the next.
    std::function<void(int)> whileShown;
    int shown = 0;
    bool netControlDialog(const NetControlRequest& request) override {
        if (whileShown)
            whileShown(++shown);
        return ScriptedKit::netControlDialog(request);
    }
};

class Station : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(box.work() / "Dbfs");
        app.cAppName = "QuorDyx";
        app.cNetFile = "Dyx_Ctr.Net";
        shared().oApp = &app;
        shared().cUserDir = "Dbfs";
        shared().I_NET = true;
        // With the error dialog as the handler, failed opens reach the kit as errordialog events.
        setErrorHandler(ERRORDIALOG);
        setProgramEnd([](int status) { throw ProgramEnded{status}; });
    }
    // Closing every area keeps the station file from staying open into the next test.
    void TearDown() override { dbCloseAll(); }

    test::PeerProcess peer() {
        // The peer gets this process's drive description through DYX_DRIVES, so both processes
        // resolve the same Dbfs folder.
        return test::PeerProcess(DYX_STATION_PEER, {{"DYX_DRIVES", os::drives().describe()}});
    }
    // Returns -1 when f comes back normally, so a real end status of 0 cannot be mistaken for it.
    template <class F> int endStatusOf(F&& f) {
        try {
            f();
        } catch (const ProgramEnded& e) {
            return e.status;
        }
        return -1;
    }
    fs::path stationPath() const { return box.work() / "Dbfs" / "Dyx_Ctr.Net"; }

    test::Sandbox box;
    StationKit kit;
    TApp app;
};

TEST_F(Station, TheFirstStartCreatesAnEmptyStationFileAndKeepsItOpenShared) {
    // The name is relative to the user folder and uses a backslash, yet the file lands in
    // work/Dbfs.
    EXPECT_EQ(stationFile(), "Dbfs\\Dyx_Ctr.Net");
    STARTNETCONTROL();

    ASSERT_TRUE(fs::is_regular_file(stationPath()));
    const int area = Select("NET_CTR");
    ASSERT_NE(area, 0);
    tables::WorkArea& a = *tables::workAreas().area(area);
    EXPECT_EQ(a.recCount(), 0u);
    ASSERT_EQ(a.fieldCount(), 2);
    const tables::FieldDesc& netc = a.fieldDesc(1);
    const tables::FieldDesc& netn = a.fieldDesc(2);
    EXPECT_EQ(std::make_tuple(netc.name, netc.type, int(netc.width), int(netc.decimals)),
              std::make_tuple(std::string("NETC"), 'C', 10, 0));
    EXPECT_EQ(std::make_tuple(netn.name, netn.type, int(netn.width), int(netn.decimals)),
              std::make_tuple(std::string("NETN"), 'N', 5, 0));
    EXPECT_EQ(a.orderCount(), 0);
    EXPECT_EQ(a.memo(), nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator(box.work() / "Dbfs"), fs::directory_iterator()), 1)
        << "no index or memo file beside it";
    // No events at all: creating the file raises no box, sound or dialog.
    EXPECT_TRUE(kit.events().empty());
}

TEST_F(Station, AStationFileLeftByAnEarlierRunIsReusedAsItIs) {
    dbCreate("Dbfs\\Dyx_Ctr.Net", {{"NETC", 'C', 10, 0}, {"NETN", 'N', 5, 0}, {"OLD", 'C', 3, 0}});
    const std::string before = test::readFile(stationPath());
    STARTNETCONTROL();
    STARTNETCONTROL(); // again: the area of the alias is closed and opened anew
    // FCount counts the fields of the current area, so 3 shows the extra OLD field survived; the
    // bytes compared after closing show nothing was rewritten.
    EXPECT_EQ(FCount(), 3);
    dbCloseAll();
    EXPECT_EQ(test::readFile(stationPath()), before);
}

TEST_F(Station, WhileABackupRunsElsewhereTheDialogComesEachTimeAndSairEndsWithStatusZero) {
    auto other = peer();
    ASSERT_EQ(other("register"), "registered dialogs=0");
    // The peer now holds the folder exclusively, so every attempt here meets the dialog.
    ASSERT_EQ(other("exclusive"), "true dialogs=0");
    // Scripted answers are taken in order: first Tentar novamente, then Sair.
    kit.answerNetControl(true);
    kit.answerNetControl(false);

    EXPECT_EQ(endStatusOf([] { STARTNETCONTROL(); }), 0);

    const auto dialogs = kit.eventsOf("netcontrol");
    ASSERT_EQ(dialogs.size(), 2u);
    for (const auto& d : dialogs) {
        EXPECT_EQ(d.box.caption, "QuorDyx");
        EXPECT_EQ(d.box.text, kText);
        // Rect holds top, left, bottom, right: 460 - 308 = 152 and 656 - 368 = 288.
        EXPECT_EQ(d.rect, (Rect{308, 368, 460, 656})) << "152 high and 288 wide, centred";
    }
    const auto waves = kit.eventsOf("wave");
    ASSERT_EQ(waves.size(), 2u) << "the error sound each time the dialog is painted";
    EXPECT_EQ(waves[0].text, "SD_Error");
    // After Sair, the alias is open nowhere in this process.
    EXPECT_EQ(Select("NET_CTR"), 0);
    EXPECT_TRUE(kit.eventsOf("errordialog").empty()) << "a refused open is never reported as an error";
}

TEST_F(Station, TentarNovamenteRegistersOnceTheBackupHasEnded) {
    auto other = peer();
    ASSERT_EQ(other("register"), "registered dialogs=0");
    ASSERT_EQ(other("exclusive"), "true dialogs=0");
    // On the second showing the peer leaves exclusive use and registers shared, so the retry
    // answered to that showing opens the file.
    kit.whileShown = [&](int n) {
        if (n == 2) {
            ASSERT_EQ(other("register"), "registered dialogs=0"); // back to shared use
        }
    };
    kit.answerNetControl(true);
    kit.answerNetControl(true);

    STARTNETCONTROL();

    EXPECT_EQ(kit.shown, 2);
    EXPECT_NE(Select("NET_CTR"), 0);
}

TEST_F(Station, TwoRegisteredProcessesCanNeitherGoExclusive) {
    auto other = peer();
    STARTNETCONTROL();
    ASSERT_EQ(other("register"), "registered dialogs=0") << "both register";

    // The one dialog is answered Sair, so STARTNETEXCLUSIVE gives up and returns false.
    kit.answerNetControl(false);
    EXPECT_FALSE(STARTNETEXCLUSIVE());
    EXPECT_EQ(kit.eventsOf("netcontrol").size(), 1u);
    EXPECT_EQ(Select("NET_CTR"), 0) << "after giving up, the file is open nowhere here";

    STARTNETCONTROL();
    // The peer's own attempt meets this registration and shows its dialog once; its reply carries
    // its dialog count.
    EXPECT_EQ(other("exclusive"), "false dialogs=1");

    // The other one is registered nowhere now: this one may have the folder to itself,
    // and the other, starting again, is held at the dialog; its Sair ends it with 0.
    EXPECT_TRUE(STARTNETEXCLUSIVE());
    EXPECT_EQ(other("answer exit"), "ok dialogs=0");
    EXPECT_EQ(other("register"), "<peer gone>");
    EXPECT_EQ(other.finish(), 0);
}

TEST_F(Station, GoingExclusiveNeverCreatesTheFileAndAMissingOneIsAnError) {
    kit.answerErrorDialog(2); // Defeito
    EXPECT_FALSE(STARTNETEXCLUSIVE());
    EXPECT_FALSE(fs::exists(stationPath()));
    const auto errors = kit.eventsOf("errordialog");
    ASSERT_EQ(errors.size(), 1u);
    // rfind at position 0 tests only for a prefix: the report must begin with the DOS error and
    // driver code.
    EXPECT_EQ(errors[0].box.text.rfind("(Erro do DOS 2) DBFCDX/1001", 0), 0u) << errors[0].box.text;
    // A missing file goes straight to the error handler, never to the station dialog.
    EXPECT_TRUE(kit.eventsOf("netcontrol").empty());
}

} // namespace
