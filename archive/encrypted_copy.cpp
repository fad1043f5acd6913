/*
 * Copies a zip archive entry by entry into a new one, either wrapping each entry's stored data in
 * WinZip AES-256 or unwrapping it, without inflating or deflating anything again, and checks an
 * encrypted copy by reading it back through libzip. rewrite reads the source's central directory,
 * opens the source and a temporary file beside the target, then passes each record, with a Source
 * and a RawZipWriter, to an entry copier. encryptEntry and decryptEntry both stream the stored
 * bytes through copyStored, which changes each chunk in place before writing it. The first entry
 * that fails ends the copy and the temporary file is removed, so the target appears only when
 * whole; decryptEntry also feeds every chunk to ContentCheck to prove size and CRC.
 */
#include "archive/encrypted_copy.h"

#include "archive/raw_zip_writer.h"
#include "archive/temp_names.h"
#include "archive/winzip_aes.h"
#include "archive/zip_directory.h"
#include "archive/zip_reader.h"
#include "os/file_sync.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace dyx::archive {

namespace {

// Zip general-purpose flag bits: bit 0 marks an encrypted entry, bit 3 says sizes and CRC follow
// the data in a descriptor; both copiers know them before writing, so both clear the descriptor
// bit.
constexpr std::uint16_t kFlagEncrypted = 1, kFlagDescriptor = 8;
constexpr std::uint16_t kAesMethod = 99, kAesVersionNeeded = 51, kPlainVersionNeeded = 20;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr unsigned char kAes256 = 3;
// Below this size an entry's CRC would tell too much of its contents, so it is not
// stored (WinZip's AE-2); larger ones keep it (AE-1), for one more check on reading.
constexpr std::uint64_t kSmallEntry = 20;
// Bytes moved per read and write in copyStored, and the size of ContentCheck's inflate output
// buffer.
constexpr std::size_t kChunk = 1 << 20;

// Every error path returns this failing ZipOutcome carrying its text; rewrite returns {true, {}}
// on success.
ZipOutcome refused(std::string message) {
    return {false, std::move(message)};
}

// Reads a little-endian 16-bit value: bytes {0x34, 0x12} give 0x1234.
std::uint16_t u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The archive copied from, read as it is stored.
class Source {
public:
    // The file is opened in the constructor; callers must check open() before reading, as rewrite
    // does.
    explicit Source(const fs::path& path) : file_(path) {}
    bool open() const { return file_.fd() >= 0; }

    bool read(std::uint64_t at, unsigned char* out, std::size_t n) const {
        return readArchiveBytes(file_.fd(), out, n, at);
    }
    // Offset of the entry's data past its local header, or nothing when that header cannot be
    // read; both copiers turn nothing into an error.
    std::optional<std::uint64_t> dataOf(const ZipDirectoryRecord& r) const {
        return entryDataOffset(file_.fd(), r);
    }

private:
    ReadOnlyFile file_;
};

// The WinZip AES field: its version (1: the CRC is stored, 2: it is not), strength and the
// entry's real method.
struct AesField {
    std::uint16_t vendorVersion = 0, method = 0;
    unsigned char strength = 0;
};

// Builds the whole AES extra field, header included, with the real method stored low byte first;
// its data part is laid out as aesFieldOf reads it back: vendor version, the letters AE, strength,
// method. Only the low byte of vendorVersion is written, enough for the 1 or 2 passed here.
std::string aesField(std::uint16_t vendorVersion, std::uint16_t method) {
    const unsigned char f[] = {0x01,
                               0x99,
                               7,
                               0,
                               static_cast<unsigned char>(vendorVersion),
                               0,
                               'A',
                               'E',
                               kAes256,
                               static_cast<unsigned char>(method),
                               static_cast<unsigned char>(method >> 8)};
    return std::string(reinterpret_cast<const char*>(f), sizeof f);
}

// The extra fields other than the zip64 and AES ones, which the writer makes again.
std::string otherFields(const std::string& extra) {
    std::string kept;
    // Each kept field is written again with its own four-byte head (id, then data length, low byte
    // first), so the result can be followed directly by a new AES field.
    forEachExtraField(extra, [&](std::uint16_t id, std::string_view bytes) {
        if (id == kZip64ExtraId || id == kAesExtraId)
            return;
        const unsigned char head[] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                      static_cast<unsigned char>(bytes.size()),
                                      static_cast<unsigned char>(bytes.size() >> 8)};
        kept.append(reinterpret_cast<const char*>(head), sizeof head).append(bytes);
    });
    return kept;
}

