#include "tables/engine_settings.h"

namespace dyx::tables {

EngineSettings& engineSettings() {
    static EngineSettings settings;
    return settings;
}

} // namespace dyx::tables
