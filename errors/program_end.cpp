#include "errors/program_end.h"

#include "os/process_state.h"
#include "tables/rdd.h"

#include <cstdio>
#include <cstdlib>

namespace dyx {

namespace {
struct EndInUse {
    ProgramEnd end;
};
bool ending = false;
} // namespace

void setProgramEnd(ProgramEnd end) {
    os::processPart<EndInUse>().end = std::move(end);
}

bool programEnding() {
    return ending;
}

void endProgram(int status) {
    if (const ProgramEnd& installed = os::processPart<EndInUse>().end) {
        installed(status);
        // An end that returned is no end; the process one is.
    }
    if (!ending) {
        ending = true;
        try {
            dbCloseAll();
        } catch (...) {
            // A table that cannot be closed must not keep the program alive.
        }
    }
    std::fflush(nullptr);
    // Not exit(): the window kit's objects live on main's stack and must not be torn
    // down underneath the dialog that is still on the screen.
    std::_Exit(status);
}

} // namespace dyx
