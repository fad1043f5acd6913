/*
 * Builds and sends the notices of a run: a plain-text mail in UTF-8 quoted-printable with an RFC
 * 2047 subject, sent over SMTP with libcurl, and HTTP calls to a success or a failure webhook, the
 * failure one carrying a JSON body. noticeChannels picks the channels from the settings and the
 * outcome. sendNotice walks them in order under one overall time budget, each call bounded by the
 * smaller of its own limit and what remains, and collects one problem text per channel, empty on
 * success. Failures become Portuguese sentences with libcurl's detail appended, and the mail
 * password is masked out of them.
 */
#include "backup/notify.h"

#include "backup/offsite_settings.h"
#include "core/json_text.h"
#include "os/clock.h"

#include <algorithm>
#include <cstdio>
#include <curl/curl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace dyx {

namespace {

// ----- texts ----------------------------------------------------------------------------

std::tm localTm(std::time_t when) {
    // localtime_r fills the broken-down time for the local zone, including the tm_gmtoff used for
    // the offset.
    std::tm tm{};
    localtime_r(&when, &tm);
    return tm;
}

// The offset of local time from UTC: "+0100", or "+01:00" with `colon`.
std::string utcOffset(const std::tm& tm, bool colon) {
    // tm_gmtoff is in seconds east of UTC. Example: -12600 s gives -210 minutes, a = 210, so
    // "-0330", or "-03:30" with the colon.
    const long minutes = tm.tm_gmtoff / 60;
    const long a = minutes < 0 ? -minutes : minutes;
    char text[48];
    std::snprintf(text, sizeof text, "%c%02ld%s%02ld", minutes < 0 ? '-' : '+', a / 60, colon ? ":" : "",
                  a % 60);
    return text;
}

// "15-03-2024 02:31:05 (+0000)": the time as the text of the mail gives it.
std::string shownTime(std::time_t when) {
    const std::tm tm = localTm(when);
    char text[96];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(text) + " (" + utcOffset(tm, false) + ")";
}

// "Fri, 15 Mar 2024 02:31:05 +0000": the Date header of RFC 5322, in English whatever the locale.
std::string mailDate(std::time_t when) {
    // tm_wday 0 is Sunday and tm_mon 0 is January, the orders these tables follow.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm tm = localTm(when);
    char text[96];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d ", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text + utcOffset(tm, false);
}

// "2024-03-15T02:31:05+00:00".
std::string isoTime(std::time_t when) {
    const std::tm tm = localTm(when);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text + utcOffset(tm, true);
}

// What the run was: as the text of the mail names it, and as the JSON body does.
struct KindNames {
    NoticeKind kind;
    const char* words;
    const char* token;
};
constexpr KindNames kKindNames[] = {
    {NoticeKind::Backup, "cópia de segurança", "backup"},
    {NoticeKind::OffsitePush, "envio das cópias para fora do escritório", "offsite_push"},
    {NoticeKind::Verify, "verificação das cópias", "verify"},
    {NoticeKind::Restore, "reposição de uma cópia", "restore"},
    {NoticeKind::Test, "teste dos avisos", "test"},
};

// A kind not in the table falls back to the last entry, the names of the test.
const KindNames& namesOf(NoticeKind kind) {
    for (const KindNames& k : kKindNames)
        if (k.kind == kind)
            return k;
    return kKindNames[std::size(kKindNames) - 1];
}

std::string kindWords(NoticeKind kind) {
    return namesOf(kind).words;
}

std::string kindToken(NoticeKind kind) {
    return namesOf(kind).token;
}

// Each 3 bytes become 4 digits; a last group of one byte ends in "==", of two bytes in "=".
// Example: "Ma" gives n = 0x4D6100, digits 19, 22, 4 and padding: "TWE=".
std::string base64(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// A header value as RFC 2047 encoded words ("=?UTF-8?B?...?="), each short enough for
// its line, never cutting a character in two; folded onto lines of their own.
std::string encodedWords(const std::string& text) {
    // 39 bytes make 52 base64 digits, which with "=?UTF-8?B?" and "?=" make 64 characters, 65 with
    // the leading blank of a folded line, below the 76 of a header line.
    constexpr std::size_t kBytesPerWord = 39;
    std::string out;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t to = std::min(from + kBytesPerWord, text.size());
        // Steps back while the byte at `to` is a UTF-8 continuation byte (10xxxxxx), so a word
        // ends before a character begins; stopping at from + 1 keeps each word at least one byte
        // long, so the loop always advances.
        while (to < text.size() && to > from + 1 && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80)
            --to;
        // Each word after the first goes on a continuation line beginning with a blank, which
        // folds the header.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + base64(text.substr(from, to - from)) + "?=";
        from = to;
    }
    return out;
}

// The text (lines ending in "\n") as quoted-printable: lines of 76 characters at most,
// with soft breaks; "=", bytes outside printable ASCII, a blank that ends a line and a
// dot that starts one written as =XX; lines end in CRLF.
std::string quotedPrintable(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t from = 0;
    // The `<=` lets a last piece with no newline, or an empty text, be handled once; the loop
    // always ends through the break when `end` reaches the text's size.
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        // A CR before the newline is dropped, so CRLF input does not get its CR encoded as =0D.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t column = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const auto piece = [&] {
                const bool blank = c == ' ' || c == '\t';
                // A blank stays plain only when more characters follow it on the line. A dot at
                // column 0 is encoded, since a line holding only a dot ends the data of an SMTP
                // message.
                const bool plain = (c >= 33 && c <= 126 && c != '=' && !(column == 0 && c == '.')) ||
                                   (blank && i + 1 < line.size());
                return plain ? std::string(1, static_cast<char>(c))
                             : std::string{'=', kHex[c >> 4], kHex[c & 15]};
            };
            std::string p = piece();
            // 75 leaves room for the "=" of the soft break within 76. After a break the column is
            // 0, so the piece is rebuilt: a dot that was plain mid-line becomes "=2E" when it
            // starts the new line.
            if (column + p.size() > 75) {
                out += "=\r\n";
                column = 0;
                p = piece();
            }
            out += p;
            column += p.size();
        }
        // The last piece ends in CRLF only when it has text. Example: "a\n" gives "a\r\n" on the
        // first pass, then an empty last piece that adds nothing.
        if (end == text.size()) {
            if (!line.empty())
                out += "\r\n";
            break;
        }
        out += "\r\n";
        from = end + 1;
    }
    return out;
}

