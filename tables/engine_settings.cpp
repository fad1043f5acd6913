/*
 * Hands out the engine settings kept in the process state.
 */
#include "tables/engine_settings.h"

#include "os/process_state.h"

namespace dyx::tables {

EngineSettings& engineSettings() {
    return os::processPart<EngineSettings>();
}

} // namespace dyx::tables
