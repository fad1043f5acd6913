#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace dyx::archive {

/// A few threads that run jobs in the order they were given. The archive layer
/// compresses and inflates on them while the program's own thread writes the archive
/// (or puts the files in place) in order and keeps the window alive.
class WorkPool {
public:
    explicit WorkPool(unsigned threads);
    /// Waits for the jobs already given, then ends the threads.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    template <typename F> auto submit(F job) -> std::future<decltype(job())> {
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto result = task->get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.emplace_back([task] { (*task)(); });
        }
        ready_.notify_one();
        return result;
    }

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

/// How many threads the archive layer uses: every core unless told otherwise (0).
unsigned zipThreads();
void setZipThreads(unsigned threads);

/// Waits for a result, calling `alive` at least every `every` meanwhile.
template <typename T>
T waitAlive(std::future<T>& result, const std::function<void()>& alive,
            std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
    while (result.wait_for(every) != std::future_status::ready)
        if (alive)
            alive();
    return result.get();
}

} // namespace dyx::archive
