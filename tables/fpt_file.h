#pragma once

#include "tables/os_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace dyx::tables {

/// The memo file of a table: a FoxPro .FPT (read and written) or a dBASE III .DBT (read).
///
/// Memos are never rewritten in place: another process may be reading the old text
/// through a block number it took from the record a moment ago. A new or changed text
/// gets new blocks at the end; the header's next-free pointer moves under the memo lock.
class FptFile {
public:
    enum class Kind { Fpt, Dbt };

    /// A memo file that is missing or unreadable raises an error; so does a damaged header.
    static std::unique_ptr<FptFile> open(const std::filesystem::path& path, Kind kind, bool writable,
                                         bool exclusive);
    static void create(const std::filesystem::path& path, std::uint16_t blockSize = 64);

    const std::string& name() const { return file_.name(); }
    std::uint32_t blockSize() const { return blockSize_; }
    /// First block after the 512-byte header.
    std::uint32_t firstBlock() const { return (512 + blockSize_ - 1) / blockSize_; }
    /// The next-free pointer, from disk.
    std::uint32_t nextFree();

    /// The text of the memo that starts at `block` (0: empty). A block number or length
    /// that leads outside the file is damage.
    std::string read(std::uint32_t block, std::uint32_t* type = nullptr);
    /// Stores a text in new blocks and gives the first block's number.
    std::uint32_t write(std::string_view data, std::uint32_t type = 1);
    void sync();

private:
    FptFile() = default;
    std::string readDbt(std::uint32_t block);

    OsFile file_;
    Kind kind_ = Kind::Fpt;
    bool writable_ = false;
    bool exclusive_ = false;
    std::uint32_t blockSize_ = 64;
    std::uint32_t nextFree_ = 0;
};

} // namespace dyx::tables
