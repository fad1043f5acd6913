#pragma once

#include "backup/dialog_state.h"

namespace dyx {

/// What opening and closing SEGURANCAS needs from the program, whichever face shows it
/// (the dialog, the command line): all tables closed, the station taken exclusively and
/// given back through station control, the help topic of the application object and its
/// backup base name. Each face adds its own showDialog.
SegurancasHooks programSegurancasHooks();

} // namespace dyx
