/*
 * Tests the Windows-1252 conversions and the profile functions that read and write sectioned
 * key=value files with CR LF lines. The Profile fixture gives each test a fresh sandbox and a kit
 * on which each message box must be announced with expectBox, so an unexpected error message fails
 * the test. Reads go through a cache holding one file, chosen by INI_SET or by a file argument,
 * and writes rewrite that whole file from the cached text. INI_CLEAR drops the cache, so the next
 * call reads the disk again.
 */
#include "core/cp1252.h"
#include "support/profile.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;
using namespace dyx;
using test::readFile;
using test::ScriptedKit;

namespace {

// Tables below are written in UTF-8; the files hold the same text in Windows-1252.
std::string ansi(const std::string& utf8) {
    return utf8ToCp1252(utf8);
}

std::string fixture(const char* name) {
    return readFile(fs::path(DYX_TESTDATA) / "ini" / name);
}

// Each test gets its own sandbox whose work folder holds the profile files; file, put and disk all
// default to DyxWin.ini there.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        kit.strictBoxes = true; // every message must be expected
    }
    fs::path file(const std::string& name = "DyxWin.ini") const { return box.work() / name; }
    void put(const std::string& bytes, const std::string& name = "DyxWin.ini") const {
        box.write(file(name), bytes);
    }
    std::string disk(const std::string& name = "DyxWin.ini") const { return readFile(file(name)); }

    test::Sandbox box;
    ScriptedKit kit;
};

// Lets a failed comparison show a marker when a read gives Nil, a number or an array rather than
// text.
std::string textOf(const Value& v) {
    return v.isText() ? v.text() : "<not text>";
}

} // namespace

// ---------------------------------------------------------------------------------

TEST(Cp1252, EveryByteComesBackAsItWas) {
    // Every byte value from 0 to 255 appears once, so the round trip proves that no byte is lost,
    // undefined ones included.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

// Undefined bytes such as 0x81 map to the C1 control of the same number and back again. 0xA0
// becomes the no-break space.
TEST(Cp1252, CharactersBothWays) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    } cases[] = {
        {0x41, "A"}, {0x80, "€"}, {0x81, "\xC2\x81"}, // undefined: the control of that number
        {0x8A, "Š"}, {0x9F, "Ÿ"}, {0xA0, "\xC2\xA0"}, {0xAA, "ª"},
        {0xC7, "Ç"}, {0xE3, "ã"}, {0xFF, "ÿ"},        {0x93, "“"},
    };
    for (const auto& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(cp1252ToUtf8(byte), c.utf8) << std::hex << int(c.byte);
        EXPECT_EQ(utf8ToCp1252(c.utf8), byte) << c.utf8;
    }
}

