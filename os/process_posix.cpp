#include "os/process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dyx::os {

namespace {

// The file a program name stands for, as the start looks for it: the name itself when it
// holds a "/", otherwise the first file of that name in a folder of PATH.
std::string programFile(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/bin:/usr/bin";
    while (true) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        const std::string candidate =
            (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

bool startsLikeAWindowsProgram(const std::string& file) {
    if (file.empty())
        return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[2] = {};
    const bool mz = ::read(fd, head, 2) == 2 && head[0] == 'M' && head[1] == 'Z';
    ::close(fd);
    return mz;
}

// Why a start the system refused with `error` did not happen.
StartResult refused(const std::string& program, int error) {
    StartResult r;
    r.error = error;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        r.kind = StartResult::NotFound;
        break;
    case EACCES:
    case EPERM:
    case ENOEXEC:
        // A Windows program fails either way: without the execute bit, or with it as a
        // format the system does not run.
        if (startsLikeAWindowsProgram(programFile(program)))
            r.kind = StartResult::WindowsProgram;
        else
            r.kind = error == ENOEXEC ? StartResult::UnknownFormat : StartResult::NotAllowed;
        break;
    default:
        r.kind = StartResult::Failed;
        break;
    }
    return r;
}

} // namespace

// The child is started through an intermediate process that exits at once, so the
// started program is never left as a zombie of ours and we never wait on it. The
// intermediate process hands back what the start gave (0 or the system's error).
StartResult startProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        return refused(program, errno);
    const pid_t middle = fork();
    if (middle < 0) {
        const int error = errno;
        close(pipefd[0]);
        close(pipefd[1]);
        return refused(program, error);
    }
    if (middle == 0) {
        setsid();
        pid_t child = 0;
        const int rc = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
        (void)!write(pipefd[1], &rc, sizeof rc);
        _exit(0);
    }
    close(pipefd[1]);
    int rc = 0;
    const bool got = read(pipefd[0], &rc, sizeof rc) == static_cast<ssize_t>(sizeof rc);
    close(pipefd[0]);
    int status = 0;
    waitpid(middle, &status, 0);
    if (!got)
        return refused(program, ECHILD);
    return rc == 0 ? StartResult{} : refused(program, rc);
}

bool startDetached(const std::string& program, const std::vector<std::string>& args) {
    return startProgram(program, args).started();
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
