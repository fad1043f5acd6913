#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace dyx::test {

/// A real SFTP server on the loopback address for as long as this lives: rclone serving
/// `folder`, with a user and password of its own, and the rclone configuration a client
/// needs to reach it as the remote "office".
class SftpServer {
public:
    explicit SftpServer(std::filesystem::path folder);
    ~SftpServer();
    SftpServer(const SftpServer&) = delete;
    SftpServer& operator=(const SftpServer&) = delete;

    bool running() const { return pid_ > 0; }
    /// Stops the server (the folder stays); start() brings it back on the same port.
    void stop();
    void start();
    int port() const { return port_; }
    /// Writes the client's rclone configuration (owner-only) and gives its path.
    std::filesystem::path writeClientConfig(const std::filesystem::path& file) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path serverConfig_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace dyx::test
