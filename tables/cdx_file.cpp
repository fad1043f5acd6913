#include "tables/cdx_file.h"

#include "tables/byte_order.h"
#include "tables/dbf_file.h"
#include "tables/engine_settings.h"
#include "tables/table_error.h"
#include "tables/write_faults.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace dyx::tables {

namespace {

constexpr std::size_t kHeaderSize = 1024;
constexpr std::size_t kCacheNodes = 256;
constexpr std::uint64_t kIndexLock = lockbyte::kHeader;
constexpr unsigned kMaxDepth = 64;
// Bytes a freshly built leaf leaves free, so that the first keys added later do not
// split every leaf they land in (other engines' builds leave a little room too).
constexpr std::size_t kBuildSlack = 32;

std::uint16_t role(bool leaf, bool root) {
    return static_cast<std::uint16_t>((leaf ? 2 : 0) | (root ? 1 : 0));
}

std::string trimName(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Compares the entry's key with a key or a prefix of one.
int comparePrefix(const std::string& entryKey, const std::string& key) {
    const int c = std::memcmp(entryKey.data(), key.data(), std::min(entryKey.size(), key.size()));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return entryKey.size() < key.size() ? -1 : 0;
}

// The entry is at or after (key, recno); a short key only compares as a prefix.
bool atOrAfter(const CdxEntry& e, const std::string& key, std::uint32_t recno) {
    const int c = comparePrefix(e.key, key);
    if (c != 0)
        return c > 0;
    if (key.size() < e.key.size())
        return true;
    return e.recno >= recno;
}

std::string cString(const unsigned char* p, std::size_t max) {
    const auto* end = static_cast<const unsigned char*>(std::memchr(p, 0, max));
    return std::string(reinterpret_cast<const char*>(p), end ? static_cast<std::size_t>(end - p) : max);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Opening and the directory

std::unique_ptr<CdxFile> CdxFile::open(const std::filesystem::path& path, bool writable, bool exclusive) {
    auto cdx = std::unique_ptr<CdxFile>(new CdxFile());
    int err = 0;
    cdx->file_ = OsFile::open(path, writable, &err);
    if (!cdx->file_.isOpen())
        ioFailure(gencode::kOpen, subcode::kOpen, path.string(), "abrir índice", err);
    cdx->path_ = path;
    cdx->writable_ = writable;
    cdx->exclusive_ = exclusive;
    cdx->directory_.pad = ' ';
    cdx->counter_ = 0;
    cdx->fileSize_ = cdx->file_.size();
    // The header page holds the change counter that every read looks at (a file too short
    // to hold it is reported by the read of the directory).
    if (cdx->fileSize_ >= kHeaderSize + kCdxPage) {
        void* header = ::mmap(nullptr, kCdxPage, PROT_READ, MAP_SHARED, cdx->file_.fd(), 0);
        if (header != MAP_FAILED)
            cdx->header_ = static_cast<const unsigned char*>(header);
    }
    // Read as any other read: an open never waits for the writers of other workstations.
    Scope scope(*cdx, IndexAccess::Read);
    cdx->consistently([&] {
        cdx->readDirectory();
        return true;
    });
    return cdx;
}

void CdxFile::createEmpty(const std::filesystem::path& path) {
    std::string data(kHeaderSize + kCdxPage, '\0');
    auto* h = bytes(data.data());
    putLe32(h, static_cast<std::uint32_t>(kHeaderSize)); // root leaf right after the header
    putLe16(h + 12, 10);
    h[14] = 0xE0;
    h[15] = 1;
    putLe16(h + 504, 1);
    putLe16(h + 506, 1);
    putLe16(h + 510, 1);
    CdxNode root;
    root.offset = kHeaderSize;
    root.attributes = role(true, true);
    encodeLeaf(root, 10, ' ', h + kHeaderSize);
    createFileWith(path, data);
}

CdxTag CdxFile::readTagHeader(std::uint32_t offset, const std::string& tagName) {
    static const char* op = "abrir índice";
    if (offset % kCdxPage != 0 || offset < kHeaderSize || offset + kHeaderSize > fileSize_)
        corrupt(op, "cabeçalho da etiqueta " + tagName + " fora do ficheiro");
    unsigned char h[kHeaderSize];
    file_.readExact(offset, h, kHeaderSize, op, "cabeçalho de etiqueta");
    CdxTag t;
    t.name = tagName;
    t.headerOffset = offset;
    t.keyLength = le16(h + 12);
    t.options = h[14];
    t.signature = h[15];
    t.descending = le16(h + 502) != 0;
    if (t.keyLength == 0 || t.keyLength > kMaxKeyLength)
        corrupt(op, "etiqueta " + tagName + " com chaves de " + std::to_string(t.keyLength) + " bytes");
    t.collation = cString(h + 494, 8);
    // The pool holds the key expression, its NUL, the FOR expression and its NUL.
    t.keyExpression = cString(h + 512, 512);
    const std::size_t forStart = t.keyExpression.size() + 1;
    if (le16(h + 506) > 1 && forStart < 512)
        t.forExpression = cString(h + 512 + forStart, 512 - forStart);
    if (t.keyExpression.empty())
        corrupt(op, "etiqueta " + tagName + " sem expressão");
    return t;
}

void CdxFile::readDirectory() {
    static const char* op = "abrir índice";
    if (fileSize_ < kHeaderSize + kCdxPage)
        corrupt(op, "ficheiro de índice truncado");
    unsigned char h[kHeaderSize];
    file_.readExact(0, h, kHeaderSize, op, "cabeçalho");
    directory_.headerOffset = 0;
    directory_.keyLength = le16(h + 12);
    directory_.options = h[14];
    directory_.signature = 1;
    if (directory_.keyLength == 0 || directory_.keyLength > kMaxKeyLength)
        corrupt(op, "directório com chaves de " + std::to_string(directory_.keyLength) + " bytes");

    tags_.clear();
    std::vector<std::pair<std::string, std::uint32_t>> found;
    CdxCursor cur;
    // Tag names ascend in the directory; a loop in its pages would repeat one.
    for (bool ok = findFirst(
             directory_, [](const CdxEntry&) { return true; }, cur);
         ok; ok = stepRight(directory_, cur)) {
        found.emplace_back(trimName(cur.key), cur.recno);
        if (found.size() > fileSize_ / kHeaderSize)
            corrupt(op, "directório com etiquetas a mais");
    }
    for (const auto& [tagName, offset] : found) {
        if (tagName.empty())
            corrupt(op, "etiqueta sem nome");
        tags_.push_back(readTagHeader(offset, tagName));
    }
    std::sort(tags_.begin(), tags_.end(),
              [](const CdxTag& a, const CdxTag& b) { return a.headerOffset < b.headerOffset; });
    for (std::size_t i = 1; i < tags_.size(); ++i)
        if (tags_[i].headerOffset == tags_[i - 1].headerOffset)
            corrupt(op, "etiquetas " + tags_[i - 1].name + " e " + tags_[i].name + " partilham o cabeçalho");
}

int CdxFile::findTag(std::string_view wanted) const {
    const std::string u = trimName(std::string(wanted));
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i].name == u)
            return static_cast<int>(i);
    return -1;
}

const CdxTag& CdxFile::tagRef(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= tags_.size())
        throw std::out_of_range("tag number");
    return tags_[static_cast<std::size_t>(i)];
}

