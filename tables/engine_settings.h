#pragma once

#include <chrono>

namespace dyx::tables {

/// The process settings the engine honours. The application object sets them at start;
/// these are the values the system runs with.
struct EngineSettings {
    bool deletedHidden = true;   ///< deleted records are skipped by every movement but a goto
    bool softSeek = false;       ///< a missed seek ends at the end of the table, never the nearest key
    bool exclusiveOpens = false; ///< tables open shared unless exclusive is asked for
    /// How long an index or memo lock that another process holds is waited for before
    /// the user is asked.
    std::chrono::milliseconds lockWait{10000};
};

EngineSettings& engineSettings();

} // namespace dyx::tables
