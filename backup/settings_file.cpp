/*
 * Reads one bracketed section of an ini-style file line by line and passes each trimmed key and
 * comment-stripped value to a callback. The first malformed line, or the first complaint from the
 * callback, ends the reading and becomes the problem. found tells whether the section header
 * appeared at all.
 */
#include "backup/settings_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace dyx {

namespace {

// Carriage returns are stripped too, so CRLF files read like LF files. A line of only blanks gives
// "".
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A value without its comment: ";" or "#" after a blank, or at the start.
std::string valueOf(const std::string& raw) {
    std::string v = raw;
    // A comment mark counts only at the start or after a blank or tab. "a;b" stays whole, while
    // "C:\x  #old" becomes "C:\x".
    for (std::size_t i = 0; i < v.size(); ++i)
        if ((v[i] == ';' || v[i] == '#') && (i == 0 || v[i - 1] == ' ' || v[i - 1] == '\t')) {
            v.resize(i);
            break;
        }
    return trimmed(v);
}

} // namespace

SectionRead readSettingsSection(
    const fs::path& file, const std::string& name,
    const std::function<std::string(const std::string& key, const std::string& value)>& take) {
    SectionRead read;
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, gives found false and no problem.
    if (!fs::exists(file, ec))
        return read;
    std::ifstream in(file);
    if (!in) {
        read.problem = "não é possível ler " + file.string() + ": " + std::strerror(errno);
        return read;
    }
    const std::string header = "[" + name + "]";
    bool inSection = false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        // Every header sets inSection again, so a section that appears twice is read both times.
        // found stays true once any header matched.
        if (t.front() == '[') {
            inSection = t == header;
            read.found = read.found || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos) {
            // number counts every line, blank and comment lines included, so it matches the line
            // in an editor.
            read.problem = file.string() + ", linha " + std::to_string(number) + ": falta o sinal =";
            return read;
        }
        if (std::string wrong = take(trimmed(t.substr(0, eq)), valueOf(t.substr(eq + 1))); !wrong.empty()) {
            read.problem = std::move(wrong);
            return read;
        }
    }
    return read;
}

} // namespace dyx
