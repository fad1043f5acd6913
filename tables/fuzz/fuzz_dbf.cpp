// Table headers, field descriptors and records from arbitrary bytes: an error or a
// clean read, never a crash.
#include "core/runtime_error.h"
#include "tables/dbf_file.h"
#include "tables/fuzz/fuzz_input.h"

using namespace dyx;
using namespace dyx::tables;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzz::inputFile("t.dbf", data, size);
    try {
        auto opened = DbfFile::open(path, false, true);
        if (!opened.table)
            return 0;
        DbfFile& t = *opened.table;
        std::string record;
        const std::uint32_t count = std::min<std::uint32_t>(t.recordCount(), 64);
        for (std::uint32_t r = 1; r <= count; ++r) {
            t.readRecord(r, record);
            for (const auto& f : t.fields()) {
                if (f.isMemo())
                    memoBlock(f, record.data());
                else
                    decodeField(f, record.data(), t.nullFlags());
            }
        }
    } catch (const RuntimeError&) {
    }
    return 0;
}
