#pragma once

#include <string>
#include <vector>

namespace dyx::os {

/// Starts a program without a shell and without waiting for it: the arguments reach it
/// exactly as given, one by one, so no character in them can start another command.
/// The program is looked up on PATH when it holds no "/". Gives false when it could not
/// be started.
bool startDetached(const std::string& program, const std::vector<std::string>& args);

} // namespace dyx::os
