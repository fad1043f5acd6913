/*
 * Supports mail tests with three pieces. makeSelfSignedCertificate has openssl make a certificate.
 * SmtpServer starts the Python mail server on a loopback port with that certificate. keptIn reads
 * back what the server recorded, giving one map of file name to bytes per message.
 * SmtpServer::messages is keptIn over the server's folder.
 */
#include "tests/common/smtp_server.h"

#include "tests/common/loopback.h"
#include "tests/common/run_program.h"
#include "tests/common/sandbox.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace dyx::test {

namespace {

constexpr const char* kScript = DYX_TEST_SERVERS "/smtp_server.py";

} // namespace

std::vector<Kept> keptIn(const fs::path& folder) {
    std::vector<fs::path> items;
    std::error_code ec;
    // A missing or unreadable folder leaves ec set and ends the loop, giving an empty list rather
    // than throwing.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_directory() && e.path().extension() != ".tmp")
            items.push_back(e.path());
    // Messages come out in the order of their folder names.
    std::sort(items.begin(), items.end());
    std::vector<Kept> kept;
    for (const auto& item : items) {
        Kept parts;
        for (const auto& e : fs::recursive_directory_iterator(item, ec))
            if (e.is_regular_file())
                parts[e.path().lexically_relative(item).string()] = readFile(e.path());
        kept.push_back(std::move(parts));
    }
    return kept;
}

Certificate makeSelfSignedCertificate(const fs::path& folder, const std::string& altNames) {
    fs::create_directories(folder);
    const Certificate c{folder / "cert.pem", folder / "key.pem"};
    const auto made =
        runProgram("/usr/bin/openssl",
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", "2", "-subj", "/CN=dyx-test", "-addext", "subjectAltName=" + altNames, "-keyout",
                    c.key.string(), "-out", c.cert.string()});
    // Any non-zero exit of openssl gives empty paths, which the SmtpServer constructor takes as no
    // certificate.
    if (made.status != 0)
        return {};
    return c;
}

SmtpServer::SmtpServer(fs::path folder, Tls tls, const Certificate& certificate, const fs::path& loginFile)
    : folder_(std::move(folder)), tls_(tls), port_(freeLoopbackPort()) {
    fs::create_directories(folder_);
    // Without a certificate nothing is started: pid_ stays -1, so running() is false and problem()
    // explains it.
    if (certificate.cert.empty())
        return;
    std::vector<std::string> args{"/usr/bin/python3",
                                  kScript,
                                  "--port",
                                  std::to_string(port_),
                                  "--folder",
                                  folder_.string(),
                                  "--cert",
                                  certificate.cert.string(),
                                  "--key",
                                  certificate.key.string()};
    if (tls == Tls::Implicit)
        args.push_back("--implicit-tls");
    if (!loginFile.empty()) {
        args.push_back("--login-file");
        args.push_back(loginFile.string());
    }
    pid_ = startLoopbackServer(args, port_);
}

SmtpServer::~SmtpServer() {
    stopLoopbackServer(pid_);
}

std::string SmtpServer::url(const std::string& host) const {
    return (tls_ == Tls::Implicit ? "smtps://" : "smtp://") + host + ":" + std::to_string(port_);
}

std::string SmtpServer::problem() const {
    if (running())
        return {};
    return "the mail server did not come up on 127.0.0.1:" + std::to_string(port_) + " (/usr/bin/python3 " +
           kScript + "); scripts/install-deps.sh test installs python3-aiosmtpd and openssl";
}

} // namespace dyx::test
