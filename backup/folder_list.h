#pragma once

#include "support/files.h"

#include <string>
#include <string_view>
#include <vector>

namespace dyx {

/// The plain files of one folder (a Windows path; "A:" is drive A's current folder)
/// that match the mask: not hidden, not folders, in name order without regard to case,
/// each with its listing record (name without folder). Nothing when the folder is missing.
std::vector<DirEntry> plainFilesIn(const std::string& folder, std::string_view mask);

/// Makes a folder; one that exists or cannot be made is passed over.
void makeFolderQuietly(const std::string& folder);

} // namespace dyx
