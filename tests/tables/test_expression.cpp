// The key and FOR expressions of index tags: what they evaluate to, how wide their keys
// are, and that one we cannot evaluate is named in a clear error.
#include "tables/expression.h"
#include "tests/tables/table_test_util.h"

using namespace dyx;
using namespace dyx::tables;

namespace {

// A record of NAME C(10), AMOUNT N(8,2), DAY D, FLAG L, NUL C(4) that may be NULL.
class SampleRecord final : public ExprContext {
public:
    // Offsets start at 1 after the deletion byte: NAME 1..10, AMOUNT 11..18, DAY 19..26, FLAG 27,
    // NUL 28..31, _NullFlags 32. The final offset, 33, is the record length. The record starts as
    // all blanks, so `deleted()` is false.
    SampleRecord() {
        std::uint32_t offset = 1;
        for (auto [name, type, width, dec] : {std::tuple{"NAME", 'C', 10, 0},
                                              {"AMOUNT", 'N', 8, 2},
                                              {"DAY", 'D', 8, 0},
                                              {"FLAG", 'L', 1, 0},
                                              {"NUL", 'C', 4, 0},
                                              {"_NullFlags", '0', 1, 0}}) {
            FieldDesc f;
            f.name = name;
            f.type = type;
            f.width = static_cast<std::uint16_t>(width);
            f.decimals = static_cast<std::uint8_t>(dec);
            f.offset = offset;
            offset += f.width;
            fields.push_back(f);
        }
        // NUL uses bit 0 of the _NullFlags field (fields[5]). That field is passed to every encode
        // and decode, so `put(4, Value())` stores NULL.
        fields[4].nullBit = 0;
        record = std::string(offset, ' ');
        put(0, "abc Def");
        put(1, 12.5);
        put(2, os::Date(2024, 3, 5));
        put(3, true);
        put(4, Value());
    }
    void put(int i, const Value& v) {
        encodeField(fields[static_cast<std::size_t>(i)], record.data(), v, &fields[5]);
    }

    // Names match without regard to case by upper-casing both sides. The result is -1 when nothing
    // matches.
    int fieldIndex(std::string_view name) const override {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::string a = fields[i].name, b(name);
            for (auto* s : {&a, &b})
                for (auto& c : *s)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (a == b)
                return static_cast<int>(i);
        }
        return -1;
    }
    const FieldDesc& field(int i) const override { return fields[static_cast<std::size_t>(i)]; }
    // Only the alias TABLE, in any case, is this record's own, so "Table.name" and "table->amount"
    // resolve and "other.name" does not.
    bool isOwnAlias(std::string_view alias) const override {
        std::string a(alias);
        for (auto& c : a)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return a == "TABLE";
    }
    std::string fileName() const override { return "sample.dbf"; }
    Value fieldValue(int i) const override { return decodeField(field(i), record.data(), &fields[5]); }
    bool deleted() const override { return record[0] == '*'; }
    std::uint32_t recNo() const override { return 7; }

    std::vector<FieldDesc> fields;
    std::string record;
};

struct Case {
    const char* source;
    Value expected;
};