// ---------------------------------------------------------------------------------------
// The index lock
//
// Writers hold the index byte exclusively while they change pages, and only writers wait
// for each other. Readers take no lock: a read looks at the change counter in the file's
// header (through a read-only mapping, so no system call) before and after, and is done
// again when the counter moved in between. A writer marks the counter odd before its
// first page goes out and moves it on to the next even number after its last, so a read
// that saw the same even counter before and after met no page half written. Pages are
// cached with the counter they were read under and trusted while it stays the same. A
// snapshot (many reads that must agree with each other: the checker, a rebuild) holds the
// index byte shared instead, and so does a read that keeps meeting writers: then it waits
// for them like a writer would.
//
// What is re-read when:
// - the counter: from the mapping at the start and at the end of every read, from the
//   disk under every lock;
// - cached pages and tag roots: trusted only under the counter they were read under; when
//   the counter moved they are read again (and decoded again only when their bytes
//   changed);
// - the file's size: from the disk at the start of every write (new pages go at its end,
//   and another writer may have added some a moment ago), and by a reader whenever a page
//   lies beyond the size it knows;
// - nothing else about the file is kept: the tag directory is read once at the open
//   (tags are added and dropped only with the table open exclusively).

namespace {

using SteadyClock = std::chrono::steady_clock;

// How many times a read is done again because writers came in before it takes the shared
// lock and waits for them in line.
constexpr unsigned kReadAttempts = 8;
// How long a read waits for a half-written change to end before it queues for the
// shared lock, and how much of it without giving the processor away.
constexpr auto kQuietWait = std::chrono::milliseconds(2);
constexpr auto kQuietSpin = std::chrono::microseconds(100);

// Damage met by a read that a writer may have raced: told only if the counter says
// nobody wrote meanwhile.
struct TornRead {
    const char* operation;
    std::string detail;
};

} // namespace

CdxFile::~CdxFile() {
    if (header_)
        ::munmap(const_cast<unsigned char*>(header_), kCdxPage);
}

void CdxFile::takeLock(IndexAccess access) {
    ErrorRecord rec = engineError(gencode::kLock, subcode::kLockTimeout,
                                  "Índice bloqueado por outro processo", name(), "bloquear índice");
    rec.canRetry = true;
    const auto limit = engineSettings().lockWait;
    const os::LockKind kind = access == IndexAccess::Write ? os::LockKind::Exclusive : os::LockKind::Shared;
    lockOrAsk([&] { return pollLock(kind, limit); }, rec);
    lockHeld_ = true;
}

bool CdxFile::pollLock(os::LockKind kind, std::chrono::milliseconds limit) {
    // Writers hold the byte for one short change: pauses short enough not to leave it idle.
    LockPoll poll(limit, std::chrono::milliseconds(1));
    do {
        if (file_.tryLock(kIndexLock, 1, kind))
            return true;
    } while (poll.again());
    return false;
}

void CdxFile::releaseLock() {
    if (!lockHeld_)
        return;
    lockHeld_ = false;
    file_.unlock(kIndexLock, 1);
}

std::uint32_t CdxFile::counterOnDisk() {
    unsigned char c[4];
    if (file_.readAt(8, c, 4) != 4)
        damaged(name(), "ler índice", "cabeçalho truncado");
    return be32(c);
}

std::uint32_t CdxFile::liveCounter() const {
    if (!header_) {
        unsigned char c[4];
        if (file_.readAt(8, c, 4) != 4)
            return counter_ + 1; // a file cut short: the read that follows reports it
        return be32(c);
    }
    // The same page as every other process's writes: a plain load sees them. The fence
    // keeps the page reads of a read between its two looks at the counter.
    std::atomic_thread_fence(std::memory_order_acquire);
    std::uint32_t raw;
    std::memcpy(&raw, header_ + 8, 4);
    std::atomic_thread_fence(std::memory_order_acquire);
    return be32(reinterpret_cast<const unsigned char*>(&raw));
}

// Waits (a short while) until no change is half written; false when one still is.
bool CdxFile::waitUntilQuiet(std::uint32_t* counter) {
    *counter = liveCounter();
    if (quiet(*counter) || oddAtRest(counter))
        return true;
    // A writer on another processor is a few page writes from the end of its change: look
    // again at once for a little while, then give the processor away between looks.
    const auto start = SteadyClock::now();
    for (auto now = start; now - start < kQuietWait; now = SteadyClock::now()) {
        if (now - start < kQuietSpin)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        *counter = liveCounter();
        if (quiet(*counter))
            return true;
    }
    return false;
}

// An odd counter with nobody holding the index: a writer died half way, or another engine
// left it so. Tried once, without waiting.
bool CdxFile::oddAtRest(std::uint32_t* counter) {
    if (!file_.tryLock(kIndexLock, 1, os::LockKind::Shared))
        return false;
    try {
        lookUnderLock(IndexAccess::Snapshot);
    } catch (...) {
        file_.unlock(kIndexLock, 1);
        throw;
    }
    file_.unlock(kIndexLock, 1);
    *counter = counter_;
    return true;
}

// What a holder of the index lock reads afresh: the counter (pages cached under another
// are checked against the disk before they are used; an odd one under a shared lock was
// left by nobody who is still writing) and the file's size (a writer adds its pages at its
// end, and another writer may have added some since we last looked).
void CdxFile::lookUnderLock(IndexAccess access) {
    const std::uint32_t counter = counterOnDisk();
    adoptCounter(counter);
    if (access != IndexAccess::Write && counter % 2)
        restingOdd_ = counter;
    fileSize_ = file_.size();
}

