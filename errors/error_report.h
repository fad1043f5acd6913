#pragma once

#include "core/runtime_error.h"
#include "errors/stack_levels.h"
#include "errors/system_facts.h"
#include "os/clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dyx::errors {

/// One open work area as the report lists it.
struct AreaFacts {
    struct Order {
        std::string key, tag;
        bool current = false;
    };
    struct Relation {
        int number = 0;
        std::string expression, target;
    };
    int area = 0;
    bool selected = false;
    std::string alias, driver;
    std::uint32_t recNo = 0, recCount = 0;
    bool bof = false, eof = false;
    std::vector<Order> orders;       ///< those of orders 1 to 15 that have a key
    std::vector<Relation> relations; ///< those of relations 1 to 8 that have a target
};

/// Everything the report says besides the error itself. What cannot be had stays empty
/// and is written empty.
struct ReportFacts {
    std::string programPath;
    std::optional<std::uint64_t> programSize;
    std::string elapsed; ///< "0h:05m:07s"
    os::LocalTime now;
    std::vector<StackLevel> stack;
    CpuFacts cpu;
    std::optional<std::uint64_t> physicalMemory;
    std::string compiler;
    OsFacts os;
    std::vector<std::string> windows;
    std::vector<std::string> drivers;
    std::vector<AreaFacts> areas;
    std::optional<std::uint64_t> memoryInUse, memoryPeak;
};

/// The facts of this moment: the stack as it stands (the caller's frames of the error
/// machinery left out), the system, the program's windows and its work areas.
ReportFacts gatherFacts();

/// The report, lines ending with CR LF, in UTF-8.
std::string buildReport(const ErrorRecord& rec, const ReportFacts& facts);

/// The report's list of active routines: "   NAME(LINE)" without line ends; the dialog
/// shows the same lines.
std::vector<std::string> stackLines(const std::vector<StackLevel>& stack);

/// Writes "Error.log" in the current folder, replacing any earlier one: the report in
/// Windows-1252 and one end-of-file byte (26). False when it could not be written.
bool writeErrorLog(const std::string& report);

/// How the report and CGETINFO render a value: text as it is, "dd/mm/yyyy", ".t."/".f.",
/// a number's digits without blanks, "{|| ... }", "{ ... }", "Object", "" for nothing.
std::string valueText(const Value& v);

} // namespace dyx::errors
