#pragma once

#include "tests/common/smtp_server.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dyx::test {

/// A real HTTP server on the loopback address for as long as this lives
/// (tests/servers/http_recorder.py, Python's http.server): it answers every request with
/// `status` and keeps each one (method, path, content-type, body, and the members of a
/// JSON body as Python's json module reads them).
class HttpServer {
public:
    explicit HttpServer(std::filesystem::path folder, int status = 200);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool running() const { return pid_ > 0; }
    std::string problem() const;
    int port() const { return port_; }
    /// "http://127.0.0.1:PORT" and `path`.
    std::string url(const std::string& path) const;
    /// The requests it took, oldest first.
    std::vector<Kept> requests() const { return keptIn(folder_); }

private:
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace dyx::test
