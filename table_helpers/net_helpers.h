#pragma once

#include "core/value.h"

#include <optional>
#include <string>

// The functions through which the program opens, locks, extends and closes tables that
// other workstations may be using at the same time. Whatever another process can refuse
// is tried again for a while, with the windows kept painted, and then the user is asked
// whether to go on trying. They work on the selected work area and name tables by alias.
namespace dyx {

/// The base name of a file path: after the last ":" and the last "\", before the first
/// ".". "C:\DADOS\firm.dbf" gives "firm".
std::string TRUE_ALIAS(const std::string& file);

/// Opens a table in a free area. `exclusive`: the shared setting EXCLUSIVE or SHARED
/// (default SHARED); `wait`: seconds of tries before asking (default 2; 0 tries without
/// end, showing a wait window per try); `driver`: "" for the default one; `alias`: ""
/// for TRUE_ALIAS of the file. True when open.
bool NET_USE(const std::string& file, std::optional<bool> exclusive = std::nullopt, double wait = 2,
             const std::string& driver = {}, const std::string& alias = {});

/// Opens a table with its index (order: a number or a tag name; the number 0 for none),
/// reusing the area when the alias is already open in shared use. `shared` has the
/// opposite sense of NET_USE's flag. With `noRetry`, a refused open gives false at once.
bool USE_FILE(const std::string& file, const std::string& alias = {}, const Value& order = 1,
              bool shared = true, double wait = 1, const std::string& driver = {}, bool noRetry = false);
/// USE_FILE as a number: 1 when open, else 0.
int NUSE_FILE(const std::string& file, const std::string& alias = {}, const Value& order = 1,
              bool shared = true, double wait = 1, const std::string& driver = {});

/// Closes the area of the alias; the selected area stays selected. False when the alias
/// was not open.
bool CLOSE_FILE(const std::string& alias);
/// Closes every area but those whose alias occurs in "/keep/keep2/" (both "": every
/// area), then commits all buffers when asked.
void CLOSE_ALL(const std::string& keep = {}, bool commit = true, const std::string& keep2 = "NET_CTR");
/// Closes every area whose alias begins with the prefix ("" closes them all).
void CLOSE_LIKE(const std::string& prefix, bool commit = false);

/// Lock the current record / the whole table, append a blank record: tried at once,
/// then every 0.2 seconds while the wait lasts, then the user is asked (a wait of 0
/// tries without end and never asks).
bool REC_LOCK(double wait = 2);
bool FILE_LOCK(double wait = 2);
bool ADD_REC(double wait = 2);
/// Reuses the first deleted record of the tag "apagados" (recalled, keeping its old
/// values) or appends one; true when that record is current and locked.
bool NEW_REC(double wait = 2);

/// Selects the alias's area and, when an order is given, sets it. False (and the
/// selection unchanged) when the alias is not open.
bool SEL_FILE(const std::string& alias, const std::optional<Value>& order = std::nullopt);
/// True when the alias is, or could be made, the selected one.
bool SEL_ALIAS(const std::string& alias);
/// Selects an area by number or alias.
void ZSELECT(int area);
void ZSELECT(const std::string& alias);

} // namespace dyx
