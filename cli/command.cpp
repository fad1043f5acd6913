/*
 * Parses the dyxbackup command line into a Command with CLI11, then runs it without windows.
 * runCommand sets up a TerminalKit as the prompt handler, enters the working folder and calls
 * runEntry with its jobs replaced. STARTNETCONTROL stores the station join result, and SEGURANCAS
 * later reads it. SEGURANCAS then dispatches on the action: listing, verifying, the offsite
 * subcommands, or a backup or restore driven through the dialog's hooks or restoreOnly. Each run
 * may be written to the backup folder's status record, and every ending goes through notifyEnd.
 * Exit codes are kDone, kFailed, kBadUsage and kRefused.
 */
#include "cli/command.h"

#include "app/entry.h"
#include "app/segurancas_hooks.h"
#include "app/station_control.h"
#include "archive/encrypted_copy.h"
#include "archive/temp_names.h"
#include "archive/zip_archive.h"
#include "backup/backup_run.h"
#include "backup/dialog_state.h"
#include "backup/history.h"
#include "backup/media_file.h"
#include "backup/offsite_copies.h"
#include "backup/status_record.h"
#include "cli/notify_command.h"
#include "cli/restore_only.h"
#include "cli/status_command.h"
#include "cli/terminal_kit.h"
#include "core/cp1252.h"
#include "os/clock.h"
#include "os/win_path.h"
#include "tables/rdd.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dyx::cli {

namespace {

// "20240315.ZIP" as "2024-03-15".
std::string dateOf(const std::string& name) {
    // Takes characters 0–3, 4–5 and 6–7. Callers pass only names already accepted as dated copies,
    // either from datedCopyNames or filtered by isDatedCopyName.
    return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2);
}

// The removable drive as written ("e", "E:", "E:\"): its letter, or nothing.
std::optional<std::string> driveLetter(const std::string& written) {
    // Upper-casing first makes "e" and "E" equal. Separators are stripped, then the colon: "e:/"
    // becomes "E:/", then "E:", then "E". Two letters such as "EF", or a digit, give nothing.
    std::string d = upperAscii(written);
    while (!d.empty() && (d.back() == '\\' || d.back() == '/'))
        d.pop_back();
    if (d.size() == 2 && d[1] == ':')
        d.pop_back();
    if (d.size() != 1 || d[0] < 'A' || d[0] > 'Z')
        return std::nullopt;
    return d;
}

// Joined with a backslash because the backup folder is a drive-letter path. Other code turns it
// into a host path with os::toHostPath.
std::string copyPath(const std::string& backups, const std::string& name) {
    return backups + "\\" + name;
}

// list: one line on standard output for each dated copy, newest first.
int listCopies(const std::string& backups, TerminalKit& kit) {
    // An empty folder is only noted and still returns kDone. A size that cannot be read prints as
    // 0, and an unknown entry count prints as "?".
    const auto names = datedCopyNames(backups);
    if (names.empty())
        kit.note("Não há copias de segurança em " + backups + ".");
    for (const auto& name : names) {
        const std::string path = copyPath(backups, name);
        const auto size = mediaFileSize(path).value_or(0);
        const auto entries = archive::zipEntryCount(path);
        const auto damage = copyDamage(path);
        std::printf("%s  %s  %12llu bytes  %6s entradas  %s\n", dateOf(name).c_str(), name.c_str(),
                    static_cast<unsigned long long>(size), entries ? std::to_string(*entries).c_str() : "?",
                    damage ? ("DANIFICADA: " + oneLine(*damage)).c_str() : "íntegra");
    }
    std::fflush(stdout);
    return kDone;
}

// verify: every entry of the chosen copies read back; any damage fails the run.
int verifyCopies(const Command& c, const std::string& backups, TerminalKit& kit) {
    // --all checks every copy, a named COPY checks just that one, and otherwise only the first
    // name (the newest) is checked. No copies at all is a failure.
    const auto names = datedCopyNames(backups);
    std::vector<std::string> chosen;
    if (c.all)
        chosen = names;
    else if (!c.copy.empty())
        chosen = {c.copy};
    else if (!names.empty())
        chosen = {names.front()};
    if (chosen.empty()) {
        kit.say("Não há copias de segurança em " + backups + " para verificar.");
        return kFailed;
    }
    bool damaged = false;
    for (const auto& name : chosen) {
        const std::string path = copyPath(backups, name);
        // A named copy that is not among the dated copies counts as damage, so the run fails
        // without reading anything.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            kit.say("Não há a copia " + name + " em " + backups + ".");
            damaged = true;
            continue;
        }
        if (const auto damage = copyDamage(path)) {
            kit.say("A copia " + name + " está danificada: " + *damage);
            damaged = true;
        } else {
            kit.note("A copia " + name + " está íntegra (" +
                     std::to_string(archive::zipEntryCount(path).value_or(0)) + " entradas).");
        }
    }
    return damaged ? kFailed : kDone;
}

