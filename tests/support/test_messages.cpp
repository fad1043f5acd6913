/*
 * Checks the message helpers through a ScriptedKit that records each box, notice, sound, wait
 * window and picker they produce. Each test builds a kit first and reads the records back
 * afterwards. Answers for questions and pickers are queued on the kit before the calls and are
 * taken in call order. A FakeClock measures how long the helpers sleep.
 */
#include "support/messages.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <gtest/gtest.h>

using namespace dyx;
using test::ScriptedKit;

TEST(ValueToText, EveryKindOfValue) {
    EXPECT_EQ(valueToText(Nil{}), "nil");
    EXPECT_EQ(valueToText("texto"), "texto");
    // Numbers are cut toward zero, not rounded: -3.9 gives "-3" and -0.5 gives "0" with no sign.
    // Large whole values keep every digit.
    EXPECT_EQ(valueToText(3.9), "3");
    EXPECT_EQ(valueToText(-3.9), "-3");
    EXPECT_EQ(valueToText(-0.5), "0");
    EXPECT_EQ(valueToText(-1234567890.0), "-1234567890");
    EXPECT_EQ(valueToText(12345678901234.0), "12345678901234");
    EXPECT_EQ(valueToText(os::Date(2004, 11, 21)), "21/11/2004");
    EXPECT_EQ(valueToText(true), ".t.");
    EXPECT_EQ(valueToText(false), ".f.");
    EXPECT_EQ(valueToText(Array{1, 2}), "Array");
    EXPECT_EQ(valueToText(ObjectRef{"TApp"}), "Object");
    EXPECT_EQ(valueToText(CodeBlock{"{|| .t. }"}), "ValtoChar not suported type yet");
}

// The second argument becomes the caption only when exactly two are given; one or three arguments
// keep the default caption. No text gives "" while Nil gives "nil". Numbers pass through
// valueToText, so 42 as the second argument becomes the caption "42".
TEST(MessageBoxes, CaptionOnlyWithExactlyTwoArguments) {
    ScriptedKit kit;
    MSGSTOP("a", " Outra", "terceiro");
    MSGSTOP("a", " Outra");
    MSGSTOP("só texto");
    MSGINFO();
    MSGINFO(Nil{});
    MSGALERT(-1234567890, 42);
    const auto boxes = kit.boxes();
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[0].caption, " Atenção");
    EXPECT_EQ(boxes[1].caption, " Outra");
    EXPECT_EQ(boxes[2].caption, " Atenção");
    EXPECT_EQ(boxes[2].icon, BoxIcon::Stop);
    EXPECT_EQ(boxes[3].caption, " Informação");
    EXPECT_EQ(boxes[3].text, "");
    EXPECT_EQ(boxes[3].icon, BoxIcon::Information);
    EXPECT_EQ(boxes[4].text, "nil");
    EXPECT_EQ(boxes[5].text, "-1234567890");
    EXPECT_EQ(boxes[5].caption, "42");
    EXPECT_EQ(boxes[5].icon, BoxIcon::Warning);
}

// MSGYESNO preselects Yes and MSGNOYES preselects No. The queued answers true and false come back
// in that order.
TEST(MessageBoxes, QuestionsPreselectAndAnswer) {
    ScriptedKit kit;
    kit.answer(true);
    kit.answer(false);
    EXPECT_TRUE(MSGYESNO("Continuar ?"));
    EXPECT_FALSE(MSGNOYES("Repor ?", " Repor copias"));
    const auto boxes = kit.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, " Escolha uma opção");
    EXPECT_EQ(boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_FALSE(boxes[0].noIsDefault);
    EXPECT_EQ(boxes[1].caption, " Repor copias");
    EXPECT_TRUE(boxes[1].noIsDefault);
    EXPECT_EQ(boxes[1].icon, BoxIcon::Question);
}

TEST(MessageBoxes, AboutBoxTakesItsOtherTextOnlyFromTwoArguments) {
    ScriptedKit kit;
    MSGABOUT("DyxWin");
    MSGABOUT("DyxWin", "Versão 2.2.00");
    const auto about = kit.eventsOf("about");
    ASSERT_EQ(about.size(), 2u);
    EXPECT_EQ(about[0].box.text, " Acerca");
    EXPECT_EQ(about[1].box.text, "Versão 2.2.00");
}

