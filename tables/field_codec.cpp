/*
 * Converts between the raw bytes of a table record and Values, one field at a time: decodeField
 * and encodeField switch on the field's type letter, using the number and datetime text helpers
 * here for text types and little-endian reads and writes for binary ones. NULL state lives outside
 * the field, in bits of the _NullFlags column addressed by bit number, and varchar fields use a
 * second bit there to mark a slot whose last byte holds the length. For memo fields only the block
 * number is read and written, as ASCII digits or four binary bytes.
 */
#include "tables/field_codec.h"

#include "tables/byte_order.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace dyx::tables {

namespace {

// Offset between os::Date::days() and the Julian day count: julianDay adds it and dateFromJulian
// subtracts it, so days() of 10 becomes 2440598 and back.
constexpr std::int64_t kJulianOf1970 = 2440588;

bool allBlank(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != ' ')
            return false;
    return true;
}

// Drops spaces and NUL bytes at both ends, so a slot padded either way parses; a slot of only
// those gives an empty view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

// Datetimes as text: "yyyymmddhhmmss", the canonical character form of the family.
std::string datetimeText(std::int32_t jdn, std::int32_t ms) {
    // Zero day with zero time is the empty datetime and yields empty text, which parseDatetime
    // reads back as zeros.
    if (jdn == 0 && ms == 0)
        return {};
    // Milliseconds round to the nearest second; 86399600 ms becomes 86400 s, which is carried into
    // the next day as 000000.
    std::int64_t seconds = (static_cast<std::int64_t>(ms) + 500) / 1000;
    std::int64_t day = jdn;
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    const os::Date d = dateFromJulian(day);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%02d%02d%02d", d.toDtos().c_str(), static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return buf;
}

// Accepts empty text, eight digits (midnight) or fourteen; on any other length, a bad date or a
// time out of range it returns false before touching jdn and ms.
bool parseDatetime(const std::string& text, std::int32_t& jdn, std::int32_t& ms) {
    if (text.empty()) {
        jdn = ms = 0;
        return true;
    }
    if (text.size() != 8 && text.size() != 14)
        return false;
    const os::Date d = os::Date::fromDtos(text.substr(0, 8));
    if (d.empty())
        return false;
    int h = 0, m = 0, s = 0;
    // The six time characters are checked as digits first, so stoi cannot throw on them.
    if (text.size() == 14) {
        for (std::size_t i = 8; i < 14; ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;
        h = std::stoi(text.substr(8, 2));
        m = std::stoi(text.substr(10, 2));
        s = std::stoi(text.substr(12, 2));
        if (h > 23 || m > 59 || s > 59)
            return false;
    }
    jdn = static_cast<std::int32_t>(julianDay(d));
    // For 23:59:59 this gives 86399 seconds, stored as 86399000.
    ms = ((h * 60 + m) * 60 + s) * 1000;
    return true;
}

} // namespace

std::int64_t julianDay(const os::Date& d) {
    return d.empty() ? 0 : d.days() + kJulianOf1970;
}

os::Date dateFromJulian(std::int64_t jdn) {
    // Day 0 or below is no date, mirroring julianDay's 0 for an empty date.
    if (jdn <= 0)
        return {};
    return os::Date::fromDays(jdn - kJulianOf1970);
}