// Accepts only data of exactly seven bytes whose third and fourth bytes are 'A' and 'E'; anything
// else counts as no AES field, which decryptEntry reports as not AES-256.
std::optional<AesField> aesFieldOf(const std::string& extra) {
    const auto data = extraFieldData(extra, kAesExtraId);
    if (!data || data->size() != 7 || (*data)[2] != 'A' || (*data)[3] != 'E')
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(data->data());
    return AesField{u16(p), u16(p + 5), p[4]};
}

// The copy being written, under a temporary name beside its target: it takes the
// target's name only when whole, and goes if it never does.
class NewCopy {
public:
    // The temporary is made in the target's folder, so the final rename moves it within one file
    // system; fd_ is negative when creation failed, which rewrite checks before writing.
    explicit NewCopy(const fs::path& target)
        : target_(target), fd_(createTemporaryBeside(target, TempKind::Writing, temp_)) {}
    // A copy that never got through place() (an entry failed, finish failed, or the rename failed)
    // is closed and deleted here, which is how a refused rewrite leaves nothing behind.
    ~NewCopy() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!placed_ && !temp_.empty()) {
            std::error_code ec;
            fs::remove(temp_, ec);
        }
    }
    NewCopy(const NewCopy&) = delete;
    NewCopy& operator=(const NewCopy&) = delete;
    int fd() const { return fd_; }

    // Closes the copy and puts it in place; flushed first when it is to stay.
    std::string place(bool durable) {
        // fd_ is cleared before closing so the destructor never closes this descriptor a second
        // time, even when this returns an error.
        const int fd = fd_;
        fd_ = -1;
        // The bitwise | evaluates both sides, so the descriptor is closed even when fsync fails.
        if ((durable && ::fsync(fd) != 0) | (::close(fd) != 0))
            return "cannot write " + target_.string() + ": " + std::strerror(errno);
        std::error_code ec;
        fs::rename(temp_, target_, ec);
        if (ec)
            return "cannot put " + target_.string() + " in place: " + ec.message();
        placed_ = true;
        // Syncing the folder after the rename makes the new name itself last, not just the file's
        // bytes.
        if (durable)
            os::syncFolder(target_.parent_path());
        return {};
    }

private:
    fs::path target_, temp_;
    int fd_;
    bool placed_ = false;
};

using EntryCopier = std::function<std::string(const Source&, const ZipDirectoryRecord&, RawZipWriter&)>;

// Writes `target` with every entry of `source`, each written by `copyEntry` ("" or what
// went wrong), in the source's order.
ZipOutcome rewrite(const fs::path& source, const fs::path& target, bool durable,
                   const EntryCopier& copyEntry) {
    // The directory is read before anything is created, so an unreadable source never leaves even
    // a temporary file.
    const ZipDirectory directory = readZipDirectory(source);
    if (!directory.ok())
        return refused("cannot read " + source.string() + ": " + directory.error);
    const Source from(source);
    if (!from.open())
        return refused("cannot read " + source.string());
    NewCopy copy(target);
    if (copy.fd() < 0)
        return refused("cannot create " + target.string() + ": " + std::strerror(errno));
    RawZipWriter to(copy.fd());
    // Entries go in the directory's order; the first non-empty message stops the copy, and
    // NewCopy's destructor then removes the partial file.
    for (const ZipDirectoryRecord& r : directory.records)
        if (const std::string wrong = copyEntry(from, r, to); !wrong.empty())
            return refused(wrong);
    // The copy is put in place only after the writer finishes; a failed finish refuses the whole
    // copy.
    if (!to.finish())
        return refused("cannot write " + target.string() + ": " + std::strerror(errno));
    if (const std::string wrong = copy.place(durable); !wrong.empty())
        return refused(wrong);
    return {true, {}};
}

