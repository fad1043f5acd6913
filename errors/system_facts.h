#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dyx::errors {

/// The processor as the report names it.
struct CpuFacts {
    std::string name; ///< trimmed, zero characters as blanks; "" when unknown
    std::string mhz;  ///< whole megahertz; "" when unknown
};

/// Reads the text of /proc/cpuinfo: the first processor's "model name" (or, where the
/// kernel gives none, its "Processor"/"cpu model" line) and its "cpu MHz".
CpuFacts parseCpuInfo(std::string_view cpuinfo);
CpuFacts readCpu();

/// Bytes of physical memory; nothing when the system does not say.
std::optional<std::uint64_t> physicalMemory();

/// The operating system in place of the Windows name: the distribution's name and the
/// kernel's version, major "." minor "." patch level and, as the service-pack text,
/// what follows them in the kernel's release ("6.1.0-18-amd64" gives "6.1.0 18-amd64").
struct OsFacts {
    std::string name;
    std::string version;
};
/// From the text of os-release and the kernel's release string.
OsFacts osFacts(std::string_view osRelease, std::string_view kernelRelease);
OsFacts readOs();

/// Bytes of dynamic memory the C library has handed out and not taken back.
std::optional<std::uint64_t> dynamicMemoryInUse();

/// "GCC 12.2.0": the compiler that built the program.
std::string compilerVersion();

/// The running program's full path, and its size in bytes.
std::string programPath();
std::optional<std::uint64_t> programSize();

} // namespace dyx::errors