// Pages cached under another counter are checked against the disk before they are used.
void CdxFile::adoptCounter(std::uint32_t counter) {
    if (counter != counter_)
        dropCache();
    counter_ = counter;
}

// Before the first page of a change goes out: readers that meet the odd counter know a
// change is half written and wait for it.
void CdxFile::beginChange() {
    if (changed_)
        return;
    changed_ = true;
    if (exclusive_)
        return;
    counter_ = counter_ % 2 ? counter_ + 2 : counter_ + 1;
    unsigned char c[4];
    putBe32(c, counter_);
    file_.writeAt(8, c, 4, "escrever índice");
}

void CdxFile::writeAt(std::uint64_t offset, const void* data, std::size_t n) {
    beginChange();
    file_.writeAt(offset, data, n, "escrever índice");
}

void CdxFile::corrupt(const char* operation, const std::string& detail) {
    if (inRead_ && !lockHeld_)
        throw TornRead{operation, detail};
    damaged(name(), operation, detail);
}

template <class Read> auto CdxFile::underSharedLock(Read&& read) -> decltype(read()) {
    if (lockHeld_ || exclusive_)
        return read();
    takeLock(IndexAccess::Snapshot);
    struct Unlock {
        CdxFile* file;
        ~Unlock() {
            try {
                file->releaseLock();
            } catch (...) {
            }
        }
    } unlock{this};
    lookUnderLock(IndexAccess::Snapshot);
    return read();
}

template <class Read> auto CdxFile::consistently(Read&& read) -> decltype(read()) {
    checkScope();
    if (lockHeld_ || exclusive_ || inRead_)
        return read();
    for (unsigned attempt = 0; attempt < kReadAttempts; ++attempt) {
        std::uint32_t before = 0;
        if (!waitUntilQuiet(&before))
            break;
        adoptCounter(before);
        inRead_ = true;
        std::optional<TornRead> torn;
        try {
            auto result = read();
            inRead_ = false;
            if (liveCounter() == before)
                return result;
        } catch (TornRead& t) {
            torn = std::move(t);
        } catch (...) {
            inRead_ = false;
            throw;
        }
        inRead_ = false;
        if (torn && liveCounter() == before)
            damaged(name(), torn->operation, torn->detail);
    }
    // Writers keep coming in, or one is stuck half way: wait in line with them.
    return underSharedLock(read);
}

// A read that moves a cursor: each attempt starts from the cursor as the caller gave it.
template <class Read> bool CdxFile::consistently(CdxCursor& cur, Read&& read) {
    const CdxCursor given = cur;
    return consistently([&] {
        cur = given;
        return read(cur);
    });
}

// ---------------------------------------------------------------------------------------
// Scopes, cache and pages

CdxFile::Scope::Scope(CdxFile& file, IndexAccess access) : file_(file) {
    if (file_.scopeDepth_ > 0) {
        // Inner scopes ride on the outer one; a read scope never turns into a write.
        if (access == IndexAccess::Write && file_.access_ != IndexAccess::Write)
            throw std::logic_error("index write inside a read scope");
        ++file_.scopeDepth_;
        return;
    }
    if (access == IndexAccess::Write && !file_.writable_)
        fail(engineError(gencode::kWrite, subcode::kReadOnly, "Índice aberto só para leitura", file_.name(),
                         "escrever índice"));
    if (access != IndexAccess::Read && !file_.exclusive_)
        file_.takeLock(access);
    file_.scopeDepth_ = 1;
    file_.access_ = access;
    file_.changed_ = false;
    owner_ = true;
    if (access == IndexAccess::Read)
        return;
    try {
        file_.lookUnderLock(access);
        file_.fileEnd_ = (file_.fileSize_ + kCdxPage - 1) / kCdxPage * kCdxPage;
    } catch (...) {
        release();
        throw;
    }
}

CdxFile::Scope::~Scope() {
    if (!owner_) {
        --file_.scopeDepth_;
        return;
    }
    release();
}

void CdxFile::Scope::release() {
    owner_ = false;
    try {
        if (file_.changed_) {
            // The change is whole: the next even number tells readers and the other
            // writers' caches that pages moved.
            file_.counter_ = (file_.counter_ | 1) + 1;
            unsigned char c[4];
            putBe32(c, file_.counter_);
            file_.file_.writeAt(8, c, 4, "escrever índice");
        }
    } catch (...) {
        // The pages are written; a counter left odd is found at rest by the next reader
        // (one try of the shared lock) and moved on by the next writer. Nothing to report
        // from a destructor.
    }
    file_.scopeDepth_ = 0;
    file_.access_ = IndexAccess::Read;
    file_.changed_ = false;
    try {
        file_.releaseLock();
    } catch (...) {
    }
}

void CdxFile::checkScope() const {
    if (scopeDepth_ == 0)
        throw std::logic_error("index access outside a scope");
}

void CdxFile::dropCache() {
    ++epoch_;
    roots_.clear();
}

void CdxFile::checkPageOffset(std::uint32_t offset, const char* what) {
    const std::uint64_t end = offset + static_cast<std::uint64_t>(kCdxPage);
    if (end > fileSize_ && access_ != IndexAccess::Write)
        fileSize_ = file_.size(); // another process may have added pages since we looked
    if (offset % kCdxPage != 0 || offset < kHeaderSize || end > fileSize_)
        corrupt("ler índice", std::string(what) + " " + std::to_string(offset) + " fora do ficheiro");
}

std::uint32_t CdxFile::rootOf(const CdxTag& tag) {
    const auto it = roots_.find(tag.headerOffset);
    if (it != roots_.end())
        return it->second;
    unsigned char r[4];
    file_.readExact(tag.headerOffset, r, 4, "ler índice", "cabeçalho de etiqueta");
    const std::uint32_t root = le32(r);
    checkPageOffset(root, "raiz");
    roots_[tag.headerOffset] = root;
    return root;
}

void CdxFile::setRoot(const CdxTag& tag, std::uint32_t root) {
    unsigned char r[4];
    putLe32(r, root);
    writeAt(tag.headerOffset, r, 4);
    roots_[tag.headerOffset] = root;
}

