/*
 * Reads the [offsite] section of a settings file into OffsiteSettings, and checks files that hold
 * a secret. readSettingsSection hands each key and value to take, which either fills the struct or
 * returns a problem in the user's language. Any problem is returned without settings. The remote
 * must contain a colon. Settings are returned only when a remote is set, so a section without one
 * means no off-site copy. readSecretFile first applies secretFileProblem's permission checks, then
 * takes the file's first line as the password.
 */
#include "backup/offsite_settings.h"

#include "backup/settings_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace dyx {

namespace {

std::optional<int> count(const std::string& text) {
    // Allows at most four digits, so stoi cannot overflow and values stay within 0 to 9999. Signs,
    // blanks and empty text are refused.
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return std::stoi(text);
}

// Takes one key of the section; a problem when its value cannot be used.
std::string take(OffsiteSettings& s, const std::string& key, const std::string& value, const fs::path& file) {
    // Each keep_ key points straight at its KeepRule field, so one loop parses all four counts
    // alike.
    const std::pair<const char*, int*> counts[] = {{"keep_daily", &s.keep.daily},
                                                   {"keep_weekly", &s.keep.weekly},
                                                   {"keep_monthly", &s.keep.monthly},
                                                   {"keep_yearly", &s.keep.yearly}};
    for (const auto& [name, field] : counts)
        if (key == name) {
            const auto n = count(value);
            if (!n)
                return "o valor de " + key + " em " + file.string() + " não é um número inteiro: \"" + value +
                       "\"";
            *field = *n;
            return {};
        }
    // Text keys are stored as written, without checks. A key that is not known is a problem rather
    // than being ignored.
    if (key == "remote")
        s.remote = value;
    else if (key == "rclone_config")
        s.rcloneConfig = value;
    else if (key == "password_file")
        s.passwordFile = value;
    else if (key == "bwlimit")
        s.bwlimit = value;
    else
        return "a chave " + key + " de [offsite] em " + file.string() + " não é conhecida";
    return {};
}

} // namespace

OffsiteSettingsRead readOffsiteSettings(const fs::path& file) {
    OffsiteSettingsRead read;
    OffsiteSettings s;
    read.problem =
        readSettingsSection(file, "offsite", [&](const std::string& key, const std::string& value) {
            return take(s, key, value, file);
        }).problem;
    if (!read.problem.empty())
        return read;
    // An empty remote is accepted and means no off-site copy; a non-empty remote without ':' is
    // refused.
    if (!s.remote.empty() && s.remote.find(':') == std::string::npos) {
        read.problem =
            "o remote de [offsite] em " + file.string() + " deve ser NOME:pasta (um remote do rclone)";
        return read;
    }
    if (!s.remote.empty())
        read.settings = std::move(s);
    return read;
}

std::string secretFileProblem(const fs::path& file) {
    struct stat st {};
    // errno from the failed stat gives the reason shown, for example when no such file exists.
    if (::stat(file.c_str(), &st) != 0)
        return "não é possível ler " + file.string() + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return file.string() + " não é um ficheiro";
    // Any group or other permission bit fails the check, whether read, write or execute. Modes
    // 0600 and 0400 pass.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return "o ficheiro " + file.string() +
               " pode ser lido ou alterado por outros utilizadores; proteja-o com: chmod 600 " +
               file.string();
    return {};
}

SecretRead readSecretFile(const fs::path& file) {
    SecretRead read;
    read.problem = secretFileProblem(file);
    if (!read.problem.empty())
        return read;
    std::ifstream in(file, std::ios::binary);
    // Only the first line is read, and a trailing carriage return is stripped next. An empty first
    // line is a problem even when later lines hold text.
    std::getline(in, read.secret);
    if (!read.secret.empty() && read.secret.back() == '\r')
        read.secret.pop_back();
    if (read.secret.empty())
        read.problem = "o ficheiro " + file.string() + " não tem a palavra-passe na primeira linha";
    return read;
}

} // namespace dyx