// On a 768 by 1024 desktop, a 28 by 282 box starts at (768-28)/2 = 370 and (1024-282)/2 = 371. Odd
// sizes give halves such as 370.5, since nothing is rounded.
TEST(Xcenter, CentresOnTheDesktop) {
    ScriptedKit kit;
    kit.desktop = Rect{0, 0, 768, 1024};
    EXPECT_EQ(XCENTER(28, 282), (Rect{370, 371, 398, 653}));
    EXPECT_EQ(XCENTER(27, 281), (Rect{370.5, 371.5, 397.5, 652.5}));
}

TEST(TopMsg, StripLayoutAndErrorSound) {
    ScriptedKit kit;
    const auto n = topMsgLayout("x", Rect{0, 0, 768, 1024});
    EXPECT_DOUBLE_EQ(n.widthUnit, 471.5);
    EXPECT_EQ(n.rect, (Rect{5, 5, 37, 1012}));
    SONIVEL9();
    const auto notice = kit.eventsOf("notice");
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ(notice[0].text, "Opção reservada a utilizadores com direitos de SUPERVISOR");
    const auto waves = kit.eventsOf("wave");
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0].text, "SD_Error");
}

// Without arguments, MSGRUN centres its default text like XCENTER(28, 282) and waits one second on
// the clock, within 0.011.
TEST(MsgRun, DefaultTextAndActionWaitOneSecond) {
    ScriptedKit kit;
    test::FakeClock clock;
    MSGRUN();
    const auto waits = kit.eventsOf("wait");
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].text, " Aguarde por favor ...");
    EXPECT_EQ(waits[0].rect, (Rect{370, 371, 398, 653}));
    EXPECT_NEAR(clock.sleptSeconds(), 1.0, 0.011);

    bool ran = false;
    // The action receives the open wait window, and any text it sets there is recorded as a
    // waittext event.
    MSGRUN(std::string("A procurar ..."), " Procura", [&](WaitWindow& w) {
        ran = true;
        w.setText("C:\\DYX");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(kit.eventsOf("waittext").at(0).text, "C:\\DYX");
}

// SYSWAIT waits 0.1 s by default, with at least ten refreshes along the way. SYSWAIT(0) sleeps
// nothing yet still refreshes once.
TEST(SysWait, LetsMessagesRunUntilTheTimeHasPassed) {
    ScriptedKit kit;
    test::FakeClock clock;
    SYSWAIT();
    EXPECT_NEAR(clock.sleptSeconds(), 0.1, 0.011);
    EXPECT_GE(kit.refreshes, 10);
    const double before = clock.sleptSeconds();
    SYSWAIT(0);
    EXPECT_EQ(clock.sleptSeconds(), before);
    EXPECT_EQ(kit.refreshes >= 11, true);
}

// The sandbox work folder answers to C:\DYX, so picks map back to drive paths such as E:\Export.
// An empty pick gives "". The third pick, a folder on no drive, also gives "" and shows the single
// message box counted below.
TEST(Pickers, FolderAndFileGiveWindowsPathsOrNothing) {
    test::Sandbox box("CE");
    ScriptedKit kit;
    std::filesystem::create_directories(box.drive('E') / "Export");
    kit.answerFolder((box.drive('E') / "Export").string());
    kit.answerFolder("");
    kit.answerFolder(box.base().string()); // on no drive
    EXPECT_EQ(CGETDIR("Seleccione a pasta de destino", "C:\\DYX"), "E:\\Export");
    EXPECT_EQ(CGETDIR("Seleccione a pasta de destino", "C:\\DYX"), "");
    EXPECT_EQ(CGETDIR(), "");
    const auto folders = kit.eventsOf("folder");
    EXPECT_EQ(folders[0].box.caption, "Seleccione a pasta de destino");
    EXPECT_EQ(folders[0].text, box.work().string());
    ASSERT_EQ(kit.boxes().size(), 1u) << "a folder on no drive is refused with a message";

    box.write(box.work() / "Lib" / "ATD.HLP", "x");
    kit.answerFile((box.work() / "Lib" / "ATD.HLP").string());
    EXPECT_EQ(CGETFILE32("*.hlp", "Ajuda"), "C:\\DYX\\Lib\\ATD.HLP");
}
