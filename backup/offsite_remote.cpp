/*
 * Drives the rclone program for one remote described by OffsiteSettings: listing, making the
 * folder, sending, fetching, proving and deleting copies. Each of these is one or more runs of
 * rclone through os::runProgram, with withOptions adding --config and, when set, --bwlimit. send()
 * uploads to a hidden partial name, moves it into place, then proves it by comparing MD5 sums, or,
 * when a sum is missing, by fetching it back and comparing bytes; a failed proof removes the copy.
 * Failures become Portuguese messages built by whyFailed from rclone's error output.
 * transferPercent reads the one-line statistics, so transfer() can report progress through
 * progress_ when it is set.
 */
#include "backup/offsite_remote.h"

#include "archive/temp_names.h"
#include "os/process.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dyx {

namespace {

// What rclone said when it failed: its last line of errors (its statistics aside), without
// the date it puts first.
std::string whyFailed(const std::string& what, const os::ProgramRun& run) {
    // A program that never started is taken to mean rclone is missing.
    if (!run.started)
        return what + ": o rclone não foi encontrado (instale o pacote rclone)";
    // The last non-empty line of the error output that is not a statistics line is kept.
    std::string last;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && !transferPercent(line))
            last = line;
    // " ERROR : " is 9 characters: "… ERROR : reason" keeps "reason". Otherwise the text from
    // "Failed to " on is kept, or a line starting "caused by: " (11 characters) loses that prefix.
    // With nothing kept, the exit status is reported.
    if (const auto cut = last.find(" ERROR : "); cut != std::string::npos)
        last = last.substr(cut + 9);
    else if (const auto notice = last.find("Failed to "); notice != std::string::npos)
        last = last.substr(notice);
    else if (last.rfind("caused by: ", 0) == 0)
        last = last.substr(11); // the cause alone, when rclone gives it on a line of its own
    return what + ": " +
           (last.empty() ? "o rclone terminou com o estado " + std::to_string(run.status) : last);
}

std::string contentsOf(const fs::path& file) {
    // The file is read whole, in binary; a file that cannot be opened gives "".
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The MD5 in rclone's "hash  name" line; "" when the backend keeps none.
std::string hashIn(const std::string& out) {
    // The text up to the first space counts as the hash only when it is 32 characters long.
    const auto end = out.find(' ');
    const std::string hash = out.substr(0, end);
    return hash.size() == 32 ? hash : std::string();
}

} // namespace

// Trace: in "NOTICE:   540 KiB / 2.861 MiB, 18%, …", "%, " follows 18 and " / " comes between
// "NOTICE:" and it; walking back over digits gives "18", preceded by ", ", so 18.0. Only whole
// numbers are read: "18.5%" leaves "5" after "8.", not ", ", and gives nullopt. A line with no " /
// " after NOTICE gives npos, which is greater than mark, and is refused.
std::optional<double> transferPercent(const std::string& line) {
    // "…NOTICE:   540 KiB / 2.861 MiB, 18%, 0 B/s, ETA -"
    const auto notice = line.find("NOTICE:");
    const auto mark = line.find("%, ");
    if (notice == std::string::npos || mark == std::string::npos || line.find(" / ", notice) > mark)
        return std::nullopt;
    auto start = mark;
    while (start > notice && std::isdigit(static_cast<unsigned char>(line[start - 1])))
        --start;
    if (start == mark || line.compare(start - 2, 2, ", ") != 0)
        return std::nullopt;
    return std::stod(line.substr(start, mark - start));
}

OffsiteRemote::OffsiteRemote(OffsiteSettings settings, std::string rclone)
    : settings_(std::move(settings)), rclone_(std::move(rclone)) {}

// "box:" gives "box:name", "box:dyx" gives "box:dyx/name".
std::string OffsiteRemote::at(const std::string& name) const {
    const std::string& remote = settings_.remote;
    return remote + (remote.back() == ':' || remote.back() == '/' ? "" : "/") + name;
}

std::vector<std::string> OffsiteRemote::withOptions(std::vector<std::string> args) const {
    // --config goes before the command and --bwlimit after all the other arguments.
    args.insert(args.begin(), {"--config", settings_.rcloneConfig.string()});
    if (!settings_.bwlimit.empty())
        args.insert(args.end(), {"--bwlimit", settings_.bwlimit});
    return args;
}