// Each byte that is not part of a valid UTF-8 sequence becomes one replacement, so an overlong
// pair gives two and a surrogate gives three. A valid character outside the page gives one, even
// when it is four bytes long. U+0080 has no byte of its own because 0x80 holds the euro sign.
TEST(Cp1252, TextTheCodePageCannotHoldBecomesTheReplacement) {
    struct Case {
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {"a✓b", "a?b"},          // no such character
        {"😀", "?"},              // four bytes, one character
        {"\xC2\x80", "?"},       // U+0080: byte 80 is the euro sign, not this control
        {"a\xC3", "a?"},         // cut short
        {"\xC0\x80", "??"},      // overlong
        {"\xED\xA0\x80", "???"}, // surrogate
        {"\xE7x", "?x"},         // a Windows-1252 byte is not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(utf8ToCp1252("a✓", '_'), "a_");
}

// Works on code-page bytes and keeps the length: ß, µ and ÷ have no single-byte capital and stay
// as they are, while ÿ becomes Ÿ.
TEST(Cp1252, UpperCaseKeepsTheLength) {
    EXPECT_EQ(upperCp1252(ansi("seguranças ãõ œšžÿ ß µ ÷")), ansi("SEGURANÇAS ÃÕ ŒŠŽŸ ß µ ÷"));
}

// upperCp1252Text takes UTF-8 and raises accented letters through the code page. When the text
// holds a character beyond the page or is not UTF-8, it changes only a-z, like upperAscii.
TEST(Cp1252, UpperCaseOfProgramTextAndOfPlainNames) {
    struct Case {
        const char* text;
        const char* cp1252; ///< upperCp1252Text
        const char* ascii;  ///< upperAscii
    } cases[] = {
        {"firm.dbf", "FIRM.DBF", "FIRM.DBF"},
        {"seguranças ãõ œšžÿ", "SEGURANÇAS ÃÕ ŒŠŽŸ", "SEGURANçAS ãõ œšžÿ"},
        {"ß µ ÷ 1/2", "ß µ ÷ 1/2", "ß µ ÷ 1/2"},
        // A character beyond the code page: only a-z change.
        {"ação ✓ ok", "AçãO ✓ OK", "AçãO ✓ OK"},
        {"\xE7x", "\xE7X", "\xE7X"}, // not UTF-8
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(upperCp1252Text(c.text), c.cp1252) << c.text;
        EXPECT_EQ(upperAscii(c.text), c.ascii) << c.text;
    }
}

// ---------------------------------------------------------------------------------

TEST_F(Profile, InstallationFileReadsAndRoundTripsByteForByte) {
    // The sample is compared as raw code-page bytes while names and values are passed and returned
    // as UTF-8.
    const std::string original = fixture("installation.ini");
    put(original);
    INI_SET("DyxWin.ini");
    EXPECT_EQ(textOf(INI_READ("Dados do Programa QuorDyx", "Descrição....................", "x")),
              "Gestão de Pessoal QuorDyx");
    EXPECT_EQ(textOf(INI_READ("Exportação - ATD", "Pasta destino................", "x")), "E:\\Exportação €");
    EXPECT_EQ(textOf(INI_READ("Sistema e Interface", "Pasta dos ficheiros antigos..", "x")), "");
    EXPECT_EQ(NINI_READ("Sistema e Interface", "Cor de fundo.................", 1), 11179650);
    EXPECT_EQ(NINI_READ("Seguranças", "Factor de compressão...(1..9)", 1), 6);
    EXPECT_EQ(disk(), original) << "reads of present keys write nothing";

    // Changing two values and then setting them back must give the original bytes, so a rewrite
    // leaves every other line, blank and line end as it was.
    ASSERT_TRUE(INI_WRITE("Exportação - ATD", "Pasta destino................", "C:\\Outra"));
    ASSERT_TRUE(NINI_WRITE("Seguranças", "Unidade amovivel.............", 5));
    EXPECT_NE(disk(), original);
    ASSERT_TRUE(INI_WRITE("Exportação - ATD", "Pasta destino................", "E:\\Exportação €"));
    ASSERT_TRUE(NINI_WRITE("Seguranças", "Unidade amovivel.............", 4));
    EXPECT_EQ(disk(), original);
}

TEST_F(Profile, HandEditedFileIsFoundWhateverTheCaseAndBlanks) {
    put(fixture("hand_edited.ini"));
    INI_SET("DyxWin.ini");
    // Section and key names match regardless of case and surrounding blanks. INI_READ returns the
    // value untrimmed, and NINI_READ reads 7 from the same text.
    EXPECT_EQ(textOf(INI_READ("Seguranças", "Total de copias locais.......", "5", Nil{}, false)), "  7  ");
    EXPECT_EQ(NINI_READ("Seguranças", "Total de copias locais.......", 5), 7);
    EXPECT_EQ(NINI_READ("Seguranças", "Interface XP.................", 0), 1);
    EXPECT_EQ(textOf(INI_READ("exportação - atd", "Pasta destino................")), "C:\\Saída");

    // Given only a section, INI_READ returns its entries as {key, value} pairs, each key spelled
    // as in the file. A missing section gives Nil.
    const Value entries = INI_READ("Seguranças");
    ASSERT_TRUE(entries.isArray());
    const Array& list = entries.array();
    ASSERT_EQ(list.size(), 2u) << "empty lines and the line without \"=\" are no entries";
    EXPECT_EQ(textOf(list[0].array()[0]), "TOTAL DE COPIAS LOCAIS.......");
    EXPECT_EQ(textOf(list[0].array()[1]), "  7  ");
    EXPECT_EQ(textOf(list[1].array()[0]), "interface xp.................");
    EXPECT_TRUE(INI_READ("Nenhuma").isNil());
    EXPECT_EQ(disk(), fixture("hand_edited.ini"));

    // Replaced whole, and the missing line end stays missing.
    ASSERT_TRUE(INI_WRITE("Exportação - ATD", "Pasta destino................", "D:\\"));
    // The matched line keeps the file's lower-case key with the new value, and because the file
    // ended without CR LF, none is added.
    const std::string after = disk();
    EXPECT_TRUE(after.ends_with("\r\npasta destino................=D:\\")) << after;
}

// A missing key that has a default is appended to its section with that default and returned.
// After INI_CLEAR the disk is read again, so the second call finds 5 stored and ignores its own
// default of 9.
TEST_F(Profile, ReadingAMissingKeyWritesItsDefaultOnce) {
    put(ansi("[Seguranças]\r\nInterface XP.................=0\r\n"));
    INI_SET("DyxWin.ini");
    EXPECT_EQ(NINI_READ("Seguranças", "Total de copias locais.......", 5), 5);
    const std::string once = ansi("[Seguranças]\r\nInterface XP.................=0\r\n"
                                  "Total de copias locais.......=5\r\n");
    EXPECT_EQ(disk(), once);
    INI_CLEAR();
    EXPECT_EQ(NINI_READ("Seguranças", "Total de copias locais.......", 9), 5)
        << "found on disk the second time";
    EXPECT_EQ(disk(), once);

    // Not written when asked not to, or when there is no default to write.
    EXPECT_EQ(textOf(INI_READ("Seguranças", "Outra", "x", Nil{}, false)), "x");
    EXPECT_TRUE(INI_READ("Seguranças", "Outra").isNil());
    EXPECT_EQ(NINI_READ("Seguranças", "Outra", 3, Nil{}, false), 3);
    EXPECT_EQ(disk(), once);
}

// In an empty file, the first section starts with its header followed directly by its key. Each
// later section is added as a blank line, its header, another blank line and then the key. Keys of
// a known section go after its last key.
TEST_F(Profile, FreshProfileFillsItselfSectionBySection) {
    INI_SET("DyxWin.ini");
    EXPECT_EQ(disk(), "") << "INI_SET creates the file empty";
    INI_READ("Dados do Programa QuorDyx", "Versão.......................", "2.2.00");
    INI_READ("Sistema e Interface", "Pasta de ficheiros.....(User)", "Dbfs");
    NINI_READ("Sistema e Interface", "Cor de fundo.................", 11179650);
    NINI_READ("Seguranças", "Total de copias locais.......", 5);
    EXPECT_EQ(disk(), ansi("[Dados do Programa QuorDyx]\r\n"
                           "Versão.......................=2.2.00\r\n"
                           "\r\n"
                           "[Sistema e Interface]\r\n"
                           "\r\n"
                           "Pasta de ficheiros.....(User)=Dbfs\r\n"
                           "Cor de fundo.................=11179650\r\n"
                           "\r\n"
                           "[Seguranças]\r\n"
                           "\r\n"
                           "Total de copias locais.......=5\r\n"));
}

// ---------------------------------------------------------------------------------

struct EditCase {
    // One write applied to a starting file. The before and after texts are UTF-8 and pass through
    // ansi before use.
    const char* name;
    std::optional<std::string> before; ///< none: the file does not exist
    const char* section;
    // A Nil key with a Nil value removes the whole section. A Nil value alone removes the key
    // line, except in a new file, which still gets the header.
    Value key;
    Value value;
    std::string after;
};

// A new key goes right after the section's last non-blank line, ahead of the blank lines before
// the next header, and an unended last line is ended first. Headers and keys are recognised only
// at a line start and as whole names, so "[B]" or "k=" inside a value, or a longer key such as
// "Xk", never match. A removed section runs from its header to the next header, so the blank line
// before it stays.
TEST_F(Profile, WritesChangeOnlyWhatTheyMust) {
    const EditCase cases[] = {
        {"new file starts with its header", std::nullopt, "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"new file, no value: header only", std::nullopt, "S", "k", Nil{}, "[S]\r\n"},
        {"empty file starts with the header", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"section appended as four lines", "[A]\r\na=1\r\n", "B", "k", "v",
         "[A]\r\na=1\r\n\r\n[B]\r\n\r\nk=v\r\n"},
        {"unended last line ended before a new section", "[A]\r\na=1", "B", "k", "v",
         "[A]\r\na=1\r\n\r\n[B]\r\n\r\nk=v\r\n"},
        {"a header inside a value is no header", "[A]\r\nx=[B]\r\n", "B", "k", "v",
         "[A]\r\nx=[B]\r\n\r\n[B]\r\n\r\nk=v\r\n"},
        {"key inserted before the blank line of the next section", "[A]\r\na=1\r\n\r\n\r\n[B]\r\nb=1\r\n",
         "A", "k", "v", "[A]\r\na=1\r\nk=v\r\n\r\n\r\n[B]\r\nb=1\r\n"},
        {"first key of an empty middle section", "[A]\r\n\r\n[B]\r\n", "A", "k", "v",
         "[A]\r\nk=v\r\n\r\n[B]\r\n"},
        {"key appended to the last section", "[A]\r\na=1\r\n", "A", "k", "v", "[A]\r\na=1\r\nk=v\r\n"},
        {"unended last line ended before a new key", "[A]\r\na=1", "A", "k", "v", "[A]\r\na=1\r\nk=v\r\n"},
        {"key search stops at the next header", "[A]\r\na=1\r\n\r\n[B]\r\nk=b\r\n", "A", "k", "v",
         "[A]\r\na=1\r\nk=v\r\n\r\n[B]\r\nk=b\r\n"},
        {"a key inside a value is no key", "[A]\r\nx=k=1\r\n", "A", "k", "2", "[A]\r\nx=k=1\r\nk=2\r\n"},
        {"a longer key ending alike is another key", "[A]\r\nXk=1\r\n", "A", "k", "2",
         "[A]\r\nXk=1\r\nk=2\r\n"},
        {"value replaced, key keeps its case", "[A]\r\nKEY=old\r\nz=1\r\n", "a", "key", "new",
         "[A]\r\nKEY=new\r\nz=1\r\n"},
        {"value of an unended last line replaced whole", "[A]\r\nk=old value", "A", "k", "x", "[A]\r\nk=x"},
        {"accented header matches in any case", "[SEGURANÇAS]\r\nk=1\r\n", "Seguranças", "K", "2",
         "[SEGURANÇAS]\r\nk=2\r\n"},
        {"key line removed", "[A]\r\na=1\r\nk=v\r\n\r\n[B]\r\n", "A", "k", Nil{},
         "[A]\r\na=1\r\n\r\n[B]\r\n"},
        {"unended key line removed", "[A]\r\na=1\r\nk=v", "A", "k", Nil{}, "[A]\r\na=1\r\n"},
        {"removing a missing key changes nothing", "[A]\r\na=1", "A", "k", Nil{}, "[A]\r\na=1"},
        {"removing from a missing section changes nothing", "[A]\r\na=1", "B", "k", Nil{}, "[A]\r\na=1"},
        {"section removed up to the next header", "[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n\r\n[C]\r\nc=1\r\n", "b",
         Nil{}, Nil{}, "[A]\r\na=1\r\n\r\n[C]\r\nc=1\r\n"},
        {"last section removed to the end", "[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n", "B", Nil{}, Nil{},
         "[A]\r\na=1\r\n\r\n"},
        {"lines before the first header are the empty section", "top=1\r\n\r\n[A]\r\n", "", "k", "v",
         "top=1\r\nk=v\r\n\r\n[A]\r\n"},
        {"text stored in the code page", "", "Exportação - ATD", "Pasta destino................",
         "C:\\Saída ✓", "[Exportação - ATD]\r\nPasta destino................=C:\\Saída ?\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the cache and deleting the file let each case start from its own before text,
        // not from what the previous case left behind.
        INI_CLEAR();
        std::error_code ec;
        fs::remove(file(), ec);
        if (c.before)
            put(ansi(*c.before));
        EXPECT_TRUE(INI_WRITE(c.section, c.key, c.value, "DyxWin.ini"));
        EXPECT_EQ(disk(), ansi(c.after));
    }
}

TEST_F(Profile, ReadsGiveTheValueAsStored) {
    // A value with inner and outer blanks, a bare LF inside a value, an indented header and key,
    // and a last line without an ending.
    put("[A]\r\nk=  v = w  \r\nlf=a\nb\r\n\r\n  [B]  \r\n  Pad=1\r\nlast=unended");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"A", "k", "  v = w  "},                             // not trimmed; the value runs to the line end
        {"A", "LF", "a\nb"},                                 // only CR LF ends a line
        {"b", "pad", "1"},                                   // blanks before the header and the key
        {"B", "last", "unended"}, {"A", "pad", "<default>"}, // in another section only
        {"C", "k", "<default>"},
    };
    // With false as the fifth argument, missing keys are not written, so every case reads the same
    // file.
    for (const auto& c : cases)
        EXPECT_EQ(textOf(INI_READ(c.section, c.key, "<default>", "DyxWin.ini", false)), c.value)
            << c.section << " / " << c.key;
}

// ---------------------------------------------------------------------------------

TEST_F(Profile, WholeNumbersAsStoredAndReadBack) {
    // NINI_WRITE rounds halves away from zero and stores at most eight characters, writing
    // asterisks when a number does not fit: 123456789 has nine digits and -10000000 takes nine
    // characters. NINI_READ keeps only the digits, so "-3" reads back as 3 and the asterisks as 0.
    struct Case {
        double number;
        const char* stored;
        double read;
    } cases[] = {
        {5, "5", 5},
        {1950, "1950", 1950},
        {0, "0", 0},
        {2.5, "3", 3},
        {-2.5, "-3", 3},
        {0.4, "0", 0},
        {-5, "-5", 5},
        {99999999, "99999999", 99999999},
        {-9999999, "-9999999", 9999999},
        {123456789, "********", 0},
        {-10000000, "********", 0},
    };
    INI_SET("DyxWin.ini");
    for (const auto& c : cases) {
        ASSERT_TRUE(NINI_WRITE("S", "n", c.number));
        EXPECT_EQ(disk(), std::string("[S]\r\nn=") + c.stored + "\r\n") << c.number;
        EXPECT_EQ(NINI_READ("S", "n", 77), c.read) << c.number;
    }
}

// NINI_READ keeps only the digits of the text: "1.5" gives 15 and " 1 2 " gives 12, while text
// without digits, empty text or "-0" gives 0.
TEST_F(Profile, NumbersReadAsTheDigitsOfTheText) {
    put("[S]\r\na=1.5\r\nb=abc\r\nc=\r\nd= 1 2 \r\ne=-0\r\n");
    INI_SET("DyxWin.ini");
    EXPECT_EQ(NINI_READ("S", "a", 0), 15);
    EXPECT_EQ(NINI_READ("S", "b", 9), 0);
    EXPECT_EQ(NINI_READ("S", "c", 9), 0);
    EXPECT_EQ(NINI_READ("S", "d", 0), 12);
    EXPECT_EQ(NINI_READ("S", "e", 9), 0);
    // A missing key: its default stored in the same form, and read from that form.
    EXPECT_EQ(NINI_READ("S", "f", -2.5), 3);
    EXPECT_TRUE(disk().ends_with("e=-0\r\nf=-3\r\n"));
}

// INI_WRITEX stores text without trailing blanks, numbers in plain decimal without an exponent
// (1e10 as 10000000000), and logicals as 1 or 0. An array is refused with false.
TEST_F(Profile, TypedReadsAndWrites) {
    INI_SET("DyxWin.ini");
    struct Case {
        Value value;
        const char* stored;
    } writes[] = {{"texto  ", "texto"},  {"  ", ""},  {2.5, "2.5"}, {5, "5"}, {-0.25, "-0.25"},
                  {1e10, "10000000000"}, {true, "1"}, {false, "0"}};
    for (const auto& c : writes) {
        ASSERT_TRUE(INI_WRITEX("S", "x", c.value));
        EXPECT_EQ(disk(), std::string("[S]\r\nx=") + c.stored + "\r\n") << c.stored;
    }
    EXPECT_FALSE(INI_WRITEX("S", "x", Array{}));

    // put changes only the disk while the cache still holds the written file, hence INI_CLEAR.
    put("[S]\r\nn1= 2.5 \r\nn2=12abc\r\nn3=-3\r\nl1= 1 \r\nl2=01\r\nl3=2\r\n");
    INI_CLEAR();
    // INI_READN allows blanks around a number but gives 0 when anything else follows it, as in
    // "12abc". Unlike NINI_READ, it keeps the sign and the fraction.
    EXPECT_EQ(INI_READN("S", "n1", 0), 2.5);
    EXPECT_EQ(INI_READN("S", "n2", 7), 0);
    EXPECT_EQ(INI_READN("S", "n3", 0), -3);
    // INI_READL is true for " 1 " and false for "01" and "2", whatever the default, because these
    // keys exist.
    EXPECT_TRUE(INI_READL("S", "l1", false));
    EXPECT_FALSE(INI_READL("S", "l2", true));
    EXPECT_FALSE(INI_READL("S", "l3", true));
    // Missing keys store their defaults in the same typed forms, as the tail of the file shows,
    // and INI_READC then reads one of them back as text.
    EXPECT_EQ(INI_READN("S", "n4", 0.5), 0.5);
    EXPECT_TRUE(INI_READL("S", "l4", true));
    EXPECT_FALSE(INI_READL("S", "l5", false));
    EXPECT_TRUE(disk().ends_with("l3=2\r\nn4=0.5\r\nl4=1\r\nl5=0\r\n"));
    EXPECT_EQ(textOf(INI_READC("S", "n4")), "0.5");
}

// ---------------------------------------------------------------------------------

TEST_F(Profile, CachedFileIsNotReadAgain) {
    // Once read, the file is served from the cache. A change made on disk afterwards is not seen,
    // and the next write replaces the whole file with the cached text plus the new key, so that
    // change is lost.
    put("[S]\r\na=1\r\n");
    INI_SET("DyxWin.ini");
    EXPECT_EQ(textOf(INI_READ("S", "a")), "1");

    put("[S]\r\na=2\r\nb=2\r\n"); // another station changes the file
    EXPECT_EQ(textOf(INI_READ("S", "a")), "1");
    EXPECT_TRUE(INI_WRITE("S", "c", "3"));
    EXPECT_EQ(disk(), "[S]\r\na=1\r\nc=3\r\n") << "the rewrite replaces the file with our text";

    // With the file gone, reads still come from the cache and show no message.
    fs::remove(file());
    EXPECT_EQ(textOf(INI_READ("S", "c")), "3") << "no disk, no message";

    // Another file takes the cache's place; coming back reads the disk again.
    put("[S]\r\na=9\r\n", "Outro.ini");
    put("[S]\r\na=4\r\n");
    EXPECT_EQ(textOf(INI_READ("S", "a", Nil{}, "Outro")), "9") << "\".INI\" found whatever its case";
    EXPECT_EQ(textOf(INI_READ("S", "a")), "4");
    put("[S]\r\na=5\r\n");
    INI_CLEAR();
    EXPECT_EQ(textOf(INI_READ("S", "a")), "5");
}

// INI_SET adds ".INI" only when the name holds no dot anywhere, including one in a folder name or
// a leading ".\". It returns the name in use, keeps that name when called without an argument, and
// creates the file.
TEST_F(Profile, FileNamesGetIniOnlyWithoutAnyDot) {
    struct Case {
        const char* given;
        const char* name;
    } cases[] = {
        {"DyxWin", "DyxWin.INI"},
        {"DyxWin.ini", "DyxWin.ini"},
        {".\\VORDAX70", ".\\VORDAX70"},
        {"Cfg.v2\\perfil", "Cfg.v2\\perfil"},
    };
    fs::create_directories(box.work() / "Cfg.v2");
    for (const auto& c : cases) {
        EXPECT_EQ(INI_SET(c.given), c.name);
        EXPECT_EQ(INI_SET(), c.name) << "no argument keeps the default";
    }
    EXPECT_TRUE(fs::exists(file("DyxWin.INI")));
    EXPECT_TRUE(fs::exists(file("VORDAX70")));
    EXPECT_TRUE(fs::exists(box.work() / "Cfg.v2" / "perfil"));

    // An existing file is neither emptied nor doubled under another case.
    put("[S]\r\na=1\r\n", "QUOR.INI");
    INI_SET("Quor.ini");
    EXPECT_EQ(disk("QUOR.INI"), "[S]\r\na=1\r\n");
    EXPECT_FALSE(fs::exists(file("Quor.ini")));
    EXPECT_EQ(textOf(INI_READ("S", "a")), "1");

    // Other drives and absolute paths.
    ASSERT_TRUE(INI_WRITE("S", "k", "v", "E:\\Cfg"));
    EXPECT_EQ(readFile(box.drive('E') / "Cfg.INI"), "[S]\r\nk=v\r\n");
}

// Each expectBox announces the one box the next failing call shows. Reading a missing file gives
// Nil, or 0 from NINI_READ, and creates nothing. Writing into a missing folder or onto a directory
// returns false and leaves the directory in place.
TEST_F(Profile, FailuresShowTheirMessage) {
    kit.expectBox();
    EXPECT_TRUE(INI_READ("S", "k", "d", "Nada").isNil());
    kit.expectBox();
    EXPECT_EQ(NINI_READ("S", "k", 4, "Nada"), 0);
    EXPECT_FALSE(fs::exists(file("Nada.INI"))) << "a read creates nothing";

    kit.expectBox();
    EXPECT_FALSE(INI_WRITE("S", "k", "v", "Falta\\perfil.ini"));
    fs::create_directory(file("Pasta.ini"));
    kit.expectBox();
    EXPECT_FALSE(INI_WRITE("S", "k", "v", "Pasta.ini"));
    EXPECT_TRUE(fs::is_directory(file("Pasta.ini")));

    const auto boxes = kit.boxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& b : boxes) {
        EXPECT_EQ(b.caption, " Ficheiro INI");
        EXPECT_EQ(b.icon, BoxIcon::Information);
    }
    EXPECT_EQ(boxes[0].text, "Erro na abertura do ficheiro Nada.INI");
    EXPECT_EQ(boxes[2].text, "Erro na criação do ficheiro Falta\\perfil.ini");
    EXPECT_EQ(boxes[3].text, "Erro na criação do ficheiro Pasta.ini");
}

