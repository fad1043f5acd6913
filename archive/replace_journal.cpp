#include "archive/replace_journal.h"

#include "archive/temp_names.h"
#include "os/file_lock.h"
#include "os/file_sync.h"
#include "os/process_state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace dyx::archive {

namespace {

// The journal is a short text file:
//
//   DYXWIN REPOSICAO 1
//   ESTADO P                      P while the set goes in, C once it is all in
//   FICHEIROS 2
//   F Dbfs/FIRM.DBF .FIRM.DBF.dyxnew-0123456789ab .FIRM.DBF.dyxold-0123456789ab
//   F Dbfs/NEW.CDX .NEW.CDX.dyxnew-0123456789ab -
//   FIM 1a2b3c4d                  CRC-32 of the lines from FICHEIROS to here
//
// A target is named relative to the journal's folder when it lies below it; its new and
// set-aside files lie beside it, so only their names are kept ("-": there was no current
// file to set aside). Bytes that could split a line or a field are written as %XX.
// The mark is one byte written in place, so the file is whole in either state.
const char* const kTitle = "DYXWIN REPOSICAO 1\n";
const char* const kStateLine = "ESTADO ";
constexpr char kPending = 'P';
constexpr char kDone = 'C';
constexpr off_t kStateOffset = 19 + 7; // after the title and "ESTADO "
constexpr std::size_t kMaxJournal = 64u << 20;

struct FaultHookInUse {
    CommitFaultHook hook;
};
CommitFaultHook& faultHook() {
    return os::processPart<FaultHookInUse>().hook;
}

FaultAction ask(CommitStep step, std::size_t file) {
    const auto& hook = faultHook();
    return hook ? hook(step, file) : FaultAction::Go;
}

struct Entry {
    fs::path target, staged, aside; // aside empty: no current file to set aside
};

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::string encoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7F || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        const int hi = digit(text[i + 1]), lo = digit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string crcText(const std::string& bytes) {
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc));
    return hex;
}

std::string journalText(const fs::path& folder, const std::vector<Entry>& entries) {
    std::string body = "FICHEIROS " + std::to_string(entries.size()) + "\n";
    for (const auto& e : entries) {
        fs::path target = e.target.lexically_relative(folder);
        if (target.empty() || *target.begin() == "..")
            target = e.target;
        body += "F " + encoded(target.string()) + " " + encoded(e.staged.filename().string()) + " " +
                (e.aside.empty() ? std::string("-") : encoded(e.aside.filename().string())) + "\n";
    }
    return std::string(kTitle) + kStateLine + kPending + "\n" + body + "FIM " + crcText(body) + "\n";
}

// The entries of a journal's text and whether it was marked done; nothing when the text
// is not a whole journal of ours, or names files that are not a target and our own
// temporaries beside it.
std::optional<std::vector<Entry>> parseJournal(const std::string& text, const fs::path& folder, bool& done) {
    const std::string head = std::string(kTitle) + kStateLine;
    if (text.size() < head.size() + 2 || text.compare(0, head.size(), head) != 0 ||
        text[head.size() + 1] != '\n')
        return std::nullopt;
    const char state = text[head.size()];
    if (state != kPending && state != kDone)
        return std::nullopt;
    done = state == kDone;
    const std::size_t bodyStart = head.size() + 2;
    const std::size_t end = text.rfind("FIM ");
    if (end == std::string::npos || end < bodyStart || text.back() != '\n')
        return std::nullopt;
    const std::string body = text.substr(bodyStart, end - bodyStart);
    if (text.substr(end) != "FIM " + crcText(body) + "\n")
        return std::nullopt;

    std::istringstream lines(body);
    std::string line, word;
    std::size_t count = 0;
    if (!std::getline(lines, line) || std::sscanf(line.c_str(), "FICHEIROS %zu", &count) != 1)
        return std::nullopt;
    std::vector<Entry> entries;
    std::set<fs::path> targets;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string tag, target, staged, aside, extra;
        if (!(fields >> tag >> target >> staged >> aside) || (fields >> extra) || tag != "F")
            return std::nullopt;
        const auto t = decoded(target), s = decoded(staged), a = decoded(aside);
        if (!t || !s || !a || t->empty())
            return std::nullopt;
        Entry e;
        e.target = fs::path(*t).is_absolute() ? fs::path(*t) : folder / *t;
        e.staged = e.target.parent_path() / *s;
        if (*a != "-")
            e.aside = e.target.parent_path() / *a;
        if (!isTemporaryFor(e.staged, e.target, TempKind::Staged) ||
            (!e.aside.empty() && !isTemporaryFor(e.aside, e.target, TempKind::SetAside)) ||
            !targets.insert(e.target.lexically_normal()).second)
            return std::nullopt;
        entries.push_back(std::move(e));
    }
    if (entries.size() != count)
        return std::nullopt;
    return entries;
}

