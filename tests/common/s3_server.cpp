/*
 * Starts s3rver under node on a loopback port with the bucket "offsite" configured, and writes the
 * rclone configuration that reaches it. The port is picked once, in the constructor, so stop()
 * then start() brings the server back at the same address over the same folder.
 */
#include "tests/common/s3_server.h"

#include "tests/common/loopback.h"

#include <fstream>

namespace fs = std::filesystem;

namespace dyx::test {

namespace {

// Where tests/servers/package.json has npm put it.
constexpr const char* kS3rver = DYX_S3RVER;

} // namespace

S3Server::S3Server(fs::path folder) : folder_(std::move(folder)), port_(freeLoopbackPort()) {
    fs::create_directories(folder_);
    start();
}

S3Server::~S3Server() {
    stop();
}

void S3Server::start() {
    // With no s3rver installed pid_ keeps its value, so running() stays false and problem() names
    // the missing install.
    if (!fs::exists(kS3rver))
        return;
    pid_ = startLoopbackServer({"node", kS3rver, "--address", "127.0.0.1", "--port", std::to_string(port_),
                                "--directory", folder_.string(), "--silent", "--configure-bucket", "offsite"},
                               port_);
}

void S3Server::stop() {
    stopLoopbackServer(pid_);
}

std::string S3Server::problem() const {
    if (running())
        return {};
    if (!fs::exists(kS3rver))
        return std::string("s3rver is not installed (") + kS3rver + "): run scripts/install-deps.sh test";
    return "s3rver did not come up on 127.0.0.1:" + std::to_string(port_) + " (node " + kS3rver +
           "); scripts/install-deps.sh test installs node and s3rver";
}

fs::path S3Server::writeClientConfig(const fs::path& file) const {
    std::ofstream(file) << "[office]\ntype = s3\nprovider = Other\nendpoint = http://127.0.0.1:" << port_
                        << "\naccess_key_id = S3RVER\nsecret_access_key = S3RVER\nforce_path_style = true"
                           "\nregion = us-east-1\n";
    // The temporary stream is closed at the end of the statement above, so the file is complete
    // before it becomes owner-only.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
}

} // namespace dyx::test
