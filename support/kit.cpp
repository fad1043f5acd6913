#include "support/kit.h"

#include "os/clock.h"
#include "os/process_state.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <stdexcept>

namespace dyx {

namespace {
struct KitInUse {
    Kit* kit = nullptr;
};
} // namespace

Kit& kit() {
    Kit* installed = os::processPart<KitInUse>().kit;
    if (!installed)
        throw std::logic_error("no window kit installed");
    return *installed;
}

void installKit(Kit* k) {
    os::processPart<KitInUse>().kit = k;
}
bool kitInstalled() {
    return os::processPart<KitInUse>().kit != nullptr;
}

void SYSREFRESH() {
    kit().refresh();
}

void SYSWAIT(double seconds) {
    using namespace std::chrono;
    auto& c = os::clock();
    const auto deadline = c.steadyNow() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    for (;;) {
        SYSREFRESH();
        const auto now = c.steadyNow();
        if (now >= deadline)
            break;
        // Short slices keep the windows answering while we wait.
        const auto left = duration_cast<milliseconds>(deadline - now) + milliseconds(1);
        c.sleepFor(std::min(left, milliseconds(10)));
    }
}

void WINEXEC(const std::string& program, const std::vector<std::string>& args) {
    kit().startProcess(program, args);
}

} // namespace dyx
