/*
 * Holds the process state behind processState(). The current pointer names the state a
 * FreshProcessState put in place, and otherwise a function-local default is used. Parts are made
 * under one mutex and recorded in the order they were made, and clear ends them in reverse order.
 */
#include "os/process_state.h"

#include <cstdio>
#include <cstdlib>

namespace dyx::os {

namespace {
ProcessState& processDefault() {
    static ProcessState state;
    return state;
}
std::atomic<ProcessState*> current{nullptr};
} // namespace

ProcessState::~ProcessState() {
    clear();
}

void ProcessState::clear() {
    // A part that goes may still reach for another one: the later ones go first, and a
    // part made while the others go is ended too.
    for (;;) {
        std::size_t slot;
        {
            std::lock_guard lock(making_);
            if (madeInOrder_.empty())
                return;
            slot = madeInOrder_.back();
            madeInOrder_.pop_back();
        }
        // exchange empties the slot before its part is destroyed, so a part asked for during a
        // destruction is made afresh, recorded again and ended by a later turn of the loop.
        if (void* made = parts_[slot].exchange(nullptr))
            destroy_[slot](made);
    }
}

std::size_t ProcessState::nextSlot() {
    static std::atomic<std::size_t> next{0};
    // Slots are shared by every ProcessState: each part type takes one number on its first use,
    // and slotOf keeps it. The 49th type aborts.
    const std::size_t slot = next++;
    if (slot >= kSlots) {
        std::fputs("process state: more parts than slots\n", stderr);
        std::abort();
    }
    return slot;
}

void* ProcessState::make(std::size_t slot, void* (*create)(), Destroy destroy) {
    // The mutex is recursive because create() runs while it is held, and a part's constructor may
    // ask for another part.
    std::lock_guard lock(making_);
    // Another thread may have made the part between the caller's unlocked look and this lock, so
    // this second look keeps a part from being made twice.
    if (void* made = parts_[slot].load(std::memory_order_acquire))
        return made;
    void* made = create();
    destroy_[slot] = destroy;
    madeInOrder_.push_back(slot);
    parts_[slot].store(made, std::memory_order_release);
    return made;
}

ProcessState& processState() {
    if (ProcessState* state = current.load(std::memory_order_acquire))
        return *state;
    return processDefault();
}

FreshProcessState::FreshProcessState() : previous_(current.exchange(&state_)) {}

FreshProcessState::~FreshProcessState() {
    state_.clear();
    current.store(previous_);
}

} // namespace dyx::os