TEST_F(Profile, FailedRewriteKeepsTheCacheAndLeavesNoTemporaryFile) {
    fs::create_directory(box.work() / "Sub");
    put("[S]\r\na=1\r\n", "Sub/p.ini");
    EXPECT_EQ(textOf(INI_READ("S", "a", Nil{}, "Sub\\p.ini")), "1");
    // The mode set here must survive the rewrite.
    fs::permissions(file("Sub/p.ini"), fs::perms(0640));

    ASSERT_TRUE(INI_WRITE("S", "a", "2", "Sub\\p.ini"));
    EXPECT_EQ(fs::status(file("Sub/p.ini")).permissions(), fs::perms(0640))
        << "the rewrite keeps the file's mode";

    // With the folder gone the write fails with a message, and the cache keeps 2 from the last
    // good write rather than the refused 3.
    fs::remove_all(box.work() / "Sub");
    kit.expectBox();
    EXPECT_FALSE(INI_WRITE("S", "a", "3", "Sub\\p.ini"));
    EXPECT_EQ(textOf(INI_READ("S", "a", Nil{}, "Sub\\p.ini")), "2");

    // The work folder must now be empty, so nothing the rewrites created may remain.
    for (const auto& entry : fs::directory_iterator(box.work()))
        ADD_FAILURE() << "left behind: " << entry.path();
}

