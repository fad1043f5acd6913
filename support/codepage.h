#pragma once

#include <string>
#include <string_view>

namespace dyx {

/// One row of the program's conversion table: a Windows character (as Unicode), the
/// host's DOS (OEM) byte for it, and the plain character that stands for it where
/// accents cannot go. The order of the rows decides every conversion: a lookup takes
/// the first row where the character occurs.
struct CodePageRow {
    char32_t windows;
    unsigned char oem;
    char plain;
};

/// The 58 rows: the Portuguese letters and signs of code page 860, the euro sign, then
/// the code page 850 bytes of the same capitals and of "ã", "õ" and "©".
const CodePageRow* codePageRows();
constexpr int kCodePageRowCount = 58;

/// Accented letters replaced by plain ones: "ç" -> "c", "º" -> ".", "€" -> " ".
std::string NOHIBITS(std::string_view text);
/// Windows upper case: a-z and the 15 Portuguese accented letters.
std::string UPPERPT(std::string_view text);

/// Reads one UTF-8 character at text[i] and moves i past it. A byte that does not start
/// a valid sequence stands for itself.
char32_t nextChar(std::string_view text, size_t& i);
void appendChar(std::string& out, char32_t c);

} // namespace dyx
