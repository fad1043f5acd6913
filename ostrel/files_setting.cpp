/*
 * Adds a files setting to the configuration file that findDosFile locates, unless its lines
 * already hold one, and returns whether it changed anything. The new text goes to Config.new, the
 * current file becomes Config.old, then Config.new takes its name.
 */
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
    // Clears the way for the rename below, which does not replace an entry that already exists.
    removeQuietly(oldFile);
    renameWithoutReplacing(*target, oldFile);
    renameWithoutReplacing(newFile, *target);
    return true;
}

} // namespace ostrel
