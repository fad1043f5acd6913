#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace dyx {

// The unattended side's settings file (/etc/dyxbackup/dyxbackup.ini): sections in
// brackets, "key = value" lines, comments after ";" or "#" (at the start of a line, or
// after a blank inside a value). Each module reads its own section and ignores the rest.

/// What reading one section came to: whether the file has it, and the problem, in the
/// user's words, when the file or a line of it cannot be used ("" when all is well).
struct SectionRead {
    bool found = false;
    std::string problem;
};

/// Gives each key of the section `name` (without brackets: "offsite") and its value,
/// comment and outer blanks taken off, to `take`, in the order of the file; `take` says
/// what is wrong with it ("" when nothing is), which ends the reading. A missing file has
/// no section and no problem.
SectionRead
readSettingsSection(const std::filesystem::path& file, const std::string& name,
                    const std::function<std::string(const std::string& key, const std::string& value)>& take);

} // namespace dyx
