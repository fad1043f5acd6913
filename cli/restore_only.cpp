#include "cli/restore_only.h"

#include "app/station_control.h"
#include "archive/zip_archive.h"
#include "archive/zip_directory.h"
#include "os/win_path.h"
#include "support/messages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace dyx::cli {

namespace {

// The cast to unsigned char comes first because toupper accepts only values an unsigned char can
// hold, or EOF; a byte above 7F would otherwise reach it as a negative number.
std::string upper(std::string text) {
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// The file names --only stands for.
std::vector<std::string> fileNames(const std::vector<std::string>& names) {
    std::vector<std::string> files;
    for (const auto& written : names) {
        const std::string name = upper(written);
        const auto dot = name.rfind('.');
        // Example: "cli" has no dot and "cli.dbf" ends in .DBF, so both give CLI.DBF, CLI.CDX and
        // CLI.FPT, while "notas.txt" gives NOTAS.TXT alone. When dot is npos, substr(0, npos)
        // keeps the whole name as the base. rfind takes the last dot, so "a.b.dbf" gives the base
        // "A.B".
        if (dot == std::string::npos || name.compare(dot, std::string::npos, ".DBF") == 0) {
            const std::string base = name.substr(0, dot);
            for (const char* extension : {".DBF", ".CDX", ".FPT"})
                files.push_back(base + extension);
        } else {
            files.push_back(name);
        }
    }
    return files;
}

// A name of the copy's entries as --only matches it: its last part.
std::string fileNameOf(const std::string& entry) {
    // When the entry has no separator, find_last_of returns npos, and npos + 1 wraps to 0, so the
    // whole entry is kept. Example: "DADOS/cli.dbf" gives "CLI.DBF".
    return upper(entry.substr(entry.find_last_of("/\\") + 1));
}

// The named tables or files the copy does not hold (a table's .CDX and .FPT may be absent).
std::vector<std::string> missingFrom(const fs::path& copy, const std::vector<std::string>& names) {
    std::vector<std::string> held;
    for (const auto& record : archive::readZipDirectory(copy).records)
        held.push_back(fileNameOf(record.name));
    std::vector<std::string> missing;
    for (const auto& written : names) {
        const std::string name = upper(written);
        // A name without a dot is checked only by its .DBF. A name with any extension, .CDX
        // included, must be present itself. The missing list keeps the spelling the user typed.
        const std::string wanted = name.find('.') == std::string::npos ? name + ".DBF" : name;
        if (std::find(held.begin(), held.end(), wanted) == held.end())
            missing.push_back(written);
    }
    return missing;
}

// A new folder beside the backup folder, named after the copy: COPIA_20261213, or with
// _2, _3... when that is taken.
std::string folderOfTheirOwn(const std::string& backups, const std::string& copy) {
    // The parent is the text up to and including the last backslash, or "" when there is none.
    // Example: backups "D:\DADOS\BACKUP" and a copy starting "20261213" give
    // "D:\DADOS\COPIA_20261213".
    const std::string parent = backups.substr(
        0, backups.find_last_of('\\') == std::string::npos ? 0 : backups.find_last_of('\\') + 1);
    const std::string base = parent + "COPIA_" + copy.substr(0, 8);
    std::string folder = base;
    std::error_code ec;
    // The names tried are base, then base_2, base_3 and so on. The loop also stops, on the current
    // name, when the path cannot be mapped to the host, and the error_code form of exists reads a
    // failed check as "not there".
    for (int n = 2; os::toHostPath(folder) && fs::exists(*os::toHostPath(folder), ec); ++n)
        folder = base + "_" + std::to_string(n);
    return folder;
}

} // namespace

std::vector<std::string> onlyPatterns(const std::vector<std::string>& names) {
    std::vector<std::string> patterns;
    for (const auto& file : fileNames(names))
        for (const std::string& pattern : {file, "*/" + file})
            patterns.push_back(pattern);
    return patterns;
}

int restoreOnly(const Command& c, const std::string& backups, TerminalKit& kit) {
    const std::string archive = backups + "\\" + c.copy;
    const auto host = os::toHostPath(archive);
    // The archive is named by its Windows path, and its existence is checked through the host path
    // mapped from it.
    if (!host || !fs::is_regular_file(*host)) {
        kit.say("Não há a copia " + c.copy + " em " + backups + "; nada foi alterado.");
        return kFailed;
    }
    // Every check runs before a target is chosen or the station is taken, so a failure here leaves
    // nothing changed. The names are joined with ", ".
    if (const auto missing = missingFrom(*host, c.only); !missing.empty()) {
        std::string list;
        for (const auto& name : missing)
            list += (list.empty() ? "" : ", ") + name;
        kit.say("A copia " + c.copy + " não tem " + list + "; nada foi reposto.");
        return kFailed;
    }
    std::string target; // "" for the working folder itself
    // --over takes precedence over --to and leaves target empty, which stands for the working
    // folder.
    if (c.over) {
    } else if (!c.to.empty()) {
        // A relative --to is made absolute first. A folder on no mapped drive is a usage error,
        // not a failure.
        const auto win = os::toWinPath(fs::absolute(c.to));
        if (!win) {
            kit.say("A pasta " + c.to + " não está em nenhuma unidade do mapa de unidades (DYX_DRIVES).");
            return kBadUsage;
        }
        target = *win;
    } else {
        target = folderOfTheirOwn(backups, c.copy);
    }
    if (c.over) {
        // The station is taken before the question, so the user is asked only once this process
        // holds it.
        if (!STARTNETEXCLUSIVE()) {
            kit.say("Recusado: outro posto ou processo está a usar os dados.");
            return kRefused;
        }
        if (!MSGYESNO("Repor os ficheiros indicados da copia " + c.copy +
                      " sobre os ficheiros de trabalho? Os actuais serão substituídos.")) {
            joinStation();
            kit.say("Reposição cancelada; nada foi alterado.");
            // No answer at all (no terminal and no --yes) exits as bad usage; an answer of No
            // exits as a plain failure.
            return kit.unanswered() ? kBadUsage : kFailed;
        }
    }
    std::vector<std::string> restored;
    // The callback collects each restored name, ignoring its int argument, so that the count can
    // be reported.
    const archive::ZipOutcome out =
        archive::unzipFiles(archive, [&](const std::string& name, int) { restored.push_back(name); }, true,
                            target, onlyPatterns(c.only), {});
    // The station is given back before the outcome is checked, so the failure path releases it
    // too.
    if (c.over)
        joinStation(); // given back: the command ends anyway
    if (!out) {
        kit.say("Reposição não feita: " + out.message + ". Nada foi alterado.");
        return kFailed;
    }
    kit.note(std::to_string(restored.size()) + " ficheiros da copia " + c.copy + " repostos " +
             (c.over ? std::string("sobre os ficheiros de trabalho") : "em " + target) + ".");
    return kDone;
}

} // namespace dyx::cli
