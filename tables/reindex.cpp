#include "tables/reindex.h"

#include "archive/temp_names.h"
#include "os/file_sync.h"
#include "tables/table_error.h"
#include "tables/work_area.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace dyx::tables {

void replaceIndexFile(const fs::path& target, std::vector<TagBuild> tags) {
    static const char* op = "reconstruir índice";
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const fs::path temp =
        folder / archive::temporaryFileName(target.filename().string(), archive::TempKind::Writing);
    try {
        CdxFile::createEmpty(temp);
        {
            auto fresh = CdxFile::open(temp, true, true);
            CdxFile::Scope scope(*fresh, IndexAccess::Write);
            for (auto& t : tags) {
                std::sort(t.entries.begin(), t.entries.end(), [](const CdxEntry& a, const CdxEntry& b) {
                    return compareEntry(a, b.key, b.recno) < 0;
                });
                if (t.def.unique) // the first record of each key stays
                    t.entries.erase(
                        std::unique(t.entries.begin(), t.entries.end(),
                                    [](const CdxEntry& a, const CdxEntry& b) { return a.key == b.key; }),
                        t.entries.end());
                fresh->addTag(t.def, t.entries);
            }
        }
        // The new file keeps the old one's permissions, so that every workstation that
        // could open the old index opens the new one.
        std::error_code ec;
        const auto perms = fs::status(target, ec).permissions();
        if (!ec)
            fs::permissions(temp, perms, ec);
        // Its bytes reach the disk before its name does: a crash after the rename finds
        // the whole new file or, before it, the whole old one.
        if (!os::syncFile(temp))
            ioFailure(gencode::kWrite, subcode::kWrite, temp.string(), op, errno);
        fs::rename(temp, target);
    } catch (...) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
    os::syncFolder(folder);
}

std::optional<std::vector<RebuiltTag>> reindexTable(const fs::path& table) {
    auto area = WorkArea::open(WorkArea::OpenRequest{table, table.stem().string(), true, false});
    if (!area)
        return std::nullopt;
    if (area->orderCount() == 0)
        return std::vector<RebuiltTag>{};
    area->rebuildIndexes();
    std::vector<RebuiltTag> made;
    for (int i = 1; i <= area->orderCount(); ++i) {
        const Order& o = *area->orderInfo(i);
        CdxFile::Scope scope(*o.index, IndexAccess::Snapshot);
        made.push_back(RebuiltTag{o.info().name, o.index->keyCount(o.tag)});
    }
    return made;
}

} // namespace dyx::tables
