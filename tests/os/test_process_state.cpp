/*
 * Checks the per-type process state: processPart<T>() hands out one T per state, and
 * FreshProcessState stacks an empty state over the current one for its lifetime, then gives the
 * old one back. Parts end in reverse order of creation and may still call processPart while
 * ending. One part asked for by several threads at once comes out as a single object. The last
 * pair of tests relies on the test programs resetting the state, clock included, between tests.
 */
#include "os/clock.h"
#include "os/process_state.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace dyx;
using os::processPart;

namespace {

// A trivial part whose zero default shows whether a state is fresh.
struct Counter {
    int value = 0;
};

// Notes in a shared list when it ends, and reaches for another part while it does.
struct Noisy {
    std::vector<std::string>* ended = nullptr;
    std::string name;
    // Reaching for Counter from inside the destructor checks that the state can still hand out
    // parts while it is being torn down.
    ~Noisy() {
        if (ended) {
            ended->push_back(name);
            processPart<Counter>().value += 100;
        }
    }
};
// A distinct type, so processPart gives it its own part, made after Noisy's.
struct Second : Noisy {};

TEST(ProcessState, AFreshStateHidesThePreviousOneAndGivesItBack) {
    // The outer state gets 7 and the first fresh state gets 3. Each level sees 0 on entry and gets
    // its own value back when the inner level ends.
    processPart<Counter>().value = 7;
    {
        os::FreshProcessState fresh;
        EXPECT_EQ(processPart<Counter>().value, 0);
        processPart<Counter>().value = 3;
        {
            os::FreshProcessState inner;
            EXPECT_EQ(processPart<Counter>().value, 0);
        }
        EXPECT_EQ(processPart<Counter>().value, 3);
    }
    EXPECT_EQ(processPart<Counter>().value, 7);
}

TEST(ProcessState, PartsEndLastMadeFirstAndMayReachForOthersAsTheyGo) {
    std::vector<std::string> ended;
    {
        os::FreshProcessState fresh;
        processPart<Noisy>().ended = &ended;
        processPart<Noisy>().name = "first";
        processPart<Second>().ended = &ended;
        processPart<Second>().name = "second";
    }
    // Second was made last, so it ends first.
    EXPECT_EQ(ended, (std::vector<std::string>{"second", "first"}));
}

TEST(ProcessState, ThreadsMakingOnePartAtOnceGetTheSameOne) {
    os::FreshProcessState fresh;
    // Eight threads ask for Counter at the same time inside a fresh state that holds no Counter
    // yet. Every returned address must equal the first one.
    std::vector<Counter*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &processPart<Counter>(); });
    for (auto& t : threads)
        t.join();
    for (Counter* c : seen)
        EXPECT_EQ(c, seen.front());
}

// The test programs give every test a fresh state: what one test leaves set, the next one
// does not see (these two run in this order).
class FakeTime : public os::Clock {
public:
    Steady steadyNow() override { return {}; }
    os::LocalTime localNow() override { return {}; }
    void sleepFor(std::chrono::milliseconds) override {}
};
// A global, so its address can still be compared in the next test after the first one leaves it
// installed.
FakeTime leftInstalled;

TEST(ProcessStatePerTest, ATestLeavesItsClockAndCounterSet) {
    os::setClock(&leftInstalled);
    processPart<Counter>().value = 42;
    EXPECT_EQ(&dyx::os::clock(), &leftInstalled);
}

TEST(ProcessStatePerTest, TheNextTestBeginsWithTheSystemClockAndNoCounter) {
    // A different address from the one left installed shows that the reset between tests put back
    // another clock.
    EXPECT_NE(&dyx::os::clock(), &leftInstalled);
    EXPECT_EQ(processPart<Counter>().value, 0);
}

} // namespace