// backup and restore: the dialog's whole course (the station taken exclusively, the
// preferences, the pruning, the station given back), the command standing in for the
// dialog's window.
int runSegurancasCommand(const Command& c, const SegurancasArgs& args, TerminalKit& kit) {
    // Stays kFailed unless showDialog sets something else. If runSegurancas never reaches the
    // dialog, the command fails, or it is refused when the exclusive start was refused.
    int status = kFailed;
    bool refused = false;
    SegurancasHooks hooks = programSegurancasHooks();
    hooks.helpTopic = {};
    // The wrapper records a refusal of the exclusive start, so that after runSegurancas the
    // command returns kRefused rather than a plain failure.
    hooks.STARTNETEXCLUSIVE = [&] {
        if (STARTNETEXCLUSIVE())
            return true;
        refused = true;
        return false;
    };
    // Given back as a workstation; a refusal then only ends the command, as it would anyway.
    hooks.STARTNETCONTROL = [] { joinStation(); };
    // Takes the place of the dialog window: makes the choices the command line gave, starts the
    // run, and turns its RunOutcome into messages and a status.
    hooks.showDialog = [&](BackupDialogState& state) {
        BarMeter fileMeter(kit.bar(), false), totalMeter(kit.bar(), true), mediaMeter(kit.bar(), true);
        BarLabel label(kit.bar());
        if (c.action == Action::Backup) {
            if (c.alsoDrive.empty()) {
                state.chooseBackupKind(kLocal);
            } else {
                // The dialog takes the drive as a 1-based position in its removable-drive list.
                // With drives {"E","F"}, --also F chooses 2. A drive not in the list ends the
                // command as bad usage before anything runs.
                const auto drives = state.driveList(kRemovable);
                const auto at = std::find(drives.begin(), drives.end(), c.alsoDrive);
                if (at == drives.end()) {
                    kit.say("A unidade " + c.alsoDrive + ": não existe; nada foi feito.");
                    status = kBadUsage;
                    return;
                }
                state.chooseBackupKind(kRemovable);
                state.chooseBackupDrive(static_cast<int>(at - drives.begin()) + 1);
            }
            state.runBackup(fileMeter, totalMeter, mediaMeter, label, {});
            kit.bar().clear();
            const RunOutcome& run = state.lastRun();
            const BackupState& s = backupState();
            // This stage failing means today's archive was made and is sound, but the off-site
            // send failed. The status stays kFailed.
            if (run.stage == "offsite copy" && !run.done()) {
                kit.say("A copia de hoje foi feita em " + s.cZipFile +
                        " e está bem, mas a copia fora do escritório falhou: " + run.detail);
            } else if (run.done()) {
                kit.note("Copia feita: " + s.cZipFile + " (" +
                         std::to_string(mediaFileSize(s.cZipFile).value_or(0)) + " bytes)" +
                         (c.alsoDrive.empty() ? "" : ", e no disco amovível " + c.alsoDrive + ":") +
                         (offsiteJob() ? ", e está em " + offsiteJob()->settings.remote : "") + ".");
                status = kDone;
            } else {
                // kArchiveMade without success means the archive exists locally but the copy to
                // the removable drive failed. Any other code means no copy was made. A question
                // the kit could not get answered turns the failure into bad usage.
                if (run.code == kArchiveMade)
                    kit.say("A copia de hoje foi feita em " + s.cZipFile +
                            ", mas não ficou no disco amovível " + c.alsoDrive + ":.");
                else
                    kit.say("A copia não foi feita" +
                            (run.detail.empty() ? std::string() : ": " + run.detail) +
                            ". As copias anteriores ficaram como estavam.");
                if (kit.unanswered())
                    status = kBadUsage;
            }
            return;
        }
        const auto& sources = state.sourceList();
        // The source list holds labels, so the copy name is turned into its label before the
        // search. The chosen position is 1-based. A copy that is not there leaves status at
        // kFailed.
        const auto at = std::find(sources.begin(), sources.end(), datedCopyLabel(c.copy));
        if (at == sources.end()) {
            kit.say("Não há a copia " + c.copy + " em " + args.backupFolder + "; nada foi alterado.");
            return;
        }
        state.chooseRestoreSource(static_cast<int>(at - sources.begin()) + 1);
        // A false return means the restore was not confirmed. A run that was confirmed but not
        // done and has no detail prints nothing and keeps kFailed.
        const bool confirmed = state.runRestore(fileMeter, totalMeter, mediaMeter, label, {});
        kit.bar().clear();
        const RunOutcome& run = state.lastRun();
        if (!confirmed) {
            kit.say("Reposição cancelada; nada foi alterado.");
            status = kit.unanswered() ? kBadUsage : kFailed;
        } else if (run.done()) {
            status = kDone;
        } else if (!run.detail.empty()) {
            kit.say("Reposição não feita: " + run.detail);
        }
    };
    // The refused flag can only be set inside this call, so it is checked after it. A refusal
    // overrides any status the dialog hook left.
    runSegurancas(args, hooks);
    if (refused) {
        kit.say("Recusado: outro posto ou processo está a usar os dados.");
        return kRefused;
    }
    return status;
}

