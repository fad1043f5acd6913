#include "backup/offsite_settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace dyx {

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A value without its comment: ";" or "#" after a blank, or at the start.
std::string valueOf(const std::string& raw) {
    std::string v = raw;
    for (std::size_t i = 0; i < v.size(); ++i)
        if ((v[i] == ';' || v[i] == '#') && (i == 0 || v[i - 1] == ' ' || v[i - 1] == '\t')) {
            v.resize(i);
            break;
        }
    return trimmed(v);
}

std::optional<int> count(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return std::stoi(text);
}

// Takes one key of the section; a problem when its value cannot be used.
std::string take(OffsiteSettings& s, const std::string& key, const std::string& value, const fs::path& file) {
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
    std::error_code ec;
    if (!fs::exists(file, ec))
        return read;
    std::ifstream in(file);
    if (!in) {
        read.problem = "não é possível ler " + file.string() + ": " + std::strerror(errno);
        return read;
    }
    OffsiteSettings s;
    bool inSection = false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[') {
            inSection = t == "[offsite]";
            continue;
        }
        if (!inSection)
            continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos) {
            read.problem = file.string() + ", linha " + std::to_string(number) + ": falta o sinal =";
            return read;
        }
        if (std::string wrong = take(s, trimmed(t.substr(0, eq)), valueOf(t.substr(eq + 1)), file);
            !wrong.empty()) {
            read.problem = std::move(wrong);
            return read;
        }
    }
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
    if (::stat(file.c_str(), &st) != 0)
        return "não é possível ler " + file.string() + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return file.string() + " não é um ficheiro";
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
    std::getline(in, read.secret);
    if (!read.secret.empty() && read.secret.back() == '\r')
        read.secret.pop_back();
    if (read.secret.empty())
        read.problem = "o ficheiro " + file.string() + " não tem a palavra-passe na primeira linha";
    return read;
}

} // namespace dyx
