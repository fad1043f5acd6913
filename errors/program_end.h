#pragma once

#include <functional>

namespace dyx {

/// How the program ends before its entry returns: the error handler after "&Sair"
/// (status 1), station control when the user gives up (status 0).
using ProgramEnd = std::function<void(int status)>;

/// Ends the program with that exit status. The tables are closed first, so that every
/// buffered record reaches its file; nothing else is waited for.
[[noreturn]] void endProgram(int status);

/// Replaces the way the program ends (tests: a function that throws, so that the test
/// sees the end and its status). It must not return. nullptr: the process exit again.
void setProgramEnd(ProgramEnd end);

/// True once the program has begun to end: an error raised while the tables close
/// then ends it at once.
bool programEnding();

} // namespace dyx