// The off-site copies the settings file asks for: none when it sets up no remote; a job
// that only says why when the settings, the rclone configuration or the password cannot
// be used (the local backup is made all the same).
std::optional<OffsiteJob> offsiteJobOf(const std::string& settingsFile) {
    // There are three outcomes. A settings problem gives a job holding only that problem. No
    // remote gives no job. Otherwise the job carries the settings. The password file is read only
    // when the rclone configuration has no problem, so the first problem found is the one kept.
    const OffsiteSettingsRead read = readOffsiteSettings(settingsFile);
    if (!read.problem.empty())
        return OffsiteJob{{}, {}, read.problem};
    if (!read.settings)
        return std::nullopt;
    OffsiteJob job{*read.settings, {}, secretFileProblem(read.settings->rcloneConfig)};
    if (job.problem.empty()) {
        SecretRead password = readSecretFile(read.settings->passwordFile);
        job.password = std::move(password.secret);
        job.problem = std::move(password.problem);
    }
    return job;
}

// offsite verify: each chosen copy fetched beside the backup folder's copies, checked with
// the password, and removed again.
int verifyOffsite(const Command& c, const OffsiteRemote& remote, const OffsiteJob& job,
                  const std::string& backups, TerminalKit& kit) {
    // Only dated names in the listing count. With no --all and no COPY, the last dated name in the
    // listing is checked. A listing problem fails before anything is fetched.
    const auto listing = remote.list();
    if (!listing.problem.empty()) {
        kit.say(listing.problem);
        return kFailed;
    }
    std::vector<std::string> names;
    for (const auto& f : listing.files)
        if (isDatedCopyName(f.name))
            names.push_back(f.name);
    std::vector<std::string> chosen = c.all ? names : std::vector<std::string>{};
    if (!c.all && !c.copy.empty())
        chosen = {c.copy};
    else if (!c.all && !names.empty())
        chosen = {names.back()};
    const auto folder = os::toHostPath(backups);
    // The host folder is needed because each copy is fetched to the path beside the backup
    // folder's copies.
    if (chosen.empty() || !folder) {
        kit.say("Não há copias em " + job.settings.remote + " para verificar.");
        return kFailed;
    }
    bool damaged = false;
    // Each copy's problem is reported, and the remaining copies are still checked. Any problem
    // makes the run fail.
    for (const auto& name : chosen) {
        const std::string problem = withCheckedCopy(remote, name, *folder / name, job.password);
        if (problem.empty()) {
            kit.note("A copia " + name + " em " + job.settings.remote + " está íntegra.");
        } else {
            kit.say(problem);
            damaged = true;
        }
    }
    return damaged ? kFailed : kDone;
}

// offsite get: the copy fetched, checked with the password and decrypted into the backup
// folder as an ordinary dated copy; an existing copy of that day is never replaced.
int getOffsite(const std::string& name, const OffsiteRemote& remote, const OffsiteJob& job,
               const std::string& backups, TerminalKit& kit) {
    const auto folder = os::toHostPath(backups);
    if (!folder) {
        kit.say("Nenhuma unidade tem a pasta de copias " + backups + ".");
        return kFailed;
    }
    const fs::path target = *folder / name;
    // Refusing an existing target keeps a local copy of that day from being overwritten by a
    // fetched one.
    if (fs::exists(target)) {
        kit.say("A copia " + name + " já está em " + backups + "; nada foi trazido.");
        return kFailed;
    }
    // Decrypted beside its place, and put there only when whole.
    const auto putInPlace = [&](const fs::path& fetched) -> std::string {
        // Returns an empty text on success. withCheckedCopy takes any non-empty text as the
        // problem of the whole get.
        const archive::ZipOutcome opened = archive::decryptedCopy(fetched, target, job.password);
        return opened ? std::string() : "não foi possível decifrar " + name + ": " + opened.message;
    };
    const std::string problem = withCheckedCopy(remote, name, target, job.password, putInPlace);
    if (!problem.empty()) {
        kit.say(problem + "; nada foi trazido.");
        return kFailed;
    }
    kit.note("A copia " + name + " foi trazida de " + job.settings.remote + " para " + backups +
             " e pode ser reposta.");
    return kDone;
}