// A wrong argument type gives Nil, 0 or false, shows no box and leaves the file untouched. A text
// default for NINI_READ and a non-logical fifth argument count as wrong types.
TEST_F(Profile, WrongArgumentTypesDoNothing) {
    put("[S]\r\nk=v\r\n");
    INI_SET("DyxWin.ini");
    EXPECT_TRUE(INI_READ(5, "k").isNil());
    EXPECT_TRUE(INI_READ("S", 5).isNil());
    EXPECT_TRUE(INI_READ("S", "x", 5).isNil());
    EXPECT_TRUE(INI_READ("S", "k", "d", 3).isNil());
    EXPECT_TRUE(INI_READ("S", "x", "d", Nil{}, 1).isNil());
    EXPECT_EQ(NINI_READ("S", "x", "7"), 0);
    EXPECT_EQ(NINI_READ("S", Nil{}, 7), 0);
    EXPECT_FALSE(INI_WRITE(Nil{}, "k", "w"));
    EXPECT_FALSE(INI_WRITE("S", "k", 5));
    EXPECT_FALSE(INI_WRITE("S", "k", "w", true));
    EXPECT_FALSE(NINI_WRITE(Nil{}, "Valor limite (mínimo)........", 5)); // a write without a section
    EXPECT_FALSE(NINI_WRITE("S", "k", "5"));
    EXPECT_EQ(disk(), "[S]\r\nk=v\r\n");
}

// The link stays a link and its target gets the new text, so the rewrite goes through the link
// instead of replacing it with a plain file.
TEST_F(Profile, RewriteThroughALinkReplacesTheFileItNames) {
    put("[S]\r\na=1\r\n", "Real.ini");
    fs::create_symlink("Real.ini", file("Link.ini"));
    ASSERT_TRUE(INI_WRITE("S", "a", "2", "Link.ini"));
    EXPECT_TRUE(fs::is_symlink(file("Link.ini")));
    EXPECT_EQ(disk("Real.ini"), "[S]\r\na=2\r\n");
}
