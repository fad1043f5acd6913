// The handler's decisions: the quiet errors, the dialog's buttons and what each gives,
// "Error.log" beside the dialog, an error inside the handler, and C++ failures.
#include "tests/errors/error_test_support.h"

#include <stdexcept>

namespace fs = std::filesystem;
using namespace dyx;
using test::ProgramEnded;
using test::sampleError;

namespace {

// Each test starts with the fixture's fake clock, sandbox, scripted kit and an end that throws
// ProgramEnded.
class ErrorHandler : public test::HandlerTest {};

TEST_F(ErrorHandler, TheQuietErrorsShowAndWriteNothing) {
    struct Case {
        const char* name;
        int genCode, osCode;
        bool canDefault;
        ErrorOutcome outcome;
        bool netErr;
    };
    // The quiet errors: division by zero substitutes a value. An open refused for sharing (32) or
    // access (5) that can default, or an append lock that can default, gives Default and sets
    // NETERR. None of them reaches the dialog.
    const Case cases[] = {
        {"division by zero", gencode::kZeroDiv, 0, false, ErrorOutcome::Substitute, false},
        {"open: sharing violation", gencode::kOpen, 32, true, ErrorOutcome::Default, true},
        {"open: access denied", gencode::kOpen, 5, true, ErrorOutcome::Default, true},
        {"append lock", gencode::kAppendLock, 0, true, ErrorOutcome::Default, true},
    };
    for (const auto& c : cases) {
        // NETERR is reset before each case, so the check after it sees only what that case set.
        NETERR(false);
        ErrorRecord rec = sampleError(true, c.canDefault);
        rec.genCode = c.genCode;
        rec.osCode = c.osCode;
        EXPECT_EQ(ERRORDIALOG(rec), c.outcome) << c.name;
        EXPECT_EQ(NETERR(), c.netErr) << c.name;
    }
    // The substitute for a division by zero is 0, and other divisions are left as they are.
    EXPECT_EQ(safeDivide(7, 0), 0);
    EXPECT_EQ(safeDivide(7, 2), 3.5);
    EXPECT_TRUE(kit.events().empty());
    EXPECT_FALSE(fs::exists(errorLog()));
}

TEST_F(ErrorHandler, OpensAndAppendsThatCannotGoOnAreNotQuiet) {
    struct Case {
        const char* name;
        int genCode, osCode;
        bool canDefault;
    };
    // The errors that do reach the dialog: refusals that cannot default, and a missing file (2)
    // even when it can default.
    const Case cases[] = {
        {"open refused, no default", gencode::kOpen, 32, false},
        {"open of a missing file", gencode::kOpen, 2, true},
        {"append lock, no default", gencode::kAppendLock, 0, false},
    };
    for (const auto& c : cases) {
        NETERR(false);
        ErrorRecord rec = sampleError(false, c.canDefault);
        rec.genCode = c.genCode;
        rec.osCode = c.osCode;
        // sampleError(false, ...) cannot retry, so the buttons are Sair and then Defeito. Index 1
        // chooses Defeito, while 0 is Sair, which ends the program. On Sair the EXPECT inside the
        // lambda is skipped by the throw.
        kit.answerErrorDialog(c.canDefault ? 1 : 0);
        const int status = endStatusOf([&] { EXPECT_EQ(ERRORDIALOG(rec), ErrorOutcome::Default) << c.name; });
        EXPECT_EQ(status, c.canDefault ? -1 : 1) << c.name;
        EXPECT_FALSE(NETERR()) << c.name;
    }
    EXPECT_EQ(kit.eventsOf("errordialog").size(), 3u);
}

// HOLDER keeps the table exclusively, so the second open fails quietly with NETERR set and shows
// nothing. The missing NADA still brings the dialog and Error.log.
TEST_F(ErrorHandler, ATableAnotherAreaHoldsExclusivelyFailsQuietlyAndAMissingOneReachesTheDialog) {
    fs::create_directories(box.work() / "Dbfs");
    dbCreate("Dbfs\\FIRM", {{"NAME", 'C', 10, 0}});
    ASSERT_TRUE(dbUseArea(true, "", "Dbfs\\FIRM", "HOLDER", false));
    EXPECT_FALSE(dbUseArea(true, "", "Dbfs\\FIRM", "FIRM", true));
    EXPECT_TRUE(NETERR());
    EXPECT_TRUE(kit.events().empty());

    // The open error here can retry and default, so index 2 is Defeito after Sair and Retentar.
    kit.answerErrorDialog(2); // Defeito
    EXPECT_FALSE(dbUseArea(true, "", "Dbfs\\NADA", "NADA", true));
    const auto dialogs = kit.eventsOf("errordialog");
    ASSERT_EQ(dialogs.size(), 1u);
    // rfind with position 0 checks that the text begins with this prefix.
    EXPECT_EQ(dialogs[0].box.text.rfind("(Erro do DOS 2) DBFCDX/1001  ", 0), 0u) << dialogs[0].box.text;
    EXPECT_TRUE(fs::exists(errorLog()));
}

// Dialog-unit layout by button count. One button sits at col 60 and is the default. Three sit at
// 13, 60 and 108, with Sair (at 60) the default. Two sit at 37 and at 82 or 108, and neither is
// the default. The NT family moves the buttons from row 86 to 110, the list from height 60 to 78,
// and the dialog from 200 to 250 high.
TEST_F(ErrorHandler, TheButtonsArePlacedByTheirNumber) {
    struct Button {
        std::string text;
        double col;
        bool isDefault;
    };
    struct Case {
        bool canRetry, canDefault;
        std::vector<Button> buttons;
    };
    const Case cases[] = {
        {false, false, {{"&Sair", 60, true}}},
        {true, true, {{"&Sair", 60, true}, {"&Retentar", 13, false}, {"&Defeito", 108, false}}},
        {false, true, {{"&Sair", 37, false}, {"&Defeito", 108, false}}},
        {true, false, {{"&Sair", 37, false}, {"&Retentar", 82, false}}},
    };
    for (const bool nt : {false, true}) {
        for (const auto& c : cases) {
            const auto d = errors::errorDialogLayout(sampleError(c.canRetry, c.canDefault), {"   A(1)"}, nt);
            const std::string name =
                std::string(nt ? "NT " : "") + (c.canRetry ? "retry " : "") + (c.canDefault ? "default" : "");
            EXPECT_EQ(d.caption, "Erro no programa");
            EXPECT_EQ(d.width, 300);
            EXPECT_EQ(d.height, nt ? 250 : 200) << name;
            // UnitRect is {row, col, width, height}; only the list's height depends on the family.
            EXPECT_EQ(d.list, (UnitRect{33, 3, 145, nt ? 78.0 : 60.0})) << name;
            ASSERT_EQ(d.buttons.size(), c.buttons.size()) << name;
            for (std::size_t i = 0; i < c.buttons.size(); ++i) {
                EXPECT_EQ(d.buttons[i].text, c.buttons[i].text) << name;
                EXPECT_EQ(d.buttons[i].place, (UnitRect{nt ? 110.0 : 86.0, c.buttons[i].col, 30, 12}))
                    << name << " " << c.buttons[i].text;
                EXPECT_EQ(d.buttons[i].isDefault, c.buttons[i].isDefault) << name << " " << c.buttons[i].text;
            }
        }
    }
}

// Index 0 (Sair) and -1 (closed) both end the program with status 1 before any outcome is
// returned. endStatusOf gives -1 when the program goes on.
TEST_F(ErrorHandler, EachButtonGivesItsOutcomeAndSairOrClosingEndsWithStatusOne) {
    struct Case {
        int pressed;
        std::optional<ErrorOutcome> outcome; ///< none: the program ends
    };
    const Case cases[] = {
        {0, std::nullopt}, {1, ErrorOutcome::Retry}, {2, ErrorOutcome::Default}, {-1, std::nullopt}};
    for (const auto& c : cases) {
        kit.answerErrorDialog(c.pressed);
        std::optional<ErrorOutcome> got;
        const int status = endStatusOf([&] { got = ERRORDIALOG(sampleError(true, true)); });
        EXPECT_EQ(got, c.outcome) << "button " << c.pressed;
        EXPECT_EQ(status, c.outcome ? -1 : 1) << "button " << c.pressed;
    }
    // The first event is the Sair case, and every case shows the same record.
    const auto dialog = kit.eventsOf("errordialog").at(0);
    EXPECT_EQ(dialog.box.caption, "Erro no programa");
    EXPECT_EQ(dialog.box.text, "Erro DBFCDX/1011  Erro de escrita: FIRM.DBF\r\n");
    ASSERT_FALSE(dialog.errorDialog.stack.empty());
    EXPECT_EQ(dialog.errorDialog.height, 250) << "the NT family's size";
}

// This kit makes the missing table while the dialog is up, then answers 1 (Retentar). The open is
// tried again and succeeds, with a single dialog shown.
TEST_F(ErrorHandler, RetryRunsTheFailedOperationAgain) {
    fs::create_directories(box.work() / "Dbfs");
    // While the dialog is up, the missing table appears; Retentar then opens it.
    struct CreatingKit : test::ScriptedKit {
        int errorDialog(const ErrorDialogRequest& r) override {
            const int answer = ScriptedKit::errorDialog(r);
            dbCreate("Dbfs\\NOVA", {{"NAME", 'C', 10, 0}});
            return answer;
        }
    } creating;
    creating.answerErrorDialog(1);
    EXPECT_TRUE(dbUseArea(true, "", "Dbfs\\NOVA", "NOVA", true));
    EXPECT_EQ(creating.eventsOf("errordialog").size(), 1u);
    EXPECT_EQ(Alias(), "NOVA");
}

// Two reports in turn: the file holds only the second one, in Windows-1252, with one trailing byte
// 26.
TEST_F(ErrorHandler, ErrorLogHoldsTheLastReportInWindows1252EndedByByte26) {
    kit.answerErrorDialog(1);
    ERRORDIALOG(sampleError(false, true));
    ErrorRecord second = sampleError(false, true);
    second.description = "Índice danificado";
    kit.answerErrorDialog(1);
    ERRORDIALOG(second);

    const std::string bytes = test::readFile(errorLog());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\x1A');
    // One 0x1A only: the second write replaced the first, not appended to it.
    EXPECT_EQ(bytes.find('\x1A'), bytes.size() - 1) << "one end-of-file byte";
    EXPECT_NE(bytes.find("O erro ocorreu \xE0s: "), std::string::npos) << "\"às\" in Windows-1252";
    EXPECT_NE(bytes.find("\xCDndice danificado"), std::string::npos);
    EXPECT_EQ(bytes.find("Erro de escrita"), std::string::npos) << "only the last error's report";
    // Each LF must come right after a CR.
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
        ASSERT_EQ(bytes[at - 1], '\r') << "every line ends with CR LF, at " << at;
}

TEST_F(ErrorHandler, AnErrorLogThatCannotBeWrittenDoesNotKeepTheDialogAway) {
    // With a folder at the log's path, the report cannot be written, and the dialog must still
    // appear and return the answer.
    fs::create_directory(errorLog()); // not even root writes a file over a folder
    kit.answerErrorDialog(1);
    EXPECT_EQ(ERRORDIALOG(sampleError(false, true)), ErrorOutcome::Default);
    EXPECT_EQ(kit.eventsOf("errordialog").size(), 1u);
    EXPECT_TRUE(fs::is_directory(errorLog()));
}

// The kit raises a second error while the first dialog is up. That error must end the program with
// status 1 without returning, so ADD_FAILURE is never reached. Only the first error is shown and
// logged.
TEST_F(ErrorHandler, AnErrorWhileTheDialogIsUpEndsTheProgramAtOnceWithoutASecondReport) {
    struct FailingKit : test::ScriptedKit {
        int errorDialog(const ErrorDialogRequest& r) override {
            ScriptedKit::errorDialog(r);
            ErrorRecord inner = sampleError(true, true);
            inner.description = "Segundo erro";
            raiseError(inner);
            ADD_FAILURE() << "the second error came back";
            return 2;
        }
    } failing;
    failing.answerErrorDialog(2);
    EXPECT_EQ(endStatusOf([] { raiseError(sampleError(true, true)); }), 1);
    EXPECT_EQ(failing.eventsOf("errordialog").size(), 1u);
    EXPECT_NE(errorLogText().find("Erro de escrita"), std::string::npos);
    EXPECT_EQ(errorLogText().find("Segundo erro"), std::string::npos);

    // The handler is whole again for the next error.
    test::ScriptedKit plain;
    plain.answerErrorDialog(1);
    EXPECT_EQ(ERRORDIALOG(sampleError(false, true)), ErrorOutcome::Default);
}

// reportFailure names each failure after what was thrown: the engine record as it stands,
// std::out_of_range by its type with code 0, and anything else or no exception as "C++". Each one
// shows only Sair, and the same text goes into the log's description line.
TEST_F(ErrorHandler, AFailureOfCxxShowsOnlySairAndEndsWithStatusOne) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::string message;
    };
    ErrorRecord engine = sampleError(true, true);
    const Case cases[] = {
        {"an engine error that escaped", std::make_exception_ptr(RuntimeError(engine)),
         "Erro DBFCDX/1011  Erro de escrita: FIRM.DBF"},
        {"a C++ exception", std::make_exception_ptr(std::out_of_range("posição 9")),
         "Erro std::out_of_range/0  posição 9"},
        {"something else", std::make_exception_ptr(42), "Erro C++/0  Excepção desconhecida"},
        {"no exception at all", nullptr, "Erro C++/0  Terminação anormal do programa"},
    };
    for (const auto& c : cases) {
        // Clears the kit's events, so each case sees only its own dialog.
        kit.clear();
        kit.answerErrorDialog(0);
        EXPECT_EQ(endStatusOf([&] { errors::reportFailure(c.failure); }), 1) << c.name;
        const auto dialogs = kit.eventsOf("errordialog");
        ASSERT_EQ(dialogs.size(), 1u) << c.name;
        EXPECT_EQ(dialogs[0].box.text, c.message + "\r\n") << c.name;
        ASSERT_EQ(dialogs[0].errorDialog.buttons.size(), 1u) << c.name;
        EXPECT_EQ(dialogs[0].errorDialog.buttons[0].text, "&Sair");
        EXPECT_NE(errorLogText().find("   Descrição do erro: " + c.message + "\r\n"), std::string::npos)
            << c.name;
    }
}

