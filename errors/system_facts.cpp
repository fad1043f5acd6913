/*
 * Gathers the machine and program facts the error report shows, from Linux sources: /proc/cpuinfo
 * and uname for the processor, sysconf for physical memory, os-release and the kernel release for
 * the system, glibc's allocator statistics for memory in use, and /proc/self/exe for the program's
 * path and size. parseCpuInfo and osFacts take text, so sample input can be fed to them, and
 * readCpu and readOs supply them with the real files. When a source is missing or fails, its fact
 * comes back empty or absent.
 */
#include "errors/system_facts.h"

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace dyx::errors {

namespace {

// Empty or all-blank input gives empty text, since find_first_not_of then returns npos; otherwise
// the span from the first to the last non-blank, so " a b \n" gives "a b".
std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// When the file cannot be opened, nothing is read and the result is empty text; readOs relies on
// that to try its second path.
std::string readWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// "key : value" lines of one block; the first block is the first processor.
std::optional<std::string> field(std::string_view block, std::string_view key) {
    // Reads the block line by line, and the first line whose part before its first colon trims to
    // the key wins; a line without a colon is skipped. "model name\t: X" gives "X".
    std::size_t at = 0;
    while (at < block.size()) {
        auto end = block.find('\n', at);
        if (end == std::string_view::npos)
            end = block.size();
        const std::string_view line = block.substr(at, end - at);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && trim(line.substr(0, colon)) == key)
            return trim(line.substr(colon + 1));
        at = end + 1;
    }
    return std::nullopt;
}

} // namespace

CpuFacts parseCpuInfo(std::string_view cpuinfo) {
    // Only the text before the first blank line counts, so fields of later processors never stand
    // in for the first one's.
    const auto blank = cpuinfo.find("\n\n");
    const std::string_view first = blank == std::string_view::npos ? cpuinfo : cpuinfo.substr(0, blank);
    CpuFacts cpu;
    // The first key present in the block wins, so "model name" is taken over the other three when
    // a block has several.
    for (const char* key : {"model name", "Processor", "cpu model", "cpu"}) {
        if (auto v = field(first, key)) {
            cpu.name = *v;
            break;
        }
    }
    for (auto& c : cpu.name)
        if (c == '\0')
            c = ' ';
    cpu.name = trim(cpu.name);
    // Keeps only the whole part before the dot, and only when it is all digits: "2400.000" gives
    // "2400", while an empty or non-numeric value leaves mhz empty.
    if (auto mhz = field(first, "cpu MHz")) {
        const auto dot = mhz->find('.');
        const std::string whole = mhz->substr(0, dot);
        if (!whole.empty() && whole.find_first_not_of("0123456789") == std::string::npos)
            cpu.mhz = whole;
    }
    return cpu;
}

CpuFacts readCpu() {
    CpuFacts cpu = parseCpuInfo(readWhole("/proc/cpuinfo"));
    // Some kernels name no model; the machine's architecture is then its family name.
    struct utsname u {};
    if (cpu.name.empty() && uname(&u) == 0)
        cpu.name = u.machine;
    return cpu;
}

std::optional<std::uint64_t> physicalMemory() {
    // sysconf gives -1 for an unknown value; that, and zero, give no answer rather than a
    // meaningless product. The product is taken in 64 bits.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

OsFacts osFacts(std::string_view osRelease, std::string_view kernelRelease) {
    OsFacts os;
    // Every PRETTY_NAME line is read and the last one wins. One pair of matching quotes, double or
    // single, is removed from around the value.
    std::istringstream lines{std::string(osRelease)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string value = trim(line.substr(12));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        os.name = value;
    }
    if (os.name.empty())
        os.name = "Linux";
    // major.minor.patch, then the rest of the release as the service-pack text.
    std::size_t i = 0;
    int dots = 0;
    while (i < kernelRelease.size()) {
        const char c = kernelRelease[i];
        if (c >= '0' && c <= '9') {
            ++i;
        } else if (c == '.' && dots < 2) {
            ++dots;
            ++i;
        } else {
            break;
        }
    }
    os.version = std::string(kernelRelease.substr(0, i));
    std::string rest(kernelRelease.substr(i));
    // Drops the separators after the version, so the service-pack text starts with its first real
    // character. A release that starts with no digit becomes the whole version, with no leading
    // blank.
    while (!rest.empty() && (rest.front() == '-' || rest.front() == '.' || rest.front() == '+'))
        rest.erase(0, 1);
    if (!rest.empty())
        os.version += (os.version.empty() ? "" : " ") + rest;
    return os;
}

OsFacts readOs() {
    // An absent, unreadable or empty first file falls back to the second path.
    std::string release = readWhole("/etc/os-release");
    if (release.empty())
        release = readWhole("/usr/lib/os-release");
    struct utsname u {};
    // When uname fails, the kernel release is empty, and so is the version.
    return osFacts(release, uname(&u) == 0 ? u.release : "");
}

// Adds the bytes in use on the heap (uordblks) to those in separately mapped blocks (hblkhd).
// mallinfo2 exists only from glibc 2.33, so other C libraries give no answer.
std::optional<std::uint64_t> dynamicMemoryInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 m = mallinfo2();
    return static_cast<std::uint64_t>(m.uordblks) + static_cast<std::uint64_t>(m.hblkhd);
#else
    return std::nullopt;
#endif
}

std::string compilerVersion() {
#if defined(__clang__)
    return "Clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#else
    return {};
#endif
}

// Follows the /proc/self/exe link; any error, such as no /proc, gives empty text.
std::string programPath() {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::optional<std::uint64_t> programSize() {
    std::error_code ec;
    // file_size follows the link, so this is the size of the program file itself.
    const auto size = std::filesystem::file_size("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return size;
}

} // namespace dyx::errors
