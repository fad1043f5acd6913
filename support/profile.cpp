#include "support/profile.h"

#include "core/cp1252.h"
#include "os/file_sync.h"
#include "os/process_state.h"
#include "os/win_path.h"
#include "support/kit.h"
#include "support/messages.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace dyx {

namespace {

constexpr const char* kCaption = " Ficheiro INI";
constexpr std::string_view kCrLf = "\r\n";

// ---------------------------------------------------------------------------------
// Module state: the default file and the one cached file, for the whole run.

struct Cache {
    std::string defaultFile = ".\\VORDAX70.INI";
    bool held = false;
    std::string name; ///< the file name as the program gave it, ".INI" rule applied
    fs::path folder;  ///< the current folder when it was loaded: a relative name means another file elsewhere
    std::string bytes; ///< the whole file, Windows-1252, exactly as on disk
};

Cache& cache() {
    return os::processPart<Cache>();
}

fs::path currentHostFolder() {
    std::error_code ec;
    return fs::current_path(ec);
}

std::string completeName(std::string name) {
    if (name.find('.') == std::string::npos)
        name += ".INI";
    return name;
}

bool isCached(const std::string& name) {
    const Cache& c = cache();
    return c.held && os::sameName(name, c.name) && currentHostFolder() == c.folder;
}

void hold(const std::string& name, std::string bytes) {
    Cache& c = cache();
    c.held = true;
    c.name = name;
    c.folder = currentHostFolder();
    c.bytes = std::move(bytes);
}

// ---------------------------------------------------------------------------------
// Files. A rewrite never truncates the profile in place: the new text goes to a
// temporary file in the same folder, reaches the disk, and is renamed over the old one,
// so a crash or a full disk leaves either the old profile or the new one.

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::optional<std::string> readAll(int fd) {
    std::string out;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return out;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt; // a folder opens, but does not read
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

std::optional<std::string> readFile(const fs::path& path, int mode) {
    Fd fd(::open(path.c_str(), mode | O_CLOEXEC));
    if (!fd.ok())
        return std::nullopt;
    return readAll(fd.get());
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool replaceFile(fs::path target, std::string_view bytes) {
    // Through a link, the file it names is what gets replaced, not the link.
    std::error_code ec;
    if (fs::symlink_status(target, ec).type() == fs::file_type::symlink) {
        target = fs::weakly_canonical(target, ec);
        if (ec)
            return false;
    }

    // A profile that exists but may not be written stays as it is, even though the
    // folder would let us rename a new one over it.
    mode_t mode = newFileMode();
    {
        Fd existing(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (!existing.ok() && errno != ENOENT)
            return false;
        struct stat st {};
        if (existing.ok() && ::fstat(existing.get(), &st) == 0)
            mode = st.st_mode & 07777;
    }

    return os::replaceFileWhole(target, bytes, mode);
}

bool createEmpty(const fs::path& path) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return fd.ok();
}

// ---------------------------------------------------------------------------------
// The text: lines end with CR LF and nothing else; the last line may lack it.

struct Line {
    size_t begin; ///< first byte
    size_t end;   ///< one past the last byte before CR LF
    size_t next;  ///< first byte of the next line (the text's size for the last one)
};

std::vector<Line> linesOf(std::string_view t) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < t.size()) {
        const size_t e = t.find(kCrLf, pos);
        if (e == std::string_view::npos) {
            lines.push_back({pos, t.size(), t.size()});
            break;
        }
        lines.push_back({pos, e, e + 2});
        pos = e + 2;
    }
    return lines;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

size_t firstNonBlank(std::string_view t, const Line& l) {
    size_t i = l.begin;
    while (i < l.end && isBlank(t[i]))
        ++i;
    return i;
}

bool isEmptyLine(std::string_view t, const Line& l) {
    return firstNonBlank(t, l) == l.end;
}

// Any line that begins with "[" ends the section before it, even a malformed one.
bool isHeader(std::string_view t, const Line& l) {
    const size_t i = firstNonBlank(t, l);
    return i < l.end && t[i] == '[';
}

std::optional<std::string_view> headerName(std::string_view t, const Line& l) {
    if (!isHeader(t, l))
        return std::nullopt;
    size_t last = l.end;
    while (last > l.begin && isBlank(t[last - 1]))
        --last;
    const size_t open = firstNonBlank(t, l);
    if (last - open < 2 || t[last - 1] != ']')
        return std::nullopt;
    return t.substr(open + 1, last - 1 - (open + 1));
}

bool sameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperCp1252(static_cast<unsigned char>(a[i])) != upperCp1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct Section {
    std::optional<size_t> header; ///< line of the header; none for the lines before the first header
    size_t body;                  ///< first line after the header
    size_t end;                   ///< the next header line, or the number of lines
};

std::optional<Section> findSection(std::string_view t, const std::vector<Line>& lines,
                                   std::string_view name) {
    auto nextHeader = [&](size_t from) {
        while (from < lines.size() && !isHeader(t, lines[from]))
            ++from;
        return from;
    };
    if (name.empty())
        return Section{std::nullopt, 0, nextHeader(0)};
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto found = headerName(t, lines[i]);
        if (found && sameFolded(*found, name))
            return Section{i, i + 1, nextHeader(i + 1)};
    }
    return std::nullopt;
}

// Where the value of the key begins on its line, when the line holds that key.
std::optional<size_t> valueStart(std::string_view t, const Line& l, std::string_view key) {
    const size_t k = firstNonBlank(t, l);
    if (l.end - k <= key.size() || t[k + key.size()] != '=' || !sameFolded(t.substr(k, key.size()), key))
        return std::nullopt;
    return k + key.size() + 1;
}

// Only inside the key's own section: a key missing there is missing, even when a later
// section holds one of the same name.
std::optional<size_t> findKey(std::string_view t, const std::vector<Line>& lines, const Section& s,
                              std::string_view key) {
    if (key.empty())
        return std::nullopt;
    for (size_t i = s.body; i < s.end; ++i)
        if (valueStart(t, lines[i], key))
            return i;
    return std::nullopt;
}

std::string terminated(std::string t) {
    if (!t.empty() && !t.ends_with(kCrLf))
        t += kCrLf;
    return t;
}

std::string headerLine(std::string_view section) {
    return "[" + std::string(section) + "]" + std::string(kCrLf);
}

std::string entryLine(std::string_view key, std::string_view value) {
    return std::string(key) + "=" + std::string(value) + std::string(kCrLf);
}

// A file written from nothing starts with its header and holds at most the one entry.
std::string freshText(std::string_view section, std::string_view key,
                      const std::optional<std::string>& value) {
    std::string t;
    if (!section.empty())
        t += headerLine(section);
    if (!key.empty() && value)
        t += entryLine(key, *value);
    return t;
}

// The text after a write, or nothing when the write changes nothing. Arguments are
// Windows-1252 bytes; a missing key means the whole section, a missing value the key.
std::optional<std::string> edited(const std::string& t, std::string_view section,
                                  const std::optional<std::string>& key,
                                  const std::optional<std::string>& value) {
    const auto lines = linesOf(t);
    const auto s = findSection(t, lines, section);
    const auto startOf = [&](size_t line) { return line < lines.size() ? lines[line].begin : t.size(); };

    if (!s) {
        if (!key || !value)
            return std::nullopt;
        // An empty file has no section to keep apart from the new one.
        if (t.empty())
            return freshText(section, *key, value);
        std::string out = terminated(t) + std::string(kCrLf) + headerLine(section) + std::string(kCrLf);
        if (!key->empty())
            out += entryLine(*key, *value);
        return out;
    }

    if (!key) {
        std::string out = t;
        const size_t from = s->header ? lines[*s->header].begin : 0;
        out.erase(from, startOf(s->end) - from);
        return out;
    }

    const auto at = findKey(t, lines, *s, *key);
    if (!at) {
        if (!value || key->empty())
            return std::nullopt;
        if (s->end == lines.size())
            return terminated(t) + entryLine(*key, *value);
        // Right after the section's last line that holds something, so the empty lines
        // that set the next header apart stay before it.
        size_t pos = s->header ? lines[*s->header].next : 0;
        for (size_t i = s->body; i < s->end; ++i)
            if (!isEmptyLine(t, lines[i]))
                pos = lines[i].next;
        std::string out = t;
        out.insert(pos, entryLine(*key, *value));
        return out;
    }

    const Line& l = lines[*at];
    std::string out = t;
    if (!value)
        out.erase(l.begin, l.next - l.begin);
    else {
        const size_t v = *valueStart(t, l, *key);
        out.replace(v, l.end - v, *value);
    }
    return out;
}

// ---------------------------------------------------------------------------------
// Arguments.

bool textOrNil(const Value& v) {
    return v.isNil() || v.isText();
}

std::optional<std::string> ansi(const Value& v) {
    if (!v.isText())
        return std::nullopt;
    return utf8ToCp1252(v.text());
}

std::string fileOf(const Value& file) {
    return file.isText() ? completeName(file.text()) : cache().defaultFile;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// Whole numbers of up to eight places; the sign takes a place.
std::string wholeText(double n) {
    if (!std::isfinite(n))
        return std::string(8, '*');
    const double r = std::round(n); // halves away from zero
    if (r == 0)
        return "0";
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    const std::string s = buf;
    return s.size() > 8 ? std::string(8, '*') : s;
}

// The shortest decimal that reads back as the same number, never in exponent form.
std::string decimalText(double n) {
    if (n == 0)
        return "0";
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

double digitsNumber(std::string_view s) {
    std::string digits;
    for (const char c : s)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits.empty() ? 0 : std::strtod(digits.c_str(), nullptr);
}

double decimalNumber(std::string_view s) {
    std::string t = trimmed(s);
    std::string_view v = t;
    if (v.starts_with('+'))
        v.remove_prefix(1);
    if (v.empty() || v.find_first_of("0123456789") == std::string_view::npos)
        return 0;
    double n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr == v.data() + v.size() ? n : 0;
}

// ---------------------------------------------------------------------------------

// The cached text of the file, read from disk unless the file is the cached one.
const std::string* loadForRead(const std::string& name) {
    if (isCached(name))
        return &cache().bytes;
    const auto host = os::toHostPath(name);
    auto bytes = host ? readFile(*host, O_RDONLY) : std::nullopt;
    if (!bytes) {
        MSGINFO("Erro na abertura do ficheiro " + name, kCaption);
        return nullptr;
    }
    hold(name, std::move(*bytes));
    SYSREFRESH();
    return &cache().bytes;
}

bool write(const std::string& name, std::string_view section, const std::optional<std::string>& key,
           const std::optional<std::string>& value) {
    const auto host = os::toHostPath(name);
    std::optional<std::string> after;
    if (isCached(name)) {
        after = edited(cache().bytes, section, key, value);
    } else if (auto before = host ? readFile(*host, O_RDWR) : std::nullopt) {
        hold(name, std::move(*before));
        SYSREFRESH();
        after = edited(cache().bytes, section, key, value);
    } else {
        after = freshText(section, key.value_or(""), value);
    }
    if (!after)
        return true;
    // On failure the cache keeps the text it had, which is still what the disk holds.
    if (!host || !replaceFile(*host, *after)) {
        MSGINFO("Erro na criação do ficheiro " + name, kCaption);
        return false;
    }
    hold(name, std::move(*after));
    SYSREFRESH();
    return true;
}

} // namespace

std::string INI_SET(const Value& file) {
    Cache& c = cache();
    if (file.isText())
        c.defaultFile = completeName(file.text());
    std::error_code ec;
    const auto host = os::toHostPath(c.defaultFile);
    if (host && !fs::exists(*host, ec) && createEmpty(*host))
        SYSREFRESH();
    return c.defaultFile;
}

void INI_CLEAR() {
    Cache& c = cache();
    c.held = false;
    c.name.clear();
    c.bytes.clear();
}

Value INI_READ(const Value& section, const Value& key, const Value& defaultValue, const Value& file,
               const Value& writeDefault) {
    if (!section.isText() || !textOrNil(key) || !textOrNil(defaultValue) || !textOrNil(file) ||
        !(writeDefault.isNil() || writeDefault.isLogical()))
        return Nil{};
    const std::string name = fileOf(file);
    const std::string* text = loadForRead(name);
    if (!text)
        return Nil{};
    const std::string sectionBytes = *ansi(section);
    const auto lines = linesOf(*text);
    const auto s = findSection(*text, lines, sectionBytes);

    if (s && key.isText()) {
        const std::string keyBytes = *ansi(key);
        if (const auto at = findKey(*text, lines, *s, keyBytes)) {
            const Line& l = lines[*at];
            const size_t v = *valueStart(*text, l, keyBytes);
            return cp1252ToUtf8(std::string_view(*text).substr(v, l.end - v));
        }
    } else if (s) {
        // A line without "=" is not an entry; it is passed over like an empty line.
        Array entries;
        for (size_t i = s->body; i < s->end; ++i) {
            const Line& l = lines[i];
            const size_t k = firstNonBlank(*text, l);
            const size_t eq = text->find('=', k);
            if (eq >= l.end)
                continue;
            entries.push_back(Array{cp1252ToUtf8(std::string_view(*text).substr(k, eq - k)),
                                    cp1252ToUtf8(std::string_view(*text).substr(eq + 1, l.end - eq - 1))});
        }
        return entries;
    }
    if (key.isNil())
        return Nil{};
    const bool writeIt = writeDefault.isNil() || writeDefault.logical();
    if (writeIt && defaultValue.isText())
        INI_WRITE(section, key, defaultValue, name);
    return defaultValue;
}

Value INI_READC(const Value& section, const Value& key, const Value& defaultValue, const Value& file,
                const Value& writeDefault) {
    return INI_READ(section, key, defaultValue, file, writeDefault);
}

bool INI_WRITE(const Value& section, const Value& key, const Value& value, const Value& file) {
    if (!section.isText() || !textOrNil(key) || !textOrNil(value) || !textOrNil(file))
        return false;
    return write(fileOf(file), *ansi(section), ansi(key), ansi(value));
}

namespace {

bool readArgsValid(const Value& section, const Value& key, const Value& file, const Value& writeDefault) {
    return section.isText() && key.isText() && textOrNil(file) &&
           (writeDefault.isNil() || writeDefault.isLogical());
}

// The stored text of a key whose default was given in its stored form; nothing when
// the file cannot be read.
std::optional<std::string> readStored(const Value& section, const Value& key, const Value& storedDefault,
                                      const Value& file, const Value& writeDefault) {
    const Value v = INI_READ(section, key, storedDefault, file, writeDefault);
    return v.isText() ? std::optional<std::string>(v.text()) : std::nullopt;
}

} // namespace

double NINI_READ(const Value& section, const Value& key, const Value& defaultNumber, const Value& file,
                 const Value& writeDefault) {
    if (!readArgsValid(section, key, file, writeDefault) ||
        !(defaultNumber.isNil() || defaultNumber.isNumber()))
        return 0;
    const Value stored = defaultNumber.isNil() ? Value() : Value(wholeText(defaultNumber.number()));
    return digitsNumber(readStored(section, key, stored, file, writeDefault).value_or(""));
}

bool NINI_WRITE(const Value& section, const Value& key, const Value& number, const Value& file) {
    if (!(number.isNil() || number.isNumber()))
        return false;
    return INI_WRITE(section, key, number.isNil() ? Value() : Value(wholeText(number.number())), file);
}

double INI_READN(const Value& section, const Value& key, const Value& defaultNumber, const Value& file,
                 const Value& writeDefault) {
    if (!readArgsValid(section, key, file, writeDefault) ||
        !(defaultNumber.isNil() || defaultNumber.isNumber()))
        return 0;
    const Value stored = defaultNumber.isNil() ? Value() : Value(decimalText(defaultNumber.number()));
    return decimalNumber(readStored(section, key, stored, file, writeDefault).value_or(""));
}

bool INI_READL(const Value& section, const Value& key, const Value& defaultLogical, const Value& file,
               const Value& writeDefault) {
    if (!readArgsValid(section, key, file, writeDefault) ||
        !(defaultLogical.isNil() || defaultLogical.isLogical()))
        return false;
    const Value stored = defaultLogical.isNil() ? Value() : Value(defaultLogical.logical() ? "1" : "0");
    return trimmed(readStored(section, key, stored, file, writeDefault).value_or("")) == "1";
}

bool INI_WRITEX(const Value& section, const Value& key, const Value& value, const Value& file) {
    Value stored;
    if (value.isText()) {
        std::string t = value.text();
        t.erase(t.find_last_not_of(' ') + 1);
        stored = t;
    } else if (value.isNumber()) {
        stored = decimalText(value.number());
    } else if (value.isLogical()) {
        stored = value.logical() ? "1" : "0";
    } else if (!value.isNil()) {
        return false;
    }
    return INI_WRITE(section, key, stored, file);
}

} // namespace dyx
