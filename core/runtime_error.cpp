/*
 * Routes runtime errors through one process-wide handler, kept together with the network-error
 * flag in the ErrorState that os::processPart gives. raiseError hands the record to an installed
 * handler; without one it settles the quiet cases itself and throws the rest as RuntimeError.
 */
#include "core/runtime_error.h"

#include "os/process_state.h"

#include <optional>

namespace dyx {

RuntimeError::RuntimeError(ErrorRecord rec) : std::runtime_error(ERRORMESSAGE(rec)), rec_(std::move(rec)) {}

namespace {
struct ErrorState {
    ErrorHandler handler;
    bool netErr = false;
};
ErrorState& errorState() {
    return os::processPart<ErrorState>();
}
} // namespace

std::optional<ErrorOutcome> quietOutcome(const ErrorRecord& rec) {
    if (rec.genCode == gencode::kZeroDiv)
        return ErrorOutcome::Substitute;
    // Codes 32 and 5 are the two refusals the header names. A refused open or append lock is quiet
    // only when the record allows a default; otherwise quietOutcome gives nothing and raiseError
    // throws it.
    const bool refusedOpen = rec.genCode == gencode::kOpen && (rec.osCode == 32 || rec.osCode == 5);
    if ((refusedOpen || rec.genCode == gencode::kAppendLock) && rec.canDefault) {
        errorState().netErr = true;
        return ErrorOutcome::Default;
    }
    return std::nullopt;
}

void setErrorHandler(ErrorHandler h) {
    errorState().handler = std::move(h);
}

ErrorOutcome raiseError(const ErrorRecord& rec) {
    if (const ErrorHandler& handler = errorState().handler)
        return handler(rec);
    if (const auto quiet = quietOutcome(rec))
        return *quiet;
    throw RuntimeError(rec);
}

bool NETERR() {
    return errorState().netErr;
}
void NETERR(bool value) {
    errorState().netErr = value;
}

double safeDivide(double a, double b) {
    if (b == 0) {
        ErrorRecord rec;
        rec.genCode = gencode::kZeroDiv;
        rec.subsystem = "BASE";
        rec.subCode = 1340;
        rec.description = "Divisão por zero";
        rec.operation = "/";
        rec.args = {a, b};
        rec.canDefault = true;
        // With no handler installed, quietOutcome settles kZeroDiv as Substitute, so this call
        // never throws; whatever a handler answers is ignored and 0 is returned.
        raiseError(rec); // settles as the substitute value
        return 0;
    }
    return a / b;
}

std::string ERRORMESSAGE(const ErrorRecord& rec) {
    std::string s;
    // For example, the safeDivide record gives "Erro BASE/1340  Divisão por zero: /"; when osCode
    // is set, that code takes the place of the severity word.
    if (rec.osCode == 0)
        s = rec.severity >= 2 ? "Erro " : "Aviso ";
    else
        s = "(Erro do DOS " + std::to_string(rec.osCode) + ") ";
    s += rec.subsystem.empty() ? "???" : rec.subsystem;
    s += "/" + std::to_string(rec.subCode);
    if (!rec.description.empty())
        s += "  " + rec.description;
    if (!rec.fileName.empty())
        s += ": " + rec.fileName;
    else if (!rec.operation.empty())
        s += ": " + rec.operation;
    return s;
}

} // namespace dyx
