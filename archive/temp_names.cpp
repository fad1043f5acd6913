/*
 * Makes, recognises and sweeps away hidden temporary names of the form "." + target name + "." +
 * six-letter kind tag + "-" + 12 lowercase hex digits. temporaryFileName and createTemporaryBeside
 * build names with randomHex. parse is the one reader of that form, and temporaryKindOf,
 * isTemporaryFor and removeLeftovers all rely on it. Any change to the tags or the digit count
 * must be made on both sides at once.
 */
#include "archive/temp_names.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dyx::archive {

namespace {

constexpr std::size_t kHexDigits = 12;

const char* tagOf(TempKind kind) {
    switch (kind) {
    case TempKind::Writing:
        return "dyxtmp";
    case TempKind::Staged:
        return "dyxnew";
    case TempKind::SetAside:
        return "dyxold";
    }
    // Reached only for a value outside the enum, which then gets the Writing tag.
    return "dyxtmp";
}

// Each thread draws from a generator of its own, seeded from the system's random source
// the first time it asks, so that names may be made on any thread at once.
std::string randomHex() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char hex[24];
    // Masking to 48 bits makes "%012llx" print exactly 12 digits, always lowercase, which is what
    // parse expects.
    std::snprintf(hex, sizeof hex, "%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    return hex;
}

// Uppercase is refused: randomHex never makes it, so such a name is not one of ours.
bool lowerHex(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// ".NAME.dyxnew-0123456789ab": the name it stands for and its kind.
struct Parsed {
    std::string_view name;
    TempKind kind;
};

std::optional<Parsed> parse(std::string_view file) {
    // "." + at least one character + "." + tag (6) + "-" + 12 hex digits
    constexpr std::size_t kTail = 1 + 6 + 1 + kHexDigits;
    // kTail is 20, so the shortest accepted name is 22 characters: the dot, one name character and
    // the tail, as in ".A.dyxnew-0123456789ab".
    if (file.size() < 2 + kTail || file.front() != '.')
        return std::nullopt;
    // Tail layout: [0] '.', [1..6] tag, [7] '-', [8..19] hex digits.
    const std::string_view tail = file.substr(file.size() - kTail);
    if (tail[0] != '.' || tail[7] != '-' || !lowerHex(tail.substr(8)))
        return std::nullopt;
    for (TempKind kind : {TempKind::Writing, TempKind::Staged, TempKind::SetAside})
        if (tail.substr(1, 6) == tagOf(kind))
            return Parsed{file.substr(1, file.size() - 1 - kTail), kind};
    return std::nullopt;
}

} // namespace

std::string temporaryFileName(std::string_view name, TempKind kind) {
    return "." + std::string(name) + "." + tagOf(kind) + "-" + randomHex();
}

int createTemporaryBeside(const fs::path& target, TempKind kind, fs::path& made) {
    // Only a name clash (EEXIST) draws a new name; any other open error returns -1 at once. After
    // 100 clashes errno is still EEXIST, and `made` holds the last name tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = target.parent_path() / temporaryFileName(target.filename().string(), kind);
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

std::optional<TempKind> temporaryKindOf(std::string_view fileName) {
    const auto parsed = parse(fileName);
    if (!parsed)
        return std::nullopt;
    return parsed->kind;
}

bool isTemporaryFor(const fs::path& temp, const fs::path& target, TempKind kind) {
    const std::string name = temp.filename().string();
    const auto parsed = parse(name);
    // The folders are compared as written, not resolved, so the same folder spelt two ways does
    // not match.
    return parsed && parsed->kind == kind && parsed->name == target.filename().string() &&
           temp.parent_path() == target.parent_path();
}

LeftoverSweep removeLeftovers(const fs::path& folder, bool below, unsigned kinds) {
    LeftoverSweep sweep;
    std::error_code ec;
    const auto take = [&](const fs::directory_entry& e) {
        std::error_code fileEc;
        // Only plain files: a folder or a link of that name is not ours to remove.
        if (!e.is_regular_file(fileEc) || e.is_symlink(fileEc))
            return;
        const auto kind = temporaryKindOf(e.path().filename().string());
        if (!kind || !(kinds & kindBit(*kind)))
            return;
        std::error_code sizeEc;
        // The size is read before removal. A file whose size cannot be read still counts, but adds
        // no bytes.
        const auto size = e.file_size(sizeEc);
        if (fs::remove(e.path(), fileEc)) {
            ++sweep.files;
            sweep.bytes += sizeEc ? 0 : size;
        }
    };
    if (below) {
        // An error opening or advancing either iterator ends the sweep quietly, keeping what was
        // removed so far.
        for (auto it =
                 fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            take(*it);
    } else {
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            take(*it);
    }
    return sweep;
}

} // namespace dyx::archive
