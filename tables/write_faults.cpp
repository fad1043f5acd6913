#include "tables/write_faults.h"

#include "os/process_state.h"

namespace dyx::tables {

namespace {
struct WriteFaultHookInUse {
    WriteFaultHook hook;
};
} // namespace

void setWriteFaultHook(WriteFaultHook hook) {
    os::processPart<WriteFaultHookInUse>().hook = std::move(hook);
}

void writeStep(WriteStep step, std::string_view tag) {
    // Without a hook a step costs a look at the process state and a test of an empty
    // function: nothing next to the page write it stands beside.
    if (const auto& hook = os::processPart<WriteFaultHookInUse>().hook)
        hook(step, tag);
}

} // namespace dyx::tables
