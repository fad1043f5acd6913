/*
 * Runs rclone serve sftp over a folder on a loopback port, with a fixed user and password, and
 * writes the rclone client configuration that reaches it as "office". The port is fixed at
 * construction, so stop() then start() keeps the same address and folder.
 */
#include "tests/common/sftp_server.h"

#include "os/process.h"
#include "tests/common/loopback.h"

#include <fstream>

namespace fs = std::filesystem;

namespace dyx::test {

namespace {

constexpr const char* kUser = "escritorio";
constexpr const char* kPassword = "senha-de-teste-sftp";

} // namespace

SftpServer::SftpServer(fs::path folder) : folder_(std::move(folder)), port_(freeLoopbackPort()) {
    fs::create_directories(folder_);
    serverConfig_ = folder_.parent_path() / (folder_.filename().string() + "-server.conf");
    // An empty configuration file of its own is made beside the served folder, not inside it, and
    // is passed to the server with --config.
    std::ofstream(serverConfig_) << "";
    start();
}

SftpServer::~SftpServer() {
    stop();
}

void SftpServer::start() {
    const std::string addr = "127.0.0.1:" + std::to_string(port_);
    pid_ = startLoopbackServer({"rclone", "serve", "sftp", folder_.string(), "--addr", addr, "--user", kUser,
                                "--pass", kPassword, "--config", serverConfig_.string(),
                                // A test that changes the served folder behind the server sees it at once.
                                "--dir-cache-time", "0s"},
                               port_);
}

void SftpServer::stop() {
    stopLoopbackServer(pid_);
}

fs::path SftpServer::writeClientConfig(const fs::path& file) const {
    // rclone keeps passwords in its configuration in obscured form, so the plain one is passed
    // through rclone obscure. Its output ends in a line break, stripped below.
    const os::ProgramRun obscured = os::runProgram("rclone", {"obscure", kPassword});
    std::string pass = obscured.out;
    while (!pass.empty() && (pass.back() == '\n' || pass.back() == '\r'))
        pass.pop_back();
    std::ofstream(file) << "[office]\ntype = sftp\nhost = 127.0.0.1\nport = " << port_ << "\nuser = " << kUser
                        << "\npass = " << pass << "\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
}

} // namespace dyx::test
