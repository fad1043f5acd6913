#pragma once

#include "backup/notify_settings.h"

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace dyx {

// Notices of the unattended side: how a run of dyxbackup ended, told by mail and by
// calling the office's webhooks, as the [notify] settings say. A notice that cannot be
// sent is only reported: it never changes how the run ended.

/// The runs that tell how they ended, and the test of the channels.
enum class NoticeKind { Backup, OffsitePush, Verify, Restore, Test };
enum class NoticeOutcome { Good, Failed, Test };

/// One run as it ended.
struct RunNotice {
    NoticeKind kind = NoticeKind::Backup;
    NoticeOutcome outcome = NoticeOutcome::Failed;
    std::string message; ///< the last thing the run said
    std::string host;    ///< the machine it ran on (stationName())
    std::string folder;  ///< its working folder, a host path
    std::time_t when = 0;
};

/// The ways of telling.
enum class NoticeChannel { Mail, SuccessHook, FailureHook };

/// How a message names the channel: "por correio", "pelo webhook_success", "pelo webhook_failure".
std::string channelWords(NoticeChannel channel);

/// How long the calls of one notice may take: each call's connection and the whole call,
/// and all the calls of one notice together, so that servers that never answer hold the
/// run back by `all` at most.
struct NoticeLimits {
    std::chrono::milliseconds connect{20000};
    std::chrono::milliseconds call{20000};
    std::chrono::milliseconds all{60000};
};

/// The channels an outcome goes through under the settings, in the order they are used:
/// a failed run by mail (when a mail server is set) and the failure webhook; a good run by
/// mail only with on_success, and the success webhook; a test through every channel set.
std::vector<NoticeChannel> noticeChannels(const NotifySettings& settings, NoticeOutcome outcome);

/// How one channel went: "" when the notice went, else why not, in the user's words
/// (never with the password).
struct ChannelResult {
    NoticeChannel channel = NoticeChannel::Mail;
    std::string problem;
};

/// Sends the notice through each of its channels and says how each went. The mail goes
/// through the server of smtp_url, encrypted from the start (smtps) or after STARTTLS
/// (smtp), its certificate and name checked against the system's store (and smtp_ca_file);
/// the success webhook is called with GET, the failure webhook gets the JSON of
/// noticeJson() by POST (a test goes to both).
std::vector<ChannelResult> sendNotice(const NotifySettings& settings, const RunNotice& notice,
                                      const NoticeLimits& limits = {});

/// The subject and the text of the mail, in Portuguese.
std::string noticeSubject(const RunNotice& notice);
std::string noticeText(const RunNotice& notice);

/// The whole mail as it goes to the server: RFC 5322 headers (the subject RFC 2047
/// encoded), the text in UTF-8, quoted-printable, lines ending in CRLF.
std::string noticeMail(const NotifySettings& settings, const RunNotice& notice);

/// The JSON object of a notice: status ("success", "failed", "test"), kind ("backup",
/// "offsite_push", "verify", "restore", "test"), message, host, folder, time (ISO 8601,
/// local with its offset).
std::string noticeJson(const RunNotice& notice);

} // namespace dyx
