/*
 * Reads, writes, locks and creates fixed-record table files. Each file has a 32-byte header,
 * 32-byte field descriptors ended by 0x0D, then records that each begin with a mark byte followed
 * by the fields. open takes a shared or exclusive lock on the open-mode byte and then runs
 * parseHeader, which checks the header and works out each field's offset and null bits. In shared
 * mode each read and write holds a byte-range lock on exactly the bytes it touches. appendRecord
 * writes the record before the count, so a reader never sees a count ahead of its data.
 * recordCount caches into count_, and headerLocked_, set by lockHeader, decides how it reads.
 */
#include "tables/dbf_file.h"

#include "core/cp1252.h"
#include "os/clock.h"
#include "os/win_path.h"
#include "tables/byte_order.h"
#include "tables/fpt_file.h"
#include "tables/table_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/mman.h>
#include <unistd.h>

namespace dyx::tables {

namespace {

// Extra header bytes that headerLength includes for the 0x30–0x32 versions, both when parsing and
// when creating.
constexpr std::size_t kBacklink = 263;

bool isVfpVersion(std::uint8_t v) {
    return v == 0x30 || v == 0x31 || v == 0x32;
}

// Any other version byte fails the open as unsupported.
bool knownVersion(std::uint8_t v) {
    return v == 0x03 || isVfpVersion(v) || v == 0x83 || v == 0x8B || v == 0xF5;
}

std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

// Which widths a field type may have; 0 = any from 1 to 255.
bool widthFits(char type, unsigned width) {
    // Width here is the descriptor byte, so at most 255. An unknown type letter returns false,
    // which parseHeader treats as damage.
    switch (type) {
    case 'D':
    case 'T':
    case 'B':
    case 'Y':
        return width == 8;
    case 'L':
        return width == 1;
    case 'I':
        return width == 4;
    case 'M':
    case 'G':
    case 'P':
    case 'W':
        // blankRecord zeroes 4-byte memo-like fields as binary and leaves 10-byte ones as spaces.
        return width == 4 || width == 10;
    case 'C':
    case 'N':
    case 'F':
    case 'V':
    case 'Q':
    case '0':
        return width >= 1;
    default:
        return false;
    }
}

} // namespace

// The mapping is made lazily by deletionMark and released only here or when it is replaced.
DbfFile::~DbfFile() {
    if (map_)
        ::munmap(const_cast<char*>(map_), mapped_);
}

char DbfFile::deletionMark(std::uint32_t n) {
    const std::uint64_t at = recordOffset(n);
    // A record beyond the mapping means nothing is mapped yet or the file grew. The old map is
    // dropped and the whole current file is mapped read-only and shared.
    if (at >= mapped_) {
        if (map_)
            ::munmap(const_cast<char*>(map_), mapped_);
        map_ = nullptr;
        mapped_ = 0;
        const std::uint64_t size = file_.size();
        // If the byte is still past the file end, or mmap fails, map_ stays null and the one-byte
        // read below is used.
        if (at < size) {
            void* m = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file_.fd(), 0);
            if (m != MAP_FAILED) {
                map_ = static_cast<const char*>(m);
                mapped_ = size;
            }
        }
    }
    if (at >= mapped_) {
        char mark = ' ';
        if (file_.readAt(at, &mark, 1) != 1)
            damaged(name(), "ler", "registo " + std::to_string(n) + " para lá do fim do ficheiro");
        return mark;
    }
    return map_[at];
}

DbfFile::OpenResult DbfFile::open(const std::filesystem::path& path, bool exclusive, bool readOnly) {
    OpenResult result;
    auto table = std::unique_ptr<DbfFile>(new DbfFile());
    int err = 0;
    // An exclusive open has to take a write lock, which a read-only descriptor cannot.
    table->file_ = OsFile::open(path, !readOnly || exclusive, &err);
    if (!table->file_.isOpen()) {
        result.osCode = err;
        return result;
    }
    // The open-mode byte is locked exclusively for exclusive opens and shared otherwise, so the
    // two modes exclude each other. A lock refusal shows in result.refused, not in osCode.
    if (!table->file_.tryLock(lockbyte::kOpenMode, 1,
                              exclusive ? os::LockKind::Exclusive : os::LockKind::Shared)) {
        result.refused = true;
        return result;
    }
    // The mode flags are set before parseHeader because readWhole locks only when the table is not
    // exclusive.
    table->path_ = path;
    table->exclusive_ = exclusive;
    table->readOnly_ = readOnly;
    table->parseHeader();
    result.table = std::move(table);
    return result;
}

