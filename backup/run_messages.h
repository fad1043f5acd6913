#pragma once

#include "backup/run_outcome.h"

#include <string>

namespace dyx {

/// What one backup or restore run tells the user: shows the boxes and keeps the text of
/// the last one, so that the run's outcome can carry it. Each run has its own.
class RunMessages {
public:
    /// MSGINFO with a caption.
    void info(const std::string& text, const std::string& caption);
    /// MSGSTOP with its default caption.
    void stop(const std::string& text);
    /// MSGSTOP with a caption.
    void stop(const std::string& text, const std::string& caption);
    /// Takes the message of a step the run called (when it showed one) as the latest;
    /// gives the step's ok.
    bool step(const RunOutcome& outcome);
    /// The run's outcome: nBackupResult as it is now, the last message and `ok`.
    RunOutcome outcome(bool ok) const;

private:
    std::string last_;
};

} // namespace dyx
