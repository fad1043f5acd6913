#pragma once

#include "os/drive_map.h"

#include <filesystem>
#include <string>

namespace dyx::test {

/// A private world for one test: a fresh temporary folder holding a folder per drive
/// (C, A and E by default), the drive map pointing at them, and the current folder set
/// to a working folder on drive C ("C:\DYX"). Everything is undone on destruction.
class Sandbox {
public:
    explicit Sandbox(const std::string& drives = "ACE", const std::string& workFolder = "DYX");
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& base() const { return base_; }
    /// The host folder of a drive letter.
    std::filesystem::path drive(char letter) const;
    /// The working folder (the current folder at start).
    const std::filesystem::path& work() const { return work_; }
    /// Writes a file (creating its folders) and gives its path.
    std::filesystem::path write(const std::filesystem::path& path, const std::string& bytes) const;

private:
    std::filesystem::path base_, work_, previousCwd_;
    os::DriveMap previousMap_;
};

/// A new, empty folder of its own under the tests' folder (DYX_TEST_WORK, or
/// "dyx-tests" in the system's temporary folder), named PREFIX and six characters.
std::filesystem::path freshTestFolder(const std::string& prefix);

/// Reads a whole file as bytes ("" when it cannot be read).
std::string readFile(const std::filesystem::path& path);

} // namespace dyx::test