std::shared_ptr<const CdxNode> CdxFile::load(const CdxTag& tag, std::uint32_t offset) {
    checkScope();
    const auto it = cache_.find(offset);
    const bool usable =
        it != cache_.end() && it->second.keyLength == tag.keyLength && it->second.pad == tag.pad;
    if (usable && it->second.epoch == epoch_) {
        lru_.splice(lru_.begin(), lru_, it->second.lru);
        return it->second.node;
    }
    checkPageOffset(offset, "página");
    unsigned char page[kCdxPage];
    file_.readExact(offset, page, kCdxPage, "ler índice", "página");
    if (usable && std::memcmp(page, it->second.raw.data(), kCdxPage) == 0) {
        // The page on disk is the one we decoded: no need to decode it again.
        it->second.epoch = epoch_;
        lru_.splice(lru_.begin(), lru_, it->second.lru);
        return it->second.node;
    }
    auto node = std::make_shared<CdxNode>();
    std::string why;
    if (!decodeNode(page, offset, tag.keyLength, tag.pad, tag.machineOrder(), *node, &why))
        corrupt("ler índice", why);
    remember(tag, node, page);
    return node;
}

void CdxFile::remember(const CdxTag& tag, std::shared_ptr<const CdxNode> node, const unsigned char* raw) {
    const std::uint32_t offset = node->offset;
    const auto it = cache_.find(offset);
    if (it != cache_.end()) {
        lru_.erase(it->second.lru);
        cache_.erase(it);
    }
    lru_.push_front(offset);
    CachedNode& c = cache_[offset];
    c.node = std::move(node);
    std::memcpy(c.raw.data(), raw, kCdxPage);
    c.keyLength = tag.keyLength;
    c.pad = tag.pad;
    c.epoch = epoch_;
    c.lru = lru_.begin();
    while (cache_.size() > kCacheNodes) {
        cache_.erase(lru_.back());
        lru_.pop_back();
    }
}

bool CdxFile::writeNode(const CdxTag& tag, CdxNode& node, bool root, bool mustFit) {
    node.attributes = role(node.isLeaf(), root);
    unsigned char page[kCdxPage];
    const bool ok = node.isLeaf() ? encodeLeaf(node, tag.keyLength, tag.pad, page)
                                  : encodeInterior(node, tag.keyLength, page);
    if (!ok) {
        if (mustFit)
            throw std::logic_error("index node does not fit its page");
        return false;
    }
    writeAt(node.offset, page, kCdxPage);
    if (node.offset + static_cast<std::uint64_t>(kCdxPage) > fileSize_)
        fileSize_ = node.offset + static_cast<std::uint64_t>(kCdxPage);
    remember(tag, std::make_shared<const CdxNode>(node), page);
    return true;
}

std::uint32_t CdxFile::allocPage() {
    if (fileEnd_ + kCdxPage > 0xFFFFFE00ULL)
        fail(engineError(gencode::kWrite, subcode::kWrite, "Ficheiro de índice cheio", name(),
                         "escrever índice"));
    const auto offset = static_cast<std::uint32_t>(fileEnd_);
    fileEnd_ += kCdxPage;
    return offset;
}

// ---------------------------------------------------------------------------------------
// Walking

void CdxFile::place(CdxCursor& cur, const CdxNode& leaf, std::size_t index) const {
    cur.leaf = leaf.offset;
    cur.index = index;
    cur.key = leaf.entries[index].key;
    cur.recno = leaf.entries[index].recno;
    cur.stamp = counter_;
}

bool CdxFile::findFirst(const CdxTag& tag, const std::function<bool(const CdxEntry&)>& wanted,
                        CdxCursor& cur) {
    std::uint32_t offset = rootOf(tag);
    for (unsigned depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            corrupt("ler índice", "árvore sem fundo");
        const auto node = load(tag, offset);
        if (node->isLeaf()) {
            for (std::size_t i = 0; i < node->entries.size(); ++i)
                if (wanted(node->entries[i])) {
                    place(cur, *node, i);
                    return true;
                }
            if (node->entries.empty() && node->right == kNoPage)
                return false;
            // Past this leaf's last key: the next leaf begins after it.
            cur.leaf = node->offset;
            cur.index = node->entries.empty() ? 0 : node->entries.size() - 1;
            cur.key = node->entries.empty() ? std::string() : node->entries.back().key;
            cur.recno = node->entries.empty() ? 0 : node->entries.back().recno;
            cur.stamp = counter_;
            while (stepRight(tag, cur))
                if (wanted(CdxEntry{cur.key, cur.recno, 0}))
                    return true;
            return false;
        }
        if (node->entries.empty())
            corrupt("ler índice", "nó interior vazio em " + std::to_string(offset));
        const auto it = std::find_if(node->entries.begin(), node->entries.end(), wanted);
        if (it == node->entries.end())
            return false;
        offset = it->child;
    }
}

bool CdxFile::stepRight(const CdxTag& tag, CdxCursor& cur) {
    auto node = load(tag, cur.leaf);
    if (cur.index + 1 < node->entries.size()) {
        place(cur, *node, cur.index + 1);
        return true;
    }
    std::uint32_t from = node->offset;
    std::uint32_t next = node->right;
    for (std::uint64_t guard = 0; next != kNoPage; ++guard) {
        if (guard > fileSize_ / kCdxPage)
            corrupt("ler índice", "cadeia de folhas em ciclo");
        node = load(tag, next);
        if (!node->isLeaf() || node->left != from)
            corrupt("ler índice", "ligação entre as folhas " + std::to_string(from) + " e " +
                                      std::to_string(next) + " inconsistente");
        if (!node->entries.empty()) {
            const CdxEntry& e = node->entries.front();
            if (tag.machineOrder() && cur.recno != 0 && compareEntry(e, cur.key, cur.recno) <= 0)
                corrupt("ler índice", "chaves fora de ordem entre folhas");
            place(cur, *node, 0);
            return true;
        }
        from = next;
        next = node->right;
    }
    return false;
}

bool CdxFile::stepLeft(const CdxTag& tag, CdxCursor& cur) {
    auto node = load(tag, cur.leaf);
    if (cur.index > 0 && cur.index <= node->entries.size()) {
        place(cur, *node, cur.index - 1);
        return true;
    }
    std::uint32_t from = node->offset;
    std::uint32_t next = node->left;
    for (std::uint64_t guard = 0; next != kNoPage; ++guard) {
        if (guard > fileSize_ / kCdxPage)
            corrupt("ler índice", "cadeia de folhas em ciclo");
        node = load(tag, next);
        if (!node->isLeaf() || node->right != from)
            corrupt("ler índice", "ligação entre as folhas " + std::to_string(next) + " e " +
                                      std::to_string(from) + " inconsistente");
        if (!node->entries.empty()) {
            const CdxEntry& e = node->entries.back();
            if (tag.machineOrder() && cur.recno != 0 && compareEntry(e, cur.key, cur.recno) >= 0)
                corrupt("ler índice", "chaves fora de ordem entre folhas");
            place(cur, *node, node->entries.size() - 1);
            return true;
        }
        from = next;
        next = node->left;
    }
    return false;
}

