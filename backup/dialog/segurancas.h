#pragma once

#include <optional>
#include <string>

namespace dyx {

/// The backup and restore dialog, from opening to closing: the program's default job.
/// False when exclusive use of the data was refused (no window is shown then) or the
/// user left with "&Sair"; true otherwise.
bool SEGURANCAS(const std::string& backupFolder = "Backups",
                std::optional<std::string> dataFolder = std::nullopt, const std::string& mask = "*.*",
                bool includeSubfolders = false, bool restoreAllowed = true);

} // namespace dyx
