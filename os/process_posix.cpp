#include "os/process.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dyx::os {

// The child is started through an intermediate process that exits at once, so the
// started program is never left as a zombie of ours and we never wait on it.
bool startDetached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = fork();
    if (middle < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return false;
    }
    if (middle == 0) {
        setsid();
        pid_t child = 0;
        const int rc = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
        const char ok = rc == 0 ? 1 : 0;
        (void)!write(pipefd[1], &ok, 1);
        _exit(0);
    }
    close(pipefd[1]);
    char ok = 0;
    const bool got = read(pipefd[0], &ok, 1) == 1;
    close(pipefd[0]);
    int status = 0;
    waitpid(middle, &status, 0);
    return got && ok == 1;
}

namespace {

// Reads what the two pipes bring until both end; each whole line of the second goes to
// `onErrLine` too.
void drain(int outFd, int errFd, ProgramRun& run, const std::function<void(const std::string&)>& onErrLine) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::size_t lineStart = 0;
    char buffer[16384];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fds[i].fd = -1;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            for (std::size_t nl;
                 i == 1 && onErrLine && (nl = run.err.find_first_of("\r\n", lineStart)) != std::string::npos;
                 lineStart = nl + 1)
                if (nl > lineStart)
                    onErrLine(run.err.substr(lineStart, nl - lineStart));
        }
    }
}

} // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env,
                      const std::function<void(const std::string&)>& onErrLine) {
    ProgramRun run;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t child = 0;
    const int rc = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (rc == 0) {
        run.started = true;
        drain(out[0], err[0], run, onErrLine);
    }
    close(out[0]);
    close(err[0]);
    if (rc != 0)
        return run;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace dyx::os