bool CdxFile::lastOf(const CdxTag& tag, CdxCursor& cur) {
    std::uint32_t offset = rootOf(tag);
    for (unsigned depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            corrupt("ler índice", "árvore sem fundo");
        const auto node = load(tag, offset);
        if (node->isLeaf()) {
            if (!node->entries.empty()) {
                place(cur, *node, node->entries.size() - 1);
                return true;
            }
            cur.leaf = node->offset;
            cur.index = 0;
            cur.key.clear();
            cur.recno = 0;
            return stepLeft(tag, cur);
        }
        if (node->entries.empty())
            corrupt("ler índice", "nó interior vazio em " + std::to_string(offset));
        offset = node->entries.back().child;
    }
}

bool CdxFile::refresh(const CdxTag& tag, CdxCursor& cur, bool* exact) {
    *exact = true;
    if (cur.stamp == counter_ && cur.leaf != kNoPage)
        return true;
    const std::string key = cur.key;
    const std::uint32_t recno = cur.recno;
    if (!findFirst(
            tag, [&](const CdxEntry& e) { return atOrAfter(e, key, recno); }, cur)) {
        *exact = false;
        return false;
    }
    *exact = cur.key == key && cur.recno == recno;
    return true;
}

bool CdxFile::first(int t, CdxCursor& cur) {
    const CdxTag& tag = tagRef(t);
    return consistently(cur, [&](CdxCursor& c) {
        return findFirst(
            tag, [](const CdxEntry&) { return true; }, c);
    });
}

bool CdxFile::last(int t, CdxCursor& cur) {
    const CdxTag& tag = tagRef(t);
    return consistently(cur, [&](CdxCursor& c) { return lastOf(tag, c); });
}

std::uint32_t CdxFile::recnoAhead(int t, const CdxCursor& cur, int ahead) {
    const CdxTag& tag = tagRef(t);
    return consistently([&]() -> std::uint32_t {
        // Only a guess for reading ahead. A cursor placed before the last change may name
        // a page that is no longer this tag's leaf: no guess then.
        if (cur.stamp != counter_ || cur.leaf == kNoPage)
            return 0;
        const auto node = load(tag, cur.leaf);
        const auto at = static_cast<std::ptrdiff_t>(cur.index) + ahead;
        if (at < 0 || at >= static_cast<std::ptrdiff_t>(node->entries.size()))
            return 0;
        return node->entries[static_cast<std::size_t>(at)].recno;
    });
}

bool CdxFile::next(int t, CdxCursor& cur) {
    const CdxTag& tag = tagRef(t);
    return consistently(cur, [&](CdxCursor& c) {
        bool exact;
        if (!refresh(tag, c, &exact))
            return false;
        if (!exact)
            return true; // our entry went away; what follows it is the next one
        return stepRight(tag, c);
    });
}

bool CdxFile::prev(int t, CdxCursor& cur) {
    const CdxTag& tag = tagRef(t);
    return consistently(cur, [&](CdxCursor& c) {
        bool exact;
        if (!refresh(tag, c, &exact))
            return lastOf(tag, c);
        return stepLeft(tag, c);
    });
}

bool CdxFile::seek(int t, const std::string& key, std::uint32_t recno, CdxCursor& cur) {
    const CdxTag& tag = tagRef(t);
    return consistently(cur, [&](CdxCursor& c) {
        return findFirst(
            tag, [&](const CdxEntry& e) { return atOrAfter(e, key, recno); }, c);
    });
}

bool CdxFile::seekLast(int t, const std::string& key, CdxCursor& cur) {
    const CdxTag& tag = tagRef(t);
    return consistently(cur, [&](CdxCursor& c) {
        // The first entry past every key that begins with `key`, then one back.
        if (!findFirst(
                tag, [&](const CdxEntry& e) { return comparePrefix(e.key, key) > 0; }, c))
            return lastOf(tag, c);
        return stepLeft(tag, c);
    });
}

bool CdxFile::contains(int t, const std::string& key, std::uint32_t recno) {
    CdxCursor cur;
    return seek(t, key, recno, cur) && cur.key == key && cur.recno == recno;
}

bool CdxFile::containsKey(int t, const std::string& key) {
    CdxCursor cur;
    return seek(t, key, 0, cur) && cur.key == key;
}

std::uint64_t CdxFile::keyCount(int t) {
    std::uint64_t n = 0;
    forEach(t, [&](const CdxEntry&) {
        ++n;
        return true;
    });
    return n;
}

// The whole tag in one go, under the shared lock: the visitor must see every entry once.
void CdxFile::forEach(int t, const std::function<bool(const CdxEntry&)>& visit) {
    checkScope();
    const CdxTag& tag = tagRef(t);
    underSharedLock([&] {
        CdxCursor cur;
        for (bool ok = findFirst(
                 tag, [](const CdxEntry&) { return true; }, cur);
             ok; ok = stepRight(tag, cur))
            if (!visit(CdxEntry{cur.key, cur.recno, 0}))
                return;
    });
}

// ---------------------------------------------------------------------------------------
// Changing a tree

std::vector<CdxFile::PathStep> CdxFile::descend(const CdxTag& tag, const std::string& key,
                                                std::uint32_t recno, bool forInsert) {
    std::vector<PathStep> path;
    std::uint32_t offset = rootOf(tag);
    for (unsigned depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            corrupt("ler índice", "árvore sem fundo");
        PathStep step{*load(tag, offset), 0};
        if (step.node.isLeaf()) {
            path.push_back(std::move(step));
            return path;
        }
        const auto& e = step.node.entries;
        if (e.empty())
            corrupt("ler índice", "nó interior vazio em " + std::to_string(offset));
        auto it =
            std::find_if(e.begin(), e.end(), [&](const CdxEntry& x) { return atOrAfter(x, key, recno); });
        if (it == e.end()) {
            if (!forInsert)
                return {};
            it = std::prev(e.end()); // the new key becomes this subtree's greatest
        }
        step.child = static_cast<std::size_t>(it - e.begin());
        offset = it->child;
        path.push_back(std::move(step));
    }
}

