#pragma once

#include "archive/piece_record.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dyx::archive {

/// An entry as it was packed: its name and the size and CRC of the file's bytes read.
struct PackedEntry {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    PieceRecord pieces;      ///< how its data were deflated, for the next backup
    std::vector<bool> taken; ///< per piece: its deflated bytes were taken from an earlier archive
};

/// Reads an archive back from the disk (its cached pages dropped first, so the bytes
/// come from the medium): its directory must list exactly these entries, in this order,
/// with these sizes and CRCs and these records of their pieces. Every piece's deflated
/// bytes must have the hash its record gives; a piece deflated this time must also
/// inflate, on its own, to the length and hash of the bytes read from the file, while a
/// piece taken from an earlier archive is proven by its hash being the one that archive
/// recorded when it was made and proven. An entry without a record must inflate to its
/// size and CRC. Nothing when all is so; else what is wrong.
/// `alive` is called at least every 50 ms while it works.
std::optional<std::string> zipReadBack(const std::filesystem::path& archive,
                                       const std::vector<PackedEntry>& expected,
                                       const std::function<void()>& alive = {});

} // namespace dyx::archive
