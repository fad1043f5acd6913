#include "support/files.h"

#include "os/date.h"
#include "os/drive_map.h"
#include "os/drive_type.h"
#include "os/win_path.h"
#include "support/kit.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace dyx {

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::string currentDriveText() {
    const auto letter = os::currentDrive();
    return letter ? std::string{*letter, ':'} : std::string();
}

// Dot names are what Linux hides; they play the part of hidden and system entries.
bool hiddenName(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

struct Listed {
    std::string name;
    fs::directory_entry entry;
};

// The visible entries of a host folder, folders or plain files. The host lists in no
// particular order; like the file systems the program was made for, we give them in
// name order without regard to case, so that every run lists a folder the same way.
std::vector<Listed> listFolder(const fs::path& folder, bool folders) {
    std::vector<Listed> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (hiddenName(name))
            continue;
        std::error_code typeEc;
        const bool wanted = folders ? it->is_directory(typeEc) : it->is_regular_file(typeEc);
        if (wanted && !typeEc)
            out.push_back({std::move(name), *it});
    }
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
        const std::string fa = os::foldName(a.name), fb = os::foldName(b.name);
        return fa != fb ? fa < fb : a.name < b.name;
    });
    return out;
}

struct Folder {
    std::string win;
    fs::path host;
    size_t parent;
    std::optional<fs::path> real; // where it really lies, worked out only when a link asks
};
constexpr size_t noParent = static_cast<size_t>(-1);

const fs::path& realPath(Folder& f) {
    if (!f.real) {
        std::error_code ec;
        f.real = fs::canonical(f.host, ec);
        if (ec)
            f.real = f.host;
    }
    return *f.real;
}

// A linked folder that leads back to the folder it stands in, or to one above it, would
// make the walk endless; such a link is not followed.
bool leadsBack(std::vector<Folder>& folders, size_t parent, const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    if (ec)
        return true;
    for (size_t i = parent; i != noParent; i = folders[i].parent)
        if (realPath(folders[i]) == target)
            return true;
    return false;
}

// The folders of TREE with their host paths, sorted.
std::vector<Folder> walkTree(const std::optional<std::string>& start) {
    std::string root = start.value_or(currentDriveText());
    if (root.size() < 2 || root[1] != ':')
        root = currentDriveText() + root;

    std::vector<Folder> folders{{root, os::toHostPath(root).value_or(fs::path()), noParent, std::nullopt}};
    // Breadth first: the list grows while we go through it.
    for (size_t i = 0; i < folders.size(); ++i) {
        if (folders[i].host.empty())
            continue;
        const std::string prefix = folderPrefix(folders[i].win);
        for (const auto& sub : listFolder(folders[i].host, true)) {
            std::error_code ec;
            if (sub.entry.is_symlink(ec) && leadsBack(folders, i, sub.entry.path()))
                continue;
            folders.push_back({prefix + sub.name, sub.entry.path(), i, std::nullopt});
        }
    }
    std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) { return a.win < b.win; });
    return folders;
}

DirEntry entryOf(const std::string& name, const fs::directory_entry& file) {
    DirEntry e;
    e.name = name;
    std::error_code ec;
    e.size = static_cast<std::uint64_t>(file.file_size(ec));
    if (ec)
        e.size = 0;
    const auto changed = file.last_write_time(ec);
    if (!ec) {
        const std::time_t t = std::chrono::system_clock::to_time_t(
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(changed)));
        // One thread runs everything, so the shared result of localtime is safe here.
        if (const std::tm* tm = std::localtime(&t)) {
            e.date = os::Date(tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday);
            e.time = os::twoDigits(tm->tm_hour) + ":" + os::twoDigits(tm->tm_min) + ":" +
                     os::twoDigits(tm->tm_sec);
        }
    }
    // The host keeps no archive bit; a file is taken as changed since its last backup,
    // which is what Windows says of nearly every working file.
    const auto perms = file.status(ec).permissions();
    e.attributes = (!ec && (perms & fs::perms::owner_write) == fs::perms::none) ? "RA" : "A";
    return e;
}

// The mask, read as Windows reads it: "*" before a "." stops at the name's last dot, a
// "." before "*", "?" or the end also matches the end of a name without a dot, and "?"
// matches nothing where the name reaches a dot or its end.
enum class MaskToken { Star, StarToLastDot, AnyOne, DotOrEnd, Literal };
struct MaskPart {
    MaskToken kind;
    char c = 0;
};

std::vector<MaskPart> tokenize(std::string_view mask) {
    std::vector<MaskPart> out;
    for (size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        const char next = i + 1 < mask.size() ? mask[i + 1] : '\0';
        if (c == '*')
            out.push_back({next == '.' ? MaskToken::StarToLastDot : MaskToken::Star});
        else if (c == '?')
            out.push_back({MaskToken::AnyOne});
        else if (c == '.' && (next == '\0' || next == '*' || next == '?'))
            out.push_back({MaskToken::DotOrEnd});
        else
            out.push_back({MaskToken::Literal, c});
    }
    return out;
}

