#include "core/codepage.h"
#include "core/cp1252.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace dyx {
namespace {

// The Windows-1252 byte of each row, as the code pages give them: it tells apart letters
// that look alike ("à"/"á") and catches a row moved out of place.
constexpr std::array<unsigned char, kCodePageRowCount> kWindowsCodes = {
    0xE7, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xE2, 0xEA, 0xF4, 0xE3,
    0xF5, 0xF1, 0xC7, 0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xC2, 0xCA,
    0xD4, 0xC3, 0xD5, 0xD1, 0xBD, 0xBC, 0xBA, 0xAA, 0x80, 0xA9, 0xC0, 0xC8, 0xCC, 0xD2, 0xD9,
    0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xC2, 0xCA, 0xD4, 0xC3, 0xD5, 0xD1, 0xE3, 0xF5,
};

// What Python's codecs say of the table: per row, the OEM byte read by code page 860 and
// by code page 850 and the Windows character's letter without its accent; then the 128
// upper bytes of code page 850.
struct Oracle {
    std::vector<std::array<char32_t, 3>> rows;
    std::vector<char32_t> cp850;
};

Oracle askPython() {
    const auto script =
        std::filesystem::temp_directory_path() / ("dyx_codepage_" + std::to_string(::getpid()) + ".py");
    std::ofstream(script) << R"(import sys, unicodedata
for arg in sys.argv[1:]:
    oem, win = (int(x, 16) for x in arg.split(':'))
    base = unicodedata.normalize('NFD', chr(win))[0]
    print(ord(bytes([oem]).decode('cp860')), ord(bytes([oem]).decode('cp850')), ord(base))
print(' '.join(str(ord(bytes([b]).decode('cp850'))) for b in range(128, 256)))
)";
    std::ostringstream cmd;
    cmd << "/usr/bin/python3 " << script;
    for (int r = 0; r < kCodePageRowCount; ++r)
        cmd << ' ' << std::hex << int(codePageRows()[r].oem) << ':'
            << std::uint32_t(codePageRows()[r].windows);
    Oracle o;
    FILE* p = ::popen(cmd.str().c_str(), "r");
    if (!p)
        return o;
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    ::pclose(p);
    std::filesystem::remove(script);
    std::istringstream in(out);
    for (int r = 0; r < kCodePageRowCount; ++r) {
        std::uint32_t a = 0, b = 0, c = 0;
        if (!(in >> a >> b >> c))
            return {};
        o.rows.push_back({a, b, c});
    }
    std::uint32_t u = 0;
    while (in >> u)
        o.cp850.push_back(u);
    return o;
}

TEST(CodePageTable, AgreesWithTheCodePagesItNames) {
    const Oracle o = askPython();
    ASSERT_EQ(o.rows.size(), size_t(kCodePageRowCount)) << "python3 with its codecs is needed";
    const CodePageRow* rows = codePageRows();
    for (int r = 0; r < kCodePageRowCount; ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        const CodePageRow& row = rows[r];
        EXPECT_EQ(unicodeToCp1252(row.windows), kWindowsCodes[r]);
        if (r < 38) {
            EXPECT_EQ(row.windows, o.rows[r][0]) << "code page 860 reads the OEM byte otherwise";
        } else if (r >= 39) {
            EXPECT_EQ(row.windows, o.rows[r][1]) << "code page 850 reads the OEM byte otherwise";
        }
        if (r < 34 || r > 39) {
            EXPECT_EQ(char32_t(row.plain), o.rows[r][2]) << "plain letter is not the letter without accent";
        }
    }
    // The signs, which have no unaccented letter.
    EXPECT_EQ(rows[38].windows, U'€');
    EXPECT_EQ(rows[38].oem, 0xEE);
    const std::string signs = {rows[34].plain, rows[35].plain, rows[36].plain,
                               rows[37].plain, rows[38].plain, rows[39].plain};
    EXPECT_EQ(signs, "//.. c");
}

TEST(CodePageTable, Cp850AgreesWithPython) {
    const Oracle o = askPython();
    ASSERT_EQ(o.cp850.size(), 128u) << "python3 with its codecs is needed";
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(cp850ToUnicode(static_cast<unsigned char>(b)), b < 128 ? char32_t(b) : o.cp850[b - 128])
            << "byte " << b;
}

