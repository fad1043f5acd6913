#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace dyx::os {

/// Everything the process keeps from one call to the next: the clock and the kit in use,
/// the drive map, the settings, the work areas, the backup module's state and the like.
/// Each module keeps its own part here, made on first use, so that the whole of it can be
/// swapped at once: a test begins from a fresh process and puts the previous one back.
class ProcessState {
public:
    ProcessState() = default;
    ~ProcessState();
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    /// The part of type T, made (value-initialized) on first use. Safe to call from any
    /// thread; a part's own contents are its module's to guard.
    template <class T> T& part() {
        const std::size_t slot = slotOf<T>();
        if (void* made = parts_[slot].load(std::memory_order_acquire))
            return *static_cast<T*>(made);
        return *static_cast<T*>(make(
            slot, [] { return static_cast<void*>(new T{}); }, [](void* p) { delete static_cast<T*>(p); }));
    }

    /// Ends every part, the last made first.
    void clear();

private:
    static constexpr std::size_t kSlots = 48;
    using Destroy = void (*)(void*);

    template <class T> static std::size_t slotOf() {
        static const std::size_t slot = nextSlot();
        return slot;
    }
    static std::size_t nextSlot();
    void* make(std::size_t slot, void* (*create)(), Destroy destroy);

    std::array<std::atomic<void*>, kSlots> parts_{};
    std::array<Destroy, kSlots> destroy_{};
    std::vector<std::size_t> madeInOrder_;
    std::recursive_mutex making_;
};

/// The process state in use.
ProcessState& processState();

/// A part of the process state in use: `processPart<EngineSettings>()`.
template <class T> T& processPart() {
    return processState().part<T>();
}

/// A fresh process state for as long as this lives; the one before comes back at its end.
/// For tests, and for nothing that runs while another thread uses the state.
class FreshProcessState {
public:
    FreshProcessState();
    ~FreshProcessState();
    FreshProcessState(const FreshProcessState&) = delete;
    FreshProcessState& operator=(const FreshProcessState&) = delete;

private:
    ProcessState state_;
    ProcessState* previous_;
};

} // namespace dyx::os
