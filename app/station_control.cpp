#include "app/station_control.h"

#include "app/tapp.h"
#include "core/runtime_error.h"
#include "errors/program_end.h"
#include "os/win_path.h"
#include "support/messages.h"
#include "support/shared_settings.h"
#include "support/sounds.h"
#include "tables/rdd.h"

#include <filesystem>

namespace dyx {

namespace {

constexpr const char* kAlias = "NET_CTR";

bool exists(const std::string& file) {
    const auto host = os::toHostPath(file);
    std::error_code ec;
    return host && std::filesystem::exists(*host, ec);
}

void closeAlias(const std::string& alias) {
    if (alias.empty())
        return;
    if (const int area = Select(alias))
        tables::workAreas().close(area);
}

enum class Opened { Yes, GaveUp, Failed };

// Opens the station file in a new area until it is open or the user gives up. An open
// that fails for another reason than another process has been reported by the error
// handler already; it is not asked about.
Opened openUntilGivenUp(const std::string& file, const std::string& alias, bool shared) {
    for (;;) {
        if (dbUseArea(true, "", file, alias, shared, false))
            return Opened::Yes;
        if (!NETERR())
            return Opened::Failed;
        if (!MSGNETCONTROL())
            return Opened::GaveUp;
    }
}

} // namespace

std::string stationFile() {
    const TApp* app = shared().oApp;
    return shared().cUserDir + "\\" + (app ? app->cNetFile : std::string("Dyx_Ctr.Net"));
}

namespace {

Opened registerStation(const std::string& file, const std::string& alias) {
    const std::string path = file.empty() ? stationFile() : file;
    if (!exists(path))
        dbCreate(path, {{"NETC", 'C', 10, 0}, {"NETN", 'N', 5, 0}});
    closeAlias(alias);
    return openUntilGivenUp(path, alias, shared().I_NET);
}

} // namespace

void STARTNETCONTROL(const std::string& file, const std::string& alias) {
    // The user gave up: this program has no main window to minimise, so it just ends.
    if (registerStation(file, alias) == Opened::GaveUp)
        endProgram(0);
}

StationJoin joinStation(const std::string& file, const std::string& alias) {
    switch (registerStation(file, alias)) {
    case Opened::Yes:
        return StationJoin::Joined;
    case Opened::GaveUp:
        return StationJoin::Refused;
    case Opened::Failed:
        break;
    }
    return StationJoin::Failed;
}

bool STARTNETEXCLUSIVE() {
    closeAlias(kAlias);
    return openUntilGivenUp(stationFile(), kAlias, false) == Opened::Yes;
}

bool MSGNETCONTROL() {
    NetControlRequest request;
    request.appName = shared().oApp ? shared().oApp->cAppName : std::string();
    request.text = "Está outro utilizador ou processo a usar uma opção de acesso exclusivo (por exemplo, as "
                   "copias de segurança).\r\n\r\nPor favor aguarde que o processo termine.";
    request.rect = XCENTER(152, 288);
    request.painted = [] { PLAYSOUND("Error"); };
    return prompts().netControlDialog(request);
}

} // namespace dyx