// The domain of an address ("copias@example.pt": "example.pt").
std::string domainOf(const std::string& address) {
    const auto at = address.rfind('@');
    // An address without '@' gives "localhost" for the Message-ID.
    return at == std::string::npos ? std::string("localhost") : address.substr(at + 1);
}

// ----- calls ------------------------------------------------------------------------------

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// libcurl copies each string into the list, and List frees the whole list with
// curl_slist_free_all.
List listOf(const std::vector<std::string>& items) {
    curl_slist* list = nullptr;
    for (const auto& item : items)
        list = curl_slist_append(list, item.c_str());
    return List(list);
}

// Whole seconds show as "30 s", anything else in milliseconds as "1500 ms".
std::string duration(milliseconds ms) {
    return ms.count() % 1000 == 0 ? std::to_string(ms.count() / 1000) + " s"
                                  : std::to_string(ms.count()) + " ms";
}

// One call's bounds and the things every call has: no signals (time-outs from threads),
// nothing on standard error, loopback addresses never through a proxy.
void prepare(CURL* h, char* error, milliseconds connect, milliseconds call) {
    // Cleared first so callProblem can tell that libcurl left no detail and fall back to
    // curl_easy_strerror.
    error[0] = '\0';
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(call.count()));
    curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
}

// Why a call failed, in the user's words, with libcurl's own detail after it.
std::string callProblem(CURLcode code, const char* error, milliseconds call, bool mail) {
    std::string what;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        what = "o servidor não respondeu em " + duration(call);
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        what = "o nome do servidor não é conhecido";
        break;
    case CURLE_COULDNT_CONNECT:
        what = "não foi possível ligar ao servidor";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        what = mail ? "o certificado do servidor de correio não foi aceite (se é um certificado do próprio "
                      "escritório, indique a sua CA em smtp_ca_file)"
                    : "o certificado do servidor não foi aceite";
        break;
    case CURLE_SSL_CONNECT_ERROR:
        what = "a ligação cifrada ao servidor falhou";
        break;
    case CURLE_SSL_CACERT_BADFILE:
        what = "o ficheiro de smtp_ca_file não tem certificados que se possam usar";
        break;
    case CURLE_USE_SSL_FAILED:
        what = "o servidor não aceita STARTTLS, e o correio não vai sem cifra";
        break;
    case CURLE_LOGIN_DENIED:
        what = "o servidor recusou o utilizador ou a palavra-passe de smtp_login_file";
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        what = mail ? "o servidor de correio recusou a mensagem ou a ligação caiu"
                    : "a ligação ao servidor caiu";
        break;
    default:
        what = mail ? "o envio falhou" : "a chamada falhou";
        break;
    }
    const std::string detail = error && *error ? error : curl_easy_strerror(code);
    std::string line = what + " (" + detail + ")";
    // Newlines become blanks and CRs are dropped, so the problem stays on one line.
    std::replace(line.begin(), line.end(), '\n', ' ');
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    return line;
}

