/*
 * Loopback helpers for tests. They pick a port the system reports free, probe whether anything
 * accepts on a port, spawn a server and poll until it accepts, stop it, and keep a listening
 * socket whose connections are never accepted or answered.
 */
#include "tests/common/loopback.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// This is passed to posix_spawnp so that the server inherits this process's environment.
extern char** environ;

namespace dyx::test {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

// Binding to port 0 lets the system choose a free port, read back through getsockname. The socket
// is closed before returning, so the port stays free only until another process takes it.
int freeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

bool loopbackAccepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(port);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

pid_t startLoopbackServer(const std::vector<std::string>& args, int port) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp looks argv[0] up on PATH, and the file actions open /dev/null on the child's
    // standard output and standard error.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Ten seconds at most for it to come up; one that ends before it does is not waited for.
    for (int i = 0; pid > 0 && i < 500 && !loopbackAccepts(port); ++i) {
        int status = 0;
        // WNOHANG reaps a server that has already exited, without blocking. Its pid becomes -1, so
        // it is not waited for again.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // This check is the last one after the polling. A server still running but not accepting is
    // stopped, and that sets pid to -1.
    if (pid > 0 && !loopbackAccepts(port))
        stopLoopbackServer(pid);
    return pid;
}

// A pid of zero or less returns at once, so a second call after the pid has become -1 does
// nothing.
void stopLoopbackServer(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The pid is cleared through the reference, so the caller's copy also shows the server as
    // gone.
    pid = -1;
}

// The socket listens but is never accepted from. Connections complete in the system's backlog of
// 16, and no byte is ever exchanged.
SilentListener::SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    // port_ stays 0 when bind, listen or getsockname fails.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port_ = ntohs(a.sin_port);
}

SilentListener::~SilentListener() {
    ::close(fd_);
}

} // namespace dyx::test
