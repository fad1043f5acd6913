#include "export/wizard_state.h"

#include "core/codepage.h"
#include "core/cp1252.h"
#include "os/win_path.h"
#include "support/files.h"
#include "support/help_viewer.h"
#include "support/kit.h"
#include "support/messages.h"
#include "support/profile.h"
#include "support/shared_settings.h"
#include "support/text.h"
#include "table_helpers/net_helpers.h"
#include "tables/rdd.h"

#include <filesystem>

namespace dyx {

namespace {

std::string firmField(const char* field) {
    const Value v = FieldGet(kFirmAlias, field);
    return v.isText() ? v.text() : std::string();
}

bool hostFileExists(const std::string& winPath) {
    const auto host = os::toHostPath(winPath);
    std::error_code ec;
    return host && std::filesystem::is_regular_file(*host, ec);
}

} // namespace

const std::vector<std::string>& wizardMonths() {
    static const std::vector<std::string> months = {
        "Abertura", "Janeiro",  "Fevereiro", "Março",    "Abril",    "Maio",           "Junho",       "Julho",
        "Agosto",   "Setembro", "Outubro",   "Novembro", "Dezembro", "Regularizações", "Encerramento"};
    return months;
}

std::string O2A(std::string_view text, bool lAnsi) {
    return ATRIM(Value(lAnsi ? OEM2ANSI(text) : cp1252ToUtf8(text)));
}

std::string ordemOrder(int currentOrder) {
    return currentOrder == 1 ? kFirmOrderByName : kFirmOrderByNumber;
}

WizardState::WizardState() {
    records.resetAll();
}

bool WizardState::openFirmTable() {
    dbSelectArea(0);
    if (Select(kFirmAlias) == 0) {
        if (!NET_USE(kFirmTable, shared().SHARED, 3, "", kFirmAlias))
            return false;
        ordListClear();
        ordListAdd(kFirmIndex);
    } else {
        dbSelectArea(std::string(kFirmAlias));
    }
    ordSetFocus(1);
    return true;
}

void WizardState::CHANGEFOLDER(int page) {
    records.refreshForCurrentFirm();
    if (redrawPage)
        redrawPage(page);
}

std::string WizardState::firmHeading() const {
    // The number is shown as the host stores it; only the name is a text of its code page.
    // The name's first "&" is doubled so that the kit shows it rather than underlining.
    const Value name = LIBRA(Value(O2A(firmField("NOME"), settings.lAnsi)));
    return "Firma Nº " + cp1252ToUtf8(firmField("CODI")) + " => " + name.text();
}

void WizardState::setFirma(bool on) {
    if (!on)
        MSGSTOP("Os dados da Empresa são obrigatórios !", " ATENÇÃO");
    settings.lFirma = true;
}

void WizardState::editFolder(std::string_view text) {
    // The field is a fixed 128 places, as the folder the profile receives.
    settings.cPasta = std::string(text.substr(0, 128));
    settings.cPasta.resize(128, ' ');
}

void WizardState::editFile(std::string_view text) {
    settings.cFile = std::string(text.substr(0, 128));
    settings.cFile.resize(128, ' ');
}

void WizardState::pickFolder() {
    settings.cTmp = CGETDIR("Seleccione a pasta de destino");
    if (!settings.cTmp.empty())
        settings.cPasta = settings.cTmp;
    INI_WRITE(kExportSection, kFolderKey, settings.cPasta);
}

void WizardState::editLimit(double value) {
    settings.nLimite = value;
    settings.lLimiteEdited = true;
}

void WizardState::leaveLimit() {
    if (!settings.lLimiteEdited)
        return;
    // Kept beside the destination folder, so that both choices of the export sit together.
    NINI_WRITE(kExportSection, kLimitKey, settings.nLimite);
    settings.lLimiteEdited = false;
}

HelpLaunch wizardHelpLaunch(int context) {
    return {FULLDIR("Lib\\RunApp.exe"),
            {"WinHlp32.exe", "-N" + std::to_string(context), FULLDIR("Lib") + "\\Atd.hlp"}};
}

void WizardState::help(int context) {
    const HelpLaunch launch = wizardHelpLaunch(context);
    // Both belong to the host's installation; without them a click would start nothing
    // and say nothing.
    if (!hostFileExists(launch.launcher)) {
        MSGSTOP("O programa de ajuda " + launch.launcher + " não foi encontrado !", " Ajuda");
        return;
    }
    if (!hostFileExists(launch.args.back())) {
        MSGSTOP("O ficheiro de ajuda " + launch.args.back() + " não foi encontrado !", " Ajuda");
        return;
    }
    // The launcher is started where it lies here; its command line stays the Windows one
    // it has always been given.
    const os::StartResult launcher = WINEXEC(os::toHostPath(launch.launcher)->string(), launch.args);
    if (!launcher.started()) {
        // A Windows launcher runs only where the system hands such programs on; elsewhere
        // the help file goes to the help viewer, at the same context.
        const HelpViewerStart viewer =
            startHelpViewer(os::toHostPath(launch.args.back())->string(), 1, context);
        if (!viewer.start.started()) {
            tellHelpNotOpened(
                {whyNotStarted(launcher, launch.launcher), whyNotStarted(viewer.start, viewer.call.program)});
            return;
        }
    }
    SYSWAIT(0.5);
}

} // namespace dyx
