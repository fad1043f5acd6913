#include "errors/error_sys.h"

#include "errors/error_report.h"
#include "errors/program_end.h"
#include "os/win_path.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace dyx {

namespace errors {

namespace {

// This program always runs with the NT family's sizes: there is no other family here.
constexpr bool kNtFamily = true;

// The handler is on the stack: a further error means the report itself failed.
bool active = false;

struct ActiveGuard {
    ActiveGuard() { active = true; }
    ~ActiveGuard() { active = false; }
};

std::string demangled(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// The report names a file as the program names it everywhere else ("C:\DYX\Dbfs\FIRM.CDX"),
// not by the folder it has on this machine; a file outside every drive keeps its own name.
ErrorRecord namedAsTheProgramNamesIt(ErrorRecord rec) {
    if (rec.fileName.starts_with('/'))
        if (auto win = os::toWinPath(rec.fileName))
            rec.fileName = *win;
    return rec;
}

// Builds and writes the report, shows the dialog; -1 when it was closed otherwise.
int reportAndAsk(const ErrorRecord& raised) {
    const ErrorRecord rec = namedAsTheProgramNamesIt(raised);
    const ReportFacts facts = gatherFacts();
    const std::string report = buildReport(rec, facts);
    writeErrorLog(report); // a report that cannot be written must not stop the dialog
    if (!promptsInstalled()) {
        // Before the window kit is up there is no one to ask.
        std::fprintf(stderr, "DyxWin: %s\n", ERRORMESSAGE(rec).c_str());
        return -1;
    }
    return prompts().errorDialog(errorDialogLayout(rec, stackLines(facts.stack), kNtFamily));
}

} // namespace

std::vector<Choice> errorDialogChoices(const ErrorRecord& rec) {
    std::vector<Choice> choices{Choice::Quit};
    if (rec.canRetry)
        choices.push_back(Choice::Retry);
    if (rec.canDefault)
        choices.push_back(Choice::Default);
    return choices;
}

ErrorDialogRequest errorDialogLayout(const ErrorRecord& rec, const std::vector<std::string>& stack,
                                     bool ntFamily) {
    ErrorDialogRequest d;
    d.caption = "Erro no programa";
    d.width = 300;
    d.height = ntFamily ? 250 : 200;
    d.message = ERRORMESSAGE(rec) + "\r\n";
    d.stack = stack;
    const double lower = ntFamily ? 24 : 0;
    d.list = {33, 3, 145, 60 + (ntFamily ? 18.0 : 0.0)};
    const std::size_t count = errorDialogChoices(rec).size();
    const double row = 86 + lower;
    d.buttons.push_back({"&Sair", {row, count == 2 ? 37.0 : 60.0, 30, 12}, count != 2});
    if (rec.canRetry)
        d.buttons.push_back({"&Retentar", {row, count == 2 ? 82.0 : 13.0, 30, 12}, false});
    if (rec.canDefault)
        d.buttons.push_back({"&Defeito", {row, 108, 30, 12}, false});
    return d;
}

ErrorRecord recordOfFailure(std::exception_ptr failure) {
    ErrorRecord rec;
    rec.severity = 2;
    rec.subsystem = "C++";
    rec.description = "Terminação anormal do programa";
    if (!failure)
        return rec;
    try {
        std::rethrow_exception(failure);
    } catch (const RuntimeError& e) {
        rec = e.record();
    } catch (const std::exception& e) {
        rec.subsystem = demangled(typeid(e).name());
        rec.description = e.what();
    } catch (...) {
        rec.description = "Excepção desconhecida";
    }
    // Nothing can be retried or let go on once the failure has left its operation.
    rec.canRetry = false;
    rec.canDefault = false;
    return rec;
}

void reportFailure(std::exception_ptr failure) {
    if (active || programEnding())
        endProgram(1);
    try {
        ActiveGuard guard;
        reportAndAsk(recordOfFailure(failure));
    } catch (...) {
    }
    endProgram(1);
}

} // namespace errors

ErrorOutcome ERRORDIALOG(const ErrorRecord& rec) {
    using errors::Choice;
    if (const auto quiet = quietOutcome(rec))
        return *quiet;
    // An error while the report is built or shown, or while the program ends: the
    // report cannot be trusted to succeed a second time.
    if (errors::active || programEnding())
        endProgram(1);
    int pressed = -1;
    try {
        errors::ActiveGuard guard;
        pressed = errors::reportAndAsk(rec);
    } catch (...) {
        endProgram(1);
    }
    const auto choices = errors::errorDialogChoices(rec);
    const Choice choice =
        pressed >= 0 && static_cast<std::size_t>(pressed) < choices.size() ? choices[pressed] : Choice::Quit;
    switch (choice) {
    case Choice::Retry:
        // The failed operation waits inside the window kit's loop for this answer, so it
        // can run again; a "Retentar" that ended the program would lose the user's work.
        return ErrorOutcome::Retry;
    case Choice::Default:
        return ErrorOutcome::Default;
    case Choice::Quit:
        break;
    }
    endProgram(1);
}

std::string CGETINFO(const Value& value) {
    if (value.isText())
        return "\"" + value.text() + "\"";
    if (value.isObject())
        return "Classe: " + value.object().className;
    if (value.isArray()) {
        std::string n = std::to_string(value.array().size());
        return "Tamanho: " + (n.size() < 4 ? std::string(4 - n.size(), ' ') + n : n);
    }
    return errors::valueText(value);
}

void ERRORSYS() {
    setErrorHandler(ERRORDIALOG);
    std::set_terminate([] { errors::reportFailure(std::current_exception()); });
}

} // namespace dyx
