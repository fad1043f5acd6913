// The notices of the unattended side: the [notify] settings, and each notice sent for real
// to a mail server and an HTTP server the test starts on 127.0.0.1, read back as Python's
// email and json modules read them.
#include "backup/notify.h"
#include "backup/offsite_settings.h"
#include "tests/common/http_server.h"
#include "tests/common/loopback.h"
#include "tests/common/sandbox.h"
#include "tests/common/smtp_server.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;
using namespace dyx::test;

namespace {

constexpr const char* kUser = "avisos@example.pt";
constexpr const char* kPassword = "s3gredo-do-correio";

fs::path writeFile(const fs::path& path, const std::string& text,
                   fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
    return path;
}

std::string names(const std::vector<NoticeChannel>& channels) {
    std::string text;
    for (const auto c : channels)
        text += channelWords(c) + ";";
    return text;
}

// A failed backup, as dyxbackup would tell it.
RunNotice failedBackup(std::string message = "A copia não foi feita: o disco está cheio.") {
    return {NoticeKind::Backup, NoticeOutcome::Failed, std::move(message), "servidor-escritorio",
            "/srv/dyx",         std::time(nullptr)};
}

// Every text a test can see of a message a server kept, one after the other.
std::string everything(const Kept& kept) {
    std::string all;
    for (const auto& [name, text] : kept)
        all += name + ": " + text + "\n";
    return all;
}

class Notify : public ::testing::Test {
protected:
    fs::path dir = freshTestFolder("notify");
    Certificate certificate = makeSelfSignedCertificate(dir / "tls", "IP:127.0.0.1,DNS:localhost");
    fs::path login = writeFile(dir / "smtp.login", std::string(kUser) + "\n" + kPassword + "\n");

    // Mail through `server`, trusting the test's certificate, logging in with `login`.
    NotifySettings mailTo(const SmtpServer& server) const {
        NotifySettings s;
        s.smtpUrl = server.url();
        s.smtpLoginFile = login;
        s.smtpCaFile = certificate.cert;
        s.mailFrom = "copias@example.pt";
        s.mailTo = {"suporte@example.pt", "gerencia@example.pt"};
        return s;
    }
};

} // namespace

TEST(NotifySettings, TheSectionAsWrittenBesideTheOffsiteOne) {
    const fs::path dir = freshTestFolder("settings");
    const fs::path file =
        writeFile(dir / "dyxbackup.ini", "[offsite]\nremote = office:copias\nkeep_daily = 9\n"
                                         "[notify]\n"
                                         "smtp_url = smtps://mail.example.pt:465   ; the office's server\n"
                                         "smtp_login_file = /etc/dyxbackup/smtp.login\n"
                                         "smtp_ca_file =\n"
                                         "mail_from = copias@example.pt\n"
                                         "mail_to = suporte@example.pt,  gerencia@example.pt ,\n"
                                         "on_success = yes\n"
                                         "webhook_success = https://hc.example.pt/ping/abc#1\n"
                                         "webhook_failure = https://hc.example.pt/ping/abc/fail\n"
                                         "[other]\nsmtp_url = nonsense\n");
    const auto read = readNotifySettings(file);
    ASSERT_TRUE(read.settings) << read.problem;
    const NotifySettings& s = *read.settings;
    EXPECT_EQ(s.smtpUrl, "smtps://mail.example.pt:465");
    EXPECT_EQ(s.smtpLoginFile, "/etc/dyxbackup/smtp.login");
    EXPECT_EQ(s.smtpCaFile, "");
    EXPECT_EQ(s.mailFrom, "copias@example.pt");
    EXPECT_EQ(s.mailTo, (std::vector<std::string>{"suporte@example.pt", "gerencia@example.pt"}));
    EXPECT_TRUE(s.onSuccess);
    EXPECT_EQ(s.webhookSuccess, "https://hc.example.pt/ping/abc#1");
    EXPECT_EQ(s.webhookFailure, "https://hc.example.pt/ping/abc/fail");
    // The off-site section of the same file reads as before.
    const auto offsite = readOffsiteSettings(file);
    ASSERT_TRUE(offsite.settings) << offsite.problem;
    EXPECT_EQ(offsite.settings->remote, "office:copias");
    EXPECT_EQ(offsite.settings->keep.daily, 9);
}

