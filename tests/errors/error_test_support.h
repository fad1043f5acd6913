#pragma once

#include "core/cp1252.h"
#include "core/runtime_error.h"
#include "errors/error_sys.h"
#include "errors/program_end.h"
#include "support/run_clock.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace dyx::test {

/// How the program would have ended, thrown by the end the tests install.
struct ProgramEnded {
    int status;
};

/// The handler installed as the program installs it, in a sandbox with the fake clock
/// (started at the program's start), a scripted kit, and an end that throws.
class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        markProgramStart();
        setErrorHandler(ERRORDIALOG);
        setProgramEnd([](int status) { throw ProgramEnded{status}; });
    }
    void TearDown() override { dbCloseAll(); }

    /// The status the program ended with while `f` ran, or -1 when it did not end.
    template <class F> int endStatusOf(F&& f) {
        try {
            f();
        } catch (const ProgramEnded& e) {
            return e.status;
        }
        return -1;
    }

    std::filesystem::path errorLog() const { return box.work() / "Error.log"; }
    /// "Error.log" as text: without its end-of-file byte, in UTF-8.
    std::string errorLogText() const {
        std::string bytes = readFile(errorLog());
        if (!bytes.empty() && bytes.back() == '\x1A')
            bytes.pop_back();
        return cp1252ToUtf8(bytes);
    }

    Sandbox box;
    FakeClock fakeClock;
    ScriptedKit kit;
};

/// An error of the kind the engine raises, with the flags asked for.
inline ErrorRecord sampleError(bool canRetry, bool canDefault) {
    ErrorRecord rec;
    rec.genCode = gencode::kWrite;
    rec.subsystem = "DBFCDX";
    rec.subCode = 1011;
    rec.description = "Erro de escrita";
    rec.fileName = "FIRM.DBF";
    rec.canRetry = canRetry;
    rec.canDefault = canDefault;
    return rec;
}

} // namespace dyx::test
