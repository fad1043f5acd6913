/*
 * Finds the folder the program must work in and makes it the current folder at startup.
 * enterWorkFolder tries the current folder, then the user's configuration file, then the
 * machine's, then a folder picker whose choice is saved in the user's file. Configuration files
 * are handled line by line: parseLine classifies a line, settingLines picks the key lines that
 * count, and the last of them is the one read and the one overwritten. readWorkFolderSetting reads
 * only files that pass its owner and mode checks. Every candidate folder, whether read or picked,
 * is judged by whyNotAWorkFolder.
 */
#include "app/work_folder.h"

#include "app/entry.h"
#include "core/cp1252.h"
#include "os/file_sync.h"
#include "os/win_path.h"
#include "support/kit.h"
#include "support/messages.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dyx {

namespace {

// Written in lower case; readers compare the upper-case forms below, so "WorkFolder" in a file
// also counts.
constexpr const char* kSettingKey = "workfolder";
// Key and section names are matched without regard to letter case.
constexpr const char* kSettingKeyUpper = "WORKFOLDER";
constexpr const char* kSectionUpper = "DYXWIN";
constexpr const char* kCaption = " Pasta de trabalho";
constexpr const char* kHostFilesInWords = "GO.EXE, DYX.DBF, DYX.FPT e GENPD.APP";

std::string trimmed(const std::string& s) {
    // Only spaces, tabs and carriage returns are stripped: "  /srv q \r" gives "/srv q", and an
    // all-blank string gives "".
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// "a", "a e b", "a, b e c".
std::string inWords(const std::vector<std::string>& names) {
    // For {"A", "B", "C"} the separators are "", ", " and " e ", giving "A, B e C"; one name
    // stands alone and none gives "".
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " e " : ", ") + names[i];
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The carriage return is dropped so files saved with CRLF endings parse like LF ones; a final
    // newline adds no empty line, and empty text gives no lines.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// One line of the file as the reader sees it.
struct ConfigLine {
    // Blank lines, comments starting with ';' or '#', and lines without '=' stay Other and are
    // ignored.
    enum Kind { Other, Section, Setting } kind = Other;
    std::string name;  ///< the section's or the key's, in upper case
    std::string value; ///< a setting's, without blanks and quotes around it
};

ConfigLine parseLine(const std::string& raw) {
    const std::string line = trimmed(raw);
    ConfigLine parsed;
    if (line.empty() || line[0] == ';' || line[0] == '#')
        return parsed;
    if (line.front() == '[' && line.back() == ']') {
        parsed.kind = ConfigLine::Section;
        // "[ dyxwin ]" yields the name "DYXWIN".
        parsed.name = upperAscii(trimmed(line.substr(1, line.size() - 2)));
        return parsed;
    }
    // Only the first '=' splits, so the value may hold more: "workfolder = /a=b" gives WORKFOLDER
    // and "/a=b".
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return parsed;
    parsed.kind = ConfigLine::Setting;
    parsed.name = upperAscii(trimmed(line.substr(0, equals)));
    parsed.value = trimmed(line.substr(equals + 1));
    const auto& v = parsed.value;
    // Quotes go only when the same kind closes the value: "'/srv q'" gives "/srv q", while a lone
    // "'" stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        parsed.value = v.substr(1, v.size() - 2);
    return parsed;
}

// The lines of the working folder's key that count: before any section or in ours.
std::vector<std::size_t> settingLines(const std::vector<std::string>& lines) {
    std::vector<std::size_t> found;
    // Lines before any section count; each section header switches counting on or off, so a later
    // [dyxwin] turns it back on.
    bool ours = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ConfigLine line = parseLine(lines[i]);
        if (line.kind == ConfigLine::Section)
            ours = line.name == kSectionUpper;
        else if (line.kind == ConfigLine::Setting && ours && line.name == kSettingKeyUpper)
            found.push_back(i);
    }
    return found;
}

// A value that would lose blanks or quotes at its ends is written between quotes.
std::string settingLine(const std::string& folder) {
    // The caller has already refused an empty folder, so front() is valid. " /x" is written as
    // "workfolder = \" /x\"", and parseLine trims before unquoting, so the blank comes back.
    const bool quote = folder != trimmed(folder) || folder.front() == '"' || folder.front() == '\'';
    return std::string(kSettingKey) + " = " + (quote ? "\"" + folder + "\"" : folder);
}

std::optional<std::string> readWhole(const fs::path& file) {
    // Read as raw bytes; linesOf deals with line endings.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return bytes.str();
}

std::string homeFolder() {
    // An empty HOME counts as unset; the fallback is the password entry of the real user id, and
    // "" is returned when both fail.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

void tellUnusable(const fs::path& folder, const std::string& where, const std::string& why) {
    MSGALERT("A pasta de trabalho " + folder.string() + ", " + where + ", não pode ser usada: " + why + ".",
             kCaption);
}

void tellSettingNotRead(const fs::path& file, const WorkFolderSetting& setting) {
    // Only Unsafe carries a reason; Unreadable gets the general wording.
    MSGALERT("O ficheiro " + file.string() + " não foi lido: " +
                 (setting.kind == WorkFolderSetting::Unsafe ? setting.why : "não é possível lê-lo") + ".",
             kCaption);
}

// A working folder asked for with the folder picker; nothing when the user cancels.
std::optional<fs::path> askForWorkFolder(const fs::path& startFolder) {
    MSGINFO(std::string("O DyxWin trabalha na pasta do QuorDyx, a que contém os ficheiros ") +
                kHostFilesInWords +
                ", e não a encontrou.\r\n\r\n"
                "Seleccione a seguir essa pasta; o DyxWin lembrar-se-á dela nas próximas vezes.",
            kCaption);
    FolderRequest request;
    request.caption = "Seleccione a pasta do QuorDyx";
    request.instruction = std::string("A pasta que contém ") + kHostFilesInWords;
    request.initialFolder = startFolder.string();
    // Repeats until a folder passes or the user cancels; each retry opens the picker at the
    // rejected folder.
    for (;;) {
        const std::string chosen = pickers().chooseFolder(request);
        if (chosen.empty())
            return std::nullopt;
        const std::string why = whyNotAWorkFolder(chosen);
        if (why.empty())
            return fs::path(chosen);
        MSGSTOP("A pasta " + chosen + " não é a pasta do QuorDyx: " + why + ".\r\n\r\n" +
                    "Seleccione a pasta que contém " + kHostFilesInWords + ", ou cancele para terminar.",
                kCaption);
        request.initialFolder = chosen;
    }
}

void remember(const fs::path& file, const fs::path& folder) {
    // An empty path means no place for the user's file could be worked out, and the alert then
    // names no file.
    if (!file.empty() && writeWorkFolderSetting(file, folder))
        return;
    MSGALERT("Não foi possível guardar a pasta escolhida" + (file.empty() ? "" : " em " + file.string()) +
                 ": da próxima vez será pedida de novo.",
             kCaption);
}

void tellHowToSetOne(const fs::path& systemConfig) {
    MSGSTOP(std::string("Não foi encontrado o programa principal.\r\n\r\n") +
            "O DyxWin trabalha na pasta do QuorDyx, a que contém " + kHostFilesInWords +
            ", e ela não foi indicada. Para a indicar:\r\n" +
            " - inicie de novo o DyxWin e seleccione-a quando ele a pedir; ou\r\n" +
            " - configure-a para todos os utilizadores deste computador\r\n" + "   com a linha\r\n" +
            "      workfolder = /caminho/da/pasta\r\n" + "   no ficheiro " + systemConfig.string() +
            ".\r\n\r\n" + "O programa irá agora ser encerrado !");
}

} // namespace

WorkFolderPlaces WorkFolderPlaces::ofThisUser() {
    WorkFolderPlaces places;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored; with neither it nor a home folder, userConfig stays
    // empty and is skipped later.
    if (config && *config && fs::path(config).is_absolute())
        places.userConfig = fs::path(config) / "dyxwin" / "dyxwin.conf";
    else if (const std::string home = homeFolder(); !home.empty())
        places.userConfig = fs::path(home) / ".config" / "dyxwin" / "dyxwin.conf";
    const char* system = std::getenv("DYX_SYSTEM_CONFIG");
    // An empty DYX_SYSTEM_CONFIG counts as unset.
    places.systemConfig = system && *system ? system : "/etc/dyxwin.conf";
    return places;
}

WorkFolderSetting readWorkFolderSetting(const fs::path& file) {
    WorkFolderSetting setting;
    struct stat st {};
    // stat follows links, so a link is judged by the file it names. A missing file, or a path
    // through something that is not a folder, is Absent; any other stat error is Unreadable.
    if (::stat(file.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            setting.kind = WorkFolderSetting::Unreadable;
        return setting;
    }
    // Checked in order and the first failure sets why; the owner may be root or the running user.
    if (!S_ISREG(st.st_mode))
        setting.why = "não é um ficheiro";
    else if (st.st_uid != 0 && st.st_uid != ::getuid())
        setting.why = "pertence a outro utilizador";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        setting.why = "outros utilizadores podem alterá-lo (corrija com: chmod go-w " + file.string() + ")";
    if (!setting.why.empty()) {
        setting.kind = WorkFolderSetting::Unsafe;
        return setting;
    }
    const auto text = readWhole(file);
    if (!text) {
        setting.kind = WorkFolderSetting::Unreadable;
        return setting;
    }
    const auto lines = linesOf(*text);
    const auto found = settingLines(lines);
    // A file without the key gives Absent.
    if (found.empty())
        return setting;
    // The last line of the key counts, as it does in a profile written over by hand.
    setting.folder = parseLine(lines[found.back()]).value;
    // "workfolder =" with nothing after it is treated as no setting.
    setting.kind = setting.folder.empty() ? WorkFolderSetting::Absent : WorkFolderSetting::Set;
    return setting;
}

bool writeWorkFolderSetting(const fs::path& file, const fs::path& folder) {
    const std::string value = folder.string();
    if (value.empty() || value.find_first_of("\r\n") != std::string::npos)
        return false; // a line cannot hold it
    std::error_code ec;
    fs::path target = file;
    // Through a link, the file it names is what gets replaced, not the link.
    if (fs::symlink_status(target, ec).type() == fs::file_type::symlink) {
        // Resolves the chain of links, so the real file is rewritten and the link itself survives.
        target = fs::weakly_canonical(target, ec);
        if (ec)
            return false;
    }
    const fs::path folderOfFile = target.parent_path();
    if (!fs::is_directory(folderOfFile, ec)) {
        // Any error here is ignored; the mkdir below decides, and EEXIST covers a folder made in
        // the meantime.
        fs::create_directories(folderOfFile.parent_path(), ec);
        // The user's own settings: the folder is theirs alone.
        if (::mkdir(folderOfFile.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }

    std::vector<std::string> lines;
    if (fs::exists(target, ec)) {
        const auto text = readWhole(target);
        if (!text)
            return false;
        lines = linesOf(*text);
    } else {
        lines = {"# A pasta do QuorDyx onde o DyxWin trabalha, escolhida neste computador."};
    }
    const auto found = settingLines(lines);
    if (!found.empty()) {
        // Only the last key line is replaced; earlier ones stay but are overridden, since reading
        // takes the last.
        lines[found.back()] = settingLine(value);
    } else {
        // Before the first section, where it counts.
        std::size_t at = lines.size();
        // Any section header, ours included, marks the spot; with no sections the line goes at the
        // end.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (parseLine(lines[i]).kind == ConfigLine::Section) {
                at = i;
                break;
            }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), settingLine(value));
    }
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return os::replaceFileWhole(target, text, 0644);
}

std::vector<std::string> missingHostFiles(const fs::path& folder) {
    std::vector<std::string> missing;
    std::error_code ec;
    for (const char* name : kHostFiles)
        if (!fs::is_regular_file(os::resolveCase(folder, {name}), ec))
            missing.push_back(name);
    return missing;
}

std::string whyNotAWorkFolder(const fs::path& folder) {
    std::error_code ec;
    // The checks run in order and the first failure is reported: a missing folder is named before
    // its files, one missing file gets the singular wording, two or more are joined by inWords.
    if (!folder.is_absolute())
        return "não é um caminho completo (tem de começar por /)";
    if (!fs::is_directory(folder, ec))
        return "a pasta não existe";
    const auto missing = missingHostFiles(folder);
    if (missing.size() == 1)
        return "falta o ficheiro " + missing.front();
    if (!missing.empty())
        return "faltam os ficheiros " + inWords(missing);
    // The program names its files by drive letter: the folder must lie on a drive.
    if (!os::toWinPath(folder))
        return "não fica em nenhuma das unidades de DYX_DRIVES";
    return {};
}

bool enterWorkFolder(const WorkFolderPlaces& places) {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    // When the current folder already holds every host file, no configuration file is read and
    // nothing is written.
    if (!ec && missingHostFiles(here).empty())
        return true;

    std::optional<fs::path> folder;
    // The paths are references into places, which outlives the loop; the user's file is tried
    // before the machine's.
    const struct {
        const fs::path& file;
        std::string where;
    } settings[] = {
        {places.userConfig, "escolhida anteriormente (guardada em " + places.userConfig.string() + ")"},
        {places.systemConfig, "configurada em " + places.systemConfig.string()},
    };
    for (const auto& [file, where] : settings) {
        // Once a folder is found, later files are not even read.
        if (folder || file.empty())
            continue;
        const WorkFolderSetting setting = readWorkFolderSetting(file);
        // A refused or unreadable file is reported and the search goes on with the next one.
        if (setting.kind == WorkFolderSetting::Unsafe || setting.kind == WorkFolderSetting::Unreadable) {
            tellSettingNotRead(file, setting);
            continue;
        }
        if (setting.kind != WorkFolderSetting::Set)
            continue;
        if (const std::string why = whyNotAWorkFolder(setting.folder); !why.empty())
            tellUnusable(setting.folder, where, why);
        else
            folder = fs::path(setting.folder);
    }
    if (!folder) {
        // The picker starts in the current folder, or in the home folder when the current one
        // could not be determined.
        folder = askForWorkFolder(ec ? fs::path(homeFolder()) : here);
        if (!folder) {
            tellHowToSetOne(places.systemConfig);
            return false;
        }
        // Only a picked folder is saved; a folder taken from a file is never rewritten.
        remember(places.userConfig, *folder);
    }
    fs::current_path(*folder, ec);
    if (ec) {
        MSGSTOP("Não foi possível entrar na pasta de trabalho " + folder->string() + ".\r\n\r\n" +
                "O programa irá agora ser encerrado !");
        return false;
    }
    return true;
}

bool enterWorkFolderOfThisUser() {
    return enterWorkFolder(WorkFolderPlaces::ofThisUser());
}

} // namespace dyx
