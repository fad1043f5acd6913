#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace dyx::tables::fuzz {

/// The engine reads files, not buffers: each input becomes a file in a folder of this
/// process, rewritten for every run.
inline std::filesystem::path inputFile(const char* name, const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto p =
            std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("dyx-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    const auto path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

} // namespace dyx::tables::fuzz