std::set<fs::path> foldersOf(const std::vector<Entry>& entries) {
    std::set<fs::path> folders;
    for (const auto& e : entries)
        folders.insert(e.target.parent_path());
    return folders;
}

bool renameFile(const fs::path& from, const fs::path& to, int& error) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = errno;
    return false;
}

bool removeFile(const fs::path& p, int& error) {
    if (::unlink(p.c_str()) == 0 || errno == ENOENT)
        return true;
    error = errno;
    return false;
}

// Why a step failed, for the log.
std::string describe(const char* what, const fs::path& p, int error) {
    return std::string(what) + " " + p.string() + ": " + std::strerror(error);
}

// The moves of a journal, forwards and backwards. Every step can run again after a stop
// at any point and still give the same end.
class JournalSteps {
public:
    explicit JournalSteps(const std::vector<Entry>& entries) : entries_(entries) {}

    /// Runs one step: asks the fault hook, then `op` (which gives false with the system's
    /// error code when it fails). False, with the failure noted, when either says no. When
    /// the hook stops the steps as if the process had died, this and every later step is
    /// false and does nothing: see abandoned().
    template <typename Op>
    bool attempt(CommitStep step, std::size_t file, const char* what, const fs::path& p, Op&& op) {
        if (abandoned_)
            return false;
        int error = 0;
        switch (ask(step, file)) {
        case FaultAction::Abandon:
            abandoned_ = true;
            message_ = "stopped by the fault hook";
            return false;
        case FaultAction::Fail:
            error = ENOSPC;
            break;
        case FaultAction::Go:
            if (op(error))
                return true;
            break;
        }
        message_ = describe(what, p, error);
        error_ = error;
        return false;
    }

    /// Puts the old set back and removes the new files.
    bool undo() {
        for (std::size_t i = entries_.size(); i-- > 0;) {
            const Entry& e = entries_[i];
            if (!e.aside.empty()) {
                if (present(e.aside) &&
                    !attempt(CommitStep::MoveBack, i, "cannot put back", e.target,
                             [&](int& err) { return renameFile(e.aside, e.target, err); }))
                    return false;
            } else if (!present(e.staged) && present(e.target)) {
                // The new file went in where there was none: it goes.
                if (!attempt(CommitStep::MoveBack, i, "cannot remove", e.target,
                             [&](int& err) { return removeFile(e.target, err); }))
                    return false;
            }
            if (!removeFile(e.staged, error_))
                return fail("cannot remove", e.staged);
        }
        return flushFolders();
    }

