#include "app/entry.h"

#include "app/tapp.h"
#include "app/work_folder.h"
#include "backup/restore_run.h"
#include "os/process_state.h"
#include "support/messages.h"
#include "support/shared_settings.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace dyx {

const char* const kHostFiles[4] = {"GO.EXE", "DYX.DBF", "DYX.FPT", "GENPD.APP"};

EntryJobs& entryJobs() {
    return os::processPart<EntryJobs>();
}

std::string firstMissingHostFile() {
    std::error_code ec;
    const auto missing = missingHostFiles(std::filesystem::current_path(ec));
    return missing.empty() ? std::string() : missing.front();
}

bool wantsExportWizard(const std::string& cExtParam) {
    return cExtParam.find("/QP2004") != std::string::npos;
}

namespace {

// The application object of the program, made by its start.
struct EntryApp {
    std::optional<TApp> app;
};

std::optional<TApp>& theApp() {
    return os::processPart<EntryApp>().app;
}

void declareEntrySettings(TApp& app) {
    SharedSettings& s = shared();
    const SharedSettings initial;
    s.oApp = &app;
    s.I_NET = initial.I_NET;
    s.oMsg = nullptr;
    s.oStSay = nullptr;
    s.EXCLUSIVE = initial.EXCLUSIVE;
    s.SHARED = initial.SHARED;
    s.lAbortProg = initial.lAbortProg;
    s.cCorrUser = initial.cCorrUser;
    s.cCorrPass = initial.cCorrPass;
    s.nCorrUser = initial.nCorrUser;
    s.nCorrNivel = initial.nCorrNivel;
    s.nCorrPosto = initial.nCorrPosto;
    s.cCorrPosto = initial.cCorrPosto;
    s.cCorrAcess = initial.cCorrAcess;
}

void runJob(const std::function<void()>& job) {
    if (job)
        job();
}

} // namespace

int runEntry(const std::vector<std::string>& args) {
    // The program works in the working folder; started elsewhere it goes there first, and
    // without one it ends before anything is read or made anywhere.
    if (entryJobs().enterWorkFolder && !entryJobs().enterWorkFolder())
        return 0;
    // A restore that a stopped program left half done is settled before anything reads
    // the working files, whatever job was asked for; one that cannot be settled ends the
    // program before it touches them.
    if (!settleInterruptedRestore(true))
        return 1;
    auto& app = theApp();
    app = TApp::New("QuorDyx", "2.2.00", "Gestão de Pessoal QuorDyx", "DyxWin", "CDX", args, 11179650, "Dbfs",
                    "Baks");
    app->cVerDate = "21/11/2004";
    app->nVerDbf = 2200;
    app->cNetFile = "Dyx_Ctr.Net";
    app->cUsrFile = "Dyx_Usr";
    declareEntrySettings(*app);

    if (!firstMissingHostFile().empty()) {
        MSGSTOP("Não foi encontrado o programa principal.\r\n\r\n"
                " Por favor verifique se este Módulo se\r\n"
                " encontra  instalado  na  mesma pasta\r\n"
                " que o QuorDyx.\r\n\r\n"
                "O programa irá agora ser encerrado !");
    } else {
        const EntryJobs& jobs = entryJobs();
        runJob(jobs.STARTNETCONTROL);
        if (jobs.warnAboutCopies)
            jobs.warnAboutCopies(app->cDirBackups);
        if (wantsExportWizard(shared().cExtParam))
            runJob(jobs.QUADROSPESSOAL2004);
        else if (jobs.SEGURANCAS)
            jobs.SEGURANCAS(app->cDirBackups, shared().cUserDir, "*.*", true);
    }
    // The entry's own settings vanish with it.
    shared().oMsg = nullptr;
    shared().oStSay = nullptr;
    return 0;
}

} // namespace dyx
