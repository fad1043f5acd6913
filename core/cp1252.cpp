/*
 * Converts between Windows-1252 bytes and UTF-8 text, and upper-cases Windows-1252. Only bytes 80
 * to 9F need a table: below them the code page is ASCII, and from A0 up each byte is the Unicode
 * character with the same number. Both directions therefore test those ranges first and search
 * kHigh only for the rest. Decoding here is strict: nextUtf8 turns every malformed sequence into
 * no character, and utf8ToCp1252 writes the replacement for it. upperCp1252Text uses a round trip
 * to decide whether the text can be upper-cased through Windows-1252 at all.
 */
#include "core/cp1252.h"

#include <array>

namespace dyx {

namespace {

// Bytes 80 to 9F; the rest of the code page is ASCII below and Latin-1 above.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Every character of the code page lies in the basic plane.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 character at s[i] and moves past it. Malformed input (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF)
// gives nothing and moves past one byte.
std::optional<char32_t> nextUtf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len;
    char32_t c;
    char32_t min;
    // min is the smallest value each length may carry. Example: C0 80 decodes to 0, which is below
    // 80, and so is rejected as overlong.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return std::nullopt;
    }
    // i is below s.size() here, so the subtraction cannot wrap.
    if (s.size() - i < len) {
        ++i;
        return std::nullopt;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += len;
    return c;
}

} // namespace

char32_t cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

std::optional<unsigned char> unicodeToCp1252(char32_t character) {
    // A character from 80 to 9F maps only if kHigh holds it; the test here lets only 00–7F and
    // A0–FF through directly.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<unsigned char>(character);
    // A linear search of the 32 entries, giving the byte 80 plus the entry's index.
    for (size_t k = 0; k < kHigh.size(); ++k)
        if (kHigh[k] == character)
            return static_cast<unsigned char>(0x80 + k);
    return std::nullopt;
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // The extra eighth is room for bytes that grow to two or three UTF-8 bytes.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char b : bytes)
        appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(b)));
    return out;
}

// The replacement stands for both a malformed sequence and a character Windows-1252 lacks, one
// byte for each.
std::string utf8ToCp1252(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = nextUtf8(text, i);
        const auto b = c ? unicodeToCp1252(*c) : std::nullopt;
        out += b ? static_cast<char>(*b) : replacement;
    }
    return out;
}

unsigned char upperCp1252(unsigned char byte) {
    if (byte >= 'a' && byte <= 'z')
        return static_cast<unsigned char>(byte - 0x20);
    // Lower-case letters from E0 up sit 20 hex above their capitals. F7 (÷) is skipped because it
    // has no capital, and DF lies below the range, so it stays as it is.
    if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) // à..þ without ÷
        return static_cast<unsigned char>(byte - 0x20);
    // These four lower-case letters have capitals in the 80–9F block rather than 20 hex below.
    switch (byte) {
    case 0x9A:
        return 0x8A; // š
    case 0x9C:
        return 0x8C; // œ
    case 0x9E:
        return 0x8E; // ž
    case 0xFF:
        return 0x9F; // ÿ
    default:
        return byte;
    }
}

std::string upperCp1252(std::string_view bytes) {
    std::string out(bytes);
    for (char& b : out)
        b = static_cast<char>(upperCp1252(static_cast<unsigned char>(b)));
    return out;
}

std::string upperCp1252Text(std::string_view text) {
    const std::string bytes = utf8ToCp1252(text);
    // The round trip returns the same text only when every character was well formed and had a
    // Windows-1252 byte. Then upper-casing the bytes loses nothing. Example: "ação" gives "AÇÃO".
    if (cp1252ToUtf8(bytes) == text)
        return cp1252ToUtf8(upperCp1252(bytes));
    // Text with a character outside the code page, or with malformed bytes, has only a-z
    // upper-cased, and every other byte is kept as it was.
    return upperAscii(text);
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace dyx