    /// Completes the moves of a set whose journal was marked done, and removes the
    /// set-aside files.
    bool finish() {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (!present(e.staged))
                continue;
            if (!e.aside.empty() && present(e.target) && !present(e.aside) &&
                !attempt(CommitStep::MoveAside, i, "cannot set aside", e.target,
                         [&](int& err) { return renameFile(e.target, e.aside, err); }))
                return false;
            if (!attempt(CommitStep::MoveIn, i, "cannot put in place", e.target,
                         [&](int& err) { return renameFile(e.staged, e.target, err); }))
                return false;
        }
        if (!flushFolders())
            return false;
        removeAside();
        return true;
    }

    /// Sets the current files aside and moves the new ones in.
    bool moveIn() {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (!e.aside.empty() && !attempt(CommitStep::MoveAside, i, "cannot set aside", e.target,
                                             [&](int& err) { return renameFile(e.target, e.aside, err); }))
                return false;
            if (!attempt(CommitStep::MoveIn, i, "cannot put in place", e.target,
                         [&](int& err) { return renameFile(e.staged, e.target, err); }))
                return false;
        }
        return true;
    }

    /// Removes the set-aside files, as far as it can: one left behind is only a leftover.
    void removeAside() {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].aside.empty())
                attempt(CommitStep::RemoveAside, i, "cannot remove", entries_[i].aside,
                        [&](int& err) { return removeFile(entries_[i].aside, err); });
        if (abandoned_)
            return;
        for (const auto& folder : foldersOf(entries_))
            os::syncFolder(folder);
    }

    bool flushStaged() {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (!attempt(CommitStep::FlushStaged, i, "cannot flush", entries_[i].staged,
                         [&](int& err) { return synced(os::syncFile(entries_[i].staged), err); }))
                return false;
        return flushFolders();
    }

    bool flushFolders() {
        for (const auto& folder : foldersOf(entries_))
            if (!os::syncFolder(folder)) {
                error_ = errno;
                return fail("cannot flush", folder);
            }
        return true;
    }

    const std::string& message() const { return message_; }
    int error() const { return error_; }
    /// The fault hook stopped the steps as if the process had died: nothing more may be
    /// done, as nothing more would be by a dead process.
    bool abandoned() const { return abandoned_; }

private:
    static bool synced(bool ok, int& err) {
        if (!ok)
            err = errno;
        return ok;
    }
    bool fail(const char* what, const fs::path& p) {
        message_ = describe(what, p, error_);
        return false;
    }

    const std::vector<Entry>& entries_;
    std::string message_;
    int error_ = 0;
    bool abandoned_ = false;
};

// The journal file of a commit in progress: written, locked, marked and removed.
class JournalFile {
public:
    explicit JournalFile(fs::path path) : path_(std::move(path)) {}
    ~JournalFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }

    /// Writes the journal under a temporary name, flushes it, locks it and puts it in
    /// place, so that the name holds a whole journal or nothing.
    bool write(const std::string& text, int& error) {
        fd_ = createTemporaryBeside(path_, TempKind::Writing, temp_);
        if (fd_ < 0)
            return failed(error);
        // A file system that keeps no locks (some network shares) still gets its
        // journal: the station control keeps other workstations away meanwhile.
        if (os::tryLockRange(fd_, 0, 0, os::LockKind::Exclusive).kind == os::LockResult::Held) {
            error = EAGAIN;
            return false;
        }
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failed(error);
            }
            done += static_cast<std::size_t>(n);
        }
        if (::fsync(fd_) != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0)
            return failed(error);
        temp_.clear();
        if (!os::syncFolder(path_.parent_path()))
            return failed(error);
        return true;
    }

    bool markDone(int& error) {
        const char done = kDone;
        if (::pwrite(fd_, &done, 1, kStateOffset) != 1 || ::fsync(fd_) != 0)
            return failed(error);
        return true;
    }

    bool remove(int& error) {
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
            return failed(error);
        os::syncFolder(path_.parent_path());
        return true;
    }

private:
    bool failed(int& error) {
        error = errno;
        return false;
    }

    fs::path path_, temp_;
    int fd_ = -1;
};