// Worked values: STR(amount) uses width 10, so 12.5 rounds to "13" right-aligned and the key is
// 10+10 = 20 long. STR(-3.5,5) rounds to -4. 123456 does not fit width 3, giving "***". day+30
// goes from 2024-03-05 to 2024-04-04. The minus operator moves the left side's trailing blanks to
// the end: "abc Defx   ".
TEST(Expression, evaluatesKeyAndForExpressions) {
    SampleRecord rec;
    // `=` compares only up to the length of the right side, so "abc Def   " = 'abc' is true while
    // `==` is false. 1/0 yields 0, and UPPER of a NULL field stays NULL. Huge counts are clamped,
    // so LEFT returns the whole field and a negative RIGHT or STR width returns "".
    const Case cases[] = {
        {"name", "abc Def   "},
        {"UPPER(name)", "ABC DEF   "},
        {"LOWER('ABC')", "abc"},
        {"UPPER(name)+STR(amount)", "ABC DEF           13"},
        {"STR(amount,8,2)", "   12.50"},
        {"STR(-3.5,5)", "   -4"},
        {"STR(123456,3)", "***"},
        {"DTOS(day)", "20240305"},
        {"DTOS(day+30)", "20240404"},
        {"SUBSTR(name,2,3)", "bc "},
        {"SUBS(name,5)", "Def   "},
        {"LEFT(name,2)", "ab"},
        {"RIGHT(TRIM(name),3)", "Def"},
        {"TRIM(name)+'|'", "abc Def|"},
        {"RTRIM(name)-'x'", "abc Defx"},
        {"name-'x'", "abc Defx   "},
        {"ALLTRIM('  x  ')", "x"},
        {"LTRIM('  x ')", "x "},
        {"PADL('7',3,'0')", "007"},
        {"PADR('ab',4)", "ab  "},
        {"PADC('ab',5)", " ab  "},
        {"PADL(name,3)", "abc"},
        {"VAL('  12.5abc')", 12.5},
        {"DELETED()", false},
        {".NOT.DELETED()", true},
        {"RECNO()", 7.0},
        {"amount > 10 .AND. flag", true},
        {"amount = 12.5 .OR. .F.", true},
        {"!flag", false},
        {"name = 'abc'", true},
        {"name == 'abc'", false},
        {"name # 'x'", true},
        {"'bc' $ name", true},
        {"TRIM(UPPER(name))==\"ABC DEF\"", true},
        {"day - 4 < day", true},
        {"Table.name", "abc Def   "},
        {"table->amount * 2 / 4 - 1", 5.25},
        {"10 % 4", 2.0},
        {"1/0", 0.0},
        {"-amount", -12.5},
        {"IIF(flag, 'yes', 'no ')", "yes"},
        {"EMPTY(nul)", true},
        {"EMPTY(name)", false},
        {"UPPER(nul)", Value()},
        {"[brackets] + \"quotes\"", "bracketsquotes"},
        // Counts and positions of any size, as a damaged tag header may hold them.
        {"LEFT(name,99999999999999999999999)", "abc Def   "},
        {"SUBSTR(name,-99999999999999999999999,2)", "ab"},
        {"RIGHT(name,-99999999999999999999999)", ""},
        {"STR(amount,-99999999999999999999999)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const Expression e = Expression::compile(c.source, rec);
        const Value v = e.evaluate(rec);
        // Numeric results such as 12.5*2/4-1 = 5.25 are compared with EXPECT_DOUBLE_EQ; text,
        // logical and NULL results are compared by storage.
        if (c.expected.isNumber()) {
            ASSERT_TRUE(v.isNumber());
            EXPECT_DOUBLE_EQ(v.number(), c.expected.number());
        } else {
            EXPECT_TRUE(v.storage() == c.expected.storage())
                << "got " << v.typeLetter() << " " << (v.isText() ? "'" + v.text() + "'" : "");
        }
    }
}

// The width is known at compile time and is the largest the key can be. TRIM keeps 10,
// SUBSTR(name,4) gives 10-4+1 = 7, and STR(amount,5,1)+name gives 5+10 = 15.
TEST(Expression, knowsTheWidthOfCharacterKeys) {
    SampleRecord rec;
    const std::pair<const char*, int> cases[] = {
        {"name", 10},
        {"UPPER(name)+STR(amount)", 20},
        {"SUBSTR(name,2,3)", 3},
        {"SUBSTR(name,4)", 7},
        {"DTOS(day)", 8},
        {"PADL(name,4)", 4},
        {"TRIM(name)", 10},
        {"STR(amount,5,1)+name", 15},
    };
    for (auto [source, width] : cases) {
        const Expression e = Expression::compile(source, rec);
        EXPECT_EQ(e.type(), ExprType::Character) << source;
        EXPECT_EQ(e.width(), width) << source;
    }
    EXPECT_EQ(Expression::compile("amount", rec).type(), ExprType::Numeric);
    EXPECT_EQ(Expression::compile("day", rec).type(), ExprType::Date);
    // `bareField()` gives the 0-based field index only for a lone field (amount is 1); anything
    // computed gives -1.
    EXPECT_EQ(Expression::compile("amount", rec).bareField(), 1);
    EXPECT_EQ(Expression::compile("amount+0", rec).bareField(), -1);
}

// The bad sources include mixed types in "name + 1" and in the IIF branches, .NOT. applied to
// text, a missing argument, an unknown alias and an unclosed string. `tryCompile` returns false
// with a reason, and `compile` raises a DBFCDX kInvalidExpression error that quotes the source and
// names the file from `fileName()`.
TEST(Expression, anExpressionItCannotEvaluateIsNamedInTheError) {
    SampleRecord rec;
    const char* bad[] = {"UPPER(",        "FOO(name)", "nosuch",     "name + 1",
                         "'abc",          "STR(name)", "other.name", "SUBS(name)",
                         "amount amount", "name @ 2",  ".NOT. name", "IIF(flag, 1, 'x')"};
    for (const char* source : bad) {
        SCOPED_TRACE(source);
        std::string why;
        EXPECT_FALSE(Expression::tryCompile(source, rec, &why));
        EXPECT_FALSE(why.empty());
        const ErrorRecord err = dyx::test::engineErrorOf([&] { Expression::compile(source, rec); });
        EXPECT_EQ(err.subsystem, "DBFCDX");
        EXPECT_EQ(err.genCode, gencode::kInvalidExpression);
        EXPECT_NE(err.description.find(source), std::string::npos) << err.description;
        EXPECT_EQ(err.fileName, "sample.dbf");
    }
}

// These widths come as arguments, so they compile and fail only when evaluated, with a description
// containing the literal "demasiado grande". PADR up to 65535 is still built, while PADC with
// 65536 is refused.
TEST(Expression, aWidthTooLargeForAnyKeyIsAnErrorNotAllTheMemory) {
    SampleRecord rec;
    for (const char* source : {"STR(amount,1222222222,2)", "PADL(name,1000000000000)", "PADC(name,65536)"}) {
        SCOPED_TRACE(source);
        const Expression e = Expression::compile(source, rec);
        const ErrorRecord err = dyx::test::engineErrorOf([&] { e.evaluate(rec); });
        EXPECT_EQ(err.genCode, gencode::kInvalidExpression);
        EXPECT_NE(err.description.find("demasiado grande"), std::string::npos) << err.description;
        EXPECT_EQ(err.fileName, "sample.dbf");
    }
    EXPECT_EQ(Expression::compile("PADR(name,65535)", rec).evaluate(rec).text().size(), 65535u);
}

} // namespace
