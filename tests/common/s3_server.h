#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace dyx::test {

/// A real S3-compatible server on the loopback address for as long as this lives: s3rver
/// (tests/servers, installed by `scripts/install-deps.sh test`) keeping its buckets in
/// `folder`, with the bucket "offsite" made at start, and the rclone configuration a client
/// needs to reach it as the remote "office". s3rver keeps each object as a file of its own,
/// `folder`/BUCKET/KEY._S3rver_object, byte for byte what was sent.
class S3Server {
public:
    explicit S3Server(std::filesystem::path folder);
    ~S3Server();
    S3Server(const S3Server&) = delete;
    S3Server& operator=(const S3Server&) = delete;

    bool running() const { return pid_ > 0; }
    /// Why it is not running, in a line that says what to do about it ("" while it runs).
    std::string problem() const;
    /// Stops the server (the folder stays); start() brings it back on the same port.
    void stop();
    void start();
    int port() const { return port_; }
    /// Writes the client's rclone configuration (owner-only) and gives its path.
    std::filesystem::path writeClientConfig(const std::filesystem::path& file) const;

private:
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace dyx::test