struct Login {
    std::string user, password, problem;
};

// The mail server's login: the user on the first line of its file, the password on the
// second, the file its owner's alone.
Login readLogin(const fs::path& file) {
    Login login;
    // A problem secretFileProblem reports stops before the file is read.
    login.problem = secretFileProblem(file);
    if (!login.problem.empty())
        return login;
    std::ifstream in(file, std::ios::binary);
    std::getline(in, login.user);
    std::getline(in, login.password);
    // A trailing CR is dropped so a file written with CRLF lines gives the bare user and password.
    for (std::string* s : {&login.user, &login.password})
        if (!s->empty() && s->back() == '\r')
            s->pop_back();
    if (login.user.empty() || login.password.empty())
        login.problem = "o ficheiro " + file.string() +
                        " deve ter o utilizador na primeira linha e a palavra-passe na segunda";
    return login;
}

struct Upload {
    const std::string* text;
    std::size_t at = 0;
};

// libcurl's read callback: hands out the next part of the text, at most size * count bytes;
// returning 0 at the end tells libcurl the upload is over.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const std::size_t n = std::min(size * count, upload->text->size() - upload->at);
    std::copy_n(upload->text->data() + upload->at, n, buffer);
    upload->at += n;
    return n;
}

// Discards the response body; answering with every byte keeps libcurl from taking it as a write
// error.
std::size_t ignoreDownload(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

std::string sendMail(const NotifySettings& s, const RunNotice& notice, milliseconds connect,
                     milliseconds call) {
    // An unreadable CA file is reported before any connection is tried.
    if (!s.smtpCaFile.empty() && ::access(s.smtpCaFile.c_str(), R_OK) != 0)
        return "não é possível ler o ficheiro de smtp_ca_file " + s.smtpCaFile.string();
    Login login;
    if (!s.smtpLoginFile.empty()) {
        login = readLogin(s.smtpLoginFile);
        if (!login.problem.empty())
            return login.problem;
    }
    const std::string mail = noticeMail(s, notice);
    Easy easy(curl_easy_init());
    if (!easy)
        return "a biblioteca libcurl não arrancou";
    CURL* h = easy.get();
    // The error buffer, recipient list, upload state and mail text all live until
    // curl_easy_perform returns, since libcurl keeps pointers to the buffer, the list and the
    // callback data.
    char error[CURL_ERROR_SIZE];
    prepare(h, error, connect, call);
    curl_easy_setopt(h, CURLOPT_URL, s.smtpUrl.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // smtp:// goes on only once STARTTLS has made the connection encrypted.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Besides the system's store, which stays.
    if (!s.smtpCaFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, s.smtpCaFile.c_str());
    if (!s.smtpLoginFile.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, login.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, login.password.c_str());
    }
    // Envelope sender and recipients go in angle brackets, the form SMTP's MAIL FROM and RCPT TO
    // take.
    const std::string from = "<" + s.mailFrom + ">";
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    std::vector<std::string> rcpt;
    for (const auto& to : s.mailTo)
        rcpt.push_back("<" + to + ">");
    const List recipients = listOf(rcpt);
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    Upload upload{&mail};
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    // The size of the upload is given to libcurl up front, from the finished mail text.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail.size()));
    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK)
        return {};
    std::string problem = callProblem(code, error, call, true);
    // Whatever libcurl said, the password does not leave.
    for (auto at = problem.find(login.password); !login.password.empty() && at != std::string::npos;
         at = problem.find(login.password))
        problem.replace(at, login.password.size(), "***");
    return problem;
}

