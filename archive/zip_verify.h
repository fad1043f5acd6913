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
    PieceRecord pieces; ///< how its data were deflated, for the next backup
};

/// Reads an archive back from the disk (its cached pages dropped first, so the bytes
/// come from the medium): its directory must list exactly these entries, in this order,
/// with these sizes and CRCs, and every entry must inflate to them. Nothing when it does;
/// else what is wrong.
/// `alive` is called at least every 50 ms while it works.
std::optional<std::string> zipReadBack(const std::filesystem::path& archive,
                                       const std::vector<PackedEntry>& expected,
                                       const std::function<void()>& alive = {});

} // namespace dyx::archive
