/*
 * Converts text between the program's UTF-8 strings and the host's single-byte DOS (OEM) bytes,
 * and upper-cases both kinds. The conversions that use the program's own table take the first
 * matching row of kRows, so the row order decides the result wherever a character or a byte
 * appears twice. OEMTOANSI goes instead through the full code page 850 table and then
 * Windows-1252. nextChar and appendChar are the UTF-8 reader and writer the other functions share.
 * mapWindowsColumn is the common walk of ANSI2OEM and NOHIBITS, which differ only in what a table
 * character and any other character become.
 */
#include "core/codepage.h"

#include "core/cp1252.h"

#include <array>

namespace dyx {

namespace {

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

// A linear search where the first match wins; it returns nullptr when the character is in no row.
const CodePageRow* firstRowWithWindows(char32_t c) {
    for (const auto& row : kRows)
        if (row.windows == c)
            return &row;
    return nullptr;
}

const CodePageRow* firstRowWithOem(unsigned char b) {
    for (const auto& row : kRows)
        if (row.oem == b)
            return &row;
    return nullptr;
}

// Bytes 80 to FF of code page 850.
constexpr std::array<char32_t, 128> kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The Windows-column conversions share one walk: a character of the table becomes what
// `fromRow` makes of its first row; `other` handles the rest.
template <class FromRow, class Other>
std::string mapWindowsColumn(std::string_view text, FromRow fromRow, Other other) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = nextChar(text, i);
        // A one-byte step over a byte of 80 or above means nextChar found no valid sequence and
        // returned the byte itself. Copying it unchanged keeps it from being looked up as the
        // character with the same number.
        if (i - start == 1 && c >= 0x80)
            out += text[start]; // not UTF-8: nothing to convert
        else if (const CodePageRow* row = firstRowWithWindows(c))
            fromRow(out, *row);
        else
            other(out, c);
    }
    return out;
}

} // namespace

const CodePageRow* codePageRows() {
    return kRows;
}

char32_t nextChar(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte's top bits: 0xxxxxxx gives 1, 110xxxxx gives 2,
    // 1110xxxx gives 3, 11110xxx gives 4, and anything else gives 0. A lead of length 0, or a
    // sequence that runs past the end, returns the lead byte itself and steps one byte.
    int len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len <= 1 || i + len > s.size()) {
        ++i;
        return b0;
    }
    // 0x7F >> len keeps the lead's payload bits: 1F for 2 bytes, 0F for 3 and 07 for 4. Example:
    // C3 A9 gives 03, then (03 << 6) | 29, which is E9 ("é").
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

// The byte count follows the value: below 80 one byte, below 800 two, below 10000 three, otherwise
// four. Example: E9 gives C3 A9.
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

std::string OEM2ANSI(std::string_view oem) {
    std::string out;
    // The reserve is doubled because every byte at 80 or above becomes two or three UTF-8 bytes.
    out.reserve(oem.size() * 2);
    for (const char ch : oem) {
        const auto b = static_cast<unsigned char>(ch);
        const CodePageRow* row = firstRowWithOem(b);
        // Each input byte yields exactly one character, a table row's character or its
        // Windows-1252 one.
        appendChar(out, row ? row->windows : cp1252ToUnicode(b));
    }
    return out;
}

// Characters below 80 are written as themselves. Any other character outside the table goes
// through unicodeToCp1252.
std::string ANSI2OEM(std::string_view text) {
    return mapWindowsColumn(
        text, [](std::string& out, const CodePageRow& row) { out += static_cast<char>(row.oem); },
        [](std::string& out, char32_t c) {
            // The host program reads single bytes: a character with no byte of its own
            // becomes the sign that says so, as the Windows conversions do.
            const auto b =
                c < 0x80 ? std::optional<unsigned char>(static_cast<unsigned char>(c)) : unicodeToCp1252(c);
            out += static_cast<char>(b.value_or('?'));
        });
}

std::string ANSI2POS(std::string_view text, bool toOem) {
    return toOem ? ANSI2OEM(text) : NOHIBITS(text);
}

// Characters outside the table are written back as UTF-8, so the result stays UTF-8 text.
std::string NOHIBITS(std::string_view text) {
    return mapWindowsColumn(
        text, [](std::string& out, const CodePageRow& row) { out += row.plain; },
        [](std::string& out, char32_t c) { appendChar(out, c); });
}

std::string UPPERPT(std::string_view text) {
    static constexpr std::u32string_view lower = U"áàãâéèêíìóòõôúç";
    static constexpr std::u32string_view upper = U"ÁÀÃÂÉÈÊÍÌÓÒÕÔÚÇ";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = nextChar(text, i);
        // a-z move down by 20 hex. An accented letter takes the capital at the same position in
        // the paired string. Every other character is kept.
        if (c >= U'a' && c <= U'z')
            c -= 0x20;
        else if (const auto at = lower.find(c); at != std::u32string_view::npos)
            c = upper[at];
        appendChar(out, c);
    }
    return out;
}

// Works on raw OEM bytes, not UTF-8, and keeps the length unchanged.
std::string KUPPER(const Value& oem) {
    if (!oem.isText())
        return {};
    std::string out = oem.text();
    for (char& ch : out) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 'a' && b <= 'z') {
            ch = static_cast<char>(b - 32);
            continue;
        }
        // Rows 1 to 17 are the lower-case letters, each 17 rows above its capital.
        for (int k = 0; k < 17; ++k) {
            // This depends on the row order: a byte found among the first 17 rows takes the OEM
            // byte of the row 17 further on.
            if (kRows[k].oem == b) {
                ch = static_cast<char>(kRows[k + 17].oem);
                break;
            }
        }
    }
    return out;
}

// Bytes below 80 are ASCII and stand for themselves.
char32_t cp850ToUnicode(unsigned char byte) {
    return byte < 0x80 ? byte : kCp850[byte - 0x80];
}

std::string OEMTOANSI(std::string_view oem) {
    std::string out(oem);
    for (char& ch : out) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes below 80 pass unchanged. Each other byte is read as code page 850 and written as
        // one Windows-1252 byte or "?", so one byte always gives one byte.
        if (b >= 0x80)
            ch = static_cast<char>(unicodeToCp1252(cp850ToUnicode(b)).value_or('?'));
    }
    return out;
}

} // namespace dyx
