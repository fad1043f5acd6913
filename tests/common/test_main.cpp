// main() of the tests without windows: GoogleTest, each test in a fresh process state.
#include "tests/common/fresh_process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    dyx::test::FreshProcessPerTest::install();
    return RUN_ALL_TESTS();
}
