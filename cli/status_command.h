#pragma once

#include <string>

namespace dyx::cli {

/// dyxbackup status: the state of the copies of the backup folder (a Windows path), as a
/// monitoring plugin gives it. On standard output a first line "OK: …", "AVISO: …" or
/// "CRÍTICO: …" with the summary, then each problem on a line of its own; with `json`,
/// one JSON object instead. Gives 0 when all is well, 1 for a warning, 2 when critical
/// (no proven copy, or the last run failed).
int statusCommand(const std::string& backups, bool json);

} // namespace dyx::cli
