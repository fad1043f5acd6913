#include "cli/notify_command.h"

#include "backup/notify.h"
#include "backup/status_record.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace dyx::cli {

namespace {

// The bounds of the calls; DYX_TEST_NOTIFY_TIMEOUT_MS shortens them for the tests, which
// wait for a server that never answers.
NoticeLimits noticeLimits() {
    NoticeLimits limits;
    if (const char* text = std::getenv("DYX_TEST_NOTIFY_TIMEOUT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms > 0 && std::chrono::milliseconds(ms) < limits.call) {
            limits.connect = limits.call = std::chrono::milliseconds(ms);
            limits.all = 3 * limits.call;
        }
    }
    return limits;
}

std::optional<NoticeKind> noticeKind(Action action) {
    switch (action) {
    case Action::Backup:
        return NoticeKind::Backup;
    case Action::OffsitePush:
        return NoticeKind::OffsitePush;
    case Action::Verify:
        return NoticeKind::Verify;
    case Action::Restore:
        return NoticeKind::Restore;
    default:
        return std::nullopt;
    }
}

// Sends the notice and says how each channel went: a failure always, a success only as a
// note, or always when `sayAll` (a test). True when every channel went.
bool send(const NotifySettings& settings, const RunNotice& notice, TerminalKit& kit, bool sayAll) {
    bool all = true;
    for (const ChannelResult& r : sendNotice(settings, notice, noticeLimits())) {
        if (!r.problem.empty()) {
            kit.say("não foi possível avisar " + channelWords(r.channel) + ": " + r.problem);
            all = false;
        } else if (sayAll) {
            kit.say("aviso de teste enviado " + channelWords(r.channel) + ".");
        } else {
            kit.note("Aviso enviado " + channelWords(r.channel) + ".");
        }
    }
    return all;
}

// The nightly unit's failure unit starts `notify --failure` for every way the backup can
// fail; systemd says which it was. A dyxbackup that ended by itself with 1 or 3 has told
// already, as every failed run does; one killed (its time-out, want of memory), one that
// never started, or one that stopped for a wrong command line has not.
bool toldAlready() {
    const auto is = [](const char* name, const char* value) {
        const char* text = std::getenv(name);
        return text && std::string(text) == value;
    };
    return is("MONITOR_SERVICE_RESULT", "exit-code") && is("MONITOR_EXIT_CODE", "exited") &&
           (is("MONITOR_EXIT_STATUS", "1") || is("MONITOR_EXIT_STATUS", "3"));
}

} // namespace

std::string noticeFolder(const Command& c) {
    std::error_code ec;
    const fs::path folder = c.workFolder.empty() ? fs::current_path(ec) : fs::absolute(c.workFolder, ec);
    return folder.lexically_normal().string();
}

int notifyEnd(const Command& c, const std::string& folder, int status, TerminalKit& kit) {
    const auto kind = noticeKind(c.action);
    if (!kind)
        return status;
    const NotifySettingsRead read = readNotifySettings(c.config);
    if (!read.problem.empty()) {
        kit.say("não foi possível avisar: " + read.problem);
        return status;
    }
    if (!read.settings)
        return status;
    const RunNotice notice{*kind,
                           status == kDone ? NoticeOutcome::Good : NoticeOutcome::Failed,
                           kit.lastMessage(),
                           stationName(),
                           folder,
                           std::time(nullptr)};
    send(*read.settings, notice, kit, false);
    return status;
}

int notifyCommand(const Command& c, const std::string& folder, TerminalKit& kit) {
    const NotifySettingsRead read = readNotifySettings(c.config);
    if (!read.problem.empty()) {
        kit.say(read.problem);
        return kFailed;
    }
    if (!read.settings) {
        kit.say("Não há avisos: " + c.config +
                " não tem a secção [notify] com um smtp_url ou um webhook; ninguém foi avisado.");
        return c.notifyTest ? kFailed : kDone;
    }
    if (!c.notifyTest && toldAlready()) {
        kit.note("O dyxbackup já avisou quando terminou (estado de saída " +
                 std::string(std::getenv("MONITOR_EXIT_STATUS")) + "); nada mais a avisar.");
        return kDone;
    }
    RunNotice notice{NoticeKind::Backup, NoticeOutcome::Failed, c.failureText, stationName(), folder,
                     std::time(nullptr)};
    if (c.notifyTest) {
        notice.kind = NoticeKind::Test;
        notice.outcome = NoticeOutcome::Test;
        notice.message = "Mensagem de teste pedida com dyxbackup notify --test.";
    }
    return send(*read.settings, notice, kit, c.notifyTest) ? kDone : kFailed;
}

} // namespace dyx::cli
