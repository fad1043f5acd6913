/*
 * Runs queued jobs on a fixed set of threads that share one mutex, deque and condition variable.
 * submit pushes a job and wakes one thread, work takes jobs first in, first out, and the
 * destructor sets ending_ and joins every thread.
 */
#include "archive/work_pool.h"

#include "os/process_state.h"

#include <algorithm>

namespace dyx::archive {

namespace {
// The threads a test or benchmark chose; 0: one for each core.
struct ZipThreadsChoice {
    unsigned threads = 0;
};
} // namespace

WorkPool::WorkPool(unsigned threads) {
    // At least one thread, even when 0 is asked for.
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        threads_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void WorkPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            // An empty queue after waking means ending_ is set; queued jobs still drain first.
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

unsigned zipThreads() {
    const unsigned chosen = os::processPart<ZipThreadsChoice>().threads;
    // hardware_concurrency may return 0, hence the floor of 1.
    return chosen ? chosen : std::max(1u, std::thread::hardware_concurrency());
}

void setZipThreads(unsigned threads) {
    os::processPart<ZipThreadsChoice>().threads = threads;
}

} // namespace dyx::archive
