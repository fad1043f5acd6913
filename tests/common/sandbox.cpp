/*
 * Makes a private folder tree for each test. freshTestFolder makes a unique folder under the
 * tests' root. Sandbox builds its drive folders inside it, points the drive map at them and moves
 * into the working folder. On destruction it undoes these steps in reverse and deletes the tree.
 */
#include "tests/common/sandbox.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace dyx::test {

fs::path freshTestFolder(const std::string& prefix) {
    const char* root = std::getenv("DYX_TEST_WORK");
    // An empty DYX_TEST_WORK counts as unset. A failure to make the base is ignored here, because
    // mkdtemp then fails and throws with the reason.
    const fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path() / "dyx-tests";
    std::error_code ec;
    fs::create_directories(base, ec);
    // mkdtemp picks a name nobody has and makes it in one step; a folder it cannot make (a
    // full disk, no rights) ends the test with the reason.
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    // mkdtemp overwrites the six X characters in pattern in place, so pattern holds the made
    // folder's name: prefix "t" gives "t" and six characters.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "no test folder in " + base.string());
    return pattern;
}

Sandbox::Sandbox(const std::string& letters, const std::string& workFolder)
    : base_(freshTestFolder("t")), previousCwd_(fs::current_path()), previousMap_(os::drives()) {
    os::DriveMap map;
    for (char l : letters) {
        fs::create_directories(base_ / std::string(1, l));
        map.set(l, base_ / std::string(1, l));
    }
    os::setDrives(map);
    // The working folder always sits under the host folder for C, e.g. base/C/DYX with the
    // defaults.
    work_ = drive('C') / workFolder;
    fs::create_directories(work_);
    fs::current_path(work_);
}

Sandbox::~Sandbox() {
    // The current folder is restored before base_ is removed, so the process is not left inside a
    // deleted folder.
    fs::current_path(previousCwd_);
    os::setDrives(previousMap_);
    std::error_code ec;
    // Leave files made read-only by a test removable.
    for (auto it = fs::recursive_directory_iterator(base_, ec); it != fs::recursive_directory_iterator();
         ++it)
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // Errors go to ec rather than being thrown, so the destructor does not throw.
    fs::remove_all(base_, ec);
}

fs::path Sandbox::drive(char letter) const {
    return base_ / std::string(1, letter);
}

fs::path Sandbox::write(const fs::path& path, const std::string& bytes) const {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace dyx::test