// How many copies the last prune left off-site, kept in the backup folder; 0 before the first.
fs::path keptRecord(const fs::path& backupFolder) {
    // Holds one number as text, the size of the last plan's keep list. A missing or unreadable
    // file leaves the stream read failing, so the count stays 0.
    return backupFolder / "Dyx_Off.Txt";
}

// offsite prune: the calendar's plan for what is there now, refused when the listing looks
// wrong; with --dry-run only told.
int pruneOffsite(const Command& c, const OffsiteRemote& remote, const OffsiteJob& job,
                 const std::string& backups, TerminalKit& kit) {
    const auto folder = os::toHostPath(backups);
    const auto listing = remote.list();
    // The listing is fetched even when the folder has no drive. The drive message is the one shown
    // in that case.
    if (!listing.problem.empty() || !folder) {
        kit.say(folder ? listing.problem : "Nenhuma unidade tem a pasta de copias " + backups + ".");
        return kFailed;
    }
    std::vector<std::string> names;
    for (const auto& f : listing.files)
        names.push_back(f.name);
    std::size_t keptLastTime = 0;
    std::ifstream(keptRecord(*folder)) >> keptLastTime;
    // planPrune gets the count kept last time to judge whether this listing looks wrong. --force
    // is passed on for it to weigh. Any refusal text stops the prune before anything is removed.
    const PrunePlan plan = planPrune(names, job.settings.keep, keptLastTime, c.force);
    if (!plan.refusal.empty()) {
        kit.say("Recusado: " + plan.refusal + ".");
        return kFailed;
    }
    // In a dry run each name is only printed. A failed removal stops at once without writing the
    // record, so the next prune still compares against the old count.
    for (const auto& name : plan.drop) {
        if (c.dryRun) {
            std::printf("apagaria %s\n", name.c_str());
            continue;
        }
        if (std::string problem = remote.remove(name); !problem.empty()) {
            kit.say(problem);
            return kFailed;
        }
    }
    std::fflush(stdout);
    // Only a real prune rewrites the record. With 12 copies kept the file holds "12".
    if (!c.dryRun)
        std::ofstream(keptRecord(*folder)) << plan.keep.size() << "\n";
    kit.note(std::to_string(plan.keep.size()) + " copias ficam em " + job.settings.remote + "; " +
             std::to_string(plan.drop.size()) + (c.dryRun ? " seriam apagadas." : " foram apagadas."));
    return kDone;
}

// offsite push, list, verify, get and prune.
int offsiteCommand(const Command& c, const std::string& backups, TerminalKit& kit) {
    // No job means the settings set up no remote. A job with a problem fails before the remote is
    // contacted at all.
    const auto job = offsiteJobOf(c.config);
    if (!job) {
        kit.say("Não há copias fora do escritório: " + c.config +
                " não tem a secção [offsite] com um remote.");
        return kFailed;
    }
    if (!job->problem.empty()) {
        kit.say(job->problem);
        return kFailed;
    }
    OffsiteRemote remote(job->settings);
    // Transfer progress from the remote drives the kit's terminal bar: the file name, then its
    // percent.
    remote.onTransfer([&](const std::string& name, double percent) {
        kit.bar().setName(name);
        kit.bar().setPercent(percent);
    });
    if (c.action == Action::OffsiteVerify)
        return verifyOffsite(c, remote, *job, backups, kit);
    if (c.action == Action::OffsiteGet)
        return getOffsite(c.copy, remote, *job, backups, kit);
    if (c.action == Action::OffsitePrune)
        return pruneOffsite(c, remote, *job, backups, kit);
    if (c.action == Action::OffsitePush) {
        const std::string problem =
            sendMissingCopies(remote, backups, job->password,
                              [&](const std::string& name) { kit.note("A enviar " + name + "."); });
        if (!problem.empty()) {
            kit.say(problem);
            return kFailed;
        }
        kit.note("Todas as copias de " + backups + " estão em " + job->settings.remote + ".");
        return kDone;
    }
    // The remaining action is offsite list. It prints the listing from its last entry to its
    // first.
    const auto listing = remote.list();
    if (!listing.problem.empty()) {
        kit.say(listing.problem);
        return kFailed;
    }
    const auto folder = os::toHostPath(backups);
    // Without a host folder there are no proofs, so every copy is shown as not proven.
    const auto proofs = folder ? offsiteProofs(*folder) : std::map<std::string, OffsiteProof>{};
    bool any = false;
    for (auto it = listing.files.rbegin(); it != listing.files.rend(); ++it)
        if (isDatedCopyName(it->name)) {
            any = true;
            const auto proof = proofs.find(it->name);
            // A copy is proven only when a proof exists for its name and the proof's size equals
            // the remote size. A proof of 1000 bytes against a remote file of 1024 shows "não
            // provada".
            const bool proven = proof != proofs.end() && proof->second.size == it->size;
            std::printf("%s  %s  %12llu bytes  %s\n", dateOf(it->name).c_str(), it->name.c_str(),
                        static_cast<unsigned long long>(it->size),
                        proven ? ("provada em " + proof->second.when).c_str() : "não provada");
        }
    std::fflush(stdout);
    if (!any)
        kit.note("Não há copias em " + job->settings.remote + ".");
    return kDone;
}

