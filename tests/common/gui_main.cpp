// main() of the widget tests: the program's application object on the offscreen platform,
// then GoogleTest, each test in a fresh process state
// and watched for hangs.
#include "tests/common/fresh_process.h"
#include "tests/common/hang_watch.h"
#include "ui/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    dyx::ui::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    dyx::test::FreshProcessPerTest::install();
    dyx::test::HangWatch::install();
    return RUN_ALL_TESTS();
}
