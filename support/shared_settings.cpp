#include "support/shared_settings.h"

#include "platform/process_state.h"

namespace dyx {

SharedSettings& shared() {
    return processPart<SharedSettings>();
}

} // namespace dyx
