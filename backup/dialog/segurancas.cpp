/*
 * Runs the backup and restore dialog through runSegurancas with the program's own hooks. Only the
 * display hook is replaced, by one that shows the Qt dialog modally over the state.
 */
#include "backup/dialog/segurancas.h"

#include "app/segurancas_hooks.h"
#include "app/tapp.h"
#include "backup/dialog/backup_dialog.h"
#include "backup/dialog_state.h"
#include "support/shared_settings.h"

#include <QApplication>

namespace dyx {

bool SEGURANCAS(const std::string& backupFolder, std::optional<std::string> dataFolder,
                const std::string& mask, bool includeSubfolders, bool restoreAllowed) {
    SegurancasHooks hooks = programSegurancasHooks();
    hooks.showDialog = [](BackupDialogState& state) {
        ui::BackupDialogLook look;
        look.xpLook = state.prefs().lXPLook;
        look.lXP = shared().lXP;
        // Without an application object, the look keeps its default caption.
        if (const TApp* app = shared().oApp)
            look.caption = QString::fromStdString(app->cAppDesc);
        ui::BackupDialog dialog(state, look, QApplication::activeWindow());
        dialog.exec();
    };
    return runSegurancas(
        SegurancasArgs{backupFolder, std::move(dataFolder), mask, includeSubfolders, restoreAllowed}, hooks);
}

} // namespace dyx
