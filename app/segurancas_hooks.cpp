/*
 * Builds the SEGURANCAS hooks from the program's own table, station-control and application-object
 * functions, each looking up shared().oApp when it runs.
 */
#include "app/segurancas_hooks.h"

#include "app/station_control.h"
#include "app/tapp.h"
#include "core/cp1252.h"
#include "support/shared_settings.h"
#include "tables/rdd.h"

namespace dyx {

SegurancasHooks programSegurancasHooks() {
    SegurancasHooks hooks;
    hooks.closeAllTables = [] { dbCloseAll(); };
    hooks.STARTNETEXCLUSIVE = [] { return STARTNETEXCLUSIVE(); };
    hooks.STARTNETCONTROL = [] { STARTNETCONTROL(); };
    hooks.helpTopic = [](const std::string& topic) {
        if (TApp* app = shared().oApp)
            app->HelpSetTopic(topic);
    };
    hooks.baseName = [] {
        TApp* app = shared().oApp;
        if (!app)
            return backupState().cBakFile;
        // Upper-cases the application's cBakFile in place, so later reads see that form; without
        // an application object, backupState() supplies the name.
        app->cBakFile = upperAscii(app->cBakFile);
        return app->cBakFile;
    };
    return hooks;
}

} // namespace dyx