TEST(ErrorMessage, PrefixSubsystemSubcodeDescriptionAndFileOrOperation) {
    struct Case {
        int osCode, severity;
        std::string subsystem, description, file, operation, expected;
    };
    const Case cases[] = {
        {0, 2, "DBFCDX", "Erro de abertura", "FIRM.DBF", "abrir",
         "Erro DBFCDX/1001  Erro de abertura: FIRM.DBF"},
        {0, 1, "DBFCDX", "Aviso", "", "abrir", "Aviso DBFCDX/1001  Aviso: abrir"},
        {0, 0, "DBFCDX", "Aviso", "", "", "Aviso DBFCDX/1001  Aviso"},
        {32, 2, "DBFCDX", "Em uso", "F.DBF", "", "(Erro do DOS 32) DBFCDX/1001  Em uso: F.DBF"},
        {0, 2, "", "Sem nome", "", "", "Erro \?\?\?/1001  Sem nome"},
    };
    for (const auto& c : cases) {
        ErrorRecord rec;
        rec.osCode = c.osCode;
        rec.severity = c.severity;
        rec.subsystem = c.subsystem;
        rec.subCode = 1001;
        rec.description = c.description;
        rec.fileName = c.file;
        rec.operation = c.operation;
        EXPECT_EQ(ERRORMESSAGE(rec), c.expected);
    }
}

// Read from the expected texts: strings are quoted, objects show their class, and arrays show
// "Tamanho: " with the size padded to four columns, which 12345 overflows. Dates show as
// dd/mm/yyyy, logicals as .t./.f., any code block as "{|| ... }", and an empty Value as "".
TEST(CGetInfo, RendersEachKindOfValue) {
    const std::pair<Value, const char*> cases[] = {
        {Value("Texto"), "\"Texto\""},
        {Value(ObjectRef{"TAPP"}), "Classe: TAPP"},
        {Value(Array{1, 2, 3}), "Tamanho:    3"},
        {Value(Array(12345, Value())), "Tamanho: 12345"},
        {Value(42), "42"},
        {Value(-3.25), "-3.25"},
        {Value(os::Date(2004, 11, 21)), "21/11/2004"},
        {Value(true), ".t."},
        {Value(false), ".f."},
        {Value(CodeBlock{"{|x| x + 1}"}), "{|| ... }"},
        {Value(), ""},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(CGETINFO(value), text) << value.typeLetter();
}

} // namespace
