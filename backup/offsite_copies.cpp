#include "backup/offsite_copies.h"

#include "archive/encrypted_copy.h"
#include "archive/temp_names.h"
#include "backup/history.h"
#include "os/win_path.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace dyx {

std::string withCheckedCopy(const OffsiteRemote& remote, const std::string& name,
                            const std::filesystem::path& near, const std::string& password,
                            const std::function<std::string(const std::filesystem::path&)>& use) {
    std::filesystem::path fetched;
    const int fd = archive::createTemporaryBeside(near, archive::TempKind::Writing, fetched);
    if (fd < 0)
        return "não foi possível criar um ficheiro em " + near.parent_path().string();
    ::close(fd);
    std::string problem = remote.fetch(name, fetched);
    if (problem.empty())
        if (const auto damage = archive::encryptedCopyDamage(fetched, password))
            problem = "a copia " + name + " em " + remote.where() + " está danificada: " + *damage;
    if (problem.empty() && use)
        problem = use(fetched);
    std::error_code ec;
    std::filesystem::remove(fetched, ec);
    return problem;
}

bool isDatedCopyName(const std::string& name) {
    return name.size() == 12 && name.compare(8, 4, ".ZIP") == 0 &&
           std::all_of(name.begin(), name.begin() + 8,
                       [](unsigned char ch) { return ch >= '0' && ch <= '9'; });
}

std::string sendEncrypted(const OffsiteRemote& remote, const std::string& backupFolder,
                          const std::string& name, const std::string& password) {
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
    std::string problem =
        made ? remote.send(sealed, name) : "não foi possível cifrar " + name + ": " + made.message;
    std::error_code ec;
    std::filesystem::remove(sealed, ec);
    return problem;
}

std::string sendMissingCopies(const OffsiteRemote& remote, const std::string& backupFolder,
                              const std::string& password,
                              const std::function<void(const std::string&)>& onCopy) {
    if (std::string problem = remote.makeFolder(); !problem.empty())
        return problem;
    const OffsiteRemote::Listing there = remote.list();
    if (!there.problem.empty())
        return there.problem;
    // Copies older than the newest one there were sent before (they go oldest first, so a
    // stop leaves no gap behind it) and, when missing now, were pruned there on purpose:
    // they do not go again.
    std::string newestThere;
    for (const auto& f : there.files)
        if (isDatedCopyName(f.name))
            newestThere = std::max(newestThere, f.name);
    std::vector<std::string> local = datedCopyNames(backupFolder);
    std::sort(local.begin(), local.end());
    for (const auto& name : local) {
        const bool sent = std::any_of(there.files.begin(), there.files.end(),
                                      [&](const RemoteFile& f) { return f.name == name; });
        if (sent || name < newestThere)
            continue;
        if (onCopy)
            onCopy(name);
        if (std::string problem = sendEncrypted(remote, backupFolder, name, password); !problem.empty())
            return problem;
    }
    return {};
}

} // namespace dyx