void CdxFile::insert(int t, const std::string& key, std::uint32_t recno) {
    insertEntry(tagRef(t), key, recno);
}

void CdxFile::probe(int t, const std::string& key, std::uint32_t recno) {
    const CdxTag& tag = tagRef(t);
    std::uint32_t offset = rootOf(tag);
    for (unsigned depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            corrupt("ler índice", "árvore sem fundo");
        const auto node = load(tag, offset);
        if (node->isLeaf()) {
            // A split also rewrites the leaf's right neighbour.
            if (node->right != kNoPage)
                load(tag, node->right);
            return;
        }
        const auto& e = node->entries;
        if (e.empty())
            corrupt("ler índice", "nó interior vazio em " + std::to_string(offset));
        auto it =
            std::find_if(e.begin(), e.end(), [&](const CdxEntry& x) { return atOrAfter(x, key, recno); });
        offset = (it == e.end() ? std::prev(e.end()) : it)->child;
    }
}

bool CdxFile::remove(int t, const std::string& key, std::uint32_t recno) {
    return removeEntry(tagRef(t), key, recno);
}

void CdxFile::insertEntry(const CdxTag& tag, const std::string& key, std::uint32_t recno) {
    if (access_ != IndexAccess::Write)
        throw std::logic_error("index change outside a write scope");
    if (key.size() != tag.keyLength)
        fail(engineError(gencode::kWrite, subcode::kKey,
                         "Chave de " + std::to_string(key.size()) + " bytes numa etiqueta de " +
                             std::to_string(tag.keyLength),
                         name(), tag.name.empty() ? "directório" : tag.name));
    auto path = descend(tag, key, recno, true);
    CdxNode& leaf = path.back().node;
    auto it = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), 0,
                               [&](const CdxEntry& e, int) { return compareEntry(e, key, recno) < 0; });
    if (it != leaf.entries.end() && it->key == key && it->recno == recno)
        return;
    const bool appending = it == leaf.entries.end() && leaf.right == kNoPage;
    leaf.entries.insert(it, CdxEntry{key, recno, 0});
    store(tag, path, path.size() - 1, appending);
}

void CdxFile::store(const CdxTag& tag, std::vector<PathStep>& path, std::size_t level, bool appending) {
    CdxNode& node = path[level].node;
    const bool leaf = node.isLeaf();
    const std::size_t n = node.entries.size();
    if (writeNode(tag, node, level == 0, false)) {
        carryUp(tag, path, level);
        return;
    }
    std::size_t split = leaf ? leafSplitPoint(node.entries, tag.keyLength, tag.pad, appending)
                             : (appending ? interiorCapacity(tag.keyLength) : n / 2);
    if (split == 0 || split >= n)
        throw std::logic_error("index node cannot be split");

    // New page first, then its right neighbour, then the old page, then the parents:
    // a pointer never leads to a page that is not written yet.
    CdxNode right;
    right.offset = allocPage();
    right.attributes = role(leaf, false);
    right.entries.assign(node.entries.begin() + static_cast<std::ptrdiff_t>(split), node.entries.end());
    node.entries.resize(split);
    right.left = node.offset;
    right.right = node.right;
    node.right = right.offset;
    writeNode(tag, right, false);
    writeStep(WriteStep::SplitNewPage, tag.name);
    if (right.right != kNoPage) {
        CdxNode after = *load(tag, right.right);
        after.left = right.offset;
        writeNode(tag, after, false);
        writeStep(WriteStep::SplitNeighbour, tag.name);
    }
    writeNode(tag, node, false);
    writeStep(WriteStep::SplitOldPage, tag.name);

    if (level == 0) {
        CdxNode root;
        root.offset = allocPage();
        root.attributes = role(false, true);
        root.entries = {CdxEntry{node.entries.back().key, node.entries.back().recno, node.offset},
                        CdxEntry{right.entries.back().key, right.entries.back().recno, right.offset}};
        writeNode(tag, root, true);
        setRoot(tag, root.offset);
        return;
    }
    CdxNode& parent = path[level - 1].node;
    const std::size_t ci = path[level - 1].child;
    parent.entries[ci].key = node.entries.back().key;
    parent.entries[ci].recno = node.entries.back().recno;
    parent.entries.insert(parent.entries.begin() + static_cast<std::ptrdiff_t>(ci) + 1,
                          CdxEntry{right.entries.back().key, right.entries.back().recno, right.offset});
    const bool parentAppending = appending && ci + 2 == parent.entries.size() && parent.right == kNoPage;
    store(tag, path, level - 1, parentAppending);
}

void CdxFile::carryUp(const CdxTag& tag, std::vector<PathStep>& path, std::size_t level) {
    for (std::size_t l = level; l > 0; --l) {
        const CdxNode& child = path[l].node;
        if (child.entries.empty())
            return;
        CdxNode& parent = path[l - 1].node;
        CdxEntry& pe = parent.entries[path[l - 1].child];
        const CdxEntry& last = child.entries.back();
        if (pe.key == last.key && pe.recno == last.recno)
            return;
        pe.key = last.key;
        pe.recno = last.recno;
        writeNode(tag, parent, l - 1 == 0);
    }
}

bool CdxFile::removeEntry(const CdxTag& tag, const std::string& key, std::uint32_t recno) {
    if (access_ != IndexAccess::Write)
        throw std::logic_error("index change outside a write scope");
    auto path = descend(tag, key, recno, false);
    if (path.empty())
        return false;
    CdxNode& leaf = path.back().node;
    const auto it = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                                 [&](const CdxEntry& e) { return e.key == key && e.recno == recno; });
    if (it == leaf.entries.end())
        return false;
    const bool wasLast = std::next(it) == leaf.entries.end();
    leaf.entries.erase(it);
    const std::size_t level = path.size() - 1;
    if (!leaf.entries.empty() || level == 0) {
        writeNode(tag, leaf, level == 0);
        if (wasLast)
            carryUp(tag, path, level);
        return true;
    }
    dropNode(tag, path, level);
    return true;
}

