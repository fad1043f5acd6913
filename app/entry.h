#pragma once

#include <string>
#include <vector>

namespace dyx {

/// The program's entry: everything DyxWin does between start-up and exit, with the kit
/// already installed. Gives the exit status.
int runEntry(const std::vector<std::string>& args);

/// The files that mark a working folder of the host program, tested in this order.
extern const char* const kHostFiles[4];
/// The first host file missing from the current folder, or "" when all are there.
std::string firstMissingHostFile();

} // namespace dyx
