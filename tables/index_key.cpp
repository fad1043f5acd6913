#include "tables/index_key.h"

#include "tables/byte_order.h"
#include "tables/dbf_file.h"
#include "tables/expression.h"
#include "tables/field_codec.h"

#include <cstring>

namespace dyx::tables {

// Turns index key values into byte strings whose plain byte order is the value order: numbers and
// dates as 8 bytes, integer fields as 4, logicals as one letter, and text padded with spaces.
// keyKindOf picks the kind from the key expression and, for a bare field, from the field type;
// keyLengthOf gives the fixed length of that kind; encodeKey builds the bytes, with a leading NULL
// marker byte when the key is nullable.
std::string numericKey(double value) {
    // -0 passes the `>= 0` test with its sign bit set, so without this it would become the
    // all-zero key and sort below every negative number.
    if (value == 0)
        value = 0; // -0 and +0 make one key
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // For example, 1.0 (0x3FF0...) becomes 0xBFF0..., while -1.0 (0xBFF0...) is inverted to
    // 0x400F...; a larger magnitude gives a smaller key after inversion.
    if (value >= 0)
        bits ^= 0x8000000000000000ULL;
    else
        bits = ~bits;
    std::string key(8, '\0');
    // Most significant byte first, so comparing keys byte by byte compares the numbers.
    for (int i = 0; i < 8; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (8 * (7 - i)));
    return key;
}

std::string dateKey(const os::Date& date) {
    return numericKey(static_cast<double>(julianDay(date)));
}

std::string integerKey(std::int32_t value) {
    std::string key(4, '\0');
    // Flipping the top bit adds 2^31 modulo 2^32: -1 becomes 0x7FFFFFFF and 0 becomes 0x80000000,
    // so negative values sort first.
    putBe32(bytes(key.data()), static_cast<std::uint32_t>(value) ^ 0x80000000u);
    return key;
}

KeyKind keyKindOf(const Expression& key, const DbfFile& table) {
    const int field = key.bareField();
    if (field >= 0) {
        const char type = table.fields()[static_cast<std::size_t>(field)].type;
        if (type == 'I')
            return KeyKind::Integer;
        if (type == 'B' || type == 'Y' || type == 'T')
            return KeyKind::Unsupported;
    }
    switch (key.type()) {
    case ExprType::Character:
        return KeyKind::Character;
    case ExprType::Numeric:
        return KeyKind::Numeric;
    case ExprType::Date:
        return KeyKind::Date;
    case ExprType::Logical:
        return KeyKind::Logical;
    case ExprType::Datetime:
        break;
    }
    return KeyKind::Unsupported;
}

unsigned keyLengthOf(KeyKind kind) {
    switch (kind) {
    case KeyKind::Numeric:
    case KeyKind::Date:
        return 8;
    case KeyKind::Logical:
        return 1;
    case KeyKind::Integer:
        return 4;
    default:
        return 0;
    }
}

bool encodeKey(KeyKind kind, unsigned keyLength, bool nullable, const Value& value, std::string& out) {
    out.clear();
    if (nullable) {
        // A nil value is all zero bytes, so it sorts before every non-nil key, each of which
        // starts with 0x80.
        if (value.isNil()) {
            out.assign(keyLength, '\0');
            return true;
        }
        out.push_back('\x80');
    }
    // keyLength counts the marker byte: a nullable character key of length 10 leaves 9 bytes for
    // the text.
    const unsigned length = keyLength - (nullable ? 1 : 0);
    switch (kind) {
    case KeyKind::Character: {
        // A value of the wrong type becomes the kind's empty value rather than an error; false
        // comes only from text that is too long, an Unsupported kind, or a length mismatch.
        const std::string text = value.isText() ? value.text() : std::string();
        if (text.size() > length)
            return false;
        out += text;
        out.append(length - text.size(), ' ');
        return true;
    }
    case KeyKind::Numeric:
        out += numericKey(value.isNumber() ? value.number() : 0);
        break;
    case KeyKind::Date:
        out += dateKey(value.isDate() ? value.date() : os::Date());
        break;
    case KeyKind::Logical:
        out += (value.isLogical() && value.logical()) ? 'T' : 'F';
        break;
    case KeyKind::Integer:
        out += integerKey(value.isNumber() ? static_cast<std::int32_t>(value.number()) : 0);
        break;
    case KeyKind::Unsupported:
        return false;
    }
    // For the fixed kinds this is false when keyLength does not fit: a nullable numeric key with
    // keyLength 8 builds 9 bytes and fails.
    return out.size() == keyLength;
}

} // namespace dyx::tables