TEST(NotifySettings, NothingToTellAndBadValuesAreNamed) {
    const fs::path dir = freshTestFolder("settings");
    const std::string mail = "smtp_url = smtp://mail.example.pt:587\nmail_from = a@example.pt\n"
                             "mail_to = b@example.pt\n";
    struct Case {
        const char* what;
        std::string text;
        bool configured;
        std::string problemHas; ///< "" for no problem
    };
    const Case cases[] = {
        {"no file", "", false, ""},
        {"no section", "[offsite]\nremote = a:b\n", false, ""},
        {"a section that names no channel", "[notify]\non_success = yes\n", false, ""},
        {"mail alone", "[notify]\n" + mail, true, ""},
        {"a webhook alone", "[notify]\nwebhook_failure = http://127.0.0.1:9/x\n", true, ""},
        {"a key nobody knows", "[notify]\n" + mail + "smtp_password = segredo\n", false, "smtp_password"},
        {"a plain web address for mail", "[notify]\nsmtp_url = http://mail.example.pt\n", false, "smtps://"},
        {"a server without a scheme", "[notify]\nsmtp_url = mail.example.pt\n", false, "smtp_url"},
        {"a login in the address", "[notify]\nsmtp_url = smtps://eu:segredo@mail.example.pt\n", false,
         "smtp_login_file"},
        {"a sender that is no address", "[notify]\n" + mail + "mail_from = copias\n", false, "mail_from"},
        {"a recipient that is no address", "[notify]\n" + mail + "mail_to = a@example.pt; b@example.pt\n",
         false, "a@example.pt; b@example.pt"},
        {"on_success neither yes nor no", "[notify]\n" + mail + "on_success = talvez\n", false, "talvez"},
        {"a webhook that is no web address", "[notify]\nwebhook_success = ftp://x.example.pt/\n", false,
         "webhook_success"},
        {"mail without a sender", "[notify]\nsmtp_url = smtps://m.example.pt\nmail_to = b@example.pt\n",
         false, "mail_from"},
        {"mail without recipients", "[notify]\nsmtp_url = smtps://m.example.pt\nmail_from = a@example.pt\n",
         false, "mail_to"},
        {"recipients without a server", "[notify]\nmail_to = b@example.pt\n", false, "smtp_url"},
        {"a line without =", "[notify]\n" + mail + "on_success\n", false, "linha 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "dyxbackup.ini";
        fs::remove(file);
        if (std::string(c.what) != "no file")
            writeFile(file, c.text);
        const auto read = readNotifySettings(file);
        EXPECT_EQ(read.settings.has_value(), c.configured);
        if (c.problemHas.empty()) {
            EXPECT_EQ(read.problem, "");
        } else {
            EXPECT_NE(read.problem.find(c.problemHas), std::string::npos) << read.problem;
            EXPECT_NE(read.problem.find(file.string()), std::string::npos) << read.problem;
        }
        // A secret written in the file is never repeated.
        EXPECT_EQ(read.problem.find("segredo"), std::string::npos) << read.problem;
    }
}

TEST(NoticeChannels, EachOutcomeGoesThroughItsChannels) {
    NotifySettings all;
    all.smtpUrl = "smtps://m.example.pt";
    all.webhookSuccess = "https://h.example.pt/ok";
    all.webhookFailure = "https://h.example.pt/fail";
    NotifySettings allOnSuccess = all;
    allOnSuccess.onSuccess = true;
    NotifySettings mailOnly;
    mailOnly.smtpUrl = all.smtpUrl;
    NotifySettings hooksOnly = all;
    hooksOnly.smtpUrl.clear();
    using C = NoticeChannel;
    struct Case {
        const char* what;
        const NotifySettings& settings;
        NoticeOutcome outcome;
        std::vector<C> channels;
    };
    const Case cases[] = {
        {"failed: mail and the failure hook", all, NoticeOutcome::Failed, {C::Mail, C::FailureHook}},
        {"good: the success hook, no mail", all, NoticeOutcome::Good, {C::SuccessHook}},
        {"good with on_success: mail too", allOnSuccess, NoticeOutcome::Good, {C::Mail, C::SuccessHook}},
        {"test: every channel", all, NoticeOutcome::Test, {C::Mail, C::SuccessHook, C::FailureHook}},
        {"mail only, failed", mailOnly, NoticeOutcome::Failed, {C::Mail}},
        {"mail only, good", mailOnly, NoticeOutcome::Good, {}},
        {"hooks only, failed", hooksOnly, NoticeOutcome::Failed, {C::FailureHook}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(noticeChannels(c.settings, c.outcome)), names(c.channels)) << c.what;
}

TEST_F(Notify, AFailedRunIsMailedToEveryRecipientInPortugueseOverStartTlsAndSmtps) {
    ASSERT_FALSE(certificate.cert.empty()) << "openssl could not make a certificate";
    // Lines no mail carries as they are: a long one, one that starts with a dot, blanks at
    // the end, "=" signs; and bytes that are no UTF-8 (a DOS file name).
    const std::string message = "A copia não foi feita: " + std::string(300, 'x') + " ção = 100% \n" +
                                ".DYX\\FIRM.DBF não abre  \n" + "Fim \xA2.";
    for (const auto tls : {SmtpServer::Tls::StartTls, SmtpServer::Tls::Implicit}) {
        SCOPED_TRACE(tls == SmtpServer::Tls::StartTls ? "STARTTLS" : "smtps");
        SmtpServer server(freshTestFolder("mail"), tls, certificate, login);
        ASSERT_TRUE(server.running()) << server.problem();
        const RunNotice notice = failedBackup(message);
        const auto results = sendNotice(mailTo(server), notice);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].problem, "");

        const auto mails = server.messages();
        ASSERT_EQ(mails.size(), 1u);
        const Kept& m = mails[0];
        EXPECT_EQ(m.at("defects"), "");
        EXPECT_EQ(m.at("mail-from"), "copias@example.pt");
        EXPECT_EQ(m.at("rcpt"), "suporte@example.pt\ngerencia@example.pt");
        EXPECT_EQ(m.at("header-to"), "suporte@example.pt, gerencia@example.pt");
        EXPECT_EQ(m.at("auth-login"), kUser);
        EXPECT_EQ(m.at("date-parses"), "yes") << m.at("date");
        EXPECT_NE(m.at("message-id").find("@example.pt>"), std::string::npos) << m.at("message-id");
        std::string type = m.at("content-type");
        std::transform(type.begin(), type.end(), type.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(type, "text/plain; charset=\"utf-8\"");
        EXPECT_EQ(m.at("transfer-encoding"), "quoted-printable");
        // No line of the mail longer than RFC 5322 would have it.
        const std::string& raw = m.at("raw");
        for (std::size_t from = 0, end; from < raw.size(); from = end + 1) {
            end = std::min(raw.find('\n', from), raw.size());
            EXPECT_LE(end - from, 79u) << raw.substr(from, end - from);
        }
        EXPECT_EQ(m.at("subject"), noticeSubject(notice));
        EXPECT_NE(m.at("subject").find("FALHOU: cópia de segurança de /srv/dyx"), std::string::npos);
        const std::string& body = m.at("body");
        EXPECT_NE(
            body.find("A cópia de segurança da pasta /srv/dyx, na máquina servidor-escritorio, FALHOU."),
            std::string::npos)
            << body;
        // The message whole, the byte that was no UTF-8 as the replacement character.
        EXPECT_NE(body.find(message.substr(0, message.size() - 2) + "\xEF\xBF\xBD."), std::string::npos)
            << body;
        EXPECT_NE(body.find("Pasta de trabalho: /srv/dyx"), std::string::npos) << body;
        // The password went to the server as the login, and nowhere else.
        EXPECT_EQ(m.at("password-in-cmdline"), "no");
        EXPECT_EQ(everything(m).find(kPassword), std::string::npos);
    }
}

TEST_F(Notify, TheServersCertificateAndNameAreChecked) {
    const Certificate otherName = makeSelfSignedCertificate(dir / "other", "DNS:outro.example.pt");
    ASSERT_FALSE(certificate.cert.empty() || otherName.cert.empty())
        << "openssl could not make a certificate";
    struct Case {
        const char* what;
        const Certificate& served;
        bool trusted; ///< smtp_ca_file names the served certificate
        bool goes;
    };
    const Case cases[] = {
        {"a certificate nobody vouches for", certificate, false, false},
        {"the office's own CA in smtp_ca_file", certificate, true, true},
        {"a trusted certificate for another name", otherName, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpServer server(freshTestFolder("mail"), SmtpServer::Tls::StartTls, c.served, login);
        ASSERT_TRUE(server.running()) << server.problem();
        NotifySettings s = mailTo(server);
        s.smtpCaFile = c.trusted ? c.served.cert : fs::path();
        const auto results = sendNotice(s, failedBackup());
        ASSERT_EQ(results.size(), 1u);
        if (c.goes) {
            EXPECT_EQ(results[0].problem, "");
        } else {
            EXPECT_NE(results[0].problem.find("certificado"), std::string::npos) << results[0].problem;
            EXPECT_EQ(results[0].problem.find('\n'), std::string::npos);
        }
        EXPECT_EQ(server.messages().size(), c.goes ? 1u : 0u);
    }
}

TEST_F(Notify, ALoginThatCannotBeUsedSendsNothingAndNeverShowsThePassword) {
    ASSERT_FALSE(certificate.cert.empty()) << "openssl could not make a certificate";
    SmtpServer server(freshTestFolder("mail"), SmtpServer::Tls::StartTls, certificate, login);
    ASSERT_TRUE(server.running()) << server.problem();
    const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
    const fs::path mine = dir / "mine.login";
    struct Case {
        const char* what;
        std::string text;
        fs::perms perms;
        std::string problemHas;
    };
    const Case cases[] = {
        {"others may read it", std::string(kUser) + "\n" + kPassword + "\n", owner | fs::perms::others_read,
         "chmod 600 " + mine.string()},
        {"its group may read it", std::string(kUser) + "\n" + kPassword + "\n", owner | fs::perms::group_read,
         "chmod 600 " + mine.string()},
        {"no password line", std::string(kUser) + "\n", owner, "segunda"},
        {"the wrong password", std::string(kUser) + "\n" + kPassword + "-antiga\n", owner, "recusou"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(mine, c.text, c.perms);
        NotifySettings s = mailTo(server);
        s.smtpLoginFile = mine;
        const auto results = sendNotice(s, failedBackup());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_NE(results[0].problem.find(c.problemHas), std::string::npos) << results[0].problem;
        EXPECT_EQ(results[0].problem.find(kPassword), std::string::npos) << results[0].problem;
    }
    EXPECT_TRUE(server.messages().empty());
}

TEST_F(Notify, WebhooksGetAfterAGoodRunAndPostJsonAfterAFailedOne) {
    HttpServer hooks(dir / "http");
    ASSERT_TRUE(hooks.running()) << hooks.problem();
    NotifySettings s;
    s.webhookSuccess = hooks.url("/ping/abc-123");
    s.webhookFailure = hooks.url("/ping/abc-123/fail?x=1");

    RunNotice good = failedBackup("Copia feita: C:\\DYX\\Baks\\20261213.ZIP (5000 bytes).");
    good.outcome = NoticeOutcome::Good;
    auto results = sendNotice(s, good);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].problem, "");
    // Quotes, backslashes, control characters, other scripts, and a byte that is no UTF-8.
    RunNotice failed = failedBackup("Não há \"espaço\" em C:\\DYX\\Baks\ttab\nlinha\x01 € \xFF fim");
    failed.kind = NoticeKind::OffsitePush;
    failed.folder = "/srv/dados \"da\" firma";
    results = sendNotice(s, failed);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].problem, "");

    const auto requests = hooks.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].at("method"), "GET");
    EXPECT_EQ(requests[0].at("path"), "/ping/abc-123");
    EXPECT_EQ(requests[0].at("body"), "");
    const Kept& post = requests[1];
    EXPECT_EQ(post.at("method"), "POST");
    EXPECT_EQ(post.at("path"), "/ping/abc-123/fail?x=1");
    EXPECT_EQ(post.at("content-type").rfind("application/json", 0), 0u) << post.at("content-type");
    ASSERT_EQ(post.count("json-error"), 0u) << post.at("json-error") << "\n" << post.at("body");
    EXPECT_EQ(post.at("json/status"), "failed");
    EXPECT_EQ(post.at("json/kind"), "offsite_push");
    EXPECT_EQ(post.at("json/message"),
              "Não há \"espaço\" em C:\\DYX\\Baks\ttab\nlinha\x01 € \xEF\xBF\xBD fim");
    EXPECT_EQ(post.at("json/host"), "servidor-escritorio");
    EXPECT_EQ(post.at("json/folder"), "/srv/dados \"da\" firma");
    const std::string& time = post.at("json/time");
    ASSERT_EQ(time.size(), 25u) << time;
    EXPECT_EQ(time[10], 'T') << time;
    EXPECT_TRUE(time[19] == '+' || time[19] == '-') << time;
}

