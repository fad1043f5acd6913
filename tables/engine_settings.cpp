#include "tables/engine_settings.h"

#include "platform/process_state.h"

namespace dyx::tables {

EngineSettings& engineSettings() {
    return processPart<EngineSettings>();
}

} // namespace dyx::tables
