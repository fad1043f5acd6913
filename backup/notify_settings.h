#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dyx {

/// The [notify] section of the unattended side's settings file (the file of [offsite]):
/// who is told how a run ended, and how.
///
///   [notify]
///   smtp_url = smtps://mail.example.pt:465   ; or smtp://host:587, always with STARTTLS
///   smtp_login_file = /etc/dyxbackup/smtp.login   ; user and password, one a line, owner-only
///   smtp_ca_file =                   ; a CA bundle to trust besides the system's
///   mail_from = copias@example.pt
///   mail_to = suporte@example.pt, gerencia@example.pt
///   on_success = no                  ; yes: a mail after every good run too
///   webhook_success =                ; called (GET) after a good run
///   webhook_failure =                ; called (POST, JSON) after a failed one
struct NotifySettings {
    std::string smtpUrl;                 ///< "" sends no mail
    std::filesystem::path smtpLoginFile; ///< "" logs in as nobody
    std::filesystem::path smtpCaFile;    ///< "" trusts the system's store alone
    std::string mailFrom;
    std::vector<std::string> mailTo;
    bool onSuccess = false;
    std::string webhookSuccess; ///< "" calls nothing after a good run
    std::string webhookFailure; ///< "" calls nothing after a failed one
};

/// What reading the section came to: the settings when it names at least one way of
/// telling (a mail server or a webhook); nothing when the file or the section is missing
/// or names none; a problem, in the user's words, when a key or a value cannot be used.
struct NotifySettingsRead {
    std::optional<NotifySettings> settings;
    std::string problem;
};

NotifySettingsRead readNotifySettings(const std::filesystem::path& file);

} // namespace dyx
