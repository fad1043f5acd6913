#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dyx::test {

struct ProgramResult {
    int status = -1; ///< exit status, or -1 when it did not exit normally
    std::string out, err;
};

/// Runs a program to its end in `cwd`, its environment being ours with `env` applied
/// (an empty optional removes the variable). No shell is involved.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env = {},
                         const std::filesystem::path& cwd = {});

} // namespace dyx::test
