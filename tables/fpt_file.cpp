/*
 * Reads memo texts from a block file in two layouts and appends them to one: big-endian blocks
 * that open with a type and a length, the only writable kind, and 512-byte blocks whose text ends
 * at 0x1A, read through readDbt. open caches the next-free block pointer and the block size from
 * the header. read checks a block against the header and that pointer before trusting its length,
 * while write appends at the pointer under a one-byte lock and then moves the pointer on disk.
 * nextFree rereads the pointer, since the cached nextFree_ may lag other processes.
 */
#include "tables/fpt_file.h"

#include "tables/byte_order.h"
#include "tables/dbf_file.h"
#include "tables/engine_settings.h"
#include "tables/table_error.h"

#include <chrono>
#include <cstring>

namespace dyx::tables {

namespace {
constexpr std::uint32_t kHeaderSize = 512;
constexpr std::uint64_t kMemoLock = lockbyte::kHeader;
// dBASE III memo blocks are always 512 bytes and end with 0x1A; longer texts than this
// are not dBASE III memos but a damaged file.
constexpr std::uint64_t kMaxDbtText = 64 * 1024 * 1024;
} // namespace

std::unique_ptr<FptFile> FptFile::open(const std::filesystem::path& path, Kind kind, bool writable,
                                       bool exclusive) {
    auto memo = std::unique_ptr<FptFile>(new FptFile());
    int err = 0;
    memo->file_ = OsFile::open(path, writable, &err);
    if (!memo->file_.isOpen())
        ioFailure(gencode::kOpen, subcode::kOpen, path.string(), "abrir memo", err);
    memo->kind_ = kind;
    // A Dbt file opened with writable set stays read-only, and write refuses it.
    memo->writable_ = writable && kind == Kind::Fpt;
    memo->exclusive_ = exclusive;
    unsigned char h[8];
    if (memo->file_.readAt(0, h, 8) != 8)
        damaged(memo->name(), "abrir memo", "cabeçalho truncado");
    if (kind == Kind::Dbt) {
        memo->blockSize_ = 512;
        // Dbt keeps the pointer little-endian and has no block size; Fpt stores both big-endian,
        // the size at byte 6.
        memo->nextFree_ = le32(h);
        return memo;
    }
    memo->nextFree_ = be32(h);
    memo->blockSize_ = be16(h + 6);
    if (memo->blockSize_ == 0)
        damaged(memo->name(), "abrir memo", "tamanho de bloco 0");
    return memo;
}

void FptFile::create(const std::filesystem::path& path, std::uint16_t blockSize) {
    // Zero falls back to 64; the stored pointer is the 512-byte header rounded up to whole blocks,
    // 8 for 64-byte blocks, 6 for 100.
    if (blockSize == 0)
        blockSize = 64;
    std::string header(kHeaderSize, '\0');
    putBe32(bytes(header.data()), (kHeaderSize + blockSize - 1) / blockSize);
    putBe16(bytes(header.data()) + 6, blockSize);
    createFileWith(path, header);
}

std::uint32_t FptFile::nextFree() {
    unsigned char h[4];
    if (file_.readAt(0, h, 4) != 4)
        damaged(name(), "ler memo", "cabeçalho truncado");
    nextFree_ = kind_ == Kind::Dbt ? le32(h) : be32(h);
    return nextFree_;
}

std::string FptFile::read(std::uint32_t block, std::uint32_t* type) {
    static const char* op = "ler memo";
    // Block 0 is the empty memo.
    if (block == 0)
        return {};
    if (kind_ == Kind::Dbt)
        return readDbt(block);
    if (block < firstBlock())
        damaged(name(), op, "bloco " + std::to_string(block) + " dentro do cabeçalho");
    // The cached pointer is tried first, and the header reread only for a block past it, since
    // another process may have appended.
    if (block >= nextFree_ && block >= nextFree())
        damaged(name(), op, "bloco " + std::to_string(block) + " para lá do próximo livre");
    const std::uint64_t offset = static_cast<std::uint64_t>(block) * blockSize_;
    unsigned char h[8];
    file_.readExact(offset, h, 8, op, "bloco de memo");
    const std::uint32_t t = be32(h);
    const std::uint32_t length = be32(h + 4);
    if (t > 2)
        damaged(name(), op, "bloco " + std::to_string(block) + " de tipo " + std::to_string(t));
    // The length is checked against the file size before the buffer is allocated.
    if (offset + 8 + length > file_.size())
        damaged(name(), op, "memo do bloco " + std::to_string(block) + " para lá do fim do ficheiro");
    std::string text(length, '\0');
    file_.readExact(offset + 8, text.data(), length, op, "memo");
    if (type)
        *type = t;
    return text;
}

std::string FptFile::readDbt(std::uint32_t block) {
    static const char* op = "ler memo";
    const std::uint64_t size = file_.size();
    const std::uint64_t offset = static_cast<std::uint64_t>(block) * 512;
    if (offset >= size)
        damaged(name(), op, "bloco " + std::to_string(block) + " para lá do fim do ficheiro");
    std::string text;
    char buf[512];
    // Reads 512 bytes at a time up to the first 0x1A, so a text may span several blocks; end of
    // file without the marker, or text past kMaxDbtText, is reported as damage.
    for (std::uint64_t at = offset; at < size; at += sizeof buf) {
        const std::size_t got = file_.readAt(at, buf, sizeof buf);
        const char* end = static_cast<const char*>(std::memchr(buf, 0x1A, got));
        if (end) {
            text.append(buf, static_cast<std::size_t>(end - buf));
            return text;
        }
        text.append(buf, got);
        if (text.size() > kMaxDbtText)
            break;
    }
    damaged(name(), op, "memo do bloco " + std::to_string(block) + " sem fim");
}

std::uint32_t FptFile::write(std::string_view data, std::uint32_t type) {
    static const char* op = "escrever memo";
    if (!writable_)
        fail(engineError(gencode::kWrite, subcode::kReadOnly, "Memo só para leitura", name(), op));
    // Keeps the 8-byte header plus data within a 32-bit length.
    if (data.size() > 0xFFFFFFFFull - 8)
        fail(engineError(gencode::kWrite, subcode::kDataWidth, "Memo demasiado longo", name(), op));
    // In shared mode appends are serialized by an exclusive lock on one byte, waited for up to
    // lockWait, with the error marked retryable.
    if (!exclusive_) {
        ErrorRecord rec = engineError(gencode::kLock, subcode::kLockTimeout,
                                      "Memo bloqueado por outro processo", name(), op);
        rec.canRetry = true;
        lockOrAsk(
            [&] {
                return file_.lockWithin(kMemoLock, 1, os::LockKind::Exclusive, engineSettings().lockWait);
            },
            rec);
    }
    // Unlocks on every exit from here on, including the damage and full-file errors raised below.
    struct Release {
        FptFile* self;
        ~Release() {
            if (!self->exclusive_)
                self->file_.unlock(kMemoLock, 1);
        }
    } release{this};

    // Under the lock, the pointer on disk is the only truth: another process may have
    // appended a moment ago.
    const std::uint32_t start = std::max(nextFree(), firstBlock());
    // Another writer may leave its last memo unpadded, so the file can end up to one
    // block short of the pointer; a pointer further out is damage, and writing there
    // would scatter our text far past the data.
    if (static_cast<std::uint64_t>(start) * blockSize_ > file_.size() + blockSize_)
        damaged(name(), op, "próximo bloco livre " + std::to_string(start) + " longe do fim do ficheiro");
    // Header and data round up to whole blocks: 100 bytes in 64-byte blocks take 108 bytes, so 2
    // blocks.
    const std::uint64_t total = 8 + data.size();
    const std::uint64_t blocks = (total + blockSize_ - 1) / blockSize_;
    if (start + blocks > 0xFFFFFFFFull)
        fail(engineError(gencode::kWrite, subcode::kWrite, "Ficheiro de memos cheio", name(), op));
    // The last block is zero-padded, so the file ends on a block boundary.
    std::string buf(blocks * blockSize_, '\0');
    putBe32(bytes(buf.data()), type);
    putBe32(bytes(buf.data()) + 4, static_cast<std::uint32_t>(data.size()));
    std::memcpy(buf.data() + 8, data.data(), data.size());
    file_.writeAt(static_cast<std::uint64_t>(start) * blockSize_, buf.data(), buf.size(), op);
    unsigned char next[4];
    putBe32(next, static_cast<std::uint32_t>(start + blocks));
    // The pointer moves only after the data is written, so read never accepts a block whose text
    // is not yet there.
    file_.writeAt(0, next, 4, op);
    nextFree_ = static_cast<std::uint32_t>(start + blocks);
    return start;
}

void FptFile::sync() {
    // Read-only files have nothing to flush.
    if (writable_)
        file_.syncData();
}

} // namespace dyx::tables
