/*
 * Hands every caller the single SharedSettings instance kept in the process state.
 */
#include "support/shared_settings.h"

#include "os/process_state.h"

namespace dyx {

SharedSettings& shared() {
    return os::processPart<SharedSettings>();
}

} // namespace dyx