// Passes `n` stored bytes of the source from `at`, a chunk at a time, through `each`,
// then to the copy.
std::string copyStored(const Source& from, std::uint64_t at, std::uint64_t n, RawZipWriter& to,
                       const std::string& name,
                       const std::function<std::string(unsigned char*, std::size_t)>& each) {
    // The buffer is no larger than the data: a 300-byte entry gets 300 bytes, a 5 MiB one gets 1
    // MiB reused five times; for n of zero it is empty and the loop never runs.
    std::vector<unsigned char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(n, kChunk)));
    while (n > 0) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, chunk.size()));
        if (!from.read(at, chunk.data(), take))
            return "cannot read the data of " + name;
        // `each` changes the chunk in place and may refuse it; the changed bytes are what gets
        // written.
        if (std::string wrong = each(chunk.data(), take); !wrong.empty())
            return wrong;
        if (!to.write(chunk.data(), take))
            return "cannot write " + name + ": " + std::strerror(errno);
        at += take;
        n -= take;
    }
    return {};
}

std::string encryptEntry(const Source& from, const ZipDirectoryRecord& r, RawZipWriter& to,
                         const std::string& password) {
    // The stored data are copied as they are, so the compressed bytes only gain the salt and
    // verifier in front and the authentication code behind.
    const auto data = from.dataOf(r);
    if (!data)
        return "damaged local header of " + r.name;
    if (r.flags & kFlagEncrypted)
        return r.name + " is encrypted already";
    // A cipher is made for each entry; nothing back means AES is not available.
    auto cipher = AesEntryCipher::forWriting(password);
    if (!cipher)
        return "no AES encryption on this system";
    // Example: a 12-byte entry stores CRC 0 under AES version 2, a 20-byte one keeps its CRC under
    // version 1. The real method moves into the AES field while the record's method becomes
    // kAesMethod, and the descriptor bit is cleared because sizes and CRC go in the header.
    const bool small = r.size < kSmallEntry;
    RawEntry e{r.name,
               r.versionMadeBy,
               kAesVersionNeeded,
               static_cast<std::uint16_t>((r.flags | kFlagEncrypted) & ~kFlagDescriptor),
               kAesMethod,
               r.dosTime,
               r.dosDate,
               small ? 0 : r.crc,
               r.externalAttributes,
               r.size,
               r.compressedSize + kAesOverhead,
               otherFields(r.extra) + aesField(small ? 2 : 1, r.method)};
    // Salt and password verifier open the entry's data, where decryptEntry reads them back.
    if (!to.begin(e) || !to.write(cipher->salt().data(), kAesSaltSize) ||
        !to.write(cipher->verifier().data(), kAesVerifierSize))
        return "cannot write " + r.name + ": " + std::strerror(errno);
    if (std::string wrong = copyStored(from, *data, r.compressedSize, to, r.name,
                                       [&](unsigned char* bytes, std::size_t n) {
                                           cipher->encrypt(bytes, n);
                                           return std::string();
                                       });
        !wrong.empty())
        return wrong;
    // The authentication code is known only once every byte has been encrypted, so it closes the
    // entry's data.
    const AesEntryCipher::Mac mac = cipher->mac();
    return to.write(mac.data(), mac.size()) ? std::string()
                                            : "cannot write " + r.name + ": " + std::strerror(errno);
}

