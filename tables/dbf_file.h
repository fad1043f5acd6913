#pragma once

#include "tables/field_codec.h"
#include "tables/os_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dyx::tables {

/// A column of a table to be created.
struct FieldDefinition {
    std::string name;
    char type = 'C';
    int width = 0; ///< fixed types (D, L, M, I, B, T, Y) may leave it 0
    int decimals = 0;
};

/// The header family a new table is written in.
enum class TableFormat {
    Auto,        ///< FoxPro 2.x, unless a field type needs Visual FoxPro
    FoxPro2,     ///< 0x03 without memo fields, 0xF5 with an .FPT
    VisualFoxPro ///< 0x30 with the 263-byte backlink, 4-byte memo pointers
};

struct CreateOptions {
    TableFormat format = TableFormat::Auto;
    std::uint8_t codePageMark = 0; ///< opaque to the engine; 0 = no mark
    std::uint16_t memoBlockSize = 64;
};

/// Byte ranges that processes of this system lock on a table, a memo or an index file.
/// The table's ranges follow the FoxPro convention (bytes just below 2 GiB that hold no
/// data), so a program of that family sees our record, append and file locks. The rest
/// is this system's own: the open mode above 4 GiB, out of reach of any 32-bit program.
namespace lockbyte {
constexpr std::uint64_t kHeader = 0x7FFFFFFE; ///< appends and header updates (also .FPT, .CDX)
constexpr std::uint64_t record(std::uint32_t n) {
    return kHeader - n;
}
constexpr std::uint64_t kOpenMode = 0x100000000ULL;
} // namespace lockbyte

/// The memo or index file of a table: same folder and base name, the given extension,
/// found without regard to letter case; a new one follows the table's case.
std::filesystem::path companionFile(const std::filesystem::path& table, std::string_view extension);

/// A .DBF file: its header and fields, record reads and writes, and its locks.
///
/// The header is the only authority on where records start and how many there are;
/// the record count is re-read from disk whenever another process may have appended.
/// Record reads and writes each take one system call under a short lock on the
/// record's own bytes, so a reader sees the old or the new record, never a mix.
class DbfFile {
public:
    struct OpenResult {
        std::unique_ptr<DbfFile> table;
        bool refused = false; ///< another process holds the file in a conflicting mode
        int osCode = 0;       ///< errno when the file could not be opened at all
    };

    /// Opens a table. A damaged header raises an error; nothing is ever written by opening.
    static OpenResult open(const std::filesystem::path& path, bool exclusive, bool readOnly);
    /// Writes a new, empty table (and its .FPT when it has memo fields). The file must
    /// not exist.
    static void create(const std::filesystem::path& path, const std::vector<FieldDefinition>& fields,
                       const CreateOptions& options = {});

    ~DbfFile();

    const std::string& name() const { return file_.name(); }
    const std::filesystem::path& path() const { return path_; }
    bool exclusive() const { return exclusive_; }
    bool readOnly() const { return readOnly_; }

    std::uint8_t version() const { return version_; }
    bool isVisualFoxPro() const { return version_ == 0x30 || version_ == 0x31 || version_ == 0x32; }
    std::uint16_t headerLength() const { return headerLength_; }
    std::uint16_t recordLength() const { return recordLength_; }
    std::uint8_t tableFlags() const { return flags_; }
    std::uint8_t codePageMark() const { return codePage_; }
    /// Year, month and day of the last update, as the header holds them.
    int updateYear() const;
    int updateMonth() const { return month_; }
    int updateDay() const { return day_; }
    bool hasStructuralIndex() const { return (flags_ & 0x01) != 0; }
    bool hasMemoFields() const;
    /// Extension of the memo file: "fpt", or "dbt" for dBASE tables.
    std::string memoExtension() const;

    /// Every column, the hidden _NullFlags included.
    const std::vector<FieldDesc>& fields() const { return fields_; }
    const FieldDesc* nullFlags() const { return nullFlags_; }

    /// The record count: from disk when another process may have appended.
    std::uint32_t recordCount();
    /// The count as last read.
    std::uint32_t knownRecordCount() const { return count_; }
    /// The deletion mark of record n ('*' deleted, ' ' not), read alone: a movement from
    /// record to record needs nothing more. One byte is never seen half written.
    char deletionMark(std::uint32_t n);
    /// Asks the processor to fetch record n's deletion mark, which a walk will want soon.
    void prefetchMark(std::uint32_t n) const {
        const std::uint64_t at = recordOffset(n);
        if (at < mapped_)
            __builtin_prefetch(map_ + at);
    }

    /// A live record with every field empty.
    std::string blankRecord() const;
    /// Reads record n (1-based, within the count). A record past the end of the file is damage.
    void readRecord(std::uint32_t n, std::string& out);
    void writeRecord(std::uint32_t n, const std::string& record);
    /// Writes a new record after the last one, then the end-of-file byte, then the new
    /// count. The caller holds the header lock (or the file exclusively).
    std::uint32_t appendRecord(const std::string& record);
    /// Sets table flag 0x01: a structural index now exists.
    void markStructuralIndex();
    void sync();

    bool lockRecord(std::uint32_t n);
    void unlockRecord(std::uint32_t n);
    bool lockHeader();
    void unlockHeader();
    bool lockFile();
    void unlockFile();

private:
    DbfFile() = default;
    void parseHeader();
    std::uint64_t recordOffset(std::uint32_t n) const {
        return headerLength_ + static_cast<std::uint64_t>(n - 1) * recordLength_;
    }
    std::uint64_t fileLockStart() const;
    /// Bytes never seen half written by a writer of ours; gives how many there were.
    std::size_t readWhole(std::uint64_t offset, char* buf, std::size_t n);
    void readGuarded(std::uint64_t offset, char* buf, std::size_t n, const char* what);
    void writeGuarded(std::uint64_t offset, const char* buf, std::size_t n, const char* operation);

    OsFile file_;
    // The file mapped for reading deletion marks without a system call per record. Its
    // pages are the system's file cache, shared with every process and given back when
    // memory is short: they show in the resident size, but take nothing of our own.
    const char* map_ = nullptr;
    std::uint64_t mapped_ = 0;
    std::filesystem::path path_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    std::uint8_t version_ = 0;
    std::uint8_t year_ = 0, month_ = 0, day_ = 0;
    std::uint32_t count_ = 0;
    std::uint16_t headerLength_ = 0;
    std::uint16_t recordLength_ = 0;
    std::uint8_t flags_ = 0;
    std::uint8_t codePage_ = 0;
    std::vector<FieldDesc> fields_;
    const FieldDesc* nullFlags_ = nullptr;
    bool headerLocked_ = false;
};

} // namespace dyx::tables
