#pragma once

#include <string>
#include <vector>

namespace dyx::errors {

/// One active routine: its name as the report shows it, and the line it is at (0 when
/// the program was built without line information).
struct StackLevel {
    std::string name;
    unsigned line = 0;
    friend bool operator==(const StackLevel&, const StackLevel&) = default;
};

/// The report's form of a routine's full name: no namespace of the program's own, no
/// argument list, no return type. "dyx::tables::WorkArea::open(dyx::tables::...)" gives
/// "tables::WorkArea::open"; "dyx::NET_USE(...)" gives "NET_USE".
std::string routineName(const std::string& demangled);

/// A raw frame as the stack walk gives it.
struct RawFrame {
    std::string name; ///< demangled; empty when unknown
    unsigned line = 0;
};

/// The active routines outward from where the error arose: the frames of the handler
/// and of the error machinery in front of it are skipped, and so is every frame without
/// a name; the walk stops at main, the last routine of the program's own, and after 72 levels.
std::vector<StackLevel> levelsFrom(const std::vector<RawFrame>& frames);

/// The raw frames of the calling thread, innermost first.
std::vector<RawFrame> walkStack();

} // namespace dyx::errors
