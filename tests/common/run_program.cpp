/*
 * Runs a program to completion in a forked child, with standard output and standard error captured
 * in temporary files. The child gets its environment variables set or removed and an optional
 * working directory. The exit status and both outputs are returned after the files are read back
 * and removed.
 */
#include "tests/common/run_program.h"

#include "tests/common/sandbox.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dyx::test {

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env,
                         const std::filesystem::path& cwd) {
    // mkstemp replaces the XXXXXX in place with a unique suffix, so these arrays then hold the
    // paths that are read back later.
    char outName[] = "/tmp/dyx-out-XXXXXX";
    char errName[] = "/tmp/dyx-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        // A working directory that cannot be entered ends the child with 127, the same status as a
        // failed exec.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        // A nullopt value removes a variable the child would otherwise inherit.
        for (const auto& [name, value] : env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv uses the path as given, with no PATH search, and the path is also argv[0].
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(outFd);
    close(errFd);
    ProgramResult r;
    // A child ended by a signal gives -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(outName);
    r.err = readFile(errName);
    unlink(outName);
    unlink(errName);
    return r;
}

} // namespace dyx::test
