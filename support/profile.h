#pragma once

#include "core/value.h"

#include <string>

namespace dyx {

// Profile (INI) files: "[Section]" header lines and "key=value" entry lines, Windows-1252
// text with CR LF line ends. The module keeps the whole text of one file in memory, so
// a run of reads costs one file read; a change rewrites the whole file. Reading a key
// that is missing writes its default, so a profile fills itself on the first run.
//
// Arguments are loosely typed as the rest of the program passes them: an argument left
// out is Nil, and an argument of the wrong type makes the call do nothing (see each
// operation). File names are Windows paths, relative to the current folder unless they
// carry a drive or a leading "\"; a name without any "." gets ".INI".
//
// Sections and keys match without regard to letter case. A section runs from its header
// to the next header line; a key is looked for only inside its own section. The empty
// section name stands for the lines before the first header.
//
// The cache is not refreshed from disk while it holds a file: a change made meanwhile
// by another process is neither seen nor kept (the next rewrite replaces the whole
// file) until INI_CLEAR or a call on another file.

/// Makes the file (after the ".INI" rule) the default for calls that name none, and
/// creates it empty when it does not exist. Without a text argument keeps the current
/// default (".\VORDAX70.INI" at start). Gives the default file name.
std::string INI_SET(const Value& file = Nil{});

/// Forgets the cached file, so the next call reads its file from disk again.
void INI_CLEAR();

/// The value text of the key (not trimmed). When the key or its section is missing, the
/// default, which is first written to the file unless `writeDefault` is false (an
/// omitted default is never written). Without a key, the section's entries as a list
/// of {key, value} lists, in file order (Nil when the section is missing). Nil when an
/// argument has the wrong type or the file cannot be read (after a message).
Value INI_READ(const Value& section, const Value& key = Nil{}, const Value& defaultValue = Nil{},
               const Value& file = Nil{}, const Value& writeDefault = Nil{});
/// The same as INI_READ.
Value INI_READC(const Value& section, const Value& key = Nil{}, const Value& defaultValue = Nil{},
                const Value& file = Nil{}, const Value& writeDefault = Nil{});

/// Sets the key to the value and saves the file; without a value removes the key's
/// line; without a key removes the whole section. False when an argument has the wrong
/// type (so a write without a section is ignored) or the file can neither be opened nor
/// created (after a message).
bool INI_WRITE(const Value& section, const Value& key = Nil{}, const Value& value = Nil{},
               const Value& file = Nil{});

/// The digits of the stored text read as a whole number (every other character is
/// dropped, so "-5" reads 5 and "1.5" reads 15); 0 without digits, on a wrong argument
/// type or an unreadable file. A missing key is written with the default in the form
/// NINI_WRITE uses, and the result is read from that form.
double NINI_READ(const Value& section, const Value& key, const Value& defaultNumber = Nil{},
                 const Value& file = Nil{}, const Value& writeDefault = Nil{});

/// As INI_WRITE, with the number stored as the nearest whole number (halves away from
/// zero) in decimal, or as "********" when it needs more than eight places.
bool NINI_WRITE(const Value& section, const Value& key, const Value& number = Nil{},
                const Value& file = Nil{});

/// The stored text, trimmed, as a decimal number; 0 when it is not one. A missing key is
/// written with the default in decimal without blanks.
double INI_READN(const Value& section, const Value& key, const Value& defaultNumber = Nil{},
                 const Value& file = Nil{}, const Value& writeDefault = Nil{});

/// True when the stored text, trimmed, is "1". A missing key is written with the default
/// as "1" or "0".
bool INI_READL(const Value& section, const Value& key, const Value& defaultLogical = Nil{},
               const Value& file = Nil{}, const Value& writeDefault = Nil{});

/// As INI_WRITE for a value of text (trailing blanks removed), number (decimal without
/// blanks) or logical ("1" or "0").
bool INI_WRITEX(const Value& section, const Value& key, const Value& value = Nil{},
                const Value& file = Nil{});

} // namespace dyx