void DbfFile::parseHeader() {
    static const char* op = "abrir";
    unsigned char h[32];
    if (readWhole(0, reinterpret_cast<char*>(h), 32) != 32)
        damaged(name(), op, "cabeçalho truncado");
    version_ = h[0];
    if (!knownVersion(version_))
        fail(engineError(gencode::kOpen, subcode::kUnsupported,
                         "Versão de tabela não suportada (" + hexByte(version_) + ")", name(), op));
    year_ = h[1];
    month_ = h[2];
    day_ = h[3];
    // Date bytes are at 1–3, the record count at 4, header length at 8, record length at 10, flags
    // at 28 and the code page mark at 29.
    count_ = le32(h + 4);
    headerLength_ = le16(h + 8);
    recordLength_ = le16(h + 10);
    flags_ = h[28];
    codePage_ = h[29];

    const std::size_t backlink = isVisualFoxPro() ? kBacklink : 0;
    // The smallest header holds the 32-byte prefix, one descriptor, the terminator byte and, for
    // the VFP versions, the kBacklink area.
    if (headerLength_ < 32 + 32 + 1 + backlink)
        damaged(name(), op,
                "comprimento do cabeçalho " + std::to_string(headerLength_) + " demasiado pequeno");
    // A record needs the mark byte plus at least one field byte.
    if (recordLength_ < 2)
        damaged(name(), op, "comprimento do registo " + std::to_string(recordLength_));

    std::string area(headerLength_, '\0');
    if (readWhole(0, area.data(), area.size()) != area.size())
        damaged(name(), op, "comprimento do cabeçalho maior que o ficheiro");
    // Counts the descriptor slots before the terminator and kBacklink area: a 97-byte header
    // without kBacklink gives (97 - 1 - 32) / 32 = 2. A 0x0D byte ends the list early.
    const std::size_t slots = (headerLength_ - 1 - backlink - 32) / 32;
    std::set<std::string> names;
    for (std::size_t i = 0; i < slots; ++i) {
        const unsigned char* d = bytes(area.data()) + 32 + 32 * i;
        if (d[0] == 0x0D)
            break;
        FieldDesc f;
        // Names take at most 11 bytes and end at the first NUL, if there is one.
        const auto nameEnd = std::find(d, d + 11, 0);
        f.name.assign(reinterpret_cast<const char*>(d), reinterpret_cast<const char*>(nameEnd));
        f.type = static_cast<char>(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        f.flags = isVisualFoxPro() ? d[18] : 0;
        if (f.name.empty())
            damaged(name(), op, "campo " + std::to_string(i + 1) + " sem nome");
        // Duplicates are found without regard to ASCII case, through upperAscii.
        if (!names.insert(upperAscii(f.name)).second)
            damaged(name(), op, "campo " + f.name + " repetido");
        if (!widthFits(f.type, f.width))
            damaged(name(), op,
                    "campo " + f.name + " de tipo " + hexByte(static_cast<unsigned char>(f.type)) +
                        " e largura " + std::to_string(f.width));
        fields_.push_back(std::move(f));
    }
    if (fields_.empty())
        damaged(name(), op, "tabela sem campos");

    // The expected record length is one mark byte plus every field width.
    auto sumWidths = [this] {
        std::uint32_t sum = 1;
        for (const auto& f : fields_)
            sum += f.width;
        return sum;
    };
    if (sumWidths() != recordLength_) {
        // Some DOS engines keep character widths above 255 in the decimals byte.
        std::vector<FieldDesc> saved = fields_;
        // Retries with each C field's decimals byte as the high byte of its width: width byte 44
        // with decimals 1 gives 300. If the sum still differs, the header is damaged.
        for (auto& f : fields_)
            if (f.type == 'C' && f.decimals) {
                f.width = static_cast<std::uint16_t>(f.width + 256 * f.decimals);
                f.decimals = 0;
            }
        if (sumWidths() != recordLength_)
            damaged(name(), op, "comprimento do registo não corresponde aos campos");
    }
    // Offsets start at 1 because byte 0 of every record is the mark byte.
    std::uint32_t offset = 1;
    int bit = 0;
    for (auto& f : fields_) {
        f.offset = offset;
        offset += f.width;
        // Only the VFP versions give out null bits, and the '0' field itself takes none.
        if (!isVisualFoxPro() || f.type == '0')
            continue;
        // Bits go out in field order: a nullable field takes the next bit and a V or Q field one
        // more, so a nullable V field takes bits 0 and 1.
        if (f.flags & 0x02)
            f.nullBit = bit++;
        if (f.type == 'V' || f.type == 'Q')
            f.lengthBit = bit++;
    }
    // With several '0' fields, the last one is used.
    for (const auto& f : fields_)
        if (f.type == '0')
            nullFlags_ = &f;
    // The flags field must hold at least one bit for each null or length bit given out.
    if (bit > 0 && (!nullFlags_ || nullFlags_->width * 8 < bit))
        damaged(name(), op, "campo _NullFlags em falta ou curto");

    // The size is taken after the count: an append writes its record before the count, so
    // another process appending meanwhile can only make the file longer than the count says.
    const std::uint64_t size = file_.size();
    // Every record the count promises must lie within the file.
    if (headerLength_ + static_cast<std::uint64_t>(count_) * recordLength_ > size)
        damaged(name(), op, "número de registos " + std::to_string(count_) + " maior que o ficheiro");
}

// The year byte pivots at 50: below 50 means 20xx, 50–99 means 19xx, and 100 or more counts years
// since 1900.
int DbfFile::updateYear() const {
    if (year_ >= 100)
        return 1900 + year_;
    return year_ < 50 ? 2000 + year_ : 1900 + year_;
}

bool DbfFile::hasMemoFields() const {
    return std::any_of(fields_.begin(), fields_.end(), [](const FieldDesc& f) { return f.isMemo(); });
}

std::string DbfFile::memoExtension() const {
    // Versions 0x83 and 0x8B use dbt; every other version, the VFP ones included, uses fpt.
    return (version_ == 0x83 || version_ == 0x8B) ? "dbt" : "fpt";
}

std::uint32_t DbfFile::recordCount() {
    // An exclusive holder is the only writer, so the cached count is current.
    if (exclusive_)
        return count_;
    unsigned char c[4];
    if (headerLocked_) {
        // Only a holder of the header lock writes the count: nobody is writing it now.
        file_.readExact(4, c, 4, "ler", "número de registos");
        count_ = le32(c);
        return count_;
    }
    // The shared lock over bytes 4–7 keeps this read from overlapping appendRecord's locked write
    // of bytes 1–7.
    readGuarded(4, reinterpret_cast<char*>(c), 4, "número de registos");
    count_ = le32(c);
    return count_;
}

std::string DbfFile::blankRecord() const {
    // Text-like fields stay as spaces, while binary and 4-byte memo fields are zeroed instead of
    // holding 0x20 bytes.
    std::string r(recordLength_, ' ');
    for (const auto& f : fields_) {
        const bool binary = f.type == 'I' || f.type == 'B' || f.type == 'Y' || f.type == 'T' ||
                            f.type == '0' || f.type == 'Q' || (f.isMemo() && f.width == 4);
        if (binary)
            std::memset(r.data() + f.offset, 0, f.width);
    }
    return r;
}

std::size_t DbfFile::readWhole(std::uint64_t offset, char* buf, std::size_t n) {
    // In exclusive mode no range lock is taken.
    if (exclusive_)
        return file_.readAt(offset, buf, n);
    // Writers of this system hold these bytes exclusively for the length of one
    // pwrite, and hold nothing else meanwhile, so this wait is short.
    file_.lockWait(offset, n, os::LockKind::Shared);
    // The unlock runs on both the normal and the exception path, so a failed read never leaves the
    // range locked.
    std::size_t got = 0;
    try {
        got = file_.readAt(offset, buf, n);
    } catch (...) {
        file_.unlock(offset, n);
        throw;
    }
    file_.unlock(offset, n);
    return got;
}

void DbfFile::readGuarded(std::uint64_t offset, char* buf, std::size_t n, const char* what) {
    if (readWhole(offset, buf, n) != n)
        damaged(name(), "ler", std::string(what) + " para lá do fim do ficheiro");
}

void DbfFile::writeGuarded(std::uint64_t offset, const char* buf, std::size_t n, const char* operation) {
    // A read-only table refuses before any lock is taken.
    if (readOnly_)
        fail(engineError(gencode::kWrite, subcode::kReadOnly, "Tabela aberta só para leitura", name(),
                         operation));
    if (exclusive_) {
        file_.writeAt(offset, buf, n, operation);
        return;
    }
    // Waits for the exact range, writes, then unlocks, also when writeAt throws.
    file_.lockWait(offset, n, os::LockKind::Exclusive);
    try {
        file_.writeAt(offset, buf, n, operation);
    } catch (...) {
        file_.unlock(offset, n);
        throw;
    }
    file_.unlock(offset, n);
}

void DbfFile::readRecord(std::uint32_t n, std::string& out) {
    out.resize(recordLength_);
    const std::string what = "registo " + std::to_string(n);
    readGuarded(recordOffset(n), out.data(), recordLength_, what.c_str());
}

void DbfFile::writeRecord(std::uint32_t n, const std::string& record) {
    writeGuarded(recordOffset(n), record.data(), recordLength_, "escrever registo");
}

std::uint32_t DbfFile::appendRecord(const std::string& record) {
    // In shared mode recordCount rereads the count from disk, so n follows appends made by other
    // processes.
    const std::uint32_t n = recordCount() + 1;
    // The new record and its end-of-file byte must end below lockbyte::kHeader - n; otherwise the
    // append fails with "Tabela cheia".
    if (recordOffset(n) + recordLength_ + 1 >= lockbyte::kHeader - n)
        fail(engineError(gencode::kWrite, subcode::kWrite, "Tabela cheia", name(), "acrescentar"));
    // The record and the end-of-file byte first, the count last: a reader that sees the
    // new count always finds the record behind it.
    std::string data = record;
    data.push_back('\x1A');
    writeGuarded(recordOffset(n), data.data(), data.size(), "acrescentar");
    // Date bytes 1–3 and the count at 4–7 go out as one 7-byte locked write.
    unsigned char h[7];
    const os::Date today = os::clock().localNow().date;
    h[0] = static_cast<unsigned char>(today.year() % 100);
    h[1] = static_cast<unsigned char>(today.month());
    h[2] = static_cast<unsigned char>(today.day());
    putLe32(h + 3, n);
    writeGuarded(1, reinterpret_cast<const char*>(h), sizeof h, "acrescentar");
    // The cached header values change only after both writes return.
    year_ = h[0];
    month_ = h[1];
    day_ = h[2];
    count_ = n;
    return n;
}

void DbfFile::markStructuralIndex() {
    // The flag byte is written only when the bit is not already set, so repeated calls write at
    // most once.
    if (flags_ & 0x01)
        return;
    flags_ |= 0x01;
    const char b = static_cast<char>(flags_);
    writeGuarded(28, &b, 1, "escrever cabeçalho");
}

void DbfFile::sync() {
    if (!readOnly_)
        file_.syncData();
}

std::uint64_t DbfFile::fileLockStart() const {
    // Covers every record byte the table could ever have, and the header byte: a record
    // appended while we hold the table is covered too.
    const std::uint64_t most = (0x80000000ULL - headerLength_ - 2) / (recordLength_ + 1ULL);
    // most is the number of (recordLength_ + 1)-byte records that fit below 2^31 after the header.
    // With headerLength 97 and recordLength 20 that is 2147483549 / 21 = 102261121, and the lock
    // starts that far below kHeader.
    return lockbyte::kHeader - most;
}

bool DbfFile::lockRecord(std::uint32_t n) {
    return file_.tryLock(lockbyte::record(n), 1, os::LockKind::Exclusive);
}
void DbfFile::unlockRecord(std::uint32_t n) {
    file_.unlock(lockbyte::record(n), 1);
}

bool DbfFile::lockHeader() {
    // recordCount reads headerLocked_ to skip the range lock.
    headerLocked_ = file_.tryLock(lockbyte::kHeader, 1, os::LockKind::Exclusive);
    return headerLocked_;
}
void DbfFile::unlockHeader() {
    file_.unlock(lockbyte::kHeader, 1);
    headerLocked_ = false;
}

bool DbfFile::lockFile() {
    const std::uint64_t start = fileLockStart();
    // Takes one exclusive range from fileLockStart up to and including the kHeader byte.
    return file_.tryLock(start, lockbyte::kHeader - start + 1, os::LockKind::Exclusive);
}
void DbfFile::unlockFile() {
    const std::uint64_t start = fileLockStart();
    // Recomputes the same start from the header values, so the unlocked range matches lockFile's.
    file_.unlock(start, lockbyte::kHeader - start + 1);
}

// ---------------------------------------------------------------------------------------
// Creating a table

namespace {

[[noreturn]] void badStructure(const std::filesystem::path& path, const std::string& why) {
    fail(engineError(gencode::kCreate, subcode::kCreate, "Estrutura inválida: " + why, path.string(),
                     "criar"));
}

bool validName(const std::string& n) {
    // Accepts 1–10 ASCII characters: first a letter or underscore, then letters, digits or
    // underscores.
    if (n.empty() || n.size() > 10)
        return false;
    const auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(n[0]))
        return false;
    return std::all_of(n.begin(), n.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

} // namespace

std::filesystem::path companionFile(const std::filesystem::path& table, std::string_view extension) {
    // A table path with no folder looks for its companion in the current directory.
    const std::filesystem::path folder = table.has_parent_path() ? table.parent_path() : ".";
    std::string ext(extension);
    const std::string tableExt = table.extension().string();
    // A new companion follows the table's letter case: FIRM.DBF gets FIRM.CDX.
    if (tableExt.size() > 1 &&
        std::all_of(tableExt.begin() + 1, tableExt.end(), [](char c) { return !(c >= 'a' && c <= 'z'); }))
        ext = upperAscii(ext);
    // The stem keeps its own case: Firm.DBF with "cdx" gives Firm.CDX, while a table extension
    // with any lowercase letter leaves "cdx" as given.
    const std::string name = table.stem().string() + "." + ext;
    return os::resolveCase(folder, {name});
}

void DbfFile::create(const std::filesystem::path& path, const std::vector<FieldDefinition>& definitions,
                     const CreateOptions& options) {
    if (definitions.empty())
        badStructure(path, "sem campos");
    if (definitions.size() > 255)
        badStructure(path, "campos a mais");
    bool vfpTypes = false, memo = false;
    // The first pass only picks the format. Any I, B, T or Y field needs a VFP version, and any M
    // field needs a memo file.
    for (const auto& s : definitions) {
        const char t = static_cast<char>(std::toupper(static_cast<unsigned char>(s.type)));
        vfpTypes |= (t == 'I' || t == 'B' || t == 'T' || t == 'Y');
        memo |= (t == 'M');
    }
    // Auto picks VFP only when such types occur, and an explicit non-VFP format with them is
    // refused.
    bool vfp =
        options.format == TableFormat::VisualFoxPro || (options.format == TableFormat::Auto && vfpTypes);
    if (vfpTypes && !vfp)
        badStructure(path, "os tipos I, B, T e Y só existem em tabelas Visual FoxPro");

    std::vector<FieldDesc> fields;
    std::set<std::string> names;
    std::uint32_t offset = 1;
    for (const auto& s : definitions) {
        FieldDesc f;
        // Names are uppercased before they are checked, so duplicates that differ only in case are
        // caught.
        f.name = upperAscii(s.name);
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(s.type)));
        if (!validName(f.name))
            badStructure(path, "nome de campo '" + s.name + "'");
        if (!names.insert(f.name).second)
            badStructure(path, "campo " + f.name + " repetido");
        int width = s.width, decimals = s.decimals;
        switch (f.type) {
        case 'C':
            if (width < 1 || width > 254)
                badStructure(path, "largura do campo " + f.name);
            decimals = 0;
            break;
        case 'N':
        case 'F':
            // N and F allow widths 1–20, and nonzero decimals need two more characters of width,
            // so width 5 allows up to 3 decimals.
            if (width < 1 || width > 20 || decimals < 0 || (decimals > 0 && decimals > width - 2))
                badStructure(path, "largura do campo " + f.name);
            break;
        case 'D':
        case 'T':
        case 'B':
        case 'Y':
            width = 8;
            // Y always gets 4 decimals, B keeps the requested count clamped to 0–18, and D and T
            // get none.
            decimals = f.type == 'Y' ? 4 : (f.type == 'B' ? std::clamp(decimals, 0, 18) : 0);
            break;
        case 'L':
            width = 1;
            decimals = 0;
            break;
        case 'I':
            width = 4;
            decimals = 0;
            break;
        case 'M':
            width = vfp ? 4 : 10;
            decimals = 0;
            break;
        // V, Q, G, P and W pass parseHeader's width check but cannot be created here.
        default:
            badStructure(path, std::string("tipo de campo '") + f.type + "'");
        }
        f.width = static_cast<std::uint16_t>(width);
        f.decimals = static_cast<std::uint8_t>(decimals);
        if (vfp && (f.type == 'I' || f.type == 'B' || f.type == 'T' || f.type == 'Y'))
            f.flags = 0x04; // binary: no code-page translation
        f.offset = offset;
        offset += f.width;
        fields.push_back(f);
    }
    // offset is now the record length: 1 plus every width, which must fit the 16-bit header field.
    if (offset > 65535)
        badStructure(path, "registo demasiado longo");

    // The buffer holds one byte beyond the header for the end-of-file mark, and the record count
    // stays 0.
    const std::size_t headerLength = 32 + 32 * fields.size() + 1 + (vfp ? kBacklink : 0);
    std::string data(headerLength + 1, '\0');
    auto* h = bytes(data.data());
    // memoExtension maps 0xF5 and 0x03 to fpt, which matches the memo file created below.
    h[0] = vfp ? 0x30 : (memo ? 0xF5 : 0x03);
    const os::Date today = os::clock().localNow().date;
    h[1] = static_cast<unsigned char>(today.year() % 100);
    h[2] = static_cast<unsigned char>(today.month());
    h[3] = static_cast<unsigned char>(today.day());
    putLe16(h + 8, static_cast<std::uint16_t>(headerLength));
    putLe16(h + 10, static_cast<std::uint16_t>(offset));
    h[28] = (vfp && memo) ? 0x02 : 0x00;
    h[29] = options.codePageMark;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        unsigned char* d = h + 32 + 32 * i;
        std::memcpy(d, fields[i].name.data(), fields[i].name.size());
        d[11] = static_cast<unsigned char>(fields[i].type);
        // parseHeader works offsets out from the widths and does not read this value back.
        putLe32(d + 12, fields[i].offset);
        d[16] = static_cast<unsigned char>(fields[i].width);
        d[17] = fields[i].decimals;
        d[18] = fields[i].flags;
    }
    h[32 + 32 * fields.size()] = 0x0D;
    data[headerLength] = '\x1A';

    // The memo file is created before the table, at a companion path that follows the table's
    // letter case.
    if (memo)
        FptFile::create(companionFile(path, "fpt"), options.memoBlockSize);
    createFileWith(path, data);
}

} // namespace dyx::tables