TEST_F(Notify, AServerThatAnswersBadlyOrNeverIsReportedPerChannel) {
    HttpServer broken(dir / "http", 500);
    ASSERT_TRUE(broken.running()) << broken.problem();
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    const std::string hanging = "127.0.0.1:" + std::to_string(silent.port());

    NotifySettings s;
    s.smtpUrl = "smtp://" + hanging;
    s.mailFrom = "copias@example.pt";
    s.mailTo = {"suporte@example.pt"};
    s.webhookSuccess = "http://" + hanging + "/ok";
    s.webhookFailure = broken.url("/fail");
    // Short bounds: a server that never answers costs this much and no more.
    const NoticeLimits limits{std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                              std::chrono::milliseconds(2000)};
    RunNotice test = failedBackup("teste");
    test.outcome = NoticeOutcome::Test;
    test.kind = NoticeKind::Test;
    const auto results = sendNotice(s, test, limits);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].channel, NoticeChannel::Mail);
    EXPECT_NE(results[0].problem.find("não respondeu em 300 ms"), std::string::npos) << results[0].problem;
    EXPECT_EQ(results[1].channel, NoticeChannel::SuccessHook);
    EXPECT_NE(results[1].problem.find("não respondeu em 300 ms"), std::string::npos) << results[1].problem;
    EXPECT_EQ(results[2].channel, NoticeChannel::FailureHook);
    EXPECT_EQ(results[2].problem, "o servidor respondeu HTTP 500");
    EXPECT_EQ(broken.requests().size(), 1u);

    // Servers that all hang: once the notice's whole time is spent, the channels left are
    // not even tried.
    s.webhookFailure = "http://" + hanging + "/fail";
    const auto late = sendNotice(s, test, {limits.connect, limits.call, std::chrono::milliseconds(400)});
    ASSERT_EQ(late.size(), 3u);
    EXPECT_NE(late[0].problem.find("não respondeu"), std::string::npos) << late[0].problem;
    EXPECT_NE(late[2].problem.find("gastaram o tempo todo dos avisos (400 ms)"), std::string::npos)
        << late[2].problem;
}