struct Case {
    std::string in, out;
};

TEST(OEM2ANSI, TakesTheFirstRowAndElseTheWindowsCharacter) {
    const Case cases[] = {
        {"\x84\x94", "ãõ"}, // code page 860, not the 850 "äö"
        {"\xC6\xE4", "ãõ"}, // the same letters in code page 850
        {"\x90\xA5", "ÉÑ"}, // bytes of both code pages
        {"\xB7\x91", "ÀÀ"},
        {"\xEE", "€"},
        {"\xA7\xA6\xAB", "ºª½"},
        {"\xFC\xE1", "üá"}, // outside the table: Windows-1252
        {"Firma 1, Lda.", "Firma 1, Lda."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OEM2ANSI(c.in), c.out) << c.out;
}

TEST(ANSI2OEM, GivesTheCodePage860Bytes) {
    const Case cases[] = {
        {"ação", "a\x87\x84o"},
        {"ÀÉÍÓÚÃÕÑ", "\x91\x90\x8B\x9F\x96\x8E\x99\xA5"},
        {"€", "\xEE"},
        {"ä", "\xE4"},      // not in the table: its Windows byte
        {"Ωx", "?x"},       // not in Windows-1252 either
        {"\xE7z", "\xE7z"}, // not UTF-8: left alone
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ANSI2OEM(c.in), c.out) << c.in;
    // Text of either code page comes back in code page 860.
    EXPECT_EQ(ANSI2OEM(OEM2ANSI("\xC6\xE4\xB7\xB5\xE9")), "\x84\x94\x91\x86\x96");
    EXPECT_EQ(ANSI2POS("ação"), "a\x87\x84o");
    EXPECT_EQ(ANSI2POS("Ação nº 1", false), "Acao n. 1");
}

TEST(NOHIBITS, GivesThePlainCharacter) {
    const Case cases[] = {
        {"½", "/"},         {"©", "c"}, {"ç ã º €", "c a .  "},
        {"Ñandú", "Nandu"}, {"ä", "ä"}, {"Apresentação", "Apresentacao"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NOHIBITS(c.in), c.out) << c.in;
}

TEST(UPPERPT, UpperCasesTheFifteenLetters) {
    const Case cases[] = {
        {"ação", "AÇÃO"},
        {"ñ", "ñ"},
        {"ü", "ü"},
        {"áàãâéèêíìóòõôúç", "ÁÀÃÂÉÈÊÍÌÓÒÕÔÚÇ"},
        {"rua 5 de outubro", "RUA 5 DE OUTUBRO"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UPPERPT(c.in), c.out) << c.in;
}

TEST(KUPPER, UpperCasesOemText) {
    const Case cases[] = {
        {"a\x87\x84o", "A\x80\x8EO"}, // ação
        {"\x85\x8A\x8D\x95\x97\xA0\x82\xA1\xA2\xA3", "\x91\x92\x98\xA9\x9D\x86\x90\x8B\x9F\x96"},
        {"\x83\x88\x93\x94\xA4", "\x8F\x89\x8C\x99\xA5"}, // âêôõñ
        {"\xC6\xE4", "\xC6\xE4"},                         // code page 850 letters stay
        {"{z}", "{Z}"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KUPPER(Value(c.in)), c.out);
    EXPECT_EQ(KUPPER(Value(12)), "");
    EXPECT_EQ(KUPPER(Value()), "");
    EXPECT_EQ(KUPPER(Value(true)), "");
}

TEST(OEMTOANSI, ReadsCodePage850ByteForByte) {
    const Case cases[] = {
        {"PA\xA5O", "PA\xD1O"},           // Ñ
        {"\xC6\xE4\x87", "\xE3\xF5\xE7"}, // ãõç
        {"\x84\x94", "\xE4\xF6"},         // 850 reads these as äö
        {"\xC9\xCD\xBB", "???"},          // box drawings have no Windows byte
        {"\x7F abc", "\x7F abc"},         {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OEMTOANSI(c.in), c.out) << c.in;
}

} // namespace
} // namespace dyx
