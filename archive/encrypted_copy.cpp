#include "archive/encrypted_copy.h"

#include "archive/zip_reader.h"

#include <functional>
#include <zip.h>

namespace dyx::archive {

namespace {

ZipOutcome refused(std::string message) {
    return {false, std::move(message)};
}

// The archive being written; discarded, so that nothing appears, unless it was closed.
struct NewArchive {
    zip_t* z = nullptr;
    ~NewArchive() {
        if (z)
            zip_discard(z);
    }
};

// Adds entry `index` of `from` to `to`, its compressed bytes taken as they are, to be
// encrypted as the archive is closed.
std::string copyEntry(zip_t* from, zip_uint64_t index, zip_t* to, const std::string& password) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(from, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        return "cannot read entry " + std::to_string(index);
    zip_source_t* data = zip_source_zip(to, from, index, ZIP_FL_COMPRESSED, 0, -1);
    if (!data)
        return std::string("cannot take the data of ") + st.name;
    const zip_int64_t added = zip_file_add(to, st.name, data, ZIP_FL_ENC_GUESS);
    if (added < 0) {
        zip_source_free(data);
        return std::string("cannot add ") + st.name;
    }
    const auto at = static_cast<zip_uint64_t>(added);
    // The method stays the source's, so that its compressed bytes go in as they are.
    if (zip_set_file_compression(to, at, static_cast<zip_int32_t>(st.comp_method), 0) != 0 ||
        zip_file_set_encryption(to, at, ZIP_EM_AES_256, password.c_str()) != 0 ||
        ((st.valid & ZIP_STAT_MTIME) && zip_file_set_mtime(to, at, st.mtime, 0) != 0))
        return std::string("cannot encrypt ") + st.name + ": " + zip_strerror(to);
    return {};
}

// Entry `index` of `from`, read through its password: what libzip's own sources cannot
// give (they take no password), handed to the new archive as it reads it.
struct DecryptingReader {
    zip_t* from;
    zip_uint64_t index;
    zip_uint64_t size;
    std::string password;
    zip_file_t* file = nullptr;
    zip_error_t error{};
};

zip_int64_t readDecrypted(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* r = static_cast<DecryptingReader*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        r->file = zip_fopen_index_encrypted(r->from, r->index, 0, r->password.c_str());
        if (!r->file) {
            zip_error_set(&r->error, ZIP_ER_WRONGPASSWD, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_int64_t n = zip_fread(r->file, data, length);
        if (n < 0)
            zip_error_set(&r->error, ZIP_ER_READ, 0);
        return n;
    }
    case ZIP_SOURCE_CLOSE: {
        // Closing checks what only the end can: the authentication code, the CRC.
        const int closed = r->file ? zip_fclose(r->file) : 0;
        r->file = nullptr;
        if (closed != 0) {
            zip_error_set(&r->error, ZIP_ER_CRC, 0);
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = r->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&r->error, data, length);
    case ZIP_SOURCE_FREE:
        if (r->file)
            zip_fclose(r->file);
        zip_error_fini(&r->error);
        delete r;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&r->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_source_t* decryptingSource(zip_t* to, zip_t* from, zip_uint64_t index, zip_uint64_t size,
                               const std::string& password) {
    auto* reader = new DecryptingReader{from, index, size, password};
    zip_error_init(&reader->error);
    zip_source_t* source = zip_source_function(to, readDecrypted, reader);
    if (!source) {
        zip_error_fini(&reader->error);
        delete reader;
    }
    return source;
}

// Entry `index` of the encrypted `from`, added to `to` read through the password,
// inflated and deflated again. "" or what went wrong.
std::string addDecrypted(zip_t* from, zip_uint64_t index, zip_t* to, const std::string& password) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(from, index, 0, &st) != 0)
        return "cannot read entry " + std::to_string(index);
    const std::string name = st.name;
    if (!name.empty() && name.back() == '/')
        return zip_dir_add(to, st.name, ZIP_FL_ENC_GUESS) < 0 ? "cannot add the folder " + name
                                                              : std::string();
    zip_source_t* data = decryptingSource(to, from, index, st.size, password);
    const zip_int64_t added = data ? zip_file_add(to, st.name, data, ZIP_FL_ENC_GUESS) : -1;
    if (added < 0) {
        if (data)
            zip_source_free(data);
        return "cannot take " + name;
    }
    if ((st.valid & ZIP_STAT_MTIME) &&
        zip_file_set_mtime(to, static_cast<zip_uint64_t>(added), st.mtime, 0) != 0)
        return "cannot date " + name;
    return {};
}

// Writes `target` with every entry of `source`, each added by `addEntry` ("" or what went
// wrong). libzip writes the whole archive under a name of its own and renames it at the
// end, so the copy appears under its name only once it is whole.
ZipOutcome rewrite(const std::filesystem::path& source, const std::filesystem::path& target,
                   const std::function<std::string(zip_t* from, zip_uint64_t index, zip_t* to)>& addEntry) {
    ZipReader from(source);
    if (!from.z)
        return refused("cannot read " + source.string());
    int error = 0;
    NewArchive to;
    to.z = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!to.z)
        return refused("cannot create " + target.string());
    const zip_int64_t count = zip_get_num_entries(from.z, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const std::string wrong = addEntry(from.z, static_cast<zip_uint64_t>(i), to.z); !wrong.empty())
            return refused(wrong);
    if (zip_close(to.z) != 0)
        return refused("cannot write " + target.string() + ": " + zip_strerror(to.z));
    to.z = nullptr;
    return {true, {}};
}

} // namespace

ZipOutcome decryptedCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::string& password) {
    return rewrite(source, target, [&](zip_t* from, zip_uint64_t index, zip_t* to) {
        return addDecrypted(from, index, to, password);
    });
}

std::optional<std::string> encryptedCopyDamage(const std::filesystem::path& copy,
                                               const std::string& password) {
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
        if (st.encryption_method != ZIP_EM_AES_256)
            return std::string("entry ") + st.name + " is not encrypted";
        zip_file_t* f = zip_fopen_index_encrypted(zip.z, static_cast<zip_uint64_t>(i), 0, password.c_str());
        if (!f)
            return std::string("cannot open ") + st.name + ": " + zip_strerror(zip.z);
        zip_uint64_t total = 0;
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buffer.data(), buffer.size())) > 0)
            total += static_cast<zip_uint64_t>(n);
        const std::string why = n < 0 ? zip_file_strerror(f) : std::string();
        // Closing checks what only the end can: the authentication code, the CRC.
        const int closed = zip_fclose(f);
        if (n < 0 || closed != 0)
            return std::string(st.name) + " is damaged" + (why.empty() ? std::string() : ": " + why);
        if ((st.valid & ZIP_STAT_SIZE) && total != st.size)
            return std::string(st.name) + " does not give the size its record declares";
    }
    return std::nullopt;
}

ZipOutcome encryptedCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::string& password) {
    if (password.empty())
        return refused("no password for the encrypted copy");
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        return refused("this libzip cannot encrypt with AES-256");
    return rewrite(source, target, [&](zip_t* from, zip_uint64_t index, zip_t* to) {
        return copyEntry(from, index, to, password);
    });
}

} // namespace dyx::archive
