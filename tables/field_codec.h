#pragma once

#include "core/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dyx::tables {

/// One column of a table, as its descriptor gives it (with the offset computed from
/// the widths, since only Visual FoxPro keeps that byte reliable).
struct FieldDesc {
    std::string name; ///< as stored; compare without regard to case
    char type = 'C';
    std::uint16_t width = 0;
    std::uint8_t decimals = 0;
    std::uint8_t flags = 0;   ///< Visual FoxPro only: 0x01 system, 0x02 nullable, 0x04 binary
    std::uint32_t offset = 0; ///< inside the record, after the deletion byte
    int nullBit = -1;         ///< bit in _NullFlags when the field may hold NULL
    int lengthBit = -1;       ///< varchar/varbinary: bit that says "shorter than the slot"

    /// The system column _NullFlags; programs never see it.
    bool hidden() const { return type == '0' || (flags & 0x01) != 0; }
    /// Memo, general, picture and blob fields: the record holds a block number.
    bool isMemo() const { return type == 'M' || type == 'G' || type == 'P' || type == 'W'; }
};

/// Whole number of days of the Julian calendar count used by date keys and datetimes.
std::int64_t julianDay(const os::Date& d);
os::Date dateFromJulian(std::int64_t jdn);

/// "   12.50": a number right-aligned in `width` with `decimals` decimals, rounded half
/// away from zero, "-" right before the first digit. Nothing when it does not fit.
std::optional<std::string> formatNumber(double value, int width, int decimals);
/// Reads the text form of a number; blanks and garbage read as 0.
double parseNumber(std::string_view text);

/// Why a value could not be stored.
enum class PutResult { Ok, WrongType, TooWide };

/// Reads a field that is not a memo. `nullFlags` is the _NullFlags column, if any.
Value decodeField(const FieldDesc& f, const char* record, const FieldDesc* nullFlags);
/// Stores a value into a field that is not a memo.
PutResult encodeField(const FieldDesc& f, char* record, const Value& v, const FieldDesc* nullFlags);

bool isNullField(const FieldDesc& f, const char* record, const FieldDesc* nullFlags);
void setNullBit(const FieldDesc* nullFlags, char* record, int bit, bool on);

/// Block number of a memo field: 10 ASCII digits (FoxPro 2.x, dBASE) or 4 bytes LE
/// (Visual FoxPro); nothing when the digits are garbage.
std::optional<std::uint32_t> memoBlock(const FieldDesc& f, const char* record);
void putMemoBlock(const FieldDesc& f, char* record, std::uint32_t block);

} // namespace dyx::tables
