/*
 * Runs the Python recorder script as a server on a free loopback port for the object's lifetime.
 * The script keeps what it receives in a folder that requests() reads back, and problem()
 * describes a failed start.
 */
#include "tests/common/http_server.h"

#include "tests/common/loopback.h"

namespace fs = std::filesystem;

namespace dyx::test {

namespace {

constexpr const char* kScript = DYX_TEST_SERVERS "/http_recorder.py";

} // namespace

// The port is picked before the script starts. The script is told to listen there, and
// startLoopbackServer waits on the same port. pid_ stays -1 when the start fails.
HttpServer::HttpServer(fs::path folder, int status) : folder_(std::move(folder)), port_(freeLoopbackPort()) {
    fs::create_directories(folder_);
    pid_ = startLoopbackServer({"/usr/bin/python3", kScript, "--port", std::to_string(port_), "--folder",
                                folder_.string(), "--status", std::to_string(status)},
                               port_);
}

HttpServer::~HttpServer() {
    stopLoopbackServer(pid_);
}

std::string HttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HttpServer::problem() const {
    // An empty string means the server is up.
    if (running())
        return {};
    return "the HTTP server did not come up on 127.0.0.1:" + std::to_string(port_) + " (/usr/bin/python3 " +
           kScript + ")";
}

} // namespace dyx::test
