#include "os/process.h"

#include <fcntl.h>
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

} // namespace dyx::os
