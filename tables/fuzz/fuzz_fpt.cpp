// Memo files from arbitrary bytes: reading the memos that block numbers lead to, and
// adding one, give an error or a result, never a crash. The first 12 bytes of the input
// choose three block numbers; the rest is the file.
#include "core/runtime_error.h"
#include "tables/byte_order.h"
#include "tables/fpt_file.h"
#include "tables/fuzz/fuzz_input.h"

using namespace dyx;
using namespace dyx::tables;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12)
        return 0;
    const auto path = fuzz::inputFile("t.fpt", data + 12, size - 12);
    for (const auto kind : {FptFile::Kind::Fpt, FptFile::Kind::Dbt}) {
        try {
            auto memo = FptFile::open(path, kind, true, true);
            for (int i = 0; i < 3; ++i)
                memo->read(le32(data + 4 * i));
            if (kind == FptFile::Kind::Fpt) {
                const std::uint32_t block = memo->write("a new memo text");
                memo->read(block);
            }
        } catch (const RuntimeError&) {
        }
    }
    return 0;
}