// Steps over one UTF-8 character.
size_t nextChar(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

bool matchFrom(std::string_view name, size_t i, const std::vector<MaskPart>& mask, size_t j, size_t lastDot) {
    if (j == mask.size())
        return i == name.size();
    switch (mask[j].kind) {
    case MaskToken::Star:
    case MaskToken::StarToLastDot: {
        const size_t limit =
            mask[j].kind == MaskToken::StarToLastDot && lastDot != std::string_view::npos && lastDot >= i
                ? lastDot
                : name.size();
        for (size_t k = i;; k = nextChar(name, k)) {
            if (matchFrom(name, k, mask, j + 1, lastDot))
                return true;
            if (k >= limit)
                return false;
        }
    }
    case MaskToken::AnyOne:
        if (i == name.size() || name[i] == '.') {
            while (j < mask.size() && mask[j].kind == MaskToken::AnyOne)
                ++j;
            return matchFrom(name, i, mask, j, lastDot);
        }
        return matchFrom(name, nextChar(name, i), mask, j + 1, lastDot);
    case MaskToken::DotOrEnd:
        if (i == name.size())
            return matchFrom(name, i, mask, j + 1, lastDot);
        return name[i] == '.' && matchFrom(name, i + 1, mask, j + 1, lastDot);
    case MaskToken::Literal:
        return i < name.size() && name[i] == mask[j].c && matchFrom(name, i + 1, mask, j + 1, lastDot);
    }
    return false;
}

bool isRoot(std::string_view root, char& letter) {
    const bool form = (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'))) &&
                      root[1] == ':' && std::isalpha(static_cast<unsigned char>(root[0]));
    if (form)
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    return form;
}

} // namespace

std::string folderPrefix(std::string_view folder) {
    std::string out(folder);
    if (out.size() > 2 && out.back() != '\\')
        out += '\\';
    return out;
}

std::string FULLDIR(std::string_view subPath) {
    const auto letter = os::currentDrive();
    if (!letter)
        return {};
    std::string out{*letter, ':', '\\'};
    out += os::currentFolder();
    const std::string_view sub = trimBlanks(subPath);
    if (sub.empty())
        return out;
    // At the root the drive's own "\" already separates; a second one would not.
    const bool separated = out.back() == '\\';
    if (sub.front() == '\\')
        out += separated ? sub.substr(1) : sub;
    else
        out += separated ? std::string(sub) : "\\" + std::string(sub);
    return out;
}

std::vector<std::string> TREE(const std::optional<std::string>& start) {
    std::vector<std::string> out;
    for (auto& f : walkTree(start))
        out.push_back(std::move(f.win));
    return out;
}

std::vector<std::string> DIRTREE(std::string_view folder) {
    std::vector<std::string> out;
    const auto host = os::toHostPath(folderPrefix(folder));
    if (!host)
        return out;
    for (auto& sub : listFolder(*host, true))
        out.push_back(std::move(sub.name));
    return out;
}

std::vector<DirEntry> SUBDIRECTO(std::string_view folder, std::string_view mask) {
    std::vector<DirEntry> out;
    for (const auto& f : walkTree(std::string(folder))) {
        if (f.host.empty())
            continue;
        // Named by the same rule as TREE's folders, so that "C:" stays the current
        // folder of C and a folder given with a final "\" gets no second one.
        const std::string prefix = folderPrefix(f.win);
        for (const auto& file : listFolder(f.host, false))
            if (matchesMask(file.name, mask))
                out.push_back(entryOf(prefix + file.name, file.entry));
    }
    return out;
}

std::vector<std::string> WHERE(std::string_view file, const std::vector<std::string>& folders) {
    std::vector<std::string> out;
    for (const auto& folder : folders) {
        const auto host = os::toHostPath(folderPrefix(folder) + std::string(file));
        std::error_code ec;
        if (host && fs::is_regular_file(*host, ec))
            out.push_back(folder);
    }
    return out;
}

std::vector<std::string> WHEREIS(std::string_view file, const std::optional<std::string>& start) {
    return WHERE(file, TREE(start));
}

std::vector<std::string> GETLOCALDRIVES() {
    const auto letters = os::drives().existingLetters();
    // The drive strings come as roots of three characters, each ended by a zero, and a
    // last zero, in a buffer of 78 characters; when they do not fit, no drive at all is
    // given rather than a part of them.
    constexpr size_t buffer = 78;
    if (letters.size() * 4 + 1 > buffer)
        return {};
    std::vector<std::string> roots;
    for (char l : letters)
        roots.push_back(std::string{l, ':', '\\'});
    return roots;
}

std::vector<std::string> ADRIVES() {
    std::vector<std::string> out;
    for (const auto& root : GETLOCALDRIVES())
        out.push_back(root.substr(0, 1));
    return out;
}

std::string driveTypeText(int systemType, std::string_view root) {
    switch (systemType) {
    case 0:
        return "";
    case 1:
        return std::string(root) + " does not exist";
    case 2:
        return "Removable Media";
    case 3:
        return "Hard Drive";
    case 4:
        return "Network Drive";
    case 5:
        return "CD ROM Drive";
    case 6:
        return "RAM Drive";
    default:
        return std::string(root);
    }
}

std::string GETDRIVETYPE(std::string_view root) {
    char letter = 0;
    const os::DriveKind kind = isRoot(root, letter) ? os::driveKind(letter) : os::DriveKind::NoRoot;
    return driveTypeText(static_cast<int>(kind), root);
}

void FLUSHMEM(int count) {
    for (int i = 0; i < count; ++i) {
        SYSWAIT(0.02);
        SYSREFRESH();
    }
}

bool matchesMask(std::string_view name, std::string_view mask) {
    const std::string n = os::foldName(name);
    const std::string m = os::foldName(mask);
    if (m.empty())
        return false;
    return matchFrom(n, 0, tokenize(m), 0, n.rfind('.'));
}

} // namespace dyx