// What a command that is a run came to, in the backup folder's status record: a check of
// the copies, the off-site copies sent or checked, a backup the station control refused
// (the dialog's own runs record themselves).
void recordInStatus(const Command& c, const std::string& backups, int status, const std::string& said) {
    // Only these kinds are written here. Backups are written only when the station control refused
    // them. Restores are written only with --over of a few files. Every other action, or a backup
    // folder on no drive, writes nothing.
    const auto folder = os::toHostPath(backups);
    std::optional<RunKind> kind;
    if (c.action == Action::Verify)
        kind = RunKind::Verify;
    else if (c.action == Action::OffsitePush || c.action == Action::OffsiteVerify)
        kind = RunKind::Offsite;
    else if (c.action == Action::Backup && status == kRefused)
        kind = RunKind::Backup;
    else if (c.action == Action::Restore && c.over)
        kind = RunKind::Restore; // of a few files over the working ones (a whole restore records itself)
    if (!folder || !kind)
        return;
    // Only kDone counts as good. A --all verify that succeeds also stamps the time of the last
    // full verify, to the minute, from the program clock.
    const bool good = status == kDone;
    recordRun(*folder, *kind, runNow(good, status, said), [&](StatusRecord& r) {
        if (c.action == Action::Verify && c.all && good)
            r.lastFullVerify = os::minuteStamp(os::clock().localNow());
        if (*kind == RunKind::Offsite)
            if (const auto read = readOffsiteSettings(c.config); read.settings)
                r.offsiteRemote = read.settings->remote; // the remote alone: no secret is read for it
    });
}

// Why a folder cannot be used, in the user's words for the usual reasons.
std::string whyNot(const std::error_code& ec) {
    // Maps the three usual errc values to Portuguese texts. Any other error falls back to the
    // system's own message.
    if (ec == std::errc::no_such_file_or_directory)
        return "a pasta não existe";
    if (ec == std::errc::not_a_directory)
        return "não é uma pasta";
    if (ec == std::errc::permission_denied)
        return "sem permissão para a abrir";
    return ec.message();
}

// What was wrong with the command line, in Portuguese (the parser's own texts are English).
std::string usageReason(const CLI::ParseError& e) {
    // named keeps what follows the first ": " of the parser's text. For example, "...: --foo"
    // gives ": --foo", so the offending word is still shown in Portuguese messages.
    const std::string detail = e.what();
    const auto after = detail.find(": ");
    const std::string named = after == std::string::npos ? std::string() : ": " + detail.substr(after + 2);
    // A RequiredError that mentions "subcommand" means no command word was given. Any other
    // RequiredError is a missing COPY argument.
    if (dynamic_cast<const CLI::RequiredError*>(&e))
        return detail.find("subcommand") != std::string::npos
                   ? "falta o comando: backup, list, verify ou restore"
                   : "falta um argumento obrigatório";
    if (dynamic_cast<const CLI::ExtrasError*>(&e))
        return "argumentos que não se esperavam" + named;
    if (dynamic_cast<const CLI::ExcludesError*>(&e))
        return detail.find("--all") != std::string::npos ? "opções que não podem ir juntas (--all e COPY)"
                                                         : "opções que não podem ir juntas (--to e --over)";
    if (dynamic_cast<const CLI::RequiresError*>(&e))
        return "--to e --over só vão com --only";
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e))
        return "número errado de valores numa opção";
    if (dynamic_cast<const CLI::ConversionError*>(&e) || dynamic_cast<const CLI::ValidationError*>(&e))
        return "valor inválido" + named;
    // Any parse error not matched above is reported as an unknown option or command.
    return "opção ou comando desconhecido" + named;
}

} // namespace

