#pragma once

#include "os/process_state.h"

#include <gtest/gtest.h>
#include <memory>

namespace dyx::test {

/// Gives every test a fresh process state (no kit, no handler, the system clock, default
/// settings, no open tables…) and puts the one before back when the test is over, so that
/// nothing one test leaves set reaches the next.
class FreshProcessPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        fresh_ = std::make_unique<os::FreshProcessState>();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { fresh_.reset(); }

    /// Installs it for the test program; call after InitGoogleTest.
    static void install() { ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessPerTest); }

private:
    std::unique_ptr<os::FreshProcessState> fresh_;
};

} // namespace dyx::test
