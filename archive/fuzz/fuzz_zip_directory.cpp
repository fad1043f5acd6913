// A backup archive comes back from a removable disk, a floppy set or another machine: the
// central directory check reads whatever bytes it holds. Each input is written to a file
// (the check reads files, not buffers) and checked, and the record of pieces a later backup
// would reuse is read from every entry's extra fields.
#include "archive/piece_record.h"
#include "archive/zip_directory.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = [] {
        const char* tmp = std::getenv("TMPDIR");
        const auto folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                            ("dyx-fuzz-zip-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder / "input.zip";
    }();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const dyx::archive::ZipDirectory dir = dyx::archive::readZipDirectory(file);
    std::size_t names = 0;
    for (const auto& r : dir.records) {
        names += r.name.size();
        if (const auto record = dyx::archive::pieceRecordIn(r.extra))
            names += record->pieces.size();
    }
    return names == static_cast<std::size_t>(-1) ? 1 : 0;
}
