/*
 * Shows info and stop boxes through MSGINFO and MSGSTOP and keeps each shown text. outcome bundles
 * nBackupResult, that text and ok.
 */
#include "backup/run_messages.h"

#include "support/messages.h"

namespace dyx {

void RunMessages::info(const std::string& text, const std::string& caption) {
    MSGINFO(text, caption);
    last_ = text;
}

void RunMessages::stop(const std::string& text) {
    MSGSTOP(text);
    last_ = text;
}

void RunMessages::stop(const std::string& text, const std::string& caption) {
    MSGSTOP(text, caption);
    last_ = text;
}

// An empty message leaves the earlier text in place.
bool RunMessages::step(const RunOutcome& outcome) {
    if (!outcome.message.empty())
        last_ = outcome.message;
    return outcome.ok;
}

RunOutcome RunMessages::outcome(bool ok) const {
    return {backupState().nBackupResult, last_, ok};
}

} // namespace dyx
