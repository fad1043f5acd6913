/*
 * Reads the [notify] section of a settings file into NotifySettings. readSettingsSection hands
 * over each key with its value, and take() checks and stores it, returning a problem in Portuguese
 * or "" when the value is accepted. After the section, readNotifySettings checks that the mail
 * keys come together: a mail server needs a sender and at least one recipient, and any mail key
 * without a server is a problem. Settings come back only when a mail server or a webhook is named;
 * otherwise the result holds neither settings nor a problem.
 */
#include "backup/notify_settings.h"

#include "backup/settings_file.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace dyx {

namespace {

// Each byte goes through unsigned char because std::tolower needs a value an unsigned char can
// hold; bytes above 127 are left as they are, so only ASCII letters change.
std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "scheme://host[:port][/...]" with one of `schemes`, a host and no blank; the login in
// the address ("user:password@host") is told apart, since it must never be written out.
enum class UrlCheck { Good, Bad, HasLogin };
UrlCheck checkUrl(const std::string& url, std::initializer_list<const char*> schemes) {
    const auto sep = url.find("://");
    if (sep == std::string::npos)
        return UrlCheck::Bad;
    const std::string scheme = lowered(url.substr(0, sep));
    if (std::none_of(schemes.begin(), schemes.end(), [&](const char* s) { return scheme == s; }))
        return UrlCheck::Bad;
    const std::string rest = url.substr(sep + 3);
    // The authority runs up to the first '/', '?' or '#', or to the end when there is none.
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string::npos)
        return UrlCheck::HasLogin;
    const std::string host = authority.substr(0, authority.rfind(':'));
    if (host.empty() || host == "[" ||
        std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return UrlCheck::Bad;
    return UrlCheck::Good;
}

// A plain address, "local@domain": printable ASCII without blanks, brackets, quotes or
// separators, one "@" with something on each side. Display names are not for here.
bool isAddress(const std::string& a) {
    // "a@b" passes; "@b", "a@" and "a@b@c" fail here. Every byte must then be printable ASCII, so
    // any byte outside it (including UTF-8 in the local part) refuses the address.
    const auto at = a.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == a.size() || a.find('@', at + 1) != std::string::npos)
        return false;
    return std::all_of(a.begin(), a.end(), [](unsigned char c) {
        return c > ' ' && c < 0x7f &&
               std::string_view("<>()[],;:\\\"").find(static_cast<char>(c)) == std::string_view::npos;
    });
}

// Matched after lowering, so "YES" and "Sim" count; anything else gives nullopt, which take()
// turns into a problem.
std::optional<bool> yesNo(const std::string& text) {
    const std::string t = lowered(text);
    if (t == "yes" || t == "sim" || t == "true" || t == "1")
        return true;
    if (t == "no" || t == "não" || t == "nao" || t == "false" || t == "0")
        return false;
    return std::nullopt;
}

// Takes one key of the section; a problem when its value cannot be used.
std::string take(NotifySettings& s, const std::string& key, const std::string& value, const fs::path& file) {
    const std::string where = " de [notify] em " + file.string();
    if (key == "smtp_url") {
        // An empty smtp_url is Bad but returns "" at the end without storing, so it means no mail
        // server.
        switch (checkUrl(value, {"smtps", "smtp"})) {
        case UrlCheck::Good:
            s.smtpUrl = value;
            return {};
        case UrlCheck::HasLogin:
            // The value is not quoted back here, since it holds the password.
            return "o smtp_url" + where +
                   " não pode levar o utilizador nem a palavra-passe: ponha-os no ficheiro de "
                   "smtp_login_file";
        case UrlCheck::Bad:
            break;
        }
        return value.empty()
                   ? std::string()
                   : "o smtp_url" + where +
                         " deve ser smtps://servidor:465 ou smtp://servidor:587 (com STARTTLS): \"" + value +
                         "\"";
    }
    if (key == "webhook_success" || key == "webhook_failure") {
        // An empty webhook is stored as it is and clears any earlier value; a login in the address
        // is refused like a bad one.
        if (!value.empty() && checkUrl(value, {"https", "http"}) != UrlCheck::Good)
            // The address may carry a token of its own: it is not repeated.
            return "o " + key + where + " deve ser um endereço http:// ou https:// sem espaços";
        (key == "webhook_success" ? s.webhookSuccess : s.webhookFailure) = value;
        return {};
    }
    if (key == "mail_from") {
        if (!value.empty() && !isAddress(value))
            return "o mail_from" + where + " não é um endereço de correio: \"" + value + "\"";
        s.mailFrom = value;
        return {};
    }
    if (key == "mail_to") {
        // Cleared first so a repeated mail_to replaces the earlier list. Pieces are split at
        // commas and trimmed of blanks and tabs; empty pieces are dropped: "a@x, ,b@y," gives
        // ["a@x", "b@y"]. The last piece ends at value.size(), and from then passes the size,
        // which ends the loop; an empty value gives an empty list.
        s.mailTo.clear();
        std::size_t from = 0;
        while (from <= value.size()) {
            const auto comma = std::min(value.find(',', from), value.size());
            std::string one = value.substr(from, comma - from);
            one.erase(0, one.find_first_not_of(" \t"));
            one.erase(one.find_last_not_of(" \t") + 1);
            if (!one.empty() && !isAddress(one))
                return "o mail_to" + where + " tem um endereço que não é de correio: \"" + one +
                       "\" (separe os endereços com vírgulas)";
            if (!one.empty())
                s.mailTo.push_back(std::move(one));
            from = comma + 1;
        }
        return {};
    }
    if (key == "on_success") {
        const auto yes = yesNo(value);
        if (!yes)
            return "o valor de on_success" + where + " deve ser yes ou no: \"" + value + "\"";
        s.onSuccess = *yes;
        return {};
    }
    // These two paths are taken without any check here.
    if (key == "smtp_login_file")
        s.smtpLoginFile = value;
    else if (key == "smtp_ca_file")
        s.smtpCaFile = value;
    else
        return "a chave " + key + where + " não é conhecida";
    return {};
}

} // namespace

NotifySettingsRead readNotifySettings(const fs::path& file) {
    NotifySettingsRead read;
    NotifySettings s;
    // A problem from a key stops the reading with no settings returned.
    read.problem = readSettingsSection(file, "notify", [&](const std::string& key, const std::string& value) {
                       return take(s, key, value, file);
                   }).problem;
    if (!read.problem.empty())
        return read;
    const std::string where = " em [notify] de " + file.string();
    // Missing mail_from is reported before missing mail_to; a login or CA file without smtp_url
    // counts as mail settings without a server.
    if (!s.smtpUrl.empty() && s.mailFrom.empty())
        read.problem = "falta o mail_from" + where + " (o remetente dos avisos)";
    else if (!s.smtpUrl.empty() && s.mailTo.empty())
        read.problem = "falta o mail_to" + where + " (a quem vão os avisos)";
    else if (s.smtpUrl.empty() &&
             (!s.mailTo.empty() || !s.mailFrom.empty() || !s.smtpLoginFile.empty() || !s.smtpCaFile.empty()))
        read.problem = "falta o smtp_url" + where + " (o servidor de correio que envia os avisos)";
    if (!read.problem.empty())
        return read;
    // A section with only on_success or mail keys left empty yields neither settings nor a
    // problem.
    if (!s.smtpUrl.empty() || !s.webhookSuccess.empty() || !s.webhookFailure.empty())
        read.settings = std::move(s);
    return read;
}

} // namespace dyx
