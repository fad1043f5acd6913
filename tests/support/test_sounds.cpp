/*
 * Tests how sound names turn into wave resources or system beeps, and what playing them does
 * through the scripted kit. Known names match whatever their case. A missing name gives the error
 * sound, and any other name passes through upper-cased. The beep helpers are checked to hand their
 * argument back, so they can wrap an expression.
 */
#include "support/sounds.h"
#include "tests/common/scripted_kit.h"

#include <gtest/gtest.h>

using namespace dyx;
using test::ScriptedKit;

TEST(PlaySound, NamesMapToResourcesAndBeeps) {
    struct Case {
        std::optional<std::string> name;
        std::optional<Beep> beep;
        const char* resource;
    };
    // Beep names give an empty resource, and sound names give no beep kind. "SD_FimOk" is not a
    // known name, so it comes back only upper-cased.
    const Case cases[] = {
        {"ok", {}, "SD_FimOK"},       {"Ok2", {}, "SD_Tiiim"},          {"ERROR", {}, "SD_Error"},
        {"error2", {}, "SD_Error2"},  {"ERROR3", {}, "SD_Error3"},      {std::nullopt, {}, "SD_ERROR"},
        {"SD_FimOk", {}, "SD_FIMOK"}, {"beep", Beep::Default, ""},      {"Stop", Beep::Stop, ""},
        {"????", Beep::Question, ""}, {"alert", Beep::Exclamation, ""}, {"INFO", Beep::Information, ""},
    };
    for (const auto& c : cases) {
        const auto got = soundFor(c.name);
        // The streamed name labels the failing case. An absent name prints as "(none)".
        EXPECT_EQ(got.beep, c.beep) << c.name.value_or("(none)");
        EXPECT_EQ(got.resource, c.resource) << c.name.value_or("(none)");
    }
}

TEST(PlaySound, MissingResourceIsSilentAndModeDecidesTheWait) {
    ScriptedKit kit;
    // A call with no mode waits for the sound to end, as waves[0].wait shows.
    PLAYSOUND("ok");
    PLAYSOUND();
    // Mode 1 asks for no wait. The SD_Error2 resource of this name is not played and raises no
    // error.
    PLAYSOUND("ERROR2", 1);
    const auto waves = kit.eventsOf("wave");
    ASSERT_EQ(waves.size(), 3u);
    EXPECT_TRUE(waves[0].played);
    EXPECT_TRUE(waves[0].wait);
    EXPECT_TRUE(waves[1].played) << "the default sound is SD_Error, whatever its case";
    EXPECT_FALSE(waves[2].played);
    EXPECT_FALSE(waves[2].wait);
    // No call here falls back to a system beep, even when its resource does not play.
    EXPECT_TRUE(kit.eventsOf("beep").empty());
    // The three calls refresh the window at least six times between them.
    EXPECT_GE(kit.refreshes, 6);
}

TEST(Beeps, GiveBackTheirArgument) {
    ScriptedKit kit;
    // BEEPSTOP and BEEPALERT each raise one beep of their kind.
    EXPECT_FALSE(BEEPSTOP(false));
    EXPECT_EQ(BEEPALERT(7), 7);
    EXPECT_EQ(BEEPERROR(std::string("x")), "x");
    const auto beeps = kit.eventsOf("beep");
    ASSERT_EQ(beeps.size(), 2u);
    EXPECT_EQ(beeps[0].beep, Beep::Stop);
    EXPECT_EQ(beeps[1].beep, Beep::Exclamation);
    // BEEPERROR plays the SD_Error wave instead of a beep, which is why only two beeps are
    // counted.
    EXPECT_EQ(kit.eventsOf("wave").at(0).text, "SD_Error");
}
