// The handler in a process of its own: how the process ends, and what it leaves behind.
#include "core/cp1252.h"
#include "os/drive_map.h"
#include "tests/common/run_program.h"
#include "tests/common/sandbox.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

// What a run of the probe left behind: status and output, and the log without its end byte.
struct ProbeRun {
    test::ProgramResult result;
    std::string log; ///< "Error.log" in UTF-8, "" when there is none
    bool logEndsWith26 = false;
};

// Runs the probe program in the sandbox's work folder with `mode` as its argument and the current
// drive map in DYX_DRIVES. A trailing 0x1A is removed before the log is turned into UTF-8, and
// logEndsWith26 records whether one was there.
ProbeRun probe(const test::Sandbox& box, const std::string& mode) {
    fs::create_directories(box.work() / "Dbfs");
    ProbeRun run;
    run.result =
        test::runProgram(DYX_ERROR_PROBE, {mode}, {{"DYX_DRIVES", os::drives().describe()}}, box.work());
    std::string bytes = test::readFile(box.work() / "Error.log");
    run.logEndsWith26 = !bytes.empty() && bytes.back() == '\x1A';
    if (run.logEndsWith26)
        bytes.pop_back();
    run.log = cp1252ToUtf8(bytes);
    return run;
}

// The open of the missing NADA reaches the dialog, and the probe's kit presses Sair. The process
// must end with status 1 before the open returns. The log must list the probe desktop's single
// window, "Sonda", and a chain of routines down to main.
TEST(ErrorProcess, SairEndsTheProgramWithStatusOneAfterWritingTheReport) {
    test::Sandbox box;
    const ProbeRun run = probe(box, "sair");
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    EXPECT_EQ(run.result.err.find("the open came back"), std::string::npos);
    EXPECT_NE(run.result.err.find("dialog Erro no programa|(Erro do DOS 2) DBFCDX/1001  "), std::string::npos)
        << run.result.err;
    EXPECT_TRUE(run.logEndsWith26);
    EXPECT_NE(run.log.find("   Descrição do erro: (Erro do DOS 2) DBFCDX/1001  "), std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("   Total de programas em funcionamento no Windows: 1\r\n      1 Sonda\r\n"),
              std::string::npos);
    EXPECT_NE(run.log.find("\r\n   main("), std::string::npos) << "the chain of routines reaches main:\n"
                                                               << run.log;
}

// "came back" matches both the open's message and the second error's message, so neither may
// appear.
TEST(ErrorProcess, ASecondErrorInsideTheHandlerEndsAtOnceWithStatusOne) {
    test::Sandbox box;
    const ProbeRun run = probe(box, "nested");
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    EXPECT_EQ(run.result.err.find("came back"), std::string::npos) << run.result.err;
    EXPECT_NE(run.log.find("DBFCDX/1001"), std::string::npos);
    EXPECT_EQ(run.log.find("Segundo erro"), std::string::npos) << "no report of the second error";
}

// The kit's stderr line is the caption, message and buttons joined by "|", with each button after
// a space. Only Sair is there.
TEST(ErrorProcess, AnExceptionNoOneCatchesGetsTheReportAndOnlySair) {
    test::Sandbox box;
    const ProbeRun run = probe(box, "uncaught");
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    EXPECT_NE(run.result.err.find("dialog Erro no programa|Erro std::runtime_error/0  sem dono\r\n| &Sair\n"),
              std::string::npos)
        << run.result.err;
    EXPECT_NE(run.log.find("   Descrição do erro: Erro std::runtime_error/0  sem dono\r\n"),
              std::string::npos);
    // The chain is the thrower's, not the handler's.
    EXPECT_NE(run.log.find("==============\r\n   throwUncaught("), std::string::npos) << run.log;
}

// Division by zero takes the quiet path: 0 is printed, the process ends normally, and it writes no
// stderr and no Error.log.
TEST(ErrorProcess, ADivisionByZeroGivesZeroAndTheProgramGoesOn) {
    test::Sandbox box;
    const ProbeRun run = probe(box, "division");
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.out, "0\n");
    EXPECT_TRUE(run.result.err.empty()) << run.result.err;
    EXPECT_FALSE(fs::exists(box.work() / "Error.log"));
}

} // namespace