void CdxFile::dropNode(const CdxTag& tag, std::vector<PathStep>& path, std::size_t level) {
    // The emptied page is left where it is, unreachable: how other engines chain their
    // free-page lists is not known, and a page on the wrong list would be handed out
    // twice. A rebuild gives the space back.
    CdxNode& node = path[level].node;
    if (node.left != kNoPage) {
        CdxNode before = *load(tag, node.left);
        before.right = node.right;
        writeNode(tag, before, false);
    }
    if (node.right != kNoPage) {
        CdxNode after = *load(tag, node.right);
        after.left = node.left;
        writeNode(tag, after, false);
    }
    CdxNode& parent = path[level - 1].node;
    const std::size_t ci = path[level - 1].child;
    const bool wasLast = ci + 1 == parent.entries.size();
    parent.entries.erase(parent.entries.begin() + static_cast<std::ptrdiff_t>(ci));
    if (parent.entries.empty()) {
        if (level - 1 == 0) {
            // The root lost its last child: the tag is empty, its root an empty leaf.
            parent.attributes = role(true, true);
            parent.left = parent.right = kNoPage;
            writeNode(tag, parent, true);
            return;
        }
        dropNode(tag, path, level - 1);
        return;
    }
    writeNode(tag, parent, level - 1 == 0);
    if (wasLast)
        carryUp(tag, path, level - 1);
}

// ---------------------------------------------------------------------------------------
// New tags

std::uint32_t CdxFile::buildTree(const CdxTag& tag, const std::vector<CdxEntry>& sorted) {
    // Leaves filled as far as they go, left to right; then each level above from the
    // last key of every node below, until one node is left: the root.
    std::vector<CdxEntry> upper;
    CdxNode pending;
    bool havePending = false;
    auto emit = [&](CdxNode&& node, std::vector<CdxEntry>& parents) {
        node.offset = allocPage();
        if (havePending) {
            pending.right = node.offset;
            node.left = pending.offset;
            writeNode(tag, pending, false);
        }
        parents.push_back(CdxEntry{node.entries.back().key, node.entries.back().recno, node.offset});
        pending = std::move(node);
        havePending = true;
    };
    auto finishLevel = [&](bool isRoot) {
        if (havePending)
            writeNode(tag, pending, isRoot);
        havePending = false;
    };

    if (sorted.empty()) {
        CdxNode root;
        root.offset = allocPage();
        root.attributes = role(true, true);
        writeNode(tag, root, true);
        return root.offset;
    }
    {
        // Sizes kept as running sums: a leaf's bytes are its entries' widths plus what
        // each key stores after its predecessor.
        std::size_t begin = 0, stored = 0;
        std::uint32_t maxRec = 0;
        auto flush = [&](std::size_t end) {
            CdxNode leaf;
            leaf.attributes = role(true, false);
            leaf.entries.assign(sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                                sorted.begin() + static_cast<std::ptrdiff_t>(end));
            emit(std::move(leaf), upper);
        };
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (sorted[i].key.size() != tag.keyLength)
                throw std::logic_error("key of the wrong length");
            const CdxEntry* prev = i > begin ? &sorted[i - 1] : nullptr;
            const std::size_t addStored = storedBytes(prev, sorted[i], tag.keyLength, tag.pad);
            const std::uint32_t addMax = std::max(maxRec, sorted[i].recno);
            const unsigned width = entryWidth(addMax, tag.keyLength);
            if (width == 0)
                fail(engineError(gencode::kCreate, subcode::kKey, "Registo demasiado alto para a chave",
                                 name(), tag.name));
            const std::size_t size = 24 + (i + 1 - begin) * width + stored + addStored;
            if (size > kCdxPage - kBuildSlack && i > begin) {
                flush(i);
                begin = i;
                stored = storedBytes(nullptr, sorted[i], tag.keyLength, tag.pad);
                maxRec = sorted[i].recno;
                continue;
            }
            stored += addStored;
            maxRec = addMax;
        }
        flush(sorted.size());
    }
    bool single = upper.size() == 1;
    finishLevel(single);
    std::uint32_t root = upper.front().child;
    const std::size_t cap = interiorCapacity(tag.keyLength);
    while (!single) {
        std::vector<CdxEntry> level;
        for (std::size_t i = 0; i < upper.size(); i += cap) {
            CdxNode node;
            node.attributes = role(false, false);
            node.entries.assign(upper.begin() + static_cast<std::ptrdiff_t>(i),
                                upper.begin() + static_cast<std::ptrdiff_t>(std::min(upper.size(), i + cap)));
            emit(std::move(node), level);
        }
        single = level.size() == 1;
        finishLevel(single);
        root = level.front().child;
        upper = std::move(level);
    }
    return root;
}

int CdxFile::addTag(const CdxTagDefinition& def, const std::vector<CdxEntry>& sorted) {
    if (access_ != IndexAccess::Write)
        throw std::logic_error("index change outside a write scope");
    CdxTag tag;
    tag.name = trimName(def.name);
    if (tag.name.empty() || tag.name.size() > 10)
        fail(engineError(gencode::kCreate, subcode::kCreate, "Nome de etiqueta inválido", name(), def.name));
    if (findTag(tag.name) >= 0)
        fail(engineError(gencode::kCreate, subcode::kCreate, "A etiqueta já existe", name(), def.name));
    if (def.keyLength == 0 || def.keyLength > kMaxKeyLength)
        fail(engineError(gencode::kCreate, subcode::kKey,
                         "Chave de " + std::to_string(def.keyLength) + " bytes (máximo " +
                             std::to_string(kMaxKeyLength) + ")",
                         name(), def.keyExpression));
    if (def.keyExpression.size() + def.forExpression.size() + 2 > 512)
        fail(engineError(gencode::kCreate, subcode::kExpression, "Expressões demasiado longas", name(),
                         def.keyExpression));
    tag.keyLength = def.keyLength;
    tag.options = def.options ? def.options
                              : static_cast<std::uint8_t>(0x60 | (def.unique ? 0x01 : 0) |
                                                          (def.forExpression.empty() ? 0 : 0x08));
    tag.signature = 1;
    tag.descending = def.descending;
    tag.keyExpression = def.keyExpression;
    tag.forExpression = def.forExpression;
    tag.pad = def.pad;
    tag.headerOffset = allocPage();
    allocPage();

    // The header goes out first with its root still 0; the tree follows, then the root.
    unsigned char h[kHeaderSize] = {};
    putLe16(h + 12, tag.keyLength);
    h[14] = tag.options;
    h[15] = tag.signature;
    putLe16(h + 502, tag.descending ? 1 : 0);
    const auto keyLen = static_cast<std::uint16_t>(tag.keyExpression.size() + 1);
    const auto forLen = static_cast<std::uint16_t>(tag.forExpression.size() + 1);
    putLe16(h + 504, keyLen);
    putLe16(h + 506, forLen);
    putLe16(h + 508, 0);
    putLe16(h + 510, keyLen);
    std::memcpy(h + 512, tag.keyExpression.data(), tag.keyExpression.size());
    std::memcpy(h + 512 + keyLen, tag.forExpression.data(), tag.forExpression.size());
    writeAt(tag.headerOffset, h, kHeaderSize);
    fileSize_ = std::max<std::uint64_t>(fileSize_, tag.headerOffset + kHeaderSize);

    const std::uint32_t root = buildTree(tag, sorted);
    setRoot(tag, root);

    std::string dirKey = tag.name;
    dirKey.resize(directory_.keyLength, ' ');
    insertEntry(directory_, dirKey, tag.headerOffset);
    tags_.push_back(tag);
    return static_cast<int>(tags_.size() - 1);
}

