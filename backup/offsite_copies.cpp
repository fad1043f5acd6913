/*
 * Keeps the off-site copies of a backup folder's dated copies, and the record of which were proven
 * there. sendMissingCopies lists the remote, picks the local dated copies that are missing there
 * and not older than the newest there, and passes each to sendEncrypted, which encrypts it into a
 * temporary file beside it and hands that to the remote. withCheckedCopy fetches a copy back and
 * checks it with the password. Both note what they found in Dyx_Prov.Txt in the backup folder
 * through recordOffsiteProof or forgetOffsiteProof, which rewrite the whole record through
 * changeProofs; offsiteProofs reads it back.
 */
#include "backup/offsite_copies.h"

#include "archive/encrypted_copy.h"
#include "archive/temp_names.h"
#include "backup/history.h"
#include "os/clock.h"
#include "os/win_path.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace dyx {

namespace {

// The record of proofs in the backup folder: a line a copy, "20261213.ZIP 3000485 2026-12-13 21:04".
std::filesystem::path proofRecord(const std::filesystem::path& backupFolder) {
    return backupFolder / "Dyx_Prov.Txt";
}

// Changes the record of proofs: written beside and put in place whole, so that a reader
// never meets half of it.
void changeProofs(const std::filesystem::path& backupFolder,
                  const std::function<void(std::map<std::string, OffsiteProof>&)>& change) {
    // Read, change, write back: the whole record is read into a map, changed, and every line
    // rewritten, in name order because it is a std::map.
    std::map<std::string, OffsiteProof> proofs = offsiteProofs(backupFolder);
    change(proofs);
    std::filesystem::path temp;
    const int fd =
        archive::createTemporaryBeside(proofRecord(backupFolder), archive::TempKind::Writing, temp);
    // When no temporary file can be made, the change is dropped and the old record stays.
    if (fd < 0)
        return;
    ::close(fd);
    {
        // The descriptor only reserved the name; the lines are written through a stream reopened
        // on that path, each "name size day time".
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& [copy, proof] : proofs)
            out << copy << " " << proof.size << " " << proof.when << "\n";
    }
    std::error_code ec;
    // The rename replaces the record in one step; when it fails, the temporary file is removed and
    // the old record stays.
    std::filesystem::rename(temp, proofRecord(backupFolder), ec);
    if (ec)
        std::filesystem::remove(temp, ec);
}

} // namespace

std::map<std::string, OffsiteProof> offsiteProofs(const std::filesystem::path& backupFolder) {
    std::map<std::string, OffsiteProof> proofs;
    // A missing file yields an empty map. A line needs a dated copy name, a number and two more
    // fields, or it is skipped; a later line for the same name wins. The stamp "2026-12-13 21:04"
    // is read as two fields and joined again.
    std::ifstream in(proofRecord(backupFolder));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, day, time;
        OffsiteProof proof;
        if (fields >> name >> proof.size >> day >> time && isDatedCopyName(name)) {
            proof.when = day + " " + time;
            proofs[name] = proof;
        }
    }
    return proofs;
}

void recordOffsiteProof(const std::filesystem::path& backupFolder, const std::string& name,
                        std::uint64_t size) {
    changeProofs(backupFolder, [&](auto& proofs) {
        // The time is the local clock to the minute; an earlier proof of the same name is
        // replaced.
        proofs[name] = {size, os::minuteStamp(os::clock().localNow())};
    });
}

void forgetOffsiteProof(const std::filesystem::path& backupFolder, const std::string& name) {
    changeProofs(backupFolder, [&](auto& proofs) { proofs.erase(name); });
}

