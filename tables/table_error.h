#pragma once

#include "core/runtime_error.h"

#include <functional>
#include <string>

namespace dyx::tables {

/// Subcodes of the engine's errors (subsystem "DBFCDX").
namespace subcode {
constexpr int kOpen = 1001;
constexpr int kCreate = 1002;
constexpr int kRead = 1010;
constexpr int kWrite = 1011;
constexpr int kCorrupt = 1012;
constexpr int kDataType = 1020;
constexpr int kDataWidth = 1021;
constexpr int kUnlocked = 1022;
constexpr int kExclusiveNeeded = 1023;
constexpr int kAppendLock = 1024;
constexpr int kReadOnly = 1025;
constexpr int kUnsupported = 1026;
constexpr int kLockTimeout = 1027;
constexpr int kNoTable = 1030;
constexpr int kAlias = 1031;
constexpr int kArgument = 1032;
constexpr int kExpression = 1050;
constexpr int kKey = 1051;
constexpr int kNoOrder = 1052;
} // namespace subcode

inline constexpr const char* kDriverName = "DBFCDX";

/// An error record of the engine: subsystem "DBFCDX", severity 2.
ErrorRecord engineError(int genCode, int subCode, std::string description, std::string fileName,
                        std::string operation);

/// Hands the error to the program's handler. An error the handler lets go on (or that
/// it should not have let go on) still ends the operation: nothing after this point may
/// use the file as if it were sound.
[[noreturn]] void fail(const ErrorRecord& rec);

/// Takes a lock that another process may hold: `tryLock` waits for it a while; when it
/// gives up, the error goes to the handler, and the lock is tried again for as long as
/// the handler answers retry. Any other answer fails the operation.
void lockOrAsk(const std::function<bool()>& tryLock, const ErrorRecord& rec);

/// A file whose bytes do not make sense: "Ficheiro danificado (detail)".
[[noreturn]] void damaged(const std::string& fileName, const std::string& operation,
                          const std::string& detail);

/// A system call failed on the file; osCode is its errno.
[[noreturn]] void ioFailure(int genCode, int subCode, const std::string& fileName,
                            const std::string& operation, int osCode);

} // namespace dyx::tables
