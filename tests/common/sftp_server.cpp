#include "tests/common/sftp_server.h"

#include "os/process.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace dyx::test {

namespace {

constexpr const char* kUser = "escritorio";
constexpr const char* kPassword = "senha-de-teste-sftp";

// A port nobody listens on now, from the system's free ones.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

} // namespace

SftpServer::SftpServer(fs::path folder) : folder_(std::move(folder)), port_(freePort()) {
    fs::create_directories(folder_);
    serverConfig_ = folder_.parent_path() / (folder_.filename().string() + "-server.conf");
    std::ofstream(serverConfig_) << "";
    start();
}

SftpServer::~SftpServer() {
    stop();
}

void SftpServer::start() {
    const std::string addr = "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> args{"rclone", "serve", "sftp", folder_.string(), "--addr", addr, "--user",
                                  kUser, "--pass", kPassword, "--config", serverConfig_.string(),
                                  // A test that changes the served folder behind the server sees it at once.
                                  "--dir-cache-time", "0s"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "rclone", &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; pid_ > 0 && i < 500 && !accepts(port_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void SftpServer::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

fs::path SftpServer::writeClientConfig(const fs::path& file) const {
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
