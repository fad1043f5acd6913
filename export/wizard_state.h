#pragma once

#include "export/export_records.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dyx {

// The personnel-tables export wizard without its widgets: its settings, the firm table it
// browses, the rules of page 2 and what its buttons do to the world. The widgets bind to it.

/// The firm table of the host program, as the wizard opens it.
inline constexpr const char* kFirmAlias = "FIRMAS";
inline constexpr const char* kFirmTable = "Dbfs\\firm";
inline constexpr const char* kFirmIndex = "Dbfs\\firm.cdx";
/// The firm table's orders: by firm number and by name.
inline constexpr const char* kFirmOrderByNumber = "KEY_1";
inline constexpr const char* kFirmOrderByName = "KEY_2";

/// The profile section the wizard writes its choices to.
inline constexpr const char* kExportSection = "Exportação - ATD";
inline constexpr const char* kFolderKey = "Pasta destino................";
inline constexpr const char* kLimitKey = "Valor limite (mínimo)........";

/// The wizard's pages, from 1.
enum WizardPage {
    kFirmsPage = 1,
    kContactPage = 2,
    kCompanyPage = 3,
    kEstablishmentPage = 4,
    kIrctPage = 5,
    kWorkersPage = 6
};

/// What the wizard's pages hold while it runs; nothing of it outlives the wizard.
struct WizardSettings {
    bool lFirma = true;  ///< "Dados da Empresa": always ticked
    bool lContas = true; ///< "Plano de contas"
    bool lSaldos = true; ///< "Saldos": enables the period lists
    bool lRecap = false; ///< "Recapitulativos": enables the limit and the account ranges
    bool lIva = false;   ///< "I.V.A."
    bool lAnexo = false; ///< "Anexo J"
    bool lImob = false;  ///< "Imobilizado"
    bool lAnsi = true;   ///< firm texts are shown converted from the host's code page
    std::string cPasta = std::string(128, ' ');       ///< destination folder
    std::string cTmp = ".\\" + std::string(126, ' '); ///< the folder picker's last answer
    std::string cFile = std::string(128, ' ');        ///< file name
    double nLimite = 0;                               ///< limit value of the summaries
    bool lLimiteEdited = false;                       ///< the limit field was edited since it was last saved
    std::string cCliDe, cCliAte;                      ///< customer range
    std::string cForDe, cForAte;                      ///< supplier range
    int nPerDe = 1;                                   ///< period "from", a position in the month list
    int nPerAte = 15;                                 ///< period "to"
};

/// The month list of the period lists: the opening, the twelve months, the adjustments
/// and the closing.
const std::vector<std::string>& wizardMonths();

/// A firm text for display: from the host's code page when `lAnsi` is on (otherwise each
/// byte as its Windows character), without leading and trailing blanks.
std::string O2A(std::string_view text, bool lAnsi = true);

/// Which order "Ordem" makes current: the name order when the number order (1) is
/// current, otherwise the number order.
std::string ordemOrder(int currentOrder);

class WizardState {
public:
    /// The settings at their initial values and every export record reset.
    WizardState();

    WizardSettings settings;
    ExportRecords records;

    /// Makes the firm table current in order 1: the table already open under FIRMAS as it
    /// stands, or opened afresh (shared, with its index file). False when it could not be
    /// opened; NET_USE has then told the user why.
    bool openFirmTable();

    /// The folder shows another page: the records follow the firm current in the grid,
    /// then the page shown rereads its values.
    void CHANGEFOLDER(int page);
    /// Makes the controls of a page reread their values; the dialog sets it.
    std::function<void(int page)> redrawPage;

    /// The heading of pages 2 to 6, in the kit's caption form (a lone "&" marks a hot
    /// key): "Firma Nº " + the firm number as stored + " => " + the firm name.
    std::string firmHeading() const;

    // -- Page 2.
    /// "Dados da Empresa" cannot be unticked: the user is told so and it stays ticked.
    void setFirma(bool on);
    void setContas(bool on) { settings.lContas = on; }
    void setSaldos(bool on) { settings.lSaldos = on; }
    void setRecap(bool on) { settings.lRecap = on; }
    /// The period lists follow "Saldos"; the limit and range fields follow "Recapitulativos".
    bool periodsEnabled() const { return settings.lSaldos; }
    bool recapFieldsEnabled() const { return settings.lRecap; }
    /// "I.V.A.", "Anexo J" and "Imobilizado" are offered but never available.
    static constexpr bool ivaAnexoImobEnabled() { return false; }

    void editFolder(std::string_view text);
    void editFile(std::string_view text);
    /// The folder picker: the chosen folder replaces the field (a cancelled picker keeps
    /// it), and the field is written to the profile either way.
    void pickFolder();

    /// The limit field was edited; leaving it afterwards saves the value once.
    void editLimit(double value);
    void leaveLimit();

    void setPeriodFrom(int position) { settings.nPerDe = position; }
    void setPeriodTo(int position) { settings.nPerAte = position; }
    void editCustomerFrom(std::string_view t) { settings.cCliDe = t; }
    void editCustomerTo(std::string_view t) { settings.cCliAte = t; }
    void editSupplierFrom(std::string_view t) { settings.cForDe = t; }
    void editSupplierTo(std::string_view t) { settings.cForAte = t; }

    /// The help buttons: the host's help launcher opens the export's help file at a
    /// context number (1 from page 1, 3 from page 2). When the launcher or the help file
    /// is missing the user is told which, and nothing is started. A launcher that cannot
    /// run here (a Windows program) hands the help file to the help viewer at the same
    /// context; when that cannot be started either, the user is told why for both.
    void help(int context);
};

/// The help launcher's command line for a context number, as the host installation
/// runs it: the launcher, then the help viewer with its switches and the help file.
struct HelpLaunch {
    std::string launcher; ///< "C:\DYX\Lib\RunApp.exe"
    std::vector<std::string> args;
};
HelpLaunch wizardHelpLaunch(int context);

} // namespace dyx
