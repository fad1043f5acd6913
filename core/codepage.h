#pragma once

#include "core/value.h"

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

/// Host (OEM) bytes as program text: a byte of the table becomes the Windows character of
/// its first row (so the code page 850 "ã", C6, reads as "ã" too); any other byte is taken
/// as its Windows-1252 character.
std::string OEM2ANSI(std::string_view oem);
/// Program text as host (OEM) bytes: a character of the table becomes the OEM byte of its
/// first row (always the code page 860 byte), any other character its Windows-1252 byte,
/// and a character Windows-1252 lacks "?". A byte that is not valid UTF-8 passes as it is.
std::string ANSI2OEM(std::string_view text);
/// With `toOem` as ANSI2OEM; without, the table's characters become their plain ones.
std::string ANSI2POS(std::string_view text, bool toOem = true);

/// Accented letters replaced by plain ones: "ç" -> "c", "º" -> ".", "€" -> " ".
std::string NOHIBITS(std::string_view text);
/// Windows upper case: a-z and the 15 Portuguese accented letters.
std::string UPPERPT(std::string_view text);

/// Upper case of host (OEM) bytes: a-z, and the 17 accented lower-case letters of code
/// page 860 to their capitals. Anything that is not text gives "".
std::string KUPPER(const Value& oem);

/// The character of a code page 850 byte: the OEM code page of Windows set up for
/// Portuguese, and so what its OEM-to-Windows conversion reads the host's bytes as.
char32_t cp850ToUnicode(unsigned char byte);
/// The operating system's OEM-to-Windows conversion, byte for byte (the length never
/// changes, so converted fields keep their widths): each byte read by code page 850 and
/// written as its Windows-1252 byte, "?" for the characters Windows-1252 lacks (the box
/// drawings and a few signs). Not the program's own table: see OEM2ANSI.
std::string OEMTOANSI(std::string_view oem);

/// Reads one UTF-8 character at text[i] and moves i past it. A byte that does not start
/// a valid sequence stands for itself.
char32_t nextChar(std::string_view text, size_t& i);
void appendChar(std::string& out, char32_t c);

} // namespace dyx
