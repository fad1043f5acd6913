/*
 * Opens help files with a viewer program and tells the user, in a Portuguese stop box, when help
 * cannot be opened. helpViewerCall builds the program and its arguments from DYX_HELP_VIEWER and a
 * WinHelp command number. startHelpViewer hands that call to WINEXEC and keeps both the call and
 * its result. startHelpProgram starts any program through WINEXEC and reports a failure through
 * whyNotStarted and tellHelpNotOpened.
 */
#include "support/help_viewer.h"

#include "support/kit.h"
#include "support/messages.h"

#include <cstdlib>

namespace dyx {

HelpViewerCall helpViewerCall(const std::string& file, int command,
                              const std::variant<int, std::string>& data) {
    const char* viewer = std::getenv("DYX_HELP_VIEWER");
    // An unset or empty variable falls back to xdg-open, and the help file is always the first
    // argument.
    HelpViewerCall call{viewer && *viewer ? viewer : "xdg-open", {file}};
    if (call.program == "xdg-open")
        return call; // a document opener knows no topics
    // An int is passed as its decimal text, so 42 becomes "42"; a string is passed as it is.
    const std::string text =
        std::holds_alternative<int>(data) ? std::to_string(std::get<int>(data)) : std::get<std::string>(data);
    switch (command) {
    case 1:
        call.args.insert(call.args.end(), {"--context", text});
        break;
    case 257:
        call.args.insert(call.args.end(), {"--keyword", text});
        break;
    case 261:
        call.args.insert(call.args.end(), {"--search", text});
        break;
    case 8:
        call.args.insert(call.args.end(), {"--popup", text});
        break;
    case 11:
        call.args.push_back("--index");
        break;
    // Any other command number opens the contents, and its data is ignored.
    default:
        call.args.push_back("--contents");
        break;
    }
    return call;
}

HelpViewerStart startHelpViewer(const std::string& hostFile, int command,
                                const std::variant<int, std::string>& data) {
    HelpViewerStart viewer{helpViewerCall(hostFile, command, data), {}};
    viewer.start = WINEXEC(viewer.call.program, viewer.call.args);
    return viewer;
}

void tellHelpNotOpened(const std::vector<std::string>& reasons) {
    std::string text = "Não foi possível abrir a ajuda:";
    // One reason stays on the first line; with several, each goes on its own "\r\n- " line ending
    // in ";", and the last ends in ".".
    if (reasons.size() == 1) {
        text += " " + reasons.front() + ".";
    } else {
        for (std::size_t i = 0; i < reasons.size(); ++i)
            text += "\r\n- " + reasons[i] + (i + 1 < reasons.size() ? ";" : ".");
    }
    MSGSTOP(text, " Ajuda");
}

bool startHelpProgram(const std::string& program, const std::vector<std::string>& args) {
    const os::StartResult start = WINEXEC(program, args);
    if (!start.started())
        tellHelpNotOpened({whyNotStarted(start, program)});
    return start.started();
}

} // namespace dyx