std::vector<Entry> entriesOf(const std::vector<Replacement>& set) {
    std::vector<Entry> entries;
    entries.reserve(set.size());
    for (const auto& r : set) {
        Entry e{r.target, r.staged, {}};
        if (present(r.target))
            e.aside =
                r.target.parent_path() / temporaryFileName(r.target.filename().string(), TempKind::SetAside);
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace

void setCommitFaultHook(CommitFaultHook hook) {
    faultHook() = std::move(hook);
}

CommitOutcome commitReplacements(const fs::path& journalPath, const std::vector<Replacement>& set) {
    const std::vector<Entry> entries = entriesOf(set);
    JournalSteps steps(entries);
    JournalFile journal(journalPath);
    bool journalWritten = false;
    const std::string text = journalText(journalPath.parent_path(), entries);

    // A step failed: the old set goes back and the new files go. Before the journal
    // exists nothing has been moved yet.
    const CommitOutcome stopped{CommitOutcome::Pending, "stopped by the fault hook", 0};
    const auto rollBack = [&]() -> CommitOutcome {
        if (steps.abandoned())
            return stopped;
        const std::string why = steps.message();
        const int error = steps.error();
        const auto pending = [&](const std::string& what) {
            return CommitOutcome{CommitOutcome::Pending,
                                 why + (steps.abandoned() ? "; stopped while undoing" : what), error};
        };
        if (!steps.undo())
            return pending("; undoing: " + steps.message());
        if (journalWritten && !steps.attempt(CommitStep::RemoveJournal, 0, "cannot remove", journalPath,
                                             [&](int& err) { return journal.remove(err); }))
            return pending("; " + steps.message());
        return {CommitOutcome::RolledBack, why, error};
    };

    {
        // A journal still there belongs to a replacement nobody has settled: writing
        // over it would lose the only record of where its old files are.
        const auto noEarlierJournal = [&](int& err) {
            err = EEXIST;
            return !present(journalPath);
        };
        if (!steps.attempt(CommitStep::Begin, 0, "an earlier replacement is not settled:", journalPath,
                           noEarlierJournal) ||
            !steps.flushStaged())
            return rollBack();
        if (!steps.attempt(CommitStep::WriteJournal, 0, "cannot write", journalPath,
                           [&](int& err) { return journal.write(text, err); }))
            return rollBack();
        journalWritten = true;
        if (!steps.moveIn() ||
            !steps.attempt(CommitStep::FlushFolders, 0, "cannot flush", journalPath.parent_path(),
                           [&](int& err) {
                               const bool ok = steps.flushFolders();
                               err = steps.error();
                               return ok;
                           }) ||
            !steps.attempt(CommitStep::MarkDone, 0, "cannot mark", journalPath,
                           [&](int& err) { return journal.markDone(err); }))
            return rollBack();

        // From here on the new set is the working set; what follows only tidies up.
        steps.removeAside();
        steps.attempt(CommitStep::RemoveJournal, 0, "cannot remove", journalPath,
                      [&](int& err) { return journal.remove(err); });
        return steps.abandoned() ? stopped : CommitOutcome{CommitOutcome::Committed, {}, 0};
    }
}

RecoveryOutcome recoverReplacements(const fs::path& journalPath) {
    using R = RecoveryOutcome;
    const int fd = ::open(journalPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? R{R::Nothing, {}}
                               : R{R::Unreadable, describe("cannot open", journalPath, errno)};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Without locks on this file system nothing tells a running commit from a stopped one.
    if (os::tryLockRange(fd, 0, 0, os::LockKind::Exclusive).kind == os::LockResult::Held)
        return {R::InUse, journalPath.string() + " is held by a running restore"};
    // The journal may have been finished and removed between our open and our lock.
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) != 0 || ::stat(journalPath.c_str(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
        return {R::Nothing, {}};
    if (static_cast<std::uint64_t>(opened.st_size) > kMaxJournal)
        return {R::Unreadable, journalPath.string() + " is too large to be a journal"};

    std::string text(static_cast<std::size_t>(opened.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {R::Unreadable, describe("cannot read", journalPath, n < 0 ? errno : EIO)};
        got += static_cast<std::size_t>(n);
    }
    bool done = false;
    const auto entries = parseJournal(text, journalPath.parent_path(), done);
    if (!entries)
        return {R::Unreadable, journalPath.string() + " is damaged"};

    JournalSteps steps(*entries);
    if (!(done ? steps.finish() : steps.undo()))
        return {R::Failed, steps.message()};
    if (!steps.attempt(CommitStep::RemoveJournal, 0, "cannot remove", journalPath,
                       [&](int& err) { return removeFile(journalPath, err); }))
        return {R::Failed, steps.message()};
    os::syncFolder(journalPath.parent_path());
    return {done ? R::Finished : R::Undone, {}};
}

} // namespace dyx::archive
