/*
 * Works on UTF-8 text one character at a time: nextChar decodes a character and advances the
 * index, and appendChar encodes it back. NOHIBITS uses this loop to swap accented characters for
 * plain letters from the row table, and UPPERPT uses it to upper-case Portuguese letters. A byte
 * that is not valid UTF-8 comes out as the character with that byte's value.
 */
#include "support/codepage.h"

namespace dyx {

namespace {

// Each row pairs a character (windows) with a byte and a plain substitute (plain); some characters
// appear in more than one row, and the lookup uses only the first.
constexpr CodePageRow kRows[kCodePageRowCount] = {
    {U'ç', 0x87, 'c'}, {U'à', 0x85, 'a'}, {U'è', 0x8A, 'e'}, {U'ì', 0x8D, 'i'}, {U'ò', 0x95, 'o'},
    {U'ù', 0x97, 'u'}, {U'á', 0xA0, 'a'}, {U'é', 0x82, 'e'}, {U'í', 0xA1, 'i'}, {U'ó', 0xA2, 'o'},
    {U'ú', 0xA3, 'u'}, {U'â', 0x83, 'a'}, {U'ê', 0x88, 'e'}, {U'ô', 0x93, 'o'}, {U'ã', 0x84, 'a'},
    {U'õ', 0x94, 'o'}, {U'ñ', 0xA4, 'n'}, {U'Ç', 0x80, 'C'}, {U'À', 0x91, 'A'}, {U'È', 0x92, 'E'},
    {U'Ì', 0x98, 'I'}, {U'Ò', 0xA9, 'O'}, {U'Ù', 0x9D, 'U'}, {U'Á', 0x86, 'A'}, {U'É', 0x90, 'E'},
    {U'Í', 0x8B, 'I'}, {U'Ó', 0x9F, 'O'}, {U'Ú', 0x96, 'U'}, {U'Â', 0x8F, 'A'}, {U'Ê', 0x89, 'E'},
    {U'Ô', 0x8C, 'O'}, {U'Ã', 0x8E, 'A'}, {U'Õ', 0x99, 'O'}, {U'Ñ', 0xA5, 'N'}, {U'½', 0xAB, '/'},
    {U'¼', 0xAC, '/'}, {U'º', 0xA7, '.'}, {U'ª', 0xA6, '.'}, {U'€', 0xEE, ' '}, {U'©', 0xB8, 'c'},
    {U'À', 0xB7, 'A'}, {U'È', 0xD4, 'E'}, {U'Ì', 0xDE, 'I'}, {U'Ò', 0xE3, 'O'}, {U'Ù', 0xEB, 'U'},
    {U'Á', 0xB5, 'A'}, {U'É', 0x90, 'E'}, {U'Í', 0xD6, 'I'}, {U'Ó', 0xE0, 'O'}, {U'Ú', 0xE9, 'U'},
    {U'Â', 0xB6, 'A'}, {U'Ê', 0xD2, 'E'}, {U'Ô', 0xE2, 'O'}, {U'Ã', 0xC7, 'A'}, {U'Õ', 0xE5, 'O'},
    {U'Ñ', 0xA5, 'N'}, {U'ã', 0xC6, 'a'}, {U'õ', 0xE4, 'o'},
};

const CodePageRow* firstRowWithWindows(char32_t c) {
    for (const auto& row : kRows)
        if (row.windows == c)
            return &row;
    return nullptr;
}

} // namespace

const CodePageRow* codePageRows() { return kRows; }

char32_t nextChar(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: 0xC3 gives 2 and 0xE2 gives 3, while a continuation byte or
    // any byte from 0xF8 up gives 0.
    int len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    // A lone or cut-short lead byte is returned as its own value and the index moves on by one, so
    // the caller's loop always advances.
    if (len <= 1 || i + len > s.size()) {
        ++i;
        return b0;
    }
    // 0x7F >> len keeps the payload bits of the lead byte: "é" as C3 A9 gives 0x03, then (0x03 <<
    // 6) | 0x29 = 0xE9.
    char32_t c = b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += len;
    return c;
}

// Uses 1 to 4 bytes by value, so a lone byte 0xE9 returned by nextChar is written as C3 A9.
void appendChar(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string NOHIBITS(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = nextChar(text, i);
        const CodePageRow* row = firstRowWithWindows(c);
        // "ção" becomes "cao"; characters without a row are kept.
        appendChar(out, row ? static_cast<char32_t>(row->plain) : c);
    }
    return out;
}

std::string UPPERPT(std::string_view text) {
    static constexpr std::u32string_view lower = U"áàãâéèêíìóòõôúç";
    static constexpr std::u32string_view upper = U"ÁÀÃÂÉÈÊÍÌÓÒÕÔÚÇ";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = nextChar(text, i);
        // ASCII letters drop 0x20. Accented letters are found by position in lower and replaced by
        // the letter at the same position in upper. Any other character, ñ included, is kept.
        if (c >= U'a' && c <= U'z')
            c -= 0x20;
        else if (const auto at = lower.find(c); at != std::u32string_view::npos)
            c = upper[at];
        appendChar(out, c);
    }
    return out;
}

} // namespace dyx
