/*
 * Builds the engine's error records, hands them to the program's error handler, and ends the
 * failing operation by throwing a RuntimeError.
 */
#include "tables/table_error.h"

#include <cstring>

namespace dyx::tables {

ErrorRecord engineError(int genCode, int subCode, std::string description, std::string fileName,
                        std::string operation) {
    ErrorRecord rec;
    rec.genCode = genCode;
    rec.subsystem = kDriverName;
    rec.subCode = subCode;
    rec.severity = 2;
    rec.description = std::move(description);
    rec.fileName = std::move(fileName);
    rec.operation = std::move(operation);
    return rec;
}

void fail(const ErrorRecord& rec) {
    // The handler's answer is ignored; the throw follows whatever it returns.
    raiseError(rec);
    throw RuntimeError(rec);
}

void lockOrAsk(const std::function<bool()>& tryLock, const ErrorRecord& rec) {
    // tryLock is called again after each Retry answer; the loop ends on success or throws on any
    // other answer.
    while (!tryLock())
        if (raiseError(rec) != ErrorOutcome::Retry)
            throw RuntimeError(rec);
}

void damaged(const std::string& fileName, const std::string& operation, const std::string& detail) {
    fail(engineError(gencode::kCorruption, subcode::kCorrupt, "Ficheiro danificado (" + detail + ")",
                     fileName, operation));
}

void ioFailure(int genCode, int subCode, const std::string& fileName, const std::string& operation,
               int osCode) {
    // The OS message from strerror is appended to the description, and the raw errno is kept in
    // osCode.
    ErrorRecord rec = engineError(genCode, subCode, std::string("Erro do sistema: ") + std::strerror(osCode),
                                  fileName, operation);
    rec.osCode = osCode;
    fail(rec);
}

} // namespace dyx::tables