// Accepts "20240315", "2024-03-15", "2024/03/15", "20240315.zip", or a path ending in one of
// these. For example, "c:\x\2024-03-15.zip" is upper-cased, then the last backslash part is taken,
// then ".ZIP" is dropped, then the matching separators at 4 and 7 are removed, giving "20240315"
// and then "20240315.ZIP". Only the form is checked: exactly eight digits.
std::optional<std::string> copyFileName(const std::string& written) {
    std::string name = upperAscii(written);
    if (const auto cut = name.find_last_of('\\'); cut != std::string::npos)
        name = name.substr(cut + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ZIP") == 0)
        name.resize(name.size() - 4);
    if (name.size() == 10 && (name[4] == '-' || name[4] == '/') && name[7] == name[4])
        name = name.substr(0, 4) + name.substr(5, 2) + name.substr(8, 2);
    const bool digits = std::all_of(name.begin(), name.end(),
                                    [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
    if (name.size() != 8 || !digits)
        return std::nullopt;
    return name + ".ZIP";
}

// Every subcommand's options are bound to fields of c or to the locals also and copy. Once parsing
// succeeds, the subcommand that was parsed sets the action, and also and copy are checked and
// normalized into c.
Parsed parseCommand(const std::vector<std::string>& args) {
    Command c;
    CLI::App app{"Copias de segurança datadas da pasta de dados do DyxWin, sem janelas.", "dyxbackup"};
    app.set_help_flag("-h,--help", "Mostra esta ajuda e termina");
    app.set_version_flag("--version", std::string("dyxbackup ") + DYX_VERSION, "Mostra a versão e termina");
    app.add_option("-C", c.workFolder, "Trabalha na pasta de trabalho WORKFOLDER (por omissão a actual)")
        ->option_text("WORKFOLDER");
    app.add_flag("-q,--quiet", c.quiet, "Só escreve as mensagens de erro; sem barra de progresso");
    // The help text shows the default config path from c.config's initial value, read before any
    // parsing.
    app.add_option("--config", c.config, "O ficheiro de configuração (por omissão " + c.config + ")")
        ->option_text("FILE");
    app.require_subcommand(1);
    app.footer("Estado de saída: 0 feito, 1 falhou (nada se perdeu), 2 uso errado, 3 recusado pelo "
               "controlo de postos.");

    std::string also, copy;
    auto* backup =
        app.add_subcommand("backup", "Faz a copia de hoje na pasta de copias e apaga as mais antigas");
    backup->add_option("--also", also, "Copia-a também para o disco amovível DRIVE")->option_text("DRIVE");
    backup->add_flag("-y,--yes", c.yes, "Responde Sim às perguntas");
    backup->add_flag("--full", c.full, "Comprime tudo de novo, sem aproveitar nada da copia anterior");
    auto* list =
        app.add_subcommand("list", "Lista as copias datadas: data, tamanho, entradas, se estão íntegras");
    auto* verify =
        app.add_subcommand("verify", "Lê de volta cada entrada da copia (a mais recente por omissão)");
    auto* verifyCopy = verify->add_option("COPY", copy, "A copia: 20240315, 2024-03-15 ou 20240315.ZIP");
    verify->add_flag("--all", c.all, "Verifica todas as copias")->excludes(verifyCopy);
    auto* restore = app.add_subcommand("restore", "Repõe a copia COPY sobre os ficheiros de trabalho");
    restore->add_option("COPY", copy, "A copia: 20240315, 2024-03-15 ou 20240315.ZIP")->required();
    restore->add_flag("-y,--yes", c.yes, "Não pergunta (para scripts)");
    auto* only =
        restore
            ->add_option("--only", c.only,
                         "Só estas tabelas (com o seu .CDX e .FPT) ou ficheiros, separados por vírgulas")
            ->delimiter(',');
    auto* to = restore->add_option("--to", c.to,
                                   "Para esta pasta (por omissão uma pasta nova ao lado da pasta de copias)");
    auto* over =
        restore->add_flag("--over", c.over, "Sobre os ficheiros de trabalho (pergunta antes, ou --yes)");
    // --to and --over each need --only and cannot go together. This is why usageReason has fixed
    // texts for RequiresError and ExcludesError.
    to->needs(only)->excludes(over);
    over->needs(only);
    auto* offsite =
        app.add_subcommand("offsite", "As copias fora do escritório (secção [offsite] de --config)");
    offsite->require_subcommand(1);
    auto* offsitePush = offsite->add_subcommand("push", "Envia as copias datadas que ainda lá não estão");
    auto* offsiteList = offsite->add_subcommand("list", "Lista as copias fora do escritório: data e tamanho");
    auto* offsiteVerify = offsite->add_subcommand(
        "verify", "Traz a copia (a mais recente por omissão) e verifica-a com a palavra-passe");
    auto* offsiteCopy =
        offsiteVerify->add_option("COPY", copy, "A copia: 20240315, 2024-03-15 ou 20240315.ZIP");
    offsiteVerify->add_flag("--all", c.all, "Verifica todas as copias")->excludes(offsiteCopy);
    auto* offsiteGet = offsite->add_subcommand(
        "get", "Traz a copia COPY, verifica-a e põe-na na pasta de copias, pronta a repor");
    offsiteGet->add_option("COPY", copy, "A copia: 20240315, 2024-03-15 ou 20240315.ZIP")->required();
    auto* offsitePrune =
        offsite->add_subcommand("prune", "Apaga as copias que o calendário de [offsite] já não guarda");
    offsitePrune->add_flag("--dry-run", c.dryRun, "Só diz o que apagaria");
    offsitePrune->add_flag("--force", c.force,
                           "Apaga mesmo quando a listagem parece errada (nunca se vier vazia)");
    auto* statusCommandLine = app.add_subcommand(
        "status", "O estado das copias, como um plugin de monitorização: 0 bem, 1 aviso, 2 crítico");
    statusCommandLine->add_flag("--json", c.json, "Em JSON, para outras ferramentas");
    auto* notify = app.add_subcommand("notify", "Avisa quem a secção [notify] de --config indica");
    auto* notifyTest =
        notify->add_flag("--test", c.notifyTest, "Envia uma mensagem de teste por cada via configurada");
    notify->add_option("--failure", c.failureText, "Envia o aviso de uma cópia que falhou, com TEXTO")
        ->option_text("TEXTO")
        ->excludes(notifyTest);
    for (auto* sub : {backup, list, verify, restore, offsite, offsitePush, offsiteList, offsiteVerify,
                      offsiteGet, offsitePrune, notify})
        sub->set_help_flag("-h,--help", "Mostra esta ajuda e termina");

    // CLI11's vector overload of parse takes the arguments in reverse order, last first, so the
    // list is reversed before parsing.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    const auto badUsage = [&](const std::string& why) {
        std::fprintf(stderr, "dyxbackup: %s (veja dyxbackup --help)\n", oneLine(why).c_str());
        return Parsed{std::nullopt, kBadUsage};
    };
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        // app.exit prints the help or version text and returns its code. 0 becomes kDone, and
        // anything else becomes bad usage.
        return {std::nullopt, app.exit(e) == 0 ? kDone : kBadUsage};
    } catch (const CLI::CallForAllHelp& e) {
        return {std::nullopt, app.exit(e) == 0 ? kDone : kBadUsage};
    } catch (const CLI::CallForVersion& e) {
        return {std::nullopt, app.exit(e) == 0 ? kDone : kBadUsage};
    } catch (const CLI::ParseError& e) {
        // A word that is no command reads better named as such than as a missing command.
        const auto left = app.remaining();
        // If a word not starting with '-' is left over when a RequiredError is thrown, it is named
        // as an unknown command. For example, "dyxbackup bakup" gives "comando desconhecido:
        // bakup" rather than "falta o comando".
        if (dynamic_cast<const CLI::RequiredError*>(&e) && !left.empty() && left.front().rfind('-', 0) != 0)
            return badUsage("uso errado: comando desconhecido: " + left.front());
        return badUsage("uso errado: " + usageReason(e));
    }
    // Exactly one subcommand is required, and offsite requires one of its own. So once every other
    // subcommand is ruled out, the final else can only be restore.
    if (backup->parsed()) {
        c.action = Action::Backup;
        if (!also.empty()) {
            // --also is checked only after parsing, so "e", "E:" and "E:\" all become the letter
            // "E". Anything else is bad usage.
            const auto letter = driveLetter(also);
            if (!letter)
                return badUsage("--also " + also + " não é uma unidade (por exemplo E ou E:)");
            c.alsoDrive = *letter;
        }
    } else if (list->parsed()) {
        c.action = Action::List;
    } else if (verify->parsed()) {
        c.action = Action::Verify;
    } else if (offsitePush->parsed()) {
        c.action = Action::OffsitePush;
    } else if (offsiteList->parsed()) {
        c.action = Action::OffsiteList;
    } else if (offsiteVerify->parsed()) {
        c.action = Action::OffsiteVerify;
    } else if (offsiteGet->parsed()) {
        c.action = Action::OffsiteGet;
    } else if (offsitePrune->parsed()) {
        c.action = Action::OffsitePrune;
    } else if (notify->parsed()) {
        c.action = Action::Notify;
        // The option --failure excludes --test in the parser. What remains to check here is that
        // at least one of the two was given.
        if (!c.notifyTest && c.failureText.empty())
            return badUsage("notify precisa de --test ou de --failure TEXTO");
    } else if (statusCommandLine->parsed()) {
        c.action = Action::Status;
    } else {
        c.action = Action::Restore;
    }
    // COPY is shared by verify, restore, offsite verify and offsite get, and is normalized to
    // "YYYYMMDD.ZIP" for all of them.
    if (!copy.empty()) {
        const auto name = copyFileName(copy);
        if (!name)
            return badUsage(copy + " não é uma copia datada (por exemplo 20240315 ou 2024-03-15)");
        c.copy = *name;
    }
    return {c, kDone};
}

int runCommand(const Command& c) {
    TerminalSettings settings;
    settings.quiet = c.quiet;
    settings.assumeYes = c.yes;
    // Questions can be asked only when standard input is a terminal. The progress bar is drawn
    // only when standard error is one.
    settings.interactive = isatty(STDIN_FILENO) != 0;
    settings.progress = isatty(STDERR_FILENO) != 0;
    TerminalKit kit(settings);
    installPrompts(&kit);
    // Takes the kit out of the prompt handler on every return, so the handler never outlives the
    // kit.
    struct Uninstall {
        ~Uninstall() { installPrompts(nullptr); }
    } uninstall;
    // How the command ended goes to whoever the [notify] settings name.
    const std::string folder = noticeFolder(c);
    // From here on each ending is passed to notifyEnd. The exit status is whatever notifyEnd
    // returns for it.
    const auto ended = [&](int status) { return notifyEnd(c, folder, status, kit); };
    if (c.action == Action::Notify)
        return notifyCommand(c, folder, kit);

    // Only a restore over the working files asks; one of a few files into a folder of their
    // own does not.
    if (c.action == Action::Restore && (c.only.empty() || c.over) && !c.yes && !settings.interactive) {
        kit.say("A reposição substitui os ficheiros de trabalho e pede confirmação, mas não há terminal para "
                "a dar: use --yes. Nada foi alterado.");
        return ended(kBadUsage);
    }
    if (!c.workFolder.empty()) {
        std::error_code ec;
        // The error-code overload reports a failure through ec instead of throwing, so the user
        // gets a Portuguese reason.
        std::filesystem::current_path(c.workFolder, ec);
        if (ec) {
            kit.say("Não é possível trabalhar na pasta " + c.workFolder + ": " + whyNot(ec) + ".");
            return ended(kBadUsage);
        }
    }
    if (!os::currentDrive()) {
        kit.say("A pasta de trabalho não está em nenhuma unidade do mapa de unidades (DYX_DRIVES).");
        return ended(kFailed);
    }

    int status = kFailed;
    StationJoin joined = StationJoin::Failed;
    EntryJobs& jobs = entryJobs();
    // Resetting the jobs means only the two set below take effect, and no job from an earlier
    // setup is left in place.
    jobs = EntryJobs{};
    // joined starts as Failed. If the join never ran before SEGURANCAS, the command counts as
    // failed.
    jobs.STARTNETCONTROL = [&] { joined = joinStation(); };
    jobs.SEGURANCAS = [&](const std::string& backups, const std::string& data, const std::string& mask,
                          bool subfolders) {
        // The state of the copies is told whoever holds the data.
        if (c.action == Action::Status) {
            status = statusCommand(backups, c.json);
            return;
        }
        // Without a join, a refusal gives kRefused and anything else kFailed. Only a backup prints
        // the refusal. The outcome is still recorded, for example a refused backup.
        if (joined != StationJoin::Joined) {
            status = joined == StationJoin::Refused ? kRefused : kFailed;
            if (c.action == Action::Backup)
                kit.say("Recusado: outro posto ou processo está a usar os dados.");
            recordInStatus(c, backups, status, kit.lastMessage());
            return;
        }
        switch (c.action) {
        case Action::List:
            status = listCopies(backups, kit);
            break;
        case Action::Verify:
            status = verifyCopies(c, backups, kit);
            break;
        case Action::OffsitePush:
        case Action::OffsiteList:
        case Action::OffsiteVerify:
        case Action::OffsiteGet:
        case Action::OffsitePrune:
            status = offsiteCommand(c, backups, kit);
            break;
        case Action::Backup:
            // Both settings are read by the backup run through shared state, so they are set
            // before falling into the Restore case. --only belongs to restore, so a backup always
            // goes to runSegurancasCommand.
            offsiteJob() = offsiteJobOf(c.config);
            deflateEverything() = c.full;
            [[fallthrough]];
        case Action::Restore:
            if (!c.only.empty()) {
                status = restoreOnly(c, backups, kit);
                break;
            }
            status = runSegurancasCommand(c, SegurancasArgs{backups, data, mask, subfolders, true}, kit);
            break;
        // Neither action reaches this point with anything to do: notify returned earlier, and
        // status returned at the top of this job.
        case Action::Notify: // answered before the working folder is entered
        case Action::Status:
            break;
        }
        recordInStatus(c, backups, status, kit.lastMessage());
    };
    // A non-zero result from runEntry overrides any status the job set, making the command
    // kFailed. dbCloseAll then closes whatever tables the run left open.
    const int entry = runEntry({});
    dbCloseAll();
    return ended(entry == 0 ? status : kFailed);
}

int dyxbackupMain(int argc, char** argv) {
    // argv[0] is skipped. When parsing produced no command, its status is the exit code: kDone
    // after help or version, kBadUsage otherwise.
    const Parsed parsed = parseCommand(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.command)
        return parsed.status;
    return runCommand(*parsed.command);
}

} // namespace dyx::cli
