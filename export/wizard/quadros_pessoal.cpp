/*
 * Runs the export wizard. It opens the firm table in a new WizardState, sets the help file and
 * topic around the dialog, and hands the state to the given callback, which shows the dialog and
 * returns when it ends.
 */
#include "export/wizard/quadros_pessoal.h"

#include "app/help.h"
#include "export/wizard/wizard_dialog.h"
#include "export/wizard_state.h"
#include "support/files.h"
#include "support/kit.h"

#include <QApplication>

namespace dyx {

namespace {
const char* const kTopic = "Apresentação";
}

void runQuadrosPessoal(const std::function<void(WizardState&)>& showDialog) {
    WizardState state;
    // Without the firm table there is nothing to browse: NET_USE has said why.
    if (!state.openFirmTable())
        return;
    SYSREFRESH();
    SETHELPFILE(FULLDIR("Lib\\ATD.hlp"));
    HELPSETTOPIC(kTopic);
    showDialog(state);
    HELPSETTOPIC(kTopic);
    SYSREFRESH();
}

void QUADROSPESSOAL2004() {
    // The dialog runs modal over the active window, and exec returns once it has closed.
    runQuadrosPessoal([](WizardState& state) {
        ui::WizardDialog dialog(state, QApplication::activeWindow());
        dialog.exec();
    });
}

} // namespace dyx
