#include "support/shared_settings.h"

namespace dyx {

SharedSettings& shared() {
    static SharedSettings settings;
    return settings;
}

} // namespace dyx
