/*
 * Turns arbitrary bytes into a JSON string literal in two passes. validUtf8 keeps each well-formed
 * UTF-8 sequence and puts U+FFFD in place of each byte that begins none; jsonString then escapes
 * the repaired text byte by byte, so the bytes of 0x80 and up that it copies always form whole
 * characters.
 */
#include "core/json_text.h"

#include <cstdio>

namespace dyx {

std::string validUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        std::size_t length = 0;
        // Only the second byte has narrower bounds: after E0 it is A0-BF and after F0 it is 90-BF
        // (no overlong forms), after ED it is 80-9F (no surrogates), and after F4 it is 80-8F
        // (nothing past U+10FFFF). C0, C1 and F5-FF keep length 0 and are always replaced.
        unsigned char low = 0x80, high = 0xBF; // the bounds of the second byte
        if (c < 0x80)
            length = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        bool good = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; good && k < length; ++k)
            good = k == 1 ? byte(i + k) >= low && byte(i + k) <= high : (byte(i + k) & 0xC0) == 0x80;
        if (good) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only the bad lead byte is skipped, so E2 41 gives U+FFFD then A.
            ++i;
        }
    }
    return out;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char ch : validUtf8(text)) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

} // namespace dyx
