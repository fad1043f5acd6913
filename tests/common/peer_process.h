#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dyx::test {

/// A second process of the tests, driven line by line: it reads one command per line on
/// its standard input and answers one line per command. It starts in the current folder,
/// with the environment given here on top of ours.
class PeerProcess {
public:
    explicit PeerProcess(const std::string& program, const std::map<std::string, std::string>& env = {}) {
        // A peer that has ended on its own must not take the test down with a broken pipe.
        std::signal(SIGPIPE, SIG_IGN);
        int toPeer[2], fromPeer[2];
        // Our ends are not for the programs started later (the peer's own are dup2'ed).
        if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toPeer[0], 0);
            dup2(fromPeer[1], 1);
            close(toPeer[1]);
            close(fromPeer[0]);
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toPeer[0]);
        close(fromPeer[1]);
        in_ = fdopen(toPeer[1], "w");
        out_ = fdopen(fromPeer[0], "r");
    }
    ~PeerProcess() { finish(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    /// Sends a command and waits for its answer.
    std::string operator()(const std::string& command) {
        send(command);
        return reply();
    }
    /// Sends a command without waiting, so that the test can work while the peer does.
    void send(const std::string& command) {
        std::fputs((command + "\n").c_str(), in_);
        std::fflush(in_);
    }
    /// The answer to the command sent last.
    std::string reply() {
        char buf[4096];
        if (!std::fgets(buf, sizeof buf, out_))
            return "<peer gone>";
        std::string s(buf);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }

    /// Tells it to quit (when it still runs) and gives its exit status (-1: it did not exit normally).
    int finish() {
        if (pid_ <= 0)
            return status_;
        std::fputs("quit\n", in_);
        std::fclose(in_);
        std::fclose(out_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    int status_ = -1;
};

} // namespace dyx::test
