#pragma once

#include <string>

namespace dyx {

/// The text with every byte sequence that is not UTF-8 replaced by U+FFFD: what a mail
/// says is UTF-8, and JSON must be, whatever a file name in a message held.
std::string validUtf8(const std::string& text);

/// The text as a JSON string, quotes included: made valid UTF-8, quotes, backslashes and
/// control characters escaped.
std::string jsonString(const std::string& text);

} // namespace dyx
