#pragma once

#include "tables/cdx_node.h"
#include "tables/os_file.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dyx::tables {

/// One tag of a compound index, as its header describes it.
struct CdxTag {
    std::string name;               ///< upper case, without the directory's blank padding
    std::uint32_t headerOffset = 0; ///< offset of the tag's 1024-byte header
    std::uint16_t keyLength = 0;
    std::uint8_t options = 0;
    std::uint8_t signature = 1;
    bool descending = false;
    std::string keyExpression;
    std::string forExpression;
    std::string collation;
    /// Byte the packing drops from the end of keys: blank for character keys, 0 for the
    /// others. Not stored in the file; whoever knows the key's type sets it.
    unsigned char pad = ' ';

    bool unique() const { return (options & 0x01) != 0; }
    bool nullableKey() const { return (options & 0x02) != 0; }
    bool candidate() const { return (options & 0x04) != 0; }
    /// Keys in plain byte order; a collation tag holds weights we cannot compute.
    bool machineOrder() const { return signature != 2 && collation.empty(); }
};

/// A place in a tag: the leaf, the entry, and the entry itself, so that the place can be
/// found again after another process (or this one) changed the tree.
struct CdxCursor {
    std::uint32_t leaf = kNoPage;
    std::size_t index = 0;
    std::string key;
    std::uint32_t recno = 0;
    std::uint32_t stamp = 0; ///< the file's change counter when the place was taken
};

/// What a new tag is made of.
struct CdxTagDefinition {
    std::string name;
    std::string keyExpression;
    std::string forExpression;
    std::uint16_t keyLength = 0;
    unsigned char pad = ' ';
    bool unique = false;
    bool descending = false;
    /// The option byte of a tag that is rebuilt, kept as it was: the candidate and NULL
    /// indicator bits and whatever bits another engine set. 0 for a new tag, whose byte
    /// comes from `unique` and the FOR expression.
    std::uint8_t options = 0;
};

/// How a scope reads or changes an index (see "The index lock" in cdx_file.cpp).
enum class IndexAccess {
    Read,     ///< no lock: each read is checked against the change counter and done again when it moved
    Snapshot, ///< the shared lock for the whole scope: many reads that must agree with each other
    Write     ///< the exclusive lock: pages read under it are the pages on disk
};

/// A FoxPro compound index file (.CDX): a directory of tags, each a B-tree of 512-byte
/// pages.
///
/// Every read of the trees happens inside a Scope. A plain read scope takes no lock:
/// each read looks at the file's change counter before and after, and is done again when
/// a writer came in between (writers mark the counter while their pages are half
/// written). A snapshot scope holds the shared lock, a write scope the exclusive one;
/// the counter moves on at the end of every change. Pages are read on demand and cached
/// with the counter they were read under; the cache holds a fixed number of them,
/// whatever the size of the file.
class CdxFile {
public:
    static std::unique_ptr<CdxFile> open(const std::filesystem::path& path, bool writable, bool exclusive);
    /// Writes a new index file with an empty tag directory.
    static void createEmpty(const std::filesystem::path& path);
    ~CdxFile();

    const std::string& name() const { return file_.name(); }
    const std::filesystem::path& path() const { return path_; }
    bool writable() const { return writable_; }

    /// The tags in the order of their headers in the file, which is the order they
    /// were created in.
    const std::vector<CdxTag>& tags() const { return tags_; }
    CdxTag& tag(int i) { return tags_[static_cast<std::size_t>(i)]; }
    int findTag(std::string_view name) const;

    class Scope {
    public:
        Scope(CdxFile& file, IndexAccess access);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        void release();
        CdxFile& file_;
        bool owner_ = false;
    };

    /// The change counter as last seen.
    std::uint32_t stamp() const { return counter_; }

    // Reading; inside a Scope.
    bool first(int tag, CdxCursor& cur);
    bool last(int tag, CdxCursor& cur);
    /// Moves on; false at the end. A cursor taken before a change finds its place again.
    bool next(int tag, CdxCursor& cur);
    bool prev(int tag, CdxCursor& cur);
    /// The first entry at or after (key, recno). A key shorter than the key length is a
    /// prefix: the first entry that begins with it or comes after.
    bool seek(int tag, const std::string& key, std::uint32_t recno, CdxCursor& cur);
    /// The last entry whose key, cut to the length of `key`, is not greater than it.
    bool seekLast(int tag, const std::string& key, CdxCursor& cur);
    bool contains(int tag, const std::string& key, std::uint32_t recno);
    /// The record number `ahead` entries after (or, negative, before) the cursor on its
    /// leaf; 0 past the leaf's ends. For reading ahead; inside a Scope.
    std::uint32_t recnoAhead(int tag, const CdxCursor& cur, int ahead);
    /// Some entry has exactly this key.
    bool containsKey(int tag, const std::string& key);
    std::uint64_t keyCount(int tag);
    /// Calls `visit` for every entry in key order; stops when it returns false.
    void forEach(int tag, const std::function<bool(const CdxEntry&)>& visit);
    /// Problems of the tree: the invariants every engine relies on (one text per problem).
    /// `exactPacking` also holds every leaf to the packing this engine writes (other
    /// writers may store trailing blanks or share fewer leading bytes).
    std::vector<std::string> verify(int tag, bool exactPacking = true);

