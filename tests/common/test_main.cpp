// main() of the tests without windows: GoogleTest, each test in a fresh process state
// and watched for hangs.
#include "tests/common/fresh_process.h"
#include "tests/common/hang_watch.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    dyx::test::FreshProcessPerTest::install();
    dyx::test::HangWatch::install();
    return RUN_ALL_TESTS();
}