std::string withCheckedCopy(const OffsiteRemote& remote, const std::string& name,
                            const std::filesystem::path& near, const std::string& password,
                            const std::function<std::string(const std::filesystem::path&)>& use) {
    std::filesystem::path fetched;
    // The temporary file is made beside `near`, and the proofs go to the record of `near`'s
    // folder.
    const int fd = archive::createTemporaryBeside(near, archive::TempKind::Writing, fetched);
    if (fd < 0)
        return "não foi possível criar um ficheiro em " + near.parent_path().string();
    ::close(fd);
    std::string problem = remote.fetch(name, fetched);
    // The damage check runs only after a good fetch, so a fetch problem is reported as it came.
    if (problem.empty())
        if (const auto damage = archive::encryptedCopyDamage(fetched, password))
            problem = "a copia " + name + " em " + remote.where() + " está danificada: " + *damage;
    // The record says what the last check found: a copy that could not be proven now is
    // not taken for proven any more, whatever stood in the way.
    std::error_code ec;
    if (problem.empty())
        recordOffsiteProof(near.parent_path(), name, std::filesystem::file_size(fetched, ec));
    else
        forgetOffsiteProof(near.parent_path(), name);
    // The proof is recorded before `use` runs, so a failure in `use` does not take it back.
    if (problem.empty() && use)
        problem = use(fetched);
    // The fetched file is removed on every path after it was made; a failure to remove is ignored.
    std::filesystem::remove(fetched, ec);
    return problem;
}

bool isDatedCopyName(const std::string& name) {
    // Exactly 12 characters: eight digits, then ".ZIP" in capitals. "20261213.zip" fails, and the
    // digits are not checked as a date.
    return name.size() == 12 && name.compare(8, 4, ".ZIP") == 0 &&
           std::all_of(name.begin(), name.begin() + 8,
                       [](unsigned char ch) { return ch >= '0' && ch <= '9'; });
}

std::string sendEncrypted(const OffsiteRemote& remote, const std::string& backupFolder,
                          const std::string& name, const std::string& password) {
    // The folder is a Windows path, joined with a backslash and mapped to the host; nullopt means
    // no drive maps it.
    const std::string localWin = backupFolder + "\\" + name;
    const auto local = os::toHostPath(localWin);
    if (!local)
        return "nenhuma unidade tem " + localWin;
    std::filesystem::path sealed;
    const int fd = archive::createTemporaryBeside(*local, archive::TempKind::Writing, sealed);
    if (fd < 0)
        return "não foi possível criar a copia cifrada de " + name;
    ::close(fd);
    const archive::ZipOutcome made = archive::encryptedCopy(*local, sealed, password);
    // The remote is used only when encryption succeeded; otherwise the problem carries the
    // encryption's message.
    std::string problem =
        made ? remote.send(sealed, name) : "não foi possível cifrar " + name + ": " + made.message;
    std::error_code ec;
    if (problem.empty())
        recordOffsiteProof(local->parent_path(), name, std::filesystem::file_size(sealed, ec));
    std::filesystem::remove(sealed, ec);
    return problem;
}

std::string sendMissingCopies(const OffsiteRemote& remote, const std::string& backupFolder,
                              const std::string& password,
                              const std::function<void(const std::string&)>& onCopy) {
    // The folder is made first, so the listing works on the first run.
    if (std::string problem = remote.makeFolder(); !problem.empty())
        return problem;
    const OffsiteRemote::Listing there = remote.list();
    if (!there.problem.empty())
        return there.problem;
    // Copies older than the newest one there were sent before (they go oldest first, so a
    // stop leaves no gap behind it) and, when missing now, were pruned there on purpose:
    // they do not go again.
    std::string newestThere;
    // Names of fixed width and digits compare as dates. With 20261210 and 20261212 there and
    // 20261209, 20261211 and 20261213 here, only 20261213 goes.
    for (const auto& f : there.files)
        if (isDatedCopyName(f.name))
            newestThere = std::max(newestThere, f.name);
    std::vector<std::string> local = datedCopyNames(backupFolder);
    // Oldest first, so a stop leaves only newer copies unsent.
    std::sort(local.begin(), local.end());
    for (const auto& name : local) {
        const bool sent = std::any_of(there.files.begin(), there.files.end(),
                                      [&](const RemoteFile& f) { return f.name == name; });
        // The newest one there is skipped by `sent`, not by the comparison.
        if (sent || name < newestThere)
            continue;
        if (onCopy)
            onCopy(name);
        // The first problem ends the run; copies sent before it stay.
        if (std::string problem = sendEncrypted(remote, backupFolder, name, password); !problem.empty())
            return problem;
    }
    return {};
}

} // namespace dyx