    // Changing; inside a write Scope.
    /// Reads the pages an insert of (key, recno) would change, so that damage shows up
    /// before anything else is written.
    void probe(int tag, const std::string& key, std::uint32_t recno);
    void insert(int tag, const std::string& key, std::uint32_t recno);
    bool remove(int tag, const std::string& key, std::uint32_t recno);
    /// Adds a tag built from entries already in (key, record) order; gives its number.
    int addTag(const CdxTagDefinition& def, const std::vector<CdxEntry>& sorted);
    /// Takes a tag out of the directory; its pages stay behind, unreachable.
    void dropTag(int tag);
    void sync();

private:
    struct PathStep {
        CdxNode node;
        std::size_t child = 0;
    };
    /// A decoded page with the bytes it was decoded from. After a lock is taken, a page
    /// is read from disk again and decoded again only when its bytes changed.
    struct CachedNode {
        std::shared_ptr<const CdxNode> node;
        std::array<unsigned char, kCdxPage> raw;
        std::uint16_t keyLength;
        unsigned char pad;
        std::uint64_t epoch;
        std::list<std::uint32_t>::iterator lru;
    };

    CdxFile() = default;
    const CdxTag& tagRef(int i) const;

    // The index lock and the change counter (see cdx_file.cpp).
    void takeLock(IndexAccess access);
    bool pollLock(os::LockKind kind, std::chrono::milliseconds limit);
    void releaseLock();
    std::uint32_t counterOnDisk();
    std::uint32_t liveCounter() const;
    bool quiet(std::uint32_t counter) const { return counter % 2 == 0 || counter == restingOdd_; }
    bool waitUntilQuiet(std::uint32_t* counter);
    bool oddAtRest(std::uint32_t* counter);
    void lookUnderLock(IndexAccess access);
    void adoptCounter(std::uint32_t counter);
    void beginChange();
    void writeAt(std::uint64_t offset, const void* data, std::size_t n);
    [[noreturn]] void corrupt(const char* operation, const std::string& detail);
    template <class Read> auto consistently(Read&& read) -> decltype(read());
    template <class Read> bool consistently(CdxCursor& cur, Read&& read);
    template <class Read> auto underSharedLock(Read&& read) -> decltype(read());
    void readDirectory();
    CdxTag readTagHeader(std::uint32_t offset, const std::string& name);
    void checkScope() const;

    std::vector<std::string> verifyTree(const CdxTag& tag, bool exactPacking);
    std::uint32_t rootOf(const CdxTag& tag);
    void setRoot(const CdxTag& tag, std::uint32_t root);
    void checkPageOffset(std::uint32_t offset, const char* what);
    std::shared_ptr<const CdxNode> load(const CdxTag& tag, std::uint32_t offset);
    void remember(const CdxTag& tag, std::shared_ptr<const CdxNode> node, const unsigned char* raw);
    /// Packs and writes a node; false (and nothing written) when it does not fit and
    /// `mustFit` is not set.
    bool writeNode(const CdxTag& tag, CdxNode& node, bool root, bool mustFit = true);
    std::uint32_t allocPage();
    void dropCache();

    bool findFirst(const CdxTag& tag, const std::function<bool(const CdxEntry&)>& atOrAfter, CdxCursor& cur);
    bool stepRight(const CdxTag& tag, CdxCursor& cur);
    bool stepLeft(const CdxTag& tag, CdxCursor& cur);
    void place(CdxCursor& cur, const CdxNode& leaf, std::size_t index) const;
    bool refresh(const CdxTag& tag, CdxCursor& cur, bool* exact);
    bool lastOf(const CdxTag& tag, CdxCursor& cur);

    std::vector<PathStep> descend(const CdxTag& tag, const std::string& key, std::uint32_t recno,
                                  bool forInsert);
    void insertEntry(const CdxTag& tag, const std::string& key, std::uint32_t recno);
    bool removeEntry(const CdxTag& tag, const std::string& key, std::uint32_t recno);
    void store(const CdxTag& tag, std::vector<PathStep>& path, std::size_t level, bool appending);
    void carryUp(const CdxTag& tag, std::vector<PathStep>& path, std::size_t level);
    void dropNode(const CdxTag& tag, std::vector<PathStep>& path, std::size_t level);
    std::uint32_t buildTree(const CdxTag& tag, const std::vector<CdxEntry>& sorted);

    OsFile file_;
    std::filesystem::path path_;
    bool writable_ = false;
    bool exclusive_ = false;
    CdxTag directory_;
    std::vector<CdxTag> tags_;

    std::uint32_t counter_ = 0;
    /// An odd counter seen under the shared lock, with no writer in: left by a writer that
    /// died half way, or by another engine. Quiet for as long as it does not move.
    std::uint32_t restingOdd_ = 0; // even: none seen
    /// The first page, mapped read-only: a look at the counter without a system call.
    const unsigned char* header_ = nullptr;
    std::uint64_t fileSize_ = 0;
    std::uint64_t fileEnd_ = 0; ///< where the next new page goes, during a write
    int scopeDepth_ = 0;
    IndexAccess access_ = IndexAccess::Read;
    bool lockHeld_ = false;
    bool inRead_ = false; ///< inside one checked read: reads below it are part of it
    bool changed_ = false;

    std::uint64_t epoch_ = 0; ///< cached pages of an older epoch are checked against the disk
    std::unordered_map<std::uint32_t, CachedNode> cache_;
    std::list<std::uint32_t> lru_;
    std::unordered_map<std::uint32_t, std::uint32_t> roots_; ///< tag header offset -> root
};

} // namespace dyx::tables