std::optional<std::string> formatNumber(double value, int width, int decimals) {
    // Nothing for a non-positive width, negative decimals, NaN or infinity.
    if (width <= 0 || decimals < 0 || !std::isfinite(value))
        return std::nullopt;
    std::string text;
    // Rounds the scaled value half away from zero, then builds the text by inserting the point, so
    // 12.5 with 2 decimals becomes 1250 and then 12.50.
    long double scale = std::pow(10.0L, decimals);
    long double scaled = std::round(static_cast<long double>(value) * scale);
    // Scaled magnitudes that do not fit a long long go through snprintf instead.
    if (std::fabs(scaled) < 9.2e18L) {
        auto whole = static_cast<long long>(scaled);
        const bool negative = whole < 0;
        unsigned long long mag = negative ? 0ULL - static_cast<unsigned long long>(whole) : whole;
        std::string digits = std::to_string(mag);
        if (decimals > 0) {
            // Pads to decimals+1 digits so a 0 precedes the point: 5 with 2 decimals becomes 005,
            // then 0.05.
            if (digits.size() <= static_cast<std::size_t>(decimals))
                digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
            digits.insert(digits.end() - decimals, '.');
        }
        // A negative value that rounds to zero has whole 0 and prints unsigned: -0.004 with 2
        // decimals gives 0.00.
        if (negative)
            digits.insert(digits.begin(), '-');
        text = std::move(digits);
    } else {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
        text = buf;
    }
    // Sign and point count toward width: -12.50 needs 6, so width 5 gives nothing.
    if (text.size() > static_cast<std::size_t>(width))
        return std::nullopt;
    text.insert(text.begin(), static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

double parseNumber(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Empty text or text that does not start with a number reads as 0; from_chars stops at the
    // first unusable character, so 12abc reads 12.
    if (r.ec != std::errc())
        return 0;
    return v == 0 ? 0.0 : v; // never -0
}

namespace {
// Bit n is bit n%8, counted from the low end, of byte n/8 of the _NullFlags slot: bit 10 is bit 2
// of the second byte.
bool nullBitSet(const FieldDesc* nullFlags, const char* record, int bit) {
    if (bit < 0 || !nullFlags)
        return false;
    const auto byte = static_cast<unsigned char>(record[nullFlags->offset + bit / 8]);
    return (byte >> (bit % 8)) & 1;
}
} // namespace

bool isNullField(const FieldDesc& f, const char* record, const FieldDesc* nullFlags) {
    return nullBitSet(nullFlags, record, f.nullBit);
}

void setNullBit(const FieldDesc* nullFlags, char* record, int bit, bool on) {
    if (!nullFlags || bit < 0)
        return;
    auto& byte = reinterpret_cast<unsigned char&>(record[nullFlags->offset + bit / 8]);
    if (on)
        byte = static_cast<unsigned char>(byte | (1u << (bit % 8)));
    else
        byte = static_cast<unsigned char>(byte & ~(1u << (bit % 8)));
}

Value decodeField(const FieldDesc& f, const char* record, const FieldDesc* nullFlags) {
    if (isNullField(f, record, nullFlags))
        return Value();
    const char* p = record + f.offset;
    const auto* u = bytes(p);
    switch (f.type) {
    case 'N':
    case 'F':
        // A blank numeric slot decodes as 0, not as NULL.
        return parseNumber(std::string_view(p, f.width));
    case 'D':
        return os::Date::fromDtos(std::string(p, 8));
    case 'L':
        return p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y';
    case 'I':
        return static_cast<double>(static_cast<std::int32_t>(le32(u)));
    case 'B': {
        double d;
        const std::uint64_t bits = le64(u);
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 'Y':
        // Currency is a 64-bit integer in ten-thousandths: stored 125000 reads as 12.5.
        return static_cast<double>(static_cast<std::int64_t>(le64(u))) / 10000.0;
    case 'T':
        return datetimeText(static_cast<std::int32_t>(le32(u)), static_cast<std::int32_t>(le32(u + 4)));
    case 'V':
    case 'Q': {
        // With the length bit set, the slot's last byte gives the used length, capped at width-1
        // since that byte is not data; with it clear the whole slot is the value.
        std::size_t used = f.width;
        if (nullBitSet(nullFlags, record, f.lengthBit))
            used = std::min<std::size_t>(u[f.width - 1], f.width - 1u);
        return std::string(p, used);
    }
    default:
        return std::string(p, f.width);
    }
}

PutResult encodeField(const FieldDesc& f, char* record, const Value& v, const FieldDesc* nullFlags) {
    char* p = record + f.offset;
    auto* u = bytes(p);
    // Nil writes zeros for binary types and spaces for text types; where the field has a NULL bit
    // that bit is set too, otherwise the empty value is the only mark.
    if (v.isNil()) {
        if (f.nullBit < 0) {
            // Without a NULL bit the empty value stands for "nothing".
            std::memset(p, (f.type == 'I' || f.type == 'B' || f.type == 'Y' || f.type == 'T') ? 0 : ' ',
                        f.width);
            return PutResult::Ok;
        }
        setNullBit(nullFlags, record, f.nullBit, true);
        std::memset(p, (f.type == 'I' || f.type == 'B' || f.type == 'Y' || f.type == 'T') ? 0 : ' ', f.width);
        return PutResult::Ok;
    }
    PutResult result = PutResult::Ok;
    switch (f.type) {
    case 'N':
    case 'F': {
        if (!v.isNumber())
            return PutResult::WrongType;
        const auto text = formatNumber(v.number(), f.width, f.decimals);
        if (!text)
            return PutResult::TooWide;
        std::memcpy(p, text->data(), f.width);
        break;
    }
    case 'D':
        if (!v.isDate())
            return PutResult::WrongType;
        std::memcpy(p, v.date().toDtos().data(), 8);
        break;
    case 'L':
        if (!v.isLogical())
            return PutResult::WrongType;
        p[0] = v.logical() ? 'T' : 'F';
        break;
    case 'I': {
        if (!v.isNumber())
            return PutResult::WrongType;
        // Rounds to nearest, then rejects anything outside int32: 2147483647.4 rounds to
        // 2147483647 and fits.
        const double r = std::round(v.number());
        if (r < -2147483648.0 || r > 2147483647.0)
            return PutResult::TooWide;
        putLe32(u, static_cast<std::uint32_t>(static_cast<std::int32_t>(r)));
        break;
    }
    case 'B': {
        if (!v.isNumber())
            return PutResult::WrongType;
        std::uint64_t bits;
        // Negative zero is stored as positive zero, as parseNumber never yields -0.
        const double d = v.number() == 0 ? 0.0 : v.number();
        std::memcpy(&bits, &d, sizeof bits);
        putLe64(u, bits);
        break;
    }
    case 'Y': {
        if (!v.isNumber())
            return PutResult::WrongType;
        // 12.34567 is stored as 123457; scaled magnitudes from about 9.2e18 up are TooWide.
        const long double scaled = std::round(static_cast<long double>(v.number()) * 10000.0L);
        if (std::fabs(scaled) >= 9.2e18L)
            return PutResult::TooWide;
        putLe64(u, static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled)));
        break;
    }
    case 'T': {
        std::int32_t jdn = 0, ms = 0;
        // A Date stores its Julian day with time 0; text must be a form parseDatetime accepts.
        if (v.isDate()) {
            jdn = static_cast<std::int32_t>(julianDay(v.date()));
        } else if (!v.isText() || !parseDatetime(v.text(), jdn, ms)) {
            return PutResult::WrongType;
        }
        putLe32(u, static_cast<std::uint32_t>(jdn));
        putLe32(u + 4, static_cast<std::uint32_t>(ms));
        break;
    }
    case 'V':
    case 'Q': {
        if (!v.isText())
            return PutResult::WrongType;
        const std::string& t = v.text();
        // Clearing first, with spaces for V and zeros for Q, removes bytes left by a longer
        // earlier value.
        std::memset(p, f.type == 'V' ? ' ' : 0, f.width);
        // Text that fills the slot, or a field without a length bit, is cut to width with the bit
        // cleared; shorter text also stores its length in the last byte and sets the bit, so ab in
        // a 10-byte slot puts 2 in byte 9.
        if (t.size() >= f.width || f.lengthBit < 0) {
            std::memcpy(p, t.data(), std::min<std::size_t>(t.size(), f.width));
            setNullBit(nullFlags, record, f.lengthBit, false);
        } else {
            std::memcpy(p, t.data(), t.size());
            u[f.width - 1] = static_cast<unsigned char>(t.size());
            setNullBit(nullFlags, record, f.lengthBit, true);
        }
        break;
    }
    case 'C': {
        if (!v.isText())
            return PutResult::WrongType;
        const std::string& t = v.text();
        // Longer text is cut to the field, as every xBase engine does.
        const std::size_t n = std::min<std::size_t>(t.size(), f.width);
        std::memcpy(p, t.data(), n);
        std::memset(p + n, ' ', f.width - n);
        break;
    }
    default:
        return PutResult::WrongType;
    }
    // Reached only after a successful store; failing cases return before the NULL bit changes.
    setNullBit(nullFlags, record, f.nullBit, false);
    return result;
}

std::optional<std::uint32_t> memoBlock(const FieldDesc& f, const char* record) {
    const char* p = record + f.offset;
    // A four-byte slot holds the block as little-endian binary; other widths hold ASCII digits, a
    // blank slot meaning block 0.
    if (f.width == 4)
        return le32(bytes(p));
    if (allBlank(p, f.width))
        return 0;
    const std::string_view t = trimmed(std::string_view(p, f.width));
    std::uint64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
        // Digits beyond 32 bits count as garbage instead of wrapping.
        if (n > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

void putMemoBlock(const FieldDesc& f, char* record, std::uint32_t block) {
    char* p = record + f.offset;
    if (f.width == 4) {
        putLe32(bytes(p), block);
        return;
    }
    // Block 0 leaves the slot blank; digits go right-aligned, and a number wider than the slot
    // also leaves it blank.
    std::memset(p, ' ', f.width);
    if (block == 0)
        return;
    const std::string digits = std::to_string(block);
    if (digits.size() <= f.width)
        std::memcpy(p + f.width - digits.size(), digits.data(), digits.size());
}

} // namespace dyx::tables
