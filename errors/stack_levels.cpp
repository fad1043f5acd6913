#include "errors/stack_levels.h"

#include <algorithm>
#include <boost/stacktrace.hpp>

namespace dyx::errors {

namespace {

constexpr std::size_t kMaxLevels = 72;

bool startsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The argument list is the last bracketed group that is not part of a name like
// "{lambda()#1}" or "(anonymous namespace)": the one whose opening bracket follows a name.
std::string withoutArguments(const std::string& name) {
    int depth = 0;
    for (std::size_t i = name.size(); i-- > 0;) {
        const char c = name[i];
        if (c == ')' || c == '>' || c == ']')
            ++depth;
        else if (c == '(' || c == '<' || c == '[')
            --depth;
        if (c == '(' && depth == 0) {
            const std::string head = name.substr(0, i);
            if (head.empty() || head.back() == ':' || head.back() == '{')
                continue;
            return head;
        }
    }
    return name;
}

// "void dyx::f" -> "dyx::f": a return type shows only before a blank outside brackets.
std::string withoutReturnType(const std::string& name) {
    int depth = 0;
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '(' || c == '<' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == '>' || c == ']' || c == '}')
            --depth;
        else if (c == ' ' && depth == 0)
            cut = i;
    }
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

void eraseAll(std::string& s, std::string_view what) {
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at))
        s.erase(at, what.size());
}

// Frames of the C++ library and its helpers: not routines of the program.
bool isLibrary(const std::string& name) {
    return startsWith(name, "std::") || startsWith(name, "boost::") || startsWith(name, "__") ||
           startsWith(name, "_Unwind") || name.find("_Function_handler") != std::string::npos;
}

// Frames of the handler and of the way an error reaches it: they say nothing about where
// the error arose.
bool isMachinery(const std::string& name) {
    static const char* const prefixes[] = {"dyx::errors::", "dyx::ERRORDIALOG", "dyx::ERRORSYS",
                                           "dyx::raiseError", "dyx::endProgram"};
    for (const char* p : prefixes)
        if (startsWith(name, p))
            return true;
    return isLibrary(name);
}

} // namespace

std::string routineName(const std::string& demangled) {
    std::string name = withoutReturnType(withoutArguments(demangled));
    // " const" after the arguments of a member function.
    if (name.size() > 6 && name.compare(name.size() - 6, 6, " const") == 0)
        name.erase(name.size() - 6);
    eraseAll(name, "(anonymous namespace)::");
    if (startsWith(name, "dyx::"))
        name.erase(0, 5);
    return name;
}

std::vector<StackLevel> levelsFrom(const std::vector<RawFrame>& frames) {
    // Outward from the last frame of the machinery: what lies beyond it raised the error.
    // Judged by the full name without return type and arguments: "dyx::ErrorOutcome
    // std::__invoke_impl<...>(...)" is the library's, whatever it returns.
    std::vector<std::string> qualified;
    for (const auto& f : frames)
        qualified.push_back(withoutReturnType(withoutArguments(f.name)));
    std::size_t first = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (isMachinery(qualified[i]))
            first = i + 1;
        else if (!frames[i].name.empty())
            break;
    std::vector<StackLevel> levels;
    for (std::size_t i = first; i < frames.size() && levels.size() < kMaxLevels; ++i) {
        if (frames[i].name.empty() || isLibrary(qualified[i]))
            continue;
        levels.push_back({routineName(frames[i].name), frames[i].line});
        // What lies beyond main is the C library starting the program.
        if (frames[i].name == "main")
            break;
    }
    return levels;
}

std::vector<RawFrame> walkStack() {
    std::vector<RawFrame> frames;
    bool innermost = true;
    for (const auto& f : boost::stacktrace::stacktrace()) {
        // Every frame but the innermost holds a return address, the instruction after the
        // call; one byte back lies the call itself, on the line that made it.
        const auto* address = static_cast<const char*>(f.address());
        const boost::stacktrace::frame call(innermost || !address ? address : address - 1);
        innermost = false;
        RawFrame raw;
        raw.name = call.name();
        raw.line = raw.name.empty() ? 0 : static_cast<unsigned>(call.source_line());
        frames.push_back(std::move(raw));
    }
    return frames;
}

} // namespace dyx::errors
