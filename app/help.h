#pragma once

#include "support/help_viewer.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dyx {

/// A help topic: a context number or a keyword.
using HelpTopicArg = std::variant<int, std::string>;

// The help file and topic that F1 opens, as the window kit keeps them.
void SETHELPFILE(const std::string& file);
std::string GETHELPFILE();
void HELPSETTOPIC(const std::string& topic);
std::string GETHELPTOPIC();

/// Opens help at a topic (the current one when none is given). False after a message
/// (no help file, or a viewer that could not be started) or when a viewer was started
/// the old way; nothing when the help engine was asked.
std::optional<bool> HELPTOPIC(const std::optional<HelpTopicArg>& topic = std::nullopt);
std::optional<bool> HELPINDEX();
std::optional<bool> HELPSEARCH(const std::string& keyword = "");
std::optional<bool> HELPPOPUP(int context);
/// The help engine. There is no WinHelp here: the help viewer program stands in. True
/// when it started; otherwise the user has been told which program could not be started
/// and why.
bool WINHELP(const std::string& file, int command = 3, const std::variant<int, std::string>& data = 0);
/// What F1 does in a dialog: the topic named last, or the index when none is.
void helpForF1();

} // namespace dyx
