#pragma once

#include "core/value.h"
#include "os/date.h"

#include <cstdint>
#include <string>

namespace dyx::tables {

class Expression;
class DbfFile;

/// How an index key is made from the key expression's value.
enum class KeyKind { Character, Numeric, Date, Logical, Integer, Unsupported };

/// Numbers as keys: the IEEE double, big-endian, sign bit set for x >= 0 and every bit
/// inverted for x < 0, so that byte order is numeric order. -0 counts as 0.
std::string numericKey(double value);
/// Dates as keys: the Julian day number as a number key; the empty date is day 0.
std::string dateKey(const os::Date& date);
/// Integer fields as keys: the value + 2^31, big-endian.
std::string integerKey(std::int32_t value);

/// The kind of key an expression makes: from its type, and for a bare integer field
/// from the field. Datetime, currency and double fields have no known key form.
KeyKind keyKindOf(const Expression& key, const DbfFile& table);
/// Key length of a kind (without the NULL marker byte); 0 for characters, whose
/// length is the expression's width.
unsigned keyLengthOf(KeyKind kind);

/// The key bytes of a value: `keyLength` bytes, with the leading NULL marker when
/// `nullable`. False when a character value is longer than the key.
bool encodeKey(KeyKind kind, unsigned keyLength, bool nullable, const Value& value, std::string& out);

} // namespace dyx::tables