// What an entry's stored bytes hold, taken as they go by: its size and CRC, inflated where
// it is deflated.
class ContentCheck {
public:
    // Stored entries are counted as they are; deflated ones are inflated as raw deflate (negative
    // window bits, since zip data has no zlib header). A failed init leaves ready_ false, so take
    // refuses every chunk.
    explicit ContentCheck(std::uint16_t method) : deflated_(method == Z_DEFLATED) {
        if (deflated_)
            ready_ = inflateInit2(&s_, -MAX_WBITS) == Z_OK;
    }
    ~ContentCheck() {
        if (deflated_ && ready_)
            inflateEnd(&s_);
    }
    ContentCheck(const ContentCheck&) = delete;
    ContentCheck& operator=(const ContentCheck&) = delete;

    bool take(const unsigned char* bytes, std::size_t n) {
        if (!deflated_) {
            add(bytes, n);
            return true;
        }
        // Bytes after the end of the stream mean the entry holds more than its deflate data, which
        // counts as damage.
        if (!ready_ || (ended_ && n > 0))
            return false;
        s_.next_in = const_cast<unsigned char*>(bytes);
        s_.avail_in = static_cast<uInt>(n);
        // Inflates into the 1 MiB buffer again and again until the chunk is used up or the stream
        // ends, counting and hashing each batch of output as it appears.
        while (s_.avail_in > 0 && !ended_) {
            s_.next_out = out_.data();
            s_.avail_out = static_cast<uInt>(out_.size());
            const int rc = inflate(&s_, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                return false;
            add(out_.data(), out_.size() - s_.avail_out);
            ended_ = rc == Z_STREAM_END;
        }
        // Input left over after the stream's end also makes this false.
        return s_.avail_in == 0;
    }
    // A stored entry is whole at any point; a deflated one only once inflate has reported the
    // stream's end, so a cut-off stream fails decryptEntry's final check.
    bool whole() const { return !deflated_ || ended_; }
    std::uint64_t size() const { return size_; }
    std::uint32_t crc() const { return crc_; }

private:
    void add(const unsigned char* bytes, std::size_t n) {
        // The CRC-32 builds up across calls from 0, so the final value is that of all contents in
        // order.
        crc_ = static_cast<std::uint32_t>(crc32_z(crc_, bytes, n));
        size_ += n;
    }
    bool deflated_, ready_ = true, ended_ = false;
    z_stream s_{};
    std::vector<unsigned char> out_ = std::vector<unsigned char>(kChunk);
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
};

std::string decryptEntry(const Source& from, const ZipDirectoryRecord& r, RawZipWriter& to,
                         const std::string& password) {
    // Only WinZip AES-256 entries whose real method is stored or deflate are accepted, the two
    // that ContentCheck can verify.
    const auto aes = aesFieldOf(r.extra);
    if (!(r.flags & kFlagEncrypted) || r.method != kAesMethod || !aes || aes->strength != kAes256)
        return r.name + " is not encrypted with AES-256";
    if (aes->method != Z_DEFLATED && aes->method != 0)
        return r.name + " has a method this program does not read (" + std::to_string(aes->method) + ")";
    // The data must hold at least kAesOverhead bytes; salt and verifier are read first because the
    // cipher is built from them, and no cipher back is reported as a wrong password.
    const auto data = from.dataOf(r);
    AesEntryCipher::Salt salt;
    AesEntryCipher::Verifier verifier;
    if (!data || r.compressedSize < kAesOverhead || !from.read(*data, salt.data(), salt.size()) ||
        !from.read(*data + salt.size(), verifier.data(), verifier.size()))
        return r.name + " is damaged";
    auto cipher = AesEntryCipher::forReading(password, salt, verifier);
    if (!cipher)
        return "wrong password for " + r.name;
    // AES version 1 carries the real CRC, which is then checked against the contents; version 2
    // does not.
    const bool crcStored = aes->vendorVersion == 1;
    const std::uint64_t stored = r.compressedSize - kAesOverhead;
    // The plain entry gets back the real method and a lower version needed, loses the encryption
    // and descriptor flag bits, and its stored size drops by the AES overhead.
    RawEntry e{r.name,
               r.versionMadeBy,
               kPlainVersionNeeded,
               static_cast<std::uint16_t>(r.flags & ~(kFlagEncrypted | kFlagDescriptor)),
               aes->method,
               r.dosTime,
               r.dosDate,
               r.crc,
               r.externalAttributes,
               r.size,
               stored,
               otherFields(r.extra)};
    if (!to.begin(e))
        return "cannot write " + r.name + ": " + std::strerror(errno);
    ContentCheck content(aes->method);
    // Each chunk is decrypted and handed straight to ContentCheck; plain bytes are written before
    // the code is checked, but any later failure discards the whole copy.
    if (std::string wrong = copyStored(from, *data + kAesSaltSize + kAesVerifierSize, stored, to, r.name,
                                       [&](unsigned char* bytes, std::size_t n) {
                                           cipher->decrypt(bytes, n);
                                           return content.take(bytes, n) ? std::string()
                                                                         : r.name + " is damaged";
                                       });
        !wrong.empty())
        return wrong;
    AesEntryCipher::Mac mac;
    // The authentication code sits right after the stored data and is compared only after all data
    // has passed through the cipher.
    if (!from.read(*data + kAesSaltSize + kAesVerifierSize + stored, mac.data(), mac.size()) ||
        mac != cipher->mac())
        return r.name + " is damaged: its authentication code does not hold";
    if (!content.whole() || content.size() != r.size || (crcStored && content.crc() != r.crc))
        return r.name + " is damaged: its contents are not what its record declares";
    // Without a stored CRC, the one just taken goes in the local header and the directory.
    return crcStored || to.correctCrc(content.crc()) ? std::string()
                                                     : "cannot write " + r.name + ": " + std::strerror(errno);
}

} // namespace

