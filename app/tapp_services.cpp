// What the application object does for the modules on demand: the about box, help
// topics, the search for an old version's folder, opening documents and addresses, and
// the currency list.
#include "app/help.h"
#include "app/tapp.h"
#include "os/clock.h"
#include "os/process.h"
#include "os/process_state.h"
#include "os/win_path.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/profile.h"
#include "support/shared_settings.h"
#include "support/text.h"
#include "table_helpers/net_helpers.h"
#include "tables/rdd.h"

#include <algorithm>

namespace dyx {

namespace {

// Opens a file or address with whatever the desktop associates with it.
constexpr const char* kDocumentOpener = "xdg-open";

// The maker's notice of the about box; its years run to this one.
std::string makerNotice() {
    return "Copyright (c) Quor 1994/" + std::to_string(os::clock().localNow().date.year());
}

// The folder of a chosen file, as the program writes folders: "C:\DYX\OLD" for
// "C:\DYX\OLD\DYX.DBF", the root with its "\" ("C:\") for a file at the root.
std::string folderOf(const std::string& file) {
    const auto slash = file.rfind('\\');
    if (slash == std::string::npos) {
        const auto colon = file.find(':');
        return colon == std::string::npos ? std::string() : file.substr(0, colon + 1);
    }
    if (slash == 2 && file[1] == ':')
        return file.substr(0, 3);
    return file.substr(0, slash);
}

// Asks which of the folders holds the files to import; "" when the dialog is closed.
std::string chooseFolder(const std::vector<std::string>& folders) {
    ListChoiceRequest request;
    request.caption = "Seleccione a pasta para a importação dos dados";
    request.text = "Seleccione a pasta onde se encontram os ficheiros da versão antiga.\r\n\r\n"
                   "A seguir pode ver a lista de pastas onde foram encontradas copias da versão antiga do "
                   "programa:";
    request.textPlace = {3, 4, 188, 28};
    request.items = folders;
    // The list ends above the button rather than running under it.
    request.list = {32, 3, 188, 55};
    request.button = {"O&k", {89, 88, 20, 10}, false};
    request.rect = XCENTER(204, 387);
    const int chosen = pickers().chooseFromList(request);
    return chosen >= 0 && chosen < int(folders.size()) ? folders[chosen] : std::string();
}

double numberOf(const Value& v) {
    return v.isNumber() ? v.number() : 0;
}

} // namespace

bool TApp::Acerca() {
    AboutRequest request;
    request.appName = cAppName;
    request.description = cAppDesc;
    request.version = "Versão " + cVerBuild;
    request.date = cVerDate;
    request.notice = makerNotice();
    request.rect = XCENTER(240, 287);
    desktop().aboutDialog(request);
    return true;
}

void TApp::HelpTopic(const HelpTopicArg& topic) {
    if (cFullHlp.empty()) {
        MSGINFO("Não existe ficheiro de ajuda disponível");
        return;
    }
    if (l2000) {
        HELPTOPIC(topic);
        return;
    }
    // The old viewer takes the topic as a context number right after its switch.
    const std::string text = std::holds_alternative<int>(topic) ? std::to_string(std::get<int>(topic))
                                                                : ATRIM(Value(std::get<std::string>(topic)));
    startHelpProgram("WinHlp32.exe", {"-N" + text, cFullHlp});
}

bool TApp::GetVer6Dir(const std::string& startFolder, const std::string& fileName, bool noAsk) {
    std::vector<std::string> found;
    MSGRUN("Aguarde: A procurar a versão antiga ...", "",
           [&](WaitWindow&) { found = WHEREIS(fileName, startFolder); });
    // The folder found last time is one more candidate, unless the search found it again:
    // the user would be asked to choose between two equal entries.
    if (!cDirVer6.empty() && std::none_of(found.begin(), found.end(),
                                          [&](const std::string& f) { return os::sameName(f, cDirVer6); }))
        found.push_back(cDirVer6);

    std::string folder;
    if (found.size() == 1)
        folder = found.front();
    else if (found.size() > 1)
        folder = chooseFolder(found);

    while (folder.empty() && !noAsk) {
        const std::string file =
            CGETFILE32("Localizar o ficheiro " + fileName + " | " + fileName + " | Todos os ficheiros | *.*|",
                       "Seleccione o ficheiro " + fileName + " para importar os dados");
        if (file.empty()) {
            MSGINFO("Importação abortada");
            break;
        }
        // Any file of the folder will do, as long as the folder holds the one we look for.
        const std::string chosen = folderOf(file);
        if (WHERE(fileName, {chosen}).empty())
            MSGSTOP("A pasta indicada não contem ficheiros da versão antiga");
        else
            folder = chosen;
    }
    if (folder.empty())
        return false;
    cDirVer6 = folder;
    INI_WRITE("Sistema e Interface", "Pasta dos ficheiros antigos..", cDirVer6, cIniFile);
    return true;
}

bool TApp::WinStart(const std::string& target) {
    // The target is one argument of the opener, never part of a command line: an address
    // with "&" or quotes in it opens as the address it is.
    return os::startDetached(kDocumentOpener, {target});
}

Currencies& currencies() {
    return os::processPart<Currencies>();
}

void INIT_EUROS(const std::string& table) {
    const int area = Select();
    Currencies& c = currencies();
    c.aMoedas.clear();
    c.nMoedaCor = 1;
    if (USE_FILE(shared().cUserDir + "\\" + table, "MOEDAS", 1, true)) {
        const int sigla = FieldPos("SIGLA");
        const int simbolo = FieldPos("SIMBOLO");
        const int extenso = FieldPos("EXTENSO");
        const int cambio = FieldPos("CAMBIO");
        const int decimais = FieldPos("DECIMAIS");
        const int posicao = FieldPos("POSICAO");
        for (dbGoTop(); !Eof(); dbSkip()) {
            c.aMoedas.push_back({ATRIM(FieldGet(sigla)), ATRIM(FieldGet(simbolo)), ATRIM(FieldGet(extenso)),
                                 numberOf(FieldGet(cambio)), static_cast<int>(numberOf(FieldGet(decimais))),
                                 ATRIM(FieldGet(posicao))});
        }
    }
    CLOSE_FILE("MOEDAS");
    dbSelectArea(area);
}

} // namespace dyx
