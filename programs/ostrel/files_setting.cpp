#include "ostrel/files_setting.h"

#include "ostrel/config_text.h"
#include "ostrel/dos_drive.h"
#include "ostrel/file_ops.h"

#include <optional>

namespace fs = std::filesystem;

namespace ostrel {

bool ensureFilesSetting(std::string_view windowsPath) {
    const std::optional<fs::path> target = findDosFile(windowsPath);
    if (!target)
        return false;
    if (hasFilesSetting(splitLines(readFile(*target))))
        return false;

    const fs::path folder = target->parent_path();
    const fs::path newFile = entryNamed(folder, "Config.new");
    const fs::path oldFile = entryNamed(folder, "Config.old");
    writeFileToDisk(newFile, withFilesSetting(splitLines(readFile(*target))));
    removeQuietly(oldFile);
    renameWithoutReplacing(*target, oldFile);
    try {
        renameWithoutReplacing(newFile, *target);
    } catch (const FileFailure&) {
        // Never leave the machine without its start-up file: the previous version goes
        // back under its own name, and the failure is reported as it was.
        try {
            renameWithoutReplacing(oldFile, *target);
        } catch (const FileFailure&) {
        }
        throw;
    }
    return true;
}

} // namespace ostrel
