#pragma once

#include <string>

namespace dyx {

/// Converts the text and memo fields of every table ("*.DBF") of a folder, in place, from
/// the host's OEM code page to Windows-1252 with the operating system's conversion
/// (OEMTOANSI), record by record, the indexes kept up to date as the fields change.
/// Each table is taken exclusively; one that cannot be (after NET_USE has asked) is left
/// as it is. The progress shows in a wait window: the table, then the record reached.
/// A table stopped half-way keeps both kinds of record, and a second run converts again.
void DBOEM2ANSI(const std::string& folder);

} // namespace dyx
