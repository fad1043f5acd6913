#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dyx {

// The program's own files (profiles, "Error.log", the notes file) are Windows-1252 on
// disk, so that files of existing installations stay byte-compatible; inside the
// program every text is UTF-8. These routines convert at that boundary.
//
// Every byte has a character: the five bytes that Windows-1252 leaves undefined (81, 8D,
// 8F, 90, 9D) stand for the control characters of the same number, as Windows itself
// reads them. Reading a file and writing it back therefore gives the same bytes.

/// The Unicode character of a Windows-1252 byte.
char32_t cp1252ToUnicode(unsigned char byte);

/// The Windows-1252 byte of a Unicode character; nothing when the code page lacks it.
std::optional<unsigned char> unicodeToCp1252(char32_t character);

/// Windows-1252 bytes as UTF-8 text.
std::string cp1252ToUtf8(std::string_view bytes);

/// UTF-8 text as Windows-1252 bytes. A character the code page lacks, and each byte of
/// malformed UTF-8, becomes `replacement`.
std::string utf8ToCp1252(std::string_view text, char replacement = '?');

/// Upper-cases Windows-1252 bytes as Windows does, byte for byte (the length never
/// changes): a-z, the accented Latin letters, and š, œ, ž, ÿ.
unsigned char upperCp1252(unsigned char byte);
std::string upperCp1252(std::string_view bytes);
/// The same upper case for program text (UTF-8): what a user types or reads, file and
/// table names among it. Text with a character the code page lacks gets only its a-z
/// upper-cased (upperAscii).
std::string upperCp1252Text(std::string_view text);

/// Upper case of a-z alone, every other byte kept: for the names the program spells in
/// plain letters (fields, tags, aliases, drivers, sounds, switches) and for UPPER() in
/// the keys of the table engine's indexes.
std::string upperAscii(std::string_view text);

} // namespace dyx
