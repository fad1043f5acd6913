// Compound indexes from arbitrary bytes: opening, walking every tag both ways, seeking,
// checking, and inserting and removing keys give an error or a result, never a crash
// and never a loop without end.
#include "core/runtime_error.h"
#include "tables/cdx_file.h"
#include "tables/fuzz/fuzz_input.h"

using namespace dyx;
using namespace dyx::tables;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzz::inputFile("t.cdx", data, size);
    try {
        // Shared, as workstations open it: the reads go the checked way, the writes take the lock.
        auto cdx = CdxFile::open(path, true, false);
        for (int t = 0; t < static_cast<int>(cdx->tags().size()) && t < 8; ++t) {
            CdxTag& tag = cdx->tag(t);
            tag.pad = tag.keyLength == 8 || tag.keyLength == 4 ? '\0' : ' ';
            try {
                CdxFile::Scope scope(*cdx, IndexAccess::Read);
                CdxCursor cur;
                std::size_t steps = 0;
                for (bool ok = cdx->first(t, cur); ok && steps < 5000; ok = cdx->next(t, cur))
                    ++steps;
                steps = 0;
                for (bool ok = cdx->last(t, cur); ok && steps < 5000; ok = cdx->prev(t, cur))
                    ++steps;
                cdx->seek(t, std::string(tag.keyLength / 2, 'M'), 0, cur);
                cdx->seekLast(t, std::string(1, 'A'), cur);
                cdx->verify(t, false);
            } catch (const RuntimeError&) {
            }
            try {
                CdxFile::Scope scope(*cdx, IndexAccess::Write);
                for (std::uint32_t r = 1; r <= 12; ++r)
                    cdx->insert(t, std::string(tag.keyLength, static_cast<char>('A' + r % 7)), r);
                for (std::uint32_t r = 1; r <= 12; r += 2)
                    cdx->remove(t, std::string(tag.keyLength, static_cast<char>('A' + r % 7)), r);
            } catch (const RuntimeError&) {
            }
        }
    } catch (const RuntimeError&) {
    }
    return 0;
}
