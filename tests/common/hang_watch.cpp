/*
 * A GoogleTest listener whose thread, started in the constructor, sleeps until the running test's
 * deadline. If a test is still running past it, the listener writes gdb stacks of this process and
 * of each descendant found under /proc, then aborts. OnTestStart and OnTestEnd share the test's
 * name and start time with that thread under one mutex. An empty name means no test is running,
 * and the thread then waits for a start. The destructor raises the ending flag, wakes the thread
 * and joins it.
 */
#include "tests/common/hang_watch.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dyx::test {

namespace {

// The processes this one started (and theirs), from the kernel's list of each thread's
// children.
std::vector<pid_t> descendantsOf(pid_t pid) {
    std::vector<pid_t> found;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // Every thread of the process is read, because the kernel lists a child under the thread that
    // created it. Each child's own descendants follow it at once, so the list is depth first.
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // This skips "." and "..".
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream children(tasks + "/" + entry->d_name + "/children");
            pid_t child;
            while (children >> child) {
                found.push_back(child);
                for (pid_t grandchild : descendantsOf(child))
                    found.push_back(grandchild);
            }
        }
        ::closedir(dir);
    }
    return found;
}

std::string commandOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string command;
    // cmdline holds the arguments separated by NUL bytes, so reading up to the first one yields
    // only the program as it was started.
    std::getline(in, command, '\0');
    return command;
}

// gdb, attached for a moment, writes the stack of every thread to our standard error.
void writeStacks(pid_t pid) {
    std::fprintf(stderr, "--- stacks of %d (%s)\n", static_cast<int>(pid), commandOf(pid).c_str());
    std::fflush(stderr);
    const pid_t gdb = ::fork();
    // In the child, standard output is pointed at standard error so that gdb's trace lands in the
    // same stream as the header above.
    if (gdb == 0) {
        ::dup2(2, 1);
        const std::string target = std::to_string(pid);
        ::execlp("gdb", "gdb", "-batch", "-nx", "-p", target.c_str(), "-ex", "thread apply all bt",
                 static_cast<char*>(nullptr));
        // This is reached only when execlp failed to run gdb.
        std::fputs("(gdb is not installed: no stacks)\n", stderr);
        ::_exit(127);
    }
    // Waiting here keeps one process's stacks from interleaving with the next one's, and finishes
    // them all before the abort.
    if (gdb > 0) {
        int status = 0;
        ::waitpid(gdb, &status, 0);
    }
}

} // namespace

// thread_ is the last member declared, so the watch thread starts only after the mutex, condition
// and flags it uses are built.
HangWatch::HangWatch(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {}

HangWatch::~HangWatch() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    // This wakes the thread from either wait so that it sees ending_ and leaves its loop.
    wake_.notify_one();
    thread_.join();
}

void HangWatch::OnTestStart(const ::testing::TestInfo& test) {
    std::lock_guard lock(mutex_);
    running_ = std::string(test.test_suite_name()) + "." + test.name();
    started_ = std::chrono::steady_clock::now();
    // A thread idle between tests, or waiting on the previous test's deadline, wakes and computes
    // this test's deadline instead.
    wake_.notify_one();
}

void HangWatch::OnTestEnd(const ::testing::TestInfo&) {
    std::lock_guard lock(mutex_);
    running_.clear();
}

void HangWatch::watch() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (running_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const std::string test = running_;
        const auto deadline = started_ + limit_;
        // With a 300 s limit and a test started at t, the report comes on the first wake at or
        // after t+300 while that test is still the one recorded.
        if (std::chrono::steady_clock::now() >= deadline)
            report(test, static_cast<long>(limit_.count()));
        // wait_until returns at the deadline, on a notify or spuriously, and the loop rechecks
        // each case.
        wake_.wait_until(lock, deadline);
    }
}

void HangWatch::report(const std::string& test, long seconds) {
    std::fprintf(stderr,
                 "\n*** %s has run for more than %ld s; the stacks of this program and of the "
                 "ones it started follow.\n",
                 test.c_str(), seconds);
    writeStacks(::getpid());
    for (pid_t child : descendantsOf(::getpid()))
        writeStacks(child);
    std::fflush(stderr);
    // The abort ends the program with a failing status instead of letting the run go on.
    std::abort();
}

void HangWatch::install() {
    // Only a value that atol reads as positive replaces the 300 s default. "0", a negative number
    // or text keep 300, and "45s" gives 45.
    long seconds = 300;
    if (const char* chosen = std::getenv("DYX_TEST_HANG_SECONDS"); chosen && std::atol(chosen) > 0)
        seconds = std::atol(chosen);
    ::testing::UnitTest::GetInstance()->listeners().Append(new HangWatch(std::chrono::seconds(seconds)));
}

} // namespace dyx::test