OffsiteRemote::Listing OffsiteRemote::list() const {
    Listing listing;
    // Each line is "size|path" for files only. Lines without the bar are skipped; the files are
    // sorted by name. On failure the listing holds only the problem.
    const os::ProgramRun run = os::runProgram(rclone_, withOptions({"lsf", "--files-only", "--format", "sp",
                                                                    "--separator", "|", settings_.remote}));
    if (!run.started || run.status != 0) {
        listing.problem = whyFailed("não foi possível listar " + settings_.remote, run);
        return listing;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto bar = line.find('|');
        if (bar == std::string::npos)
            continue;
        listing.files.push_back({line.substr(bar + 1), std::stoull(line.substr(0, bar))});
    }
    std::sort(listing.files.begin(), listing.files.end(),
              [](const RemoteFile& a, const RemoteFile& b) { return a.name < b.name; });
    return listing;
}

std::string OffsiteRemote::makeFolder() const {
    // Its failure is worded as not reaching the remote, since sendMissingCopies calls it first.
    const os::ProgramRun run = os::runProgram(rclone_, withOptions({"mkdir", settings_.remote}));
    if (!run.started || run.status != 0)
        return whyFailed("não foi possível chegar a " + settings_.remote, run);
    return {};
}

std::string OffsiteRemote::send(const fs::path& local, const std::string& name) const {
    // ".20261213.ZIP.partial" is not a dated copy name, so a broken upload is never counted as a
    // copy; moveto then puts it under its own name.
    const std::string partial = "." + name + ".partial";
    const os::ProgramRun sent = transfer(local.string(), at(partial), name);
    if (!sent.started || sent.status != 0)
        return whyFailed("não foi possível enviar " + name, sent);
    const os::ProgramRun moved = os::runProgram(rclone_, withOptions({"moveto", at(partial), at(name)}));
    if (!moved.started || moved.status != 0)
        return whyFailed("não foi possível pôr " + name + " no seu lugar", moved);
    // A copy that is not what was sent must not count as one.
    std::string problem = proven(local, name);
    // Whether the removal fails is not reported; the problem from the proof is.
    if (!problem.empty())
        remove(name);
    return problem;
}

std::string OffsiteRemote::proven(const fs::path& local, const std::string& name) const {
    // Both sums go through rclone, the local one too. A failed md5sum run counts as no hash, which
    // leads to the fetch-back below.
    const os::ProgramRun theirs = os::runProgram(rclone_, withOptions({"md5sum", at(name)}));
    const os::ProgramRun ours = os::runProgram(rclone_, withOptions({"md5sum", local.string()}));
    const std::string remoteHash = theirs.status == 0 ? hashIn(theirs.out) : std::string();
    const std::string localHash = ours.status == 0 ? hashIn(ours.out) : std::string();
    if (!remoteHash.empty() && !localHash.empty())
        return remoteHash == localHash ? std::string()
                                       : "a copia " + name + " não chegou igual ao que foi enviado";
    // Without a hash kept there, the copy is fetched back and compared.
    fs::path back;
    // The fetched-back file is made beside the local one, and both are compared whole, in memory.
    const int fd = archive::createTemporaryBeside(local, archive::TempKind::Writing, back);
    if (fd < 0)
        return "não foi possível criar um ficheiro para ler de volta " + name;
    ::close(fd);
    std::string problem = fetch(name, back);
    if (problem.empty() && contentsOf(back) != contentsOf(local))
        problem = "a copia " + name + " não chegou igual ao que foi enviado";
    std::error_code ec;
    fs::remove(back, ec);
    return problem;
}

std::string OffsiteRemote::fetch(const std::string& name, const fs::path& local) const {
    const os::ProgramRun run = transfer(at(name), local.string(), name);
    if (!run.started || run.status != 0)
        return whyFailed("não foi possível trazer " + name, run);
    return {};
}

// An upload or a download, its progress told as rclone's statistics come when anyone listens.
os::ProgramRun OffsiteRemote::transfer(const std::string& from, const std::string& to,
                                       const std::string& name) const {
    // Without a listener this is a plain copyto. With one, progress_ hears 0 first, the percent of
    // each statistics line rclone reports every 500 ms at NOTICE level, and 100 only when the run
    // succeeded.
    if (!progress_)
        return os::runProgram(rclone_, withOptions({"copyto", from, to}));
    progress_(name, 0);
    const os::ProgramRun run =
        os::runProgram(rclone_,
                       withOptions({"copyto", from, to, "--stats", "500ms", "--stats-one-line",
                                    "--stats-log-level", "NOTICE"}),
                       {}, [&](const std::string& line) {
                           if (const auto percent = transferPercent(line))
                               progress_(name, *percent);
                       });
    if (run.started && run.status == 0)
        progress_(name, 100);
    return run;
}

std::string OffsiteRemote::remove(const std::string& name) const {
    // A single file is deleted under its own name at the remote.
    const os::ProgramRun run = os::runProgram(rclone_, withOptions({"deletefile", at(name)}));
    if (!run.started || run.status != 0)
        return whyFailed("não foi possível apagar " + name, run);
    return {};
}

} // namespace dyx
