#include "ostrel/config_text.h"
#include "ostrel/file_ops.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace ostrel;

TEST(OstrelUpperCase, FollowsWindows1252NotTheCLocaleNorUtf8) {
    // a-z, the accented small letters (not the division sign 0xF7), s/z caron, oe, y diaeresis.
    EXPECT_EQ(upperAnsi("files=120 \xE7\xE3o \xF7\xFF\x9A\x9C\x9E\xDF\xB5"),
              "FILES=120 \xC7\xC3O \xF7\x9F\x8A\x8C\x8E\xDF\xB5");
}

TEST(OstrelFailureText, NamesTheFailureByItsWindowsNumber) {
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {ENOENT, "File not found"},
        {ENOTDIR, "Invalid filename"},
        {ENAMETOOLONG, "Invalid filename"},
        {EMFILE, "Too many open files"},
        {EACCES, "File access denied"},
        {EROFS, "File access denied"},
        {EISDIR, "File access denied"},
        {ENOSPC, "Disk full"},
        {EEXIST, "I/O error 183"},
        {EIO, "I/O error 1117"},
        // Errno values that happen to equal a Windows number in the table must not borrow its text.
        {ENETDOWN, "I/O error 100"},
        {ENETUNREACH, "I/O error 101"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureText(c.error), c.text) << "errno " << c.error;
}
