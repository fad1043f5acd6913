#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dyx::test {

/// What a recording server of tests/servers kept of one message or request: each of its
/// files by name ("subject", "body", "json/status"), oldest first.
using Kept = std::map<std::string, std::string>;
std::vector<Kept> keptIn(const std::filesystem::path& folder);

/// A certificate openssl makes for a test, signed by its own key, for the names of
/// `altNames` ("IP:127.0.0.1,DNS:localhost"). Empty paths when openssl failed.
struct Certificate {
    std::filesystem::path cert, key;
};
Certificate makeSelfSignedCertificate(const std::filesystem::path& folder, const std::string& altNames);

/// A real mail server on the loopback address for as long as this lives
/// (tests/servers/smtp_server.py, aiosmtpd under /usr/bin/python3): STARTTLS required, or
/// TLS from the first byte (smtps), with `certificate`; with a login file (user and
/// password, one a line) AUTH is required with that login. It keeps every message it takes,
/// decoded by Python's email parser (see the script for the parts).
class SmtpServer {
public:
    enum class Tls { StartTls, Implicit };
    SmtpServer(std::filesystem::path folder, Tls tls, const Certificate& certificate,
               const std::filesystem::path& loginFile = {});
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    bool running() const { return pid_ > 0; }
    /// Why it is not running, in a line that says what to do about it ("" while it runs).
    std::string problem() const;
    int port() const { return port_; }
    /// "smtp://HOST:PORT" or "smtps://HOST:PORT".
    std::string url(const std::string& host = "127.0.0.1") const;
    /// The messages it took, oldest first.
    std::vector<Kept> messages() const { return keptIn(folder_); }

private:
    std::filesystem::path folder_;
    Tls tls_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace dyx::test
