#include "archive/work_pool.h"

#include <algorithm>
#include <atomic>

namespace dyx::archive {

namespace {
std::atomic<unsigned> chosenThreads{0};
}

WorkPool::WorkPool(unsigned threads) {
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
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

unsigned zipThreads() {
    const unsigned chosen = chosenThreads.load();
    return chosen ? chosen : std::max(1u, std::thread::hardware_concurrency());
}

void setZipThreads(unsigned threads) {
    chosenThreads = threads;
}

} // namespace dyx::archive
