#pragma once

#include "core/value.h"
#include "os/date.h"

#include <string>
#include <string_view>

namespace dyx {

/// Any value as a trimmed text: a number in decimal with the decimals it carries ("12.5",
/// "3"), a text without its outer blanks, a logical as "S" or "N"; anything else "".
std::string ATRIM(const Value& v);

/// A text for the window kit to show as it is: the first "&" doubled, so that the kit
/// does not take it for the mark of a hot key. Other values come back unchanged.
Value LIBRA(const Value& v);

/// low <= value <= high, both bounds included. Texts compare byte by byte; the empty date
/// lies before every date.
bool ENTRE(double value, double low, double high);
bool ENTRE(std::string_view value, std::string_view low, std::string_view high);
bool ENTRE(const os::Date& value, const os::Date& low, const os::Date& high);

/// `xp` when the Windows XP look is on (shared setting lXP), else `other`.
Value IFXP(const Value& xp, const Value& other = Value(0));
double IFXP(double xp, double other = 0);

/// "YYYY/MM/DD"; the empty date gives "    /  /  ".
std::string AAAAMMDD(const os::Date& d);

} // namespace dyx
