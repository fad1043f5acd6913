/*
 * Converts between Windows-style paths on the drive map's letters and host paths. splitWinPath
 * breaks a path into a drive, whether it is rooted, and its names. toHostPath resolves those names
 * against the drive's folder and the current folder, then resolveCase matches each name to a host
 * entry without regard to case, through foldName. toWinPath and currentFolder go the other way,
 * naming the folders below a drive's root.
 */
#include "os/win_path.h"

#include "os/drive_map.h"

#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace dyx::os {

WinPathParts splitWinPath(std::string_view path) {
    WinPathParts parts;
    // Only a letter followed by a colon counts as a drive: c:\x gives drive C and leaves \x, while
    // 1:x keeps all its text as one name.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        parts.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        path.remove_prefix(2);
    }
    auto isSep = [](char c) { return c == '\\' || c == '/'; };
    parts.rooted = !path.empty() && isSep(path.front());
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && isSep(path[i]))
            ++i;
        size_t j = i;
        while (j < path.size() && !isSep(path[j]))
            ++j;
        if (j > i)
            parts.components.emplace_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

namespace {

fs::path hostCurrentFolder() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? fs::path() : normalFolder(cwd);
}

std::vector<std::string> namesBelow(const fs::path& root, const fs::path& inner) {
    std::vector<std::string> names;
    // lexically_relative gives "." when inner is the root itself; skipping it makes the drive root
    // give no names.
    for (const auto& part : inner.lexically_relative(root))
        if (!part.empty() && part != ".")
            names.push_back(part.string());
    return names;
}

// Decodes one UTF-8 code point at s[i]; invalid bytes stand for themselves.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Only two-byte sequences (a lead byte 110xxxxx followed by 10xxxxxx) are decoded. ASCII,
    // longer sequences and a lead byte without its continuation pass one byte at a time.
    if (b < 0x80 || i + 1 >= s.size() || (b & 0xE0) != 0xC0) {
        ++i;
        return b;
    }
    const auto c = static_cast<unsigned char>(s[i + 1]);
    if ((c & 0xC0) != 0x80) {
        ++i;
        return b;
    }
    i += 2;
    return (static_cast<char32_t>(b & 0x1F) << 6) | (c & 0x3F);
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else {
        // Every value that reaches here is below 0x800, so two bytes hold it: 0xC9 becomes C3 89.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string foldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t cp = nextCodePoint(name, i);
        // Upper-cases ASCII and the Latin-1 letters from à to þ, except ÷ at 0xF7, by subtracting
        // 0x20: é (0xE9) becomes É (0xC9). ÿ and other letters keep their case.
        if (cp >= 'a' && cp <= 'z')
            cp -= 0x20;
        else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)
            cp -= 0x20;
        appendUtf8(out, cp);
    }
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    return foldName(a) == foldName(b);
}

fs::path resolveCase(const fs::path& base, const std::vector<std::string>& names) {
    fs::path p = base;
    bool searching = true; // once a name is missing, nothing below it can exist
    for (const auto& name : names) {
        std::error_code ec;
        // The folder is scanned only when a name is missing as written, and the first entry whose
        // folded name matches is taken. When none matches, the name is kept as given, and the
        // names after it are appended without a search.
        if (searching && !fs::exists(p / name, ec)) {
            searching = false;
            const std::string wanted = foldName(name);
            for (const auto& entry : fs::directory_iterator(p, ec)) {
                const std::string found = entry.path().filename().string();
                if (foldName(found) == wanted) {
                    p /= found;
                    searching = true;
                    break;
                }
            }
            if (searching)
                continue;
        }
        p /= name;
    }
    return p;
}

std::optional<char> currentDrive() {
    return drives().driveOf(hostCurrentFolder());
}

std::string currentFolder() {
    const auto letter = currentDrive();
    if (!letter)
        return {};
    std::string out;
    // Names are joined with backslashes, with no drive and no leading separator, so the drive root
    // gives an empty text.
    for (const auto& name : namesBelow(*drives().folder(*letter), hostCurrentFolder())) {
        if (!out.empty())
            out += '\\';
        out += name;
    }
    return out;
}

std::optional<fs::path> toHostPath(std::string_view winPath) {
    const WinPathParts parts = splitWinPath(winPath);
    const auto current = currentDrive();
    // A path without a letter uses the current drive; with neither, or with an unmapped letter,
    // there is no host path.
    const char letter = parts.drive ? parts.drive : current.value_or('\0');
    if (!letter || !drives().exists(letter))
        return std::nullopt;
    const fs::path root = *drives().folder(letter);

    std::vector<std::string> names;
    // A relative path on the current drive starts from the current folder's names below the root;
    // a rooted path, or one on another drive, starts at the root.
    if (!parts.rooted && current && letter == *current)
        names = namesBelow(root, hostCurrentFolder());
    for (const auto& name : parts.components) {
        if (name == ".")
            continue;
        // A .. at the root is dropped, so C:\..\x gives x below C's folder.
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    return resolveCase(root, names);
}

std::optional<std::string> toWinPath(const fs::path& hostPath) {
    const fs::path p = normalFolder(hostPath);
    const auto letter = drives().driveOf(p);
    if (!letter)
        return std::nullopt;
    // The result always begins with the letter, a colon and a backslash, so the drive's own folder
    // gives D:\.
    std::string out{*letter, ':', '\\'};
    bool first = true;
    for (const auto& name : namesBelow(*drives().folder(*letter), p)) {
        if (!first)
            out += '\\';
        out += name;
        first = false;
    }
    return out;
}

} // namespace dyx::os
