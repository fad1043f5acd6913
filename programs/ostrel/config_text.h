#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// The lines of a DOS start-up file as DOS reads them: a line ends at LF, a CR
/// before the LF belongs to the line end, a lone CR is dropped, and Ctrl-Z ends the
/// file. A last line without a line end still counts. The bytes are kept as they are.
std::vector<std::string> splitLines(std::string_view bytes);

/// Upper-cases a line by the Windows-1252 rules, byte by byte.
std::string upperAnsi(std::string_view line);

/// Does some line already allow 120 open files ("FILES=120" in any letter case)?
bool hasFilesSetting(const std::vector<std::string>& lines);

/// The new version of the file: every "FILES=" line becomes "Files=120", or the setting
/// is added as the last line when there was none; every line ends with CR LF.
std::string withFilesSetting(const std::vector<std::string>& lines);

} // namespace ostrel
