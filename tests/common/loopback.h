#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace dyx::test {

/// A port nobody listens on now on 127.0.0.1, from the system's free ones.
int freeLoopbackPort();

/// Whether something accepts connections on 127.0.0.1:`port` now.
bool loopbackAccepts(int port);

/// Starts the server `args` (the program, looked up on PATH, then its arguments; no shell,
/// its output thrown away) and waits until it accepts on 127.0.0.1:`port`. Its process id,
/// or -1 when it could not be started, ended, or never came to accept (it is stopped then).
pid_t startLoopbackServer(const std::vector<std::string>& args, int port);

/// Stops a server startLoopbackServer started and waits for it to end; `pid` becomes -1.
void stopLoopbackServer(pid_t& pid);

/// A server that never answers: a port on 127.0.0.1 whose connections the system takes
/// and nobody ever reads or writes, for as long as this lives.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace dyx::test