// Decrypted copies are flushed before they are put in place; encrypted copies are not.
ZipOutcome decryptedCopy(const fs::path& source, const fs::path& target, const std::string& password) {
    return rewrite(source, target, true,
                   [&](const Source& from, const ZipDirectoryRecord& r, RawZipWriter& to) {
                       return decryptEntry(from, r, to, password);
                   });
}

std::optional<std::string> encryptedCopyDamage(const std::filesystem::path& copy,
                                               const std::string& password) {
    // ZIP_CHECKCONS has libzip check the archive's consistency on opening; each entry is then read
    // through libzip's own AES support, apart from the writer here.
    ZipReader zip(copy, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!zip.z)
        return "not a zip archive, or a damaged one";
    const zip_int64_t count = zip_get_num_entries(zip.z, 0);
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.z, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            return "cannot read entry " + std::to_string(i);
        // Every entry must be AES-256: one unencrypted entry makes the copy damaged.
        if (st.encryption_method != ZIP_EM_AES_256)
            return std::string("entry ") + st.name + " is not encrypted";
        zip_file_t* f = zip_fopen_index_encrypted(zip.z, static_cast<zip_uint64_t>(i), 0, password.c_str());
        if (!f)
            return std::string("cannot open ") + st.name + ": " + zip_strerror(zip.z);
        zip_uint64_t total = 0;
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buffer.data(), buffer.size())) > 0)
            total += static_cast<zip_uint64_t>(n);
        // The error text is taken before zip_fclose, which releases the file it comes from.
        const std::string why = n < 0 ? zip_file_strerror(f) : std::string();
        // Closing checks what only the end can: the authentication code, the CRC.
        const int closed = zip_fclose(f);
        if (n < 0 || closed != 0)
            return std::string(st.name) + " is damaged" + (why.empty() ? std::string() : ": " + why);
        // The size is compared only when libzip reports one.
        if ((st.valid & ZIP_STAT_SIZE) && total != st.size)
            return std::string(st.name) + " does not give the size its record declares";
    }
    return std::nullopt;
}

// An empty password is refused before anything is read or created.
ZipOutcome encryptedCopy(const fs::path& source, const fs::path& target, const std::string& password) {
    if (password.empty())
        return refused("no password for the encrypted copy");
    return rewrite(source, target, false,
                   [&](const Source& from, const ZipDirectoryRecord& r, RawZipWriter& to) {
                       return encryptEntry(from, r, to, password);
                   });
}

} // namespace dyx::archive
