#pragma once

#include "core/value.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dyx {

/// General codes the program looks at.
namespace gencode {
constexpr int kZeroDiv = 5;     ///< division by zero
constexpr int kOpen = 21;       ///< open failed
constexpr int kCreate = 20;     ///< create failed
constexpr int kRead = 23;       ///< read failed
constexpr int kWrite = 24;      ///< write failed
constexpr int kCorruption = 32; ///< damaged file
constexpr int kAppendLock = 40; ///< append lock failed
constexpr int kLock = 41;       ///< lock failed
constexpr int kArgument = 1;    ///< wrong argument
constexpr int kNoAlias = 15;    ///< alias does not exist
constexpr int kNoVariable = 14; ///< name not known
constexpr int kInvalidExpression = 33;
} // namespace gencode

/// A runtime error as the error handler receives it.
struct ErrorRecord {
    int genCode = 0;
    int osCode = 0;   ///< errno of the failed call, 0 when none
    int severity = 2; ///< 0-1 warning, 2+ error
    std::string subsystem;
    int subCode = 0;
    std::string description; ///< in Portuguese
    std::string fileName;
    std::string operation;
    std::vector<Value> args;
    bool canRetry = false;
    bool canDefault = false;
};

/// What the failed operation does next.
enum class ErrorOutcome {
    Retry,     ///< try the operation again
    Default,   ///< fail quietly with the default result
    Substitute ///< a division by zero: the result is 0
};

/// A runtime error that reached no handler: what raiseError throws when the program has
/// not installed one (tools, tests), and what a job may throw to the top.
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(ErrorRecord rec);
    const ErrorRecord& record() const { return rec_; }

private:
    ErrorRecord rec_;
};

/// The errors that never reach the user: a division by zero gives 0; an open refused
/// because another process holds the file (sharing violation or access denied) and a
/// refused append lock set the network-error flag and fail quietly, so the retry loops
/// of the table helpers can go on.
std::optional<ErrorOutcome> quietOutcome(const ErrorRecord& rec);

using ErrorHandler = std::function<ErrorOutcome(const ErrorRecord&)>;
/// Installs the program's error handler (nullptr: none).
void setErrorHandler(ErrorHandler handler);
/// Hands an error to the handler and gives its outcome. Without a handler the quiet
/// cases are settled as the handler would settle them and every other error is thrown
/// as RuntimeError.
ErrorOutcome raiseError(const ErrorRecord& rec);

/// The table engine's network-error flag: set when another process refused an open or
/// an append lock. Whoever retries clears it first.
bool NETERR();
void NETERR(bool value);

/// Division as the program's arithmetic does it: by zero it gives 0.
double safeDivide(double a, double b);

/// The one-line text of an error: "Erro DBFCDX/1001  Abertura: FIRM.DBF".
std::string ERRORMESSAGE(const ErrorRecord& rec);

} // namespace dyx
