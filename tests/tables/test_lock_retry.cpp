// An index or memo lock held by another process: the user's "Retentar" tries the lock
// again, as often as asked, and the operation then goes through; any other answer
// fails the operation without ending the program.
#include "os/file_lock.h"
#include "tables/dbf_file.h"
#include "tables/table_error.h"
#include "tests/tables/table_test_util.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dyx;
using namespace dyx::tables;
namespace fs = std::filesystem;

namespace {

// A second process that holds one byte of a file locked until it is told to let go.
class LockHolder {
public:
    LockHolder(const fs::path& file, std::uint64_t byte) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(file.c_str(), O_RDWR);
            // The first process may hold the byte for a moment (its open reads the tag
            // directory under the index's shared lock): wait for it.
            bool got = false;
            for (int i = 0; fd >= 0 && !got && i < 2000; ++i)
                if (!(got = os::tryLockRange(fd, byte, 1, os::LockKind::Exclusive).taken()))
                    usleep(1000);
            const char locked = got ? 'L' : 'F';
            if (::write(fromChild[1], &locked, 1) != 1)
                _exit(1);
            char go = 0;
            _exit(::read(toChild[0], &go, 1) == 1 ? 0 : 1);
        }
        close(toChild[0]);
        close(fromChild[1]);
        release_ = toChild[1];
        char locked = 0;
        locked_ = ::read(fromChild[0], &locked, 1) == 1 && locked == 'L';
        close(fromChild[0]);
    }
    ~LockHolder() { release(); }
    bool locked() const { return locked_; }
    void release() {
        if (pid_ <= 0)
            return;
        const char go = 'x';
        if (::write(release_, &go, 1) != 1) {
        }
        close(release_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

class LockRetry : public dyx::test::TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        engineSettings().lockWait = std::chrono::milliseconds(100);
        file = (dir / "firm.dbf").string();
        dbCreate(file, {{"CODE", 'C', 10, 0}, {"NOTE", 'M', 10, 0}});
        ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "FIRM", false));
        ordCreate("CODE", "code");
        dbAppend();
        FieldPut(1, std::string("FIRST"));
        dbCloseArea();
        ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "FIRM", true)); // shared, as at work
    }
    void TearDown() override {
        setErrorHandler(nullptr);
        TablesTest::TearDown();
    }

    std::string file;
};

struct Kind {
    const char* what;
    const char* extension; ///< the file whose lock another process holds
    std::function<void()> operation;
    std::function<void()> check;
};

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"an index lock", "cdx",
         [] {
             dbGoto(1);
             ASSERT_TRUE(RLock());
             FieldPut(1, std::string("SECOND"));
             dbCommit();
         },
         [] {
             dbGoto(1);
             EXPECT_EQ(FieldGet(1).text(), "SECOND    ");
         }},
        {"a memo lock", "fpt",
         [] {
             dbGoto(1);
             ASSERT_TRUE(RLock());
             FieldPut(2, std::string("a note written while another station held the memo"));
             dbCommit();
         },
         [] {
             dbGoto(1);
             EXPECT_EQ(FieldGet(2).text(), "a note written while another station held the memo");
         }},
    };
    return all;
}

} // namespace

TEST_F(LockRetry, RetentarTriesAgainAsOftenAsAsked) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.what);
        LockHolder holder(companionFile(file, k.extension), lockbyte::kHeader);
        ASSERT_TRUE(holder.locked());
        int asked = 0;
        setErrorHandler([&](const ErrorRecord& rec) {
            EXPECT_TRUE(rec.canRetry);
            EXPECT_EQ(rec.genCode, gencode::kLock);
            // The first "Retentar" finds the lock still held; the other station lets go
            // before the second.
            if (++asked == 2)
                holder.release();
            return ErrorOutcome::Retry;
        });
        k.operation();
        EXPECT_EQ(asked, 2);
        setErrorHandler(nullptr);
        k.check();
        dbUnlock();
    }
}

TEST_F(LockRetry, AnyOtherAnswerFailsTheOperationOnly) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.what);
        LockHolder holder(companionFile(file, k.extension), lockbyte::kHeader);
        setErrorHandler([](const ErrorRecord&) { return ErrorOutcome::Default; });
        EXPECT_THROW(k.operation(), RuntimeError);
        setErrorHandler(nullptr);
        holder.release();
        dbUnlock();
    }
}
