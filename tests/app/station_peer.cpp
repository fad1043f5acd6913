// Another workstation of the station-control tests: registers and goes exclusive through
// the real station control. One command per line on stdin, one answer per line on
// stdout. Its station dialog answers from what "answer" queued (exit when nothing is).
#include "app/station_control.h"
#include "app/tapp.h"
#include "errors/error_sys.h"
#include "support/shared_settings.h"
#include "tables/rdd.h"
#include "tests/common/headless_kit.h"

#include <deque>
#include <iostream>
#include <sstream>
#include <string>

using namespace dyx;

namespace {

class PeerKit final : public test::HeadlessKit {
public:
    std::deque<bool> answers;
    int dialogs = 0;

    bool netControlDialog(const NetControlRequest&) override {
        ++dialogs;
        if (answers.empty())
            return false;
        const bool retry = answers.front();
        answers.pop_front();
        return retry;
    }
};

} // namespace

int main() {
    ERRORSYS();
    PeerKit kit;
    installPrompts(&kit);
    TApp app;
    app.cAppName = "QuorDyx";
    app.cNetFile = "Dyx_Ctr.Net";
    shared().oApp = &app;
    shared().cUserDir = "Dbfs";

    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        const int before = kit.dialogs;
        std::string reply;
        if (cmd == "register") {
            STARTNETCONTROL();
            reply = "registered";
        } else if (cmd == "exclusive") {
            reply = STARTNETEXCLUSIVE() ? "true" : "false";
        } else if (cmd == "answer") {
            std::string a;
            while (in >> a)
                kit.answers.push_back(a == "retry");
            reply = "ok";
        } else {
            reply = "unknown " + cmd;
        }
        std::cout << reply << " dialogs=" << kit.dialogs - before << std::endl;
    }
    dbCloseAll();
    return 0;
}