std::string callHook(const std::string& url, const std::string* json, milliseconds connect,
                     milliseconds call) {
    Easy easy(curl_easy_init());
    if (!easy)
        return "a biblioteca libcurl não arrancou";
    CURL* h = easy.get();
    char error[CURL_ERROR_SIZE];
    prepare(h, error, connect, call);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirections are followed only to http or https, at most 3 of them.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 3L);
    // A POST stays a POST through a redirection.
    curl_easy_setopt(h, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "dyxbackup");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ignoreDownload);
    List headers;
    if (json) {
        headers = listOf({"Content-Type: application/json; charset=utf-8"});
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        // libcurl does not copy POSTFIELDS, so the JSON, owned by sendNotice, must live until the
        // call returns, which it does.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, json->c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json->size()));
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK)
        return callProblem(code, error, call, false);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Any status outside 200 to 299 counts as a failure.
    if (status < 200 || status > 299)
        return "o servidor respondeu HTTP " + std::to_string(status);
    return {};
}

} // namespace

// FailureHook, and any value outside the enumeration, gives the failure webhook's words.
std::string channelWords(NoticeChannel channel) {
    switch (channel) {
    case NoticeChannel::Mail:
        return "por correio";
    case NoticeChannel::SuccessHook:
        return "pelo webhook_success";
    case NoticeChannel::FailureHook:
        break;
    }
    return "pelo webhook_failure";
}

// Mail goes for failures and tests, and for success only with onSuccess; the success hook goes for
// success and tests, the failure hook for failures and tests. Example: a test with all three set
// gives Mail, SuccessHook, FailureHook in that order.
std::vector<NoticeChannel> noticeChannels(const NotifySettings& s, NoticeOutcome outcome) {
    std::vector<NoticeChannel> channels;
    const bool test = outcome == NoticeOutcome::Test;
    if (!s.smtpUrl.empty() && (outcome != NoticeOutcome::Good || s.onSuccess))
        channels.push_back(NoticeChannel::Mail);
    if (!s.webhookSuccess.empty() && (test || outcome == NoticeOutcome::Good))
        channels.push_back(NoticeChannel::SuccessHook);
    if (!s.webhookFailure.empty() && (test || outcome == NoticeOutcome::Failed))
        channels.push_back(NoticeChannel::FailureHook);
    return channels;
}

std::vector<ChannelResult> sendNotice(const NotifySettings& settings, const RunNotice& notice,
                                      const NoticeLimits& limits) {
    std::vector<ChannelResult> results;
    const auto start = os::clock().steadyNow();
    const std::string json = noticeJson(notice);
    for (const NoticeChannel channel : noticeChannels(settings, notice.outcome)) {
        const auto spent = std::chrono::duration_cast<milliseconds>(os::clock().steadyNow() - start);
        // Example: a budget of 30 s with 25 s spent leaves at most 5 s for the next call; once
        // nothing is left, the channel is reported as out of time without calling it.
        const milliseconds left = limits.all - spent;
        if (left <= milliseconds(0)) {
            results.push_back({channel, "os avisos anteriores gastaram o tempo todo dos avisos (" +
                                            duration(limits.all) + ")"});
            continue;
        }
        const milliseconds call = std::min(limits.call, left);
        // The connection phase is never allowed longer than the whole call.
        const milliseconds connect = std::min(limits.connect, call);
        std::string problem;
        switch (channel) {
        case NoticeChannel::Mail:
            problem = sendMail(settings, notice, connect, call);
            break;
        case NoticeChannel::SuccessHook:
            // The success hook is a bare GET; only the failure hook gets the JSON.
            problem = callHook(settings.webhookSuccess, nullptr, connect, call);
            break;
        case NoticeChannel::FailureHook:
            problem = callHook(settings.webhookFailure, &json, connect, call);
            break;
        }
        results.push_back({channel, std::move(problem)});
    }
    return results;
}

