// The report: its whole text against a golden file (facts that change from run to run
// masked), the layout of each part from fixed facts, the chain of routines, and the facts
// read from the system.
#include "errors/error_report.h"
#include "tests/errors/error_test_support.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace dyx;
using namespace dyx::errors;
using test::sampleError;

namespace {

// Reads the file byte for byte in binary mode so its line breaks reach the comparison unchanged. A
// file that can't be opened gives an empty string, so a missing golden file fails the comparison
// unless it is renewed first.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each search resumes just past the inserted text, so text brought in by `to` is never searched
// again. Turning "\r\n" into "\n" in "a\r\n\r\nb" finds offset 1, then offset 2, and gives
// "a\n\nb".
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// What differs from machine to machine and build to build: the program, the routines and
// their lines, the processor, the memory, the compiler and the system.
std::string masked(std::string report) {
    // The patterns use the default ECMAScript grammar, where . matches no line break, so each .*
    // ends on its own line. A run of indented lines after a stack heading collapses into a single
    // <rotinas> line, however many routines there were. The memory pattern also folds the
    // right-aligned figure's padding into one blank.
    const std::pair<const char*, const char*> masks[] = {
        {R"(   Programa: .* \( *[0-9,]+ bytes\))", "   Programa: <programa> (<tamanho> bytes)"},
        {R"(Lista do Stack\r\n==============\r\n(   .*\r\n)+)",
         "Lista do Stack\r\n==============\r\n<rotinas>\r\n"},
        {R"(   Tipo de CPU: .*)", "   Tipo de CPU: <cpu>"},
        {R"(   Memoria física: [0-9]+ megs)", "   Memoria física: <megas> megs"},
        {R"(   Versão do compilador: .*)", "   Versão do compilador: <compilador>"},
        {R"(   Versão do Windows: .*)", "   Versão do Windows: <sistema>"},
        {R"(   ==========================\r\n(   .*\r\n)+)",
         "   ==========================\r\n<rotinas>\r\n"},
        {R"(Valor Actual: +[0-9]+ bytes)", "Valor Actual: <bytes> bytes"},
    };
    // The masks run in the listed order, and regex_replace changes every match, not only the
    // first.
    for (const auto& [pattern, replacement] : masks)
        report = std::regex_replace(report, std::regex(pattern), replacement);
    return report;
}

// Fixture that gives the report tests the box, kit and fakeClock they use.
class Report : public test::HandlerTest {};

TEST_F(Report, TheWholeReportMatchesTheGoldenFile) {
    // Neither the elapsed time nor the moment of the error is masked, so both must come out the
    // same on every run. The fake clock is moved by a fixed amount for that reason.
    fakeClock.advance(307.5);
    // Two open tables give the report's areas part something to show: FIRM with two orders and two
    // records, and a second table under the alias NET_CTR.
    fs::create_directories(box.work() / "Dbfs");
    dbCreate("Dbfs\\FIRM", {{"CODE", 'C', 5, 0}, {"NAME", 'C', 30, 0}});
    ASSERT_TRUE(dbUseArea(true, "", "Dbfs\\FIRM", "FIRM", false));
    ordCreate("CODE", "CODE");
    ordCreate("NAME", "UPPER(NAME)");
    for (const char* code : {"00001", "00002"}) {
        ASSERT_TRUE(dbAppend());
        FieldPut(1, code);
    }
    // Setting the focus on the second order and moving to record 1 fix the order and record the
    // report shows for FIRM.
    ordSetFocus(2);
    dbGoto(1);
    dbCreate("Dbfs\\Dyx_Ctr.Net", {{"NETC", 'C', 10, 0}, {"NETN", 'N', 5, 0}});
    ASSERT_TRUE(dbUseArea(true, "", "Dbfs\\Dyx_Ctr.Net", "NET_CTR", true));
    // The second dbUseArea leaves NET_CTR selected, so FIRM is made current again before the
    // error.
    dbSelectArea("FIRM");
    kit.captions = {"Cópias de segurança", "QuorDyx"};

    ErrorRecord rec = sampleError(true, true);
    // One argument of each kind (character, number, date, logical, array and empty), so the Args
    // part lists every type letter.
    rec.args = {Value("FIRM"), Value(12),       Value(os::Date(2004, 11, 21)),
                Value(true),   Value(Array{1}), Value()};
    // The scripted answer picks the dialog's second choice, which must leave ERRORDIALOG returning
    // Default.
    kit.answerErrorDialog(2);
    ASSERT_EQ(ERRORDIALOG(rec), ErrorOutcome::Default);

    // The masks run first because their patterns expect "\r\n"; the golden file then holds plain
    // "\n" lines.
    const std::string actual = replaceAll(masked(errorLogText()), "\r\n", "\n");
    const fs::path goldenFile = fs::path(DYX_ERRORS_DATA) / "error_report.golden";
    // A deliberate change of the report renews the file: DYX_RENEW_GOLDEN=1, then review its diff.
    if (const char* renew = std::getenv("DYX_RENEW_GOLDEN"); renew && *renew == '1')
        std::ofstream(goldenFile, std::ios::binary) << actual;
    // Only a value starting with '1' renews. The file is written just before this read, so that
    // run always compares equal.
    EXPECT_EQ(actual, readText(goldenFile));
}

TEST_F(Report, TheStackStartsAtTheRoutineThatRaisedTheErrorWithItsLine) {
    ErrorRecord rec = sampleError(false, true);
    kit.answerErrorDialog(1);
    // The line after this one is the raiseError call, and the first stack entry must carry that
    // line.
    const int line = __LINE__ + 1;
    raiseError(rec);

    // at(0) throws if the kit saw no errordialog event, which fails the test at that point.
    const auto stack = kit.eventsOf("errordialog").at(0).errorDialog.stack;
    ASSERT_FALSE(stack.empty());
    // The routine name is the class gtest generates for this test, followed by its line in
    // brackets.
    const std::string where =
        "Report_TheStackStartsAtTheRoutineThatRaisedTheErrorWithItsLine_Test::TestBody(" +
        std::to_string(line) + ")";
    EXPECT_EQ(stack[0], "   " + where);
    // rfind with position 0 only checks that the last entry starts with "   main(".
    EXPECT_EQ(stack.back().rfind("   main(", 0), 0u) << "the chain ends at main";
    // The same entry must also stand as a whole line of the written log.
    EXPECT_NE(errorLogText().find("\r\n   " + where + "\r\n"), std::string::npos);
}

// Facts chosen so each formatting rule shows in the output. 1234567 bytes print as 1,234,567.
// 8*3600+5*60+9.75 = 29109.75 seconds prints as 08:05:09, with the fraction dropped. 8 GiB less
// one byte is 8191.999... megabytes and prints as 8192. The 42-character first key is cut to 35,
// so its tag NOME follows with no gap.
ReportFacts fixedFacts() {
    ReportFacts f;
    f.programPath = "/opt/dyxwin/DyxWin";
    f.programSize = 1234567;
    f.elapsed = "26h:03m:09s";
    f.now = {os::Date(2004, 11, 21), 8 * 3600 + 5 * 60 + 9.75};
    // The stack shows twice in the report: once with each line number in brackets and once with
    // the names alone.
    f.stack = {{"NET_USE", 120}, {"main", 31}};
    f.cpu = {"Intel(R) Xeon(R)", "2400"};
    f.physicalMemory = 8ull * 1048576 * 1024 - 1;
    f.compiler = "GCC 12.2.0";
    f.os = {"Debian GNU/Linux 12 (bookworm)", "6.1.0 18-amd64"};
    f.windows = {"Um", "Dois"};
    f.drivers = {"DBFCDX"};
    AreaFacts a;
    a.area = 7;
    a.alias = "FIRM";
    a.driver = "DBFCDX";
    a.recNo = 123456;
    a.recCount = 5;
    a.eof = true;
    // The third member marks the order that the report shows with "=>".
    a.orders = {{"UPPER(NAME)+DTOS(DATE)+STR(NUMBER,10)+CODE", "NOME", true}, {"CODE", "CODE", false}};
    a.relations = {{2, "CODE", "OTHER"}};
    f.areas = {a};
    f.memoryInUse = 2048;
    return f;
}

// Most fragments span a line break and the start of the next line, so they also check what follows
// each part and where the blank lines fall.
TEST(ReportLayout, EachPartIsLaidOutAsItsColumnsAsk) {
    ErrorRecord rec = sampleError(false, false);
    const std::string r = buildReport(rec, fixedFacts());
    const char* const lines[] = {
        "   Programa: /opt/dyxwin/DyxWin (1,234,567 bytes)\r\n",
        "   Tempo decorrido: 26h:03m:09s\r\n",
        "   O erro ocorreu às: 21/11/2004, 08:05:09\r\n",
        "==============\r\n   NET_USE(120)\r\n   main(31)\r\n\r\nSistema\r\n",
        "   Tipo de CPU: Intel(R) Xeon(R) (2400 Mhz)\r\n",
        "   Memoria física: 8192 megs\r\n\r\n",
        "   Versão do Windows: Debian GNU/Linux 12 (bookworm) 6.1.0 18-amd64\r\n\r\n",
        "   Total de programas em funcionamento no Windows: 2\r\n      1 Um\r\n      2 Dois\r\n",
        "   ==========================\r\n   NET_USE\r\n   main\r\n\r\nRDDs",
        "\r\n  7:    FIRM                               RddName: DBFCDX\r\n",
        "    123456          5      .f.   .t.\r\n\r\n",
        "        => UPPER(NAME)+DTOS(DATE)+STR(NUMBER,1NOME\r\n",
        "           CODE                               CODE\r\n",
        "\r\n     Relations in use\r\n                 2: TO CODE INTO OTHER\r\n",
        "\r\nClasses em uso:\r\n===============\r\n\r\nAnálise",
        "       Variáveis Static\r\n\r\n",
        "      Valor Actual:       2048 bytes\r\n      Valor Máximo:            bytes\r\n",
    };
    for (const char* line : lines)
        EXPECT_NE(r.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << r;
    // With no arguments, the Args heading is left out altogether.
    EXPECT_EQ(r.find("Args:"), std::string::npos) << "no arguments, no heading";
}

TEST(ReportLayout, FactsThatCannotBeHadAreWrittenEmptyUnderTheirHeadings) {
    // Apart from elapsed, every fact keeps its default. Headings and fixed words still appear with
    // empty values, the count of running programs is 0, and the file list has nothing between its
    // heading and the Classes part.
    ReportFacts f;
    f.elapsed = "0h:00m:00s";
    const std::string r = buildReport(sampleError(false, false), f);
    for (const char* line :
         {"   Programa:  ( bytes)\r\n", "   Tipo de CPU:  ( Mhz)\r\n", "   Memoria física:  megs\r\n",
          "   Total de programas em funcionamento no Windows: 0\r\n",
          "\r\nFicheiros em uso\r\n================\r\n\r\nClasses",
          "      Valor Actual:            bytes\r\n"})
        EXPECT_NE(r.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << r;
}

TEST(ReportLayout, ArgumentsAreNumberedWithTheirTypeLetter) {
    ErrorRecord rec = sampleError(false, false);
    // Character, number and logical arguments give the letters C, N and L. The index is
    // right-aligned in four columns, and 1.5 keeps its fraction.
    rec.args = {Value("x"), Value(1.5), Value(false)};
    const std::string r = buildReport(rec, fixedFacts());
    EXPECT_NE(r.find("   Args:\r\n     [   1] = C   x\r\n     [   2] = N   1.5\r\n     [   3] = L   .f.\r\n"),
              std::string::npos)
        << r;
}

TEST(StackLevels, RoutineNamesLoseTheProgramsNamespaceArgumentsAndReturnType) {
    // routineName keeps only the name. The leading dyx::, any anonymous namespace, the parameters,
    // a trailing const and a return type all go, while inner namespaces, classes and template
    // arguments stay; a bare name such as main comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"dyx::NET_USE(std::string const&, std::optional<bool>, double)", "NET_USE"},
        {"dyx::tables::WorkArea::open(dyx::tables::WorkArea::OpenRequest const&)", "tables::WorkArea::open"},
        {"dyx::(anonymous namespace)::runJob(std::function<void ()> const&)", "runJob"},
        {"dyx::TApp::New(std::string const&) const", "TApp::New"},
        {"void dyx::f<int>(int)", "f<int>"},
        {"main", "main"},
    };
    for (const auto& [raw, name] : cases)
        EXPECT_EQ(routineName(raw), name) << raw;
}

TEST(StackLevels, TheMachineryInFrontAndTheStartUpBehindMainAreLeftOut) {
    const std::vector<RawFrame> frames = {
        {"dyx::errors::walkStack()", 10},
        {"", 0},
        {"dyx::ERRORDIALOG(dyx::ErrorRecord const&)", 20},
        {"std::_Function_handler<dyx::ErrorOutcome (dyx::ErrorRecord const&), ...>::_M_invoke(...)", 0},
        {"dyx::raiseError(dyx::ErrorRecord const&)", 30},
        {"dyx::tables::fail(dyx::ErrorRecord const&)", 40},
        {"", 0},
        {"std::vector<int>::at(unsigned long)", 0},
        {"dyx::NET_USE(std::string const&)", 50},
        {"main", 60},
        {"__libc_start_main", 0},
    };
    // Everything up to and including raiseError is dropped, along with frames without a name and
    // library frames such as std::vector::at. Nothing after main is kept, so the chain runs from
    // tables::fail to main.
    EXPECT_EQ(levelsFrom(frames),
              (std::vector<StackLevel>{{"tables::fail", 40}, {"NET_USE", 50}, {"main", 60}}));

    std::vector<RawFrame> deep(100, RawFrame{"dyx::recurse()", 7});
    // A chain of 100 frames yields 72 levels.
    EXPECT_EQ(levelsFrom(deep).size(), 72u);
}

TEST(SystemFacts, TheProcessorIsTheFirstOnesModelAndWholeMegahertz) {
    struct Case {
        const char* cpuinfo;
        CpuFacts expected;
    };
    // Only the first processor's model name and cpu MHz are taken. The megahertz are cut to a
    // whole number (2394.454 gives 2394), a value that is not a number gives an empty string,
    // surrounding blanks are trimmed, and a missing line leaves its field empty.
    const Case cases[] = {
        {"processor\t: 0\nmodel name\t: Intel(R) Core(TM) i5 CPU\nstepping\t: 7\ncpu MHz\t\t: 2394.454\n\n"
         "processor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 800.000\n",
         {"Intel(R) Core(TM) i5 CPU", "2394"}},
        {"processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\n", {"", ""}},
        {"model name\t:  Spaced  \ncpu MHz : x\n", {"Spaced", ""}},
        {"", {"", ""}},
    };
    for (const auto& c : cases) {
        const CpuFacts got = parseCpuInfo(c.cpuinfo);
        EXPECT_EQ(got.name, c.expected.name);
        EXPECT_EQ(got.mhz, c.expected.mhz);
    }
    // The embedded zero byte must read as a blank, giving "A B", and 1000.5 is cut to 1000. The
    // explicit length keeps the string_view from stopping at the zero.
    constexpr char withZero[] = "model name : A\0B\ncpu MHz : 1000.5\n";
    const CpuFacts zeros = parseCpuInfo(std::string_view(withZero, sizeof withZero - 1));
    EXPECT_EQ(zeros.name, "A B");
    EXPECT_EQ(zeros.mhz, "1000");
}

TEST(SystemFacts, TheSystemIsTheDistributionAndTheKernelVersion) {
    struct Case {
        const char* osRelease;
        const char* kernel;
        const char* name;
        const char* version;
    };
    // The name is PRETTY_NAME, quoted or not, or Linux when there is no os-release text. In the
    // kernel version, only the first - or + becomes a space.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "6.1.0-18-amd64",
         "Debian GNU/Linux 12 (bookworm)", "6.1.0 18-amd64"},
        {"PRETTY_NAME=Alpine\n", "5.15.0", "Alpine", "5.15.0"},
        {"", "6.8.12+deb13", "Linux", "6.8.12 deb13"},
    };
    for (const auto& c : cases) {
        const OsFacts os = osFacts(c.osRelease, c.kernel);
        EXPECT_EQ(os.name, c.name);
        EXPECT_EQ(os.version, c.version);
    }
}

} // namespace
