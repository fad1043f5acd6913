/*
 * Keeps the help file and topic for the process and opens help for the program. With l2000 the
 * requests go through WINHELP, which converts the file name and starts the help viewer; otherwise
 * the old viewer is started with command-line switches. HELPTOPIC, HELPINDEX, HELPSEARCH and
 * HELPPOPUP first check that a help file is known. They return false after a message or an
 * old-viewer start, and nullopt once the viewer was asked.
 */
#include "app/help.h"

#include "app/tapp.h"
#include "os/process_state.h"
#include "os/win_path.h"
#include "support/kit.h"
#include "support/messages.h"
#include "support/shared_settings.h"

namespace dyx {

namespace {

struct HelpInUse {
    std::string file;
    std::string topic;
};
HelpInUse& help() {
    return os::processPart<HelpInUse>();
}

const TApp& app() {
    // Without an application object, a default TApp stands in: an empty cFullHlp and l2000 off.
    static const TApp none;
    return shared().oApp ? *shared().oApp : none;
}

bool noHelpAtAll() {
    // Help counts as present when either the engine's file or the application's full help path is
    // set.
    return help().file.empty() && app().cFullHlp.empty();
}

// Before Windows 2000 the viewer was started directly with its switches.
void startOldViewer(const std::vector<std::string>& args) {
    startHelpProgram("WinHlp32.exe", args);
}

} // namespace

void SETHELPFILE(const std::string& file) {
    help().file = file;
}
std::string GETHELPFILE() {
    return help().file;
}
void HELPSETTOPIC(const std::string& topic) {
    help().topic = topic;
}
std::string GETHELPTOPIC() {
    return help().topic;
}

bool WINHELP(const std::string& file, int command, const std::variant<int, std::string>& data) {
    // The program names the file the Windows way; the viewer wants it where it lies here.
    const auto host = os::toHostPath(file);
    // A name that cannot be mapped to a host path is passed on as given.
    const HelpViewerStart viewer = startHelpViewer(host ? host->string() : file, command, data);
    if (!viewer.start.started())
        tellHelpNotOpened({whyNotStarted(viewer.start, viewer.call.program)});
    return viewer.start.started();
}

std::optional<bool> HELPTOPIC(const std::optional<HelpTopicArg>& topic) {
    if (noHelpAtAll()) {
        MSGINFO("Não existe ficheiro de ajuda disponível");
        return false;
    }
    const TApp& a = app();
    if (!a.l2000) {
        // A context number becomes "-N<number>", a stored keyword becomes "-i<keyword>", and with
        // neither the viewer opens at "-N1".
        if (topic && std::holds_alternative<int>(*topic))
            startOldViewer({"-N" + std::to_string(std::get<int>(*topic)), a.cFullHlp});
        else if (!a.cHlpTopic.empty())
            startOldViewer({"-i" + a.cHlpTopic, a.cFullHlp});
        else
            startOldViewer({"-N1", a.cFullHlp});
        // False even though the viewer may have started, since startOldViewer reports nothing
        // back.
        return false;
    }
    bool opened = false;
    if (topic && std::holds_alternative<int>(*topic))
        opened = WINHELP(help().file, 1, std::get<int>(*topic));
    else if (topic)
        opened = WINHELP(help().file, 257, std::get<std::string>(*topic));
    else
        opened = WINHELP(help().file, 257, help().topic);
    if (!opened)
        return false;
    return std::nullopt;
}

std::optional<bool> HELPINDEX() {
    if (noHelpAtAll()) {
        MSGSTOP("O ficheiro de ajuda não está disponível");
        return false;
    }
    const TApp& a = app();
    if (!a.l2000) {
        if (!a.cHlpTopic.empty())
            startOldViewer({"-i" + a.cHlpTopic, a.cFullHlp});
        else
            startOldViewer({"-N1", a.cFullHlp});
        return false;
    }
    if (!WINHELP(help().file, 11, 0))
        return false;
    return std::nullopt;
}

std::optional<bool> HELPSEARCH(const std::string& keyword) {
    // Search and popup need the engine's own file; unlike HELPTOPIC, cFullHlp alone does not
    // count.
    if (help().file.empty()) {
        MSGSTOP("O ficheiro de ajuda não está disponível");
        return false;
    }
    if (!WINHELP(help().file, 261, keyword))
        return false;
    return std::nullopt;
}

std::optional<bool> HELPPOPUP(int context) {
    if (help().file.empty()) {
        MSGSTOP("O ficheiro de ajuda não está disponível");
        return false;
    }
    if (!WINHELP(help().file, 8, context))
        return false;
    return std::nullopt;
}

void helpForF1() {
    // The stored topic is set through HELPSETTOPIC, for example by TApp::findHelpFile or
    // TApp::HelpSetTopic.
    if (help().topic.empty())
        HELPINDEX();
    else
        HELPTOPIC();
}

} // namespace dyx