void CdxFile::dropTag(int t) {
    if (access_ != IndexAccess::Write)
        throw std::logic_error("index change outside a write scope");
    const CdxTag& tag = tagRef(t);
    std::string dirKey = tag.name;
    dirKey.resize(directory_.keyLength, ' ');
    if (!removeEntry(directory_, dirKey, tag.headerOffset))
        damaged(name(), "apagar etiqueta", "etiqueta " + tag.name + " fora do directório");
    tags_.erase(tags_.begin() + t);
}

void CdxFile::sync() {
    if (writable_)
        file_.syncData();
}

// ---------------------------------------------------------------------------------------
// The checker

std::vector<std::string> CdxFile::verify(int t, bool exactPacking) {
    checkScope();
    return underSharedLock([&] { return verifyTree(tagRef(t), exactPacking); });
}

std::vector<std::string> CdxFile::verifyTree(const CdxTag& tag, bool exactPacking) {
    std::vector<std::string> problems;
    auto problem = [&](std::uint32_t at, const std::string& text) {
        problems.push_back("página " + std::to_string(at) + ": " + text);
    };
    const std::uint32_t root = rootOf(tag);
    std::vector<std::uint32_t> level{root};
    bool leafLevel = false;
    std::string prevKey;
    std::uint32_t prevRec = 0;
    bool havePrev = false;
    std::uint64_t visited = 0;
    while (!leafLevel && !level.empty()) {
        std::vector<std::uint32_t> below;
        bool sawLeaf = false, sawInterior = false;
        for (std::size_t i = 0; i < level.size(); ++i) {
            if (++visited > fileSize_ / kCdxPage) {
                problem(level[i], "páginas em ciclo");
                return problems;
            }
            unsigned char page[kCdxPage];
            checkPageOffset(level[i], "página");
            file_.readExact(level[i], page, kCdxPage, "verificar", "página");
            CdxNode node;
            LeafLayout layout;
            std::string why;
            if (!decodeNode(page, level[i], tag.keyLength, tag.pad, tag.machineOrder(), node, &why,
                            &layout)) {
                problems.push_back(why);
                return problems;
            }
            const bool isRoot = level[i] == root;
            if (node.isRoot() != isRoot)
                problem(level[i], isRoot ? "raiz sem o bit de raiz" : "bit de raiz fora da raiz");
            const std::uint32_t wantLeft = i == 0 ? kNoPage : level[i - 1];
            const std::uint32_t wantRight = i + 1 == level.size() ? kNoPage : level[i + 1];
            if (node.left != wantLeft || node.right != wantRight)
                problem(level[i], "irmãos não correspondem ao nível");
            (node.isLeaf() ? sawLeaf : sawInterior) = true;
            if (node.entries.empty() && !isRoot)
                problem(level[i], "nó vazio");
            if (node.isLeaf()) {
                const unsigned keyBits = [&] {
                    unsigned b = 0;
                    for (unsigned v = tag.keyLength; v; v >>= 1)
                        ++b;
                    return b;
                }();
                if (layout.dupBits != keyBits || layout.trailBits != keyBits)
                    problem(level[i], "bits de repetição e de fim não seguem o comprimento da chave");
                std::size_t stored = 0;
                for (std::size_t k = 0; k < node.entries.size(); ++k) {
                    const std::string& key = node.entries[k].key;
                    unsigned trail = 0;
                    while (trail < key.size() &&
                           static_cast<unsigned char>(key[key.size() - 1 - trail]) == tag.pad)
                        ++trail;
                    unsigned dup = 0;
                    if (k > 0) {
                        const std::string& pk = node.entries[k - 1].key;
                        unsigned common = 0;
                        while (common < key.size() && key[common] == pk[common])
                            ++common;
                        dup = std::min({common, tag.keyLength - layout.trail[k - 1], tag.keyLength - trail});
                    }
                    const bool packed = exactPacking ? (layout.trail[k] == trail && layout.dup[k] == dup)
                                                     : (layout.trail[k] <= trail && layout.dup[k] <= dup);
                    if (!packed)
                        problem(level[i], "compressão da chave " + std::to_string(k + 1) + " fora da regra");
                    stored += tag.keyLength - layout.dup[k] - layout.trail[k];
                    if (havePrev && tag.machineOrder() &&
                        compareEntry(node.entries[k], prevKey, prevRec) <= 0)
                        problem(level[i], "chaves fora de ordem");
                    prevKey = key;
                    prevRec = node.entries[k].recno;
                    havePrev = true;
                }
                const std::size_t gap = kCdxPage - 24 - node.entries.size() * layout.entryBytes - stored;
                if (layout.freeBytes != gap)
                    problem(level[i], "espaço livre " + std::to_string(layout.freeBytes) + " em vez de " +
                                          std::to_string(gap));
            } else {
                for (const auto& e : node.entries) {
                    below.push_back(e.child);
                    // The entry names the last key of its child's subtree.
                    std::uint32_t off = e.child;
                    for (unsigned depth = 0; depth < kMaxDepth; ++depth) {
                        const auto child = load(tag, off);
                        if (child->entries.empty())
                            break;
                        if (child->isLeaf()) {
                            const CdxEntry& last = child->entries.back();
                            if (last.key != e.key || last.recno != e.recno)
                                problem(level[i], "entrada interior não é a última chave do filho " +
                                                      std::to_string(e.child));
                            break;
                        }
                        off = child->entries.back().child;
                    }
                }
            }
        }
        if (sawLeaf && sawInterior)
            problems.push_back("folhas e nós interiores no mesmo nível");
        leafLevel = sawLeaf;
        level = std::move(below);
    }
    return problems;
}

} // namespace dyx::tables
