#include "table_helpers/net_helpers.h"

#include "core/cp1252.h"
#include "core/runtime_error.h"
#include "os/clock.h"
#include "os/win_path.h"
#include "support/kit.h"
#include "support/messages.h"
#include "support/shared_settings.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"

#include <chrono>
#include <filesystem>

namespace dyx {

namespace {

// Every try that another process refused is followed by this pause.
constexpr double kPause = 0.2;

// Upper case as the program's code page has it.
std::string upper(const std::string& text) {
    return upperCp1252Text(text);
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A path on a server ("\\SERVER\..."), whose existence is left to the open to find out.
bool isNetworkPath(const std::string& name) {
    return name.rfind("\\\\", 0) == 0;
}

bool fileExists(const std::string& name) {
    const auto host = os::toHostPath(name);
    std::error_code ec;
    return host && std::filesystem::is_regular_file(*host, ec);
}

// The area of an alias; no area has an empty alias.
int areaOf(const std::string& alias) {
    return alias.empty() ? 0 : tables::workAreas().areaOf(alias);
}

void closeArea(int area) {
    tables::workAreas().close(area);
}

// An order argument: a number, or a tag name.
bool noOrder(const Value& order) {
    return order.isNumber() && order.number() == 0;
}

void setOrder(const Value& order) {
    if (order.isText())
        ordSetFocus(order.text());
    else if (order.isNumber())
        ordSetFocus(static_cast<int>(order.number()));
}

void pause(double seconds) {
    SYSWAIT(seconds);
}

// The wait window of a try without end: it stays for its seconds, the windows painted.
void waitWindow(const std::string& text, double seconds) {
    MSGRUN(text, "Aguarde por favor ...", [seconds](WaitWindow&) { SYSWAIT(seconds); });
}

// How long the tries of an open go on, on the steady clock: a wait of 0 never ends.
class Deadline {
public:
    explicit Deadline(double seconds) : forever_(seconds == 0) { extend(seconds); }
    bool forever() const { return forever_; }
    bool passed() const { return !forever_ && os::clock().steadyNow() >= at_; }
    void extend(double seconds) {
        at_ = os::clock().steadyNow() +
              std::chrono::duration_cast<os::Clock::Steady::duration>(std::chrono::duration<double>(seconds));
    }

private:
    bool forever_;
    os::Clock::Steady at_{};
};

// The lock and append family: one try at once, then tries with pauses while the wait
// lasts, then the question; a wait of 0 tries without end. `attempt` gives true on
// success, false when refused, and nothing when the operation failed otherwise (the
// error handler has already spoken, so trying again would only repeat it).
template <class Attempt>
bool tryWithPauses(double wait, const Attempt& attempt, const std::string& question) {
    const auto once = attempt();
    if (!once.has_value() || *once)
        return once.value_or(false);
    if (wait == 0) {
        for (;;) {
            const auto ok = attempt();
            if (!ok.has_value() || *ok)
                return ok.value_or(false);
            pause(kPause);
        }
    }
    // The remaining wait counts down in steps of 0.2 in binary floating point, as it
    // always has: a wait of 2 gives eleven more tries, not ten.
    double remaining = wait;
    for (;;) {
        while (remaining > 0) {
            const auto ok = attempt();
            if (!ok.has_value() || *ok)
                return ok.value_or(false);
            pause(kPause);
            remaining -= kPause;
        }
        if (!MSGYESNO(question))
            return false;
        remaining = 2;
    }
}

// Deleted records are shown only inside NEW_REC; whatever happens there, they are hidden
// again when it ends.
struct ShowDeleted {
    ShowDeleted() { tables::engineSettings().deletedHidden = false; }
    ~ShowDeleted() { hide(); }
    void hide() { tables::engineSettings().deletedHidden = true; }
};

} // namespace

std::string TRUE_ALIAS(const std::string& file) {
    std::string name = file;
    if (const auto colon = name.rfind(':'); colon != std::string::npos)
        name = name.substr(colon + 1);
    if (const auto slash = name.rfind('\\'); slash != std::string::npos)
        name = name.substr(slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name = name.substr(0, dot);
    return name;
}

bool NET_USE(const std::string& file, std::optional<bool> exclusive, double wait, const std::string& driver,
             const std::string& alias) {
    const bool openExclusive = exclusive.value_or(shared().SHARED);
    Deadline deadline(wait);
    std::string name = file;
    if (upper(name).find(".DBF") == std::string::npos)
        name += ".DBF";
    const std::string theAlias = alias.empty() ? TRUE_ALIAS(file) : alias;

    if (const int holder = areaOf(theAlias))
        closeArea(holder);
    dbSelectArea(0);

    if (!isNetworkPath(name) && !fileExists(name)) {
        MSGSTOP("O ficheiro " + upper(TRUE_ALIAS(name)) + " não foi encontrado !", " " + upper(name));
        return false;
    }

    for (;;) {
        while (deadline.forever() || !deadline.passed()) {
            if (dbUseArea(false, driver, name, theAlias, !openExclusive, false))
                return true;
            if (!NETERR())
                return false;
            if (deadline.forever()) {
                waitWindow("O ficheiro " + upper(theAlias) + " está bloqueado por outro utilizador.", 3);
                pause(kPause);
            }
            pause(kPause);
        }
        if (!MSGYESNO("O ficheiro " + upper(theAlias) +
                      ".DBF está bloqueado por outro utilizador.\r\n\r\n   Tenta novamente ?"))
            return false;
        deadline.extend(2);
    }
}

bool USE_FILE(const std::string& file, const std::string& alias, const Value& order, bool shared, double wait,
              const std::string& driver, bool noRetry) {
    const std::string theAlias = alias.empty() ? TRUE_ALIAS(file) : alias;
    const std::string name = upper(file);
    const bool hasExtension = endsWith(name, ".DBF");
    const std::string table = hasExtension ? name : name + ".DBF";
    // Only the table's own extension changes: a folder named like a table stays as it is.
    const std::string index = (hasExtension ? name.substr(0, name.size() - 4) : name) + ".CDX";
    Deadline deadline(wait);

    if (shared) {
        if (const int open = areaOf(theAlias)) {
            dbSelectArea(open);
            if (!noOrder(order))
                setOrder(order);
            dbGoTop();
            if (!(LastRec() > 0 && !Eof() && RecNo() > 0))
                return true;
            // A probe: the area is sound when its top record can be locked.
            if (RLock()) {
                dbUnlock();
                dbSkip(0);
                return true;
            }
        }
    }

    if (const int open = areaOf(theAlias))
        closeArea(open);
    if (!isNetworkPath(table) && !fileExists(table)) {
        MSGSTOP("O ficheiro " + table + " não foi encontrado !");
        return false;
    }

    for (;;) {
        while (deadline.forever() || !deadline.passed()) {
            if (dbUseArea(true, driver, table, theAlias, shared, false)) {
                if (!noOrder(order)) {
                    ordListClear();
                    ordListAdd(index);
                    setOrder(order);
                }
                dbGoTop();
                return true;
            }
            if (!NETERR() || noRetry)
                return false;
            if (deadline.forever()) {
                waitWindow("O ficheiro " + table + " está bloqueado por outro utilizador.", 2);
                pause(kPause);
            }
            pause(kPause);
        }
        if (!MSGYESNO(
                "O ficheiro \"" + table +
                    "\" encontra-se bloqueado\r\npor outro utilizador ou processo.\r\n\r\n"
                    "Certifique-se de que o programa não está a ser usado\r\npor mais nenhum utilizador e "
                    "repita a operação.\r\n\r\n     Deseja tentar novamente a operação ?",
                " Erro de acesso: " + theAlias))
            return false;
        deadline.extend(1);
    }
}

int NUSE_FILE(const std::string& file, const std::string& alias, const Value& order, bool shared, double wait,
              const std::string& driver) {
    return USE_FILE(file, alias, order, shared, wait, driver) ? 1 : 0;
}

bool CLOSE_FILE(const std::string& alias) {
    const int area = areaOf(alias);
    if (!area)
        return false;
    closeArea(area);
    return true;
}

namespace {
void commitAll() {
    dbCommitAll();
    SYSREFRESH();
}
} // namespace

void CLOSE_ALL(const std::string& keep, bool commit, const std::string& keep2) {
    const std::string kept = "/" + upper(keep) + "/" + upper(keep2) + "/";
    if (kept == "///") {
        dbCloseAll();
    } else {
        // Any alias that occurs in the kept text stays: "NET" as well as "NET_CTR".
        for (int area = 1; area <= 100; ++area) {
            const std::string a = upper(Alias(area));
            if (!a.empty() && kept.find(a) == std::string::npos)
                closeArea(area);
        }
    }
    if (commit)
        commitAll();
}

void CLOSE_LIKE(const std::string& prefix, bool commit) {
    const std::string p = upper(prefix);
    for (int area = 1; area <= 100; ++area) {
        const std::string a = upper(Alias(area));
        if (!a.empty() && a.compare(0, p.size(), p) == 0)
            closeArea(area);
    }
    if (commit)
        commitAll();
}

bool REC_LOCK(double wait) {
    return tryWithPauses(
        wait, [] { return std::optional<bool>(RLock()); },
        "Registo em uso por outro utilizador.\r\n\r\n   Tenta novamente ?");
}

bool FILE_LOCK(double wait) {
    return tryWithPauses(
        wait, [] { return std::optional<bool>(FLock()); },
        "O ficheiro '" + Alias() + ".DBF' está bloqueado por outro utilizador.\r\n\r\n   Tenta novamente ?");
}

bool ADD_REC(double wait) {
    return tryWithPauses(
        wait,
        []() -> std::optional<bool> {
            if (dbAppend())
                return true;
            // Refused by another process, or an error the user chose to let go on.
            return NETERR() ? std::optional<bool>(false) : std::nullopt;
        },
        "Inserção de registos bloqueada por outro utilizador.\r\n\r\n   Tenta novamente ?");
}

bool NEW_REC(double wait) {
    const int order = IndexOrd();
    ShowDeleted showing;
    ordSetFocus(std::string("apagados"));
    dbGoTop();
    if (Deleted() && !Eof()) {
        std::uint32_t recalled = 0;
        if (REC_LOCK(wait)) {
            dbRecall();
            recalled = RecNo();
        }
        showing.hide();
        ordSetFocus(order);
        if (!recalled)
            return false;
        if (RecNo() != recalled) {
            dbGoto(recalled);
            return REC_LOCK(wait);
        }
        return true;
    }
    showing.hide();
    ordSetFocus(order);
    return ADD_REC(wait);
}

bool SEL_FILE(const std::string& alias, const std::optional<Value>& order) {
    const int area = areaOf(alias);
    if (!area)
        return false;
    dbSelectArea(area);
    if (order)
        setOrder(*order);
    return true;
}

bool SEL_ALIAS(const std::string& alias) {
    if (Alias() != upper(alias))
        return SEL_FILE(upper(alias));
    return true;
}

void ZSELECT(int area) {
    dbSelectArea(area);
}
void ZSELECT(const std::string& alias) {
    dbSelectArea(alias);
}

} // namespace dyx