std::string noticeSubject(const RunNotice& n) {
    const std::string where = n.folder + " (" + n.host + ")";
    switch (n.outcome) {
    case NoticeOutcome::Failed:
        return "[dyxbackup] FALHOU: " + kindWords(n.kind) + " de " + where;
    case NoticeOutcome::Good:
        return "[dyxbackup] Correu bem: " + kindWords(n.kind) + " de " + where;
    case NoticeOutcome::Test:
        break;
    }
    return "[dyxbackup] Teste dos avisos de " + where;
}

std::string noticeText(const RunNotice& n) {
    std::string text;
    // "O" for the push since "envio" is masculine in Portuguese; the other kinds' words take "A".
    const std::string what = (n.kind == NoticeKind::OffsitePush ? "O " : "A ") + kindWords(n.kind);
    switch (n.outcome) {
    case NoticeOutcome::Failed:
        text = what + " da pasta " + n.folder + ", na máquina " + n.host + ", FALHOU.\n";
        break;
    case NoticeOutcome::Good:
        text = what + " da pasta " + n.folder + ", na máquina " + n.host + ", correu bem.\n";
        break;
    case NoticeOutcome::Test:
        text = "Esta é uma mensagem de teste do dyxbackup na máquina " + n.host +
               ": os avisos das cópias de segurança chegam a este endereço.\n";
        break;
    }
    text += "\nO que o dyxbackup disse: " + (n.message.empty() ? std::string("(nada)") : n.message) + "\n\n";
    text += "Operação:          " + kindWords(n.kind) + "\n";
    text += std::string("Resultado:         ") +
            (n.outcome == NoticeOutcome::Failed ? "falhou"
             : n.outcome == NoticeOutcome::Good ? "correu bem"
                                                : "teste") +
            "\n";
    text += "Máquina:           " + n.host + "\n";
    text += "Pasta de trabalho: " + n.folder + "\n";
    text += "Hora:              " + shownTime(n.when) + "\n";
    // Only a failure adds the pointer to the system journal.
    if (n.outcome == NoticeOutcome::Failed)
        text += "\nQuando corre pelo temporizador, o que o dyxbackup escreveu está no registo do sistema: "
                "journalctl -t dyxbackup\n";
    text += "\n-- \nAviso automático do dyxbackup (secção [notify] da sua configuração).\n";
    return validUtf8(text);
}

std::string noticeMail(const NotifySettings& s, const RunNotice& notice) {
    std::string to;
    for (const auto& address : s.mailTo)
        to += (to.empty() ? "" : ", ") + address;
    std::random_device random;
    char id[64];
    std::snprintf(id, sizeof id, "%lld.%ld.%08x%08x", static_cast<long long>(notice.when),
                  static_cast<long>(::getpid()), random(), random());
    std::string mail;
    mail += "Date: " + mailDate(notice.when) + "\r\n";
    mail += "From: dyxbackup <" + s.mailFrom + ">\r\n";
    mail += "To: " + to + "\r\n";
    // The subject carries non-ASCII Portuguese, so it goes as encoded words, folded by
    // encodedWords.
    mail += "Subject: " + encodedWords(validUtf8(noticeSubject(notice))) + "\r\n";
    mail += "Message-ID: <" + std::string(id) + "@" + domainOf(s.mailFrom) + ">\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=UTF-8\r\n";
    mail += "Content-Transfer-Encoding: quoted-printable\r\n";
    // RFC 3834: no vacation replies to a machine.
    mail += "Auto-Submitted: auto-generated\r\n";
    // The empty line separates the headers from the quoted-printable body.
    mail += "\r\n";
    mail += quotedPrintable(noticeText(notice));
    return mail;
}

std::string noticeJson(const RunNotice& n) {
    const char* status = n.outcome == NoticeOutcome::Failed ? "failed"
                         : n.outcome == NoticeOutcome::Good ? "success"
                                                            : "test";
    // Message, host and folder are escaped through jsonString; status, kind and time are fixed
    // tokens put in directly between quotes.
    return std::string("{\"status\":\"") + status + "\",\"kind\":\"" + kindToken(n.kind) +
           "\",\"message\":" + jsonString(n.message) + ",\"host\":" + jsonString(n.host) +
           ",\"folder\":" + jsonString(n.folder) + ",\"time\":\"" + isoTime(n.when) + "\"}";
}

} // namespace dyx
