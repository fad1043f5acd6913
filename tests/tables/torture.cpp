/*
 * Drives many processes against one shared DBFCDX table, then checks what they left. makeTable
 * builds a table with four tags. runWorker performs a seeded random mix of record, append and
 * table-locked increments, seeks, walks and reads, and writes one log line per increment. Each
 * increment stores counter+1 plus a text, date, deletion mark and memo derived only from the
 * worker id and its sequence number, so a line "record counter worker seq" fixes the whole record.
 * check requires that each record's logged counters are exactly 1..n and that its fields equal the
 * last increment. It also runs the table checker and can pass the expected values to the Python
 * readers.
 */
#include "tests/tables/torture.h"

#include "core/runtime_error.h"
#include "tables/rdd.h"
#include "tables/table_check.h"
#include "tables/table_error.h"
#include "tests/tables/expected_table.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so that python3 inherits this process's environment.
extern char** environ;

namespace dyx::test::torture {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The tag names in the order makeTable creates them; Worker addresses them as orders 1 to 4.
constexpr const char* kTags[] = {"TXT", "CNTX", "DAYD", "LIVE"};

// Scrambles 64 bits by adding a constant and then two xor-shift-multiply rounds. It serves both as
// each worker's generator step and as the hash of (worker, seq).
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// What one increment writes besides the counter, fixed by who made it and when, so the
// logs need to hold no more than the record, the counter and these two numbers. Worker 0
// is the table as it was made.
struct Change {
    std::string text;
    os::Date day;
    bool deleted = false;
    std::string memo;
};

Change changeOf(int worker, std::uint64_t seq) {
    // The worker id is shifted 40 bits up before the xor, so different workers' sequence numbers
    // hash from different inputs.
    std::uint64_t h = mix(static_cast<std::uint64_t>(worker) << 40 ^ seq);
    Change c;
    for (int i = 0; i < 16; ++i, h = mix(h))
        c.text += static_cast<char>((h & 32 ? 'a' : 'A') + h % 26);
    c.day = os::Date::fromDays(static_cast<std::int64_t>(h % 20000) + 3000);
    // Worker 0 never deletes, so a newly made table has every record live; other workers delete
    // about one change in four.
    c.deleted = worker != 0 && (h >> 40) % 4 == 0;
    // The memo begins with the worker and sequence number, followed by 0 to 299 copies of one
    // letter.
    c.memo = "w" + std::to_string(worker) + "s" + std::to_string(seq) + ":" +
             std::string((h >> 20) % 300, static_cast<char>('a' + (h >> 12) % 26));
    return c;
}

// Writes CNT, TXT, DAY and NOTE, and sets or clears the deletion mark, so a record's mark always
// matches its last change.
void put(const Change& c, double counter) {
    FieldPut(1, counter);
    FieldPut(2, c.text);
    FieldPut(3, c.day);
    if (c.deleted)
        dbDelete();
    else
        dbRecall();
    FieldPut(4, c.memo);
}

// Removes the trailing spaces that C(20) adds to the 16-letter text.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A lock another worker holds is let go within one short operation: waited for, not an
// error, but a lock that never comes is one.
template <class F> void waitFor(F&& tryIt, const char* what) {
    // Polls every 20 µs and throws after 30 s; runWorker counts that throw as an error.
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    while (!tryIt()) {
        if (Clock::now() > giveUp)
            throw std::runtime_error(std::string(what) + " never came");
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

class Worker {
public:
    Worker(int id, std::uint64_t seed, std::ostream& log)
        : id_(id), rng_(mix(seed ^ (std::uint64_t(id) << 32))), log_(log) {}

    void operation() {
        // kind 0..99 splits into 30% updates, 8% appends, 5% table-locked changes, 20% seeks, 15%
        // walks and 22% reads.
        const unsigned kind = next() % 100;
        if (kind < 30)
            update();
        else if (kind < 38)
            append();
        else if (kind < 43)
            changeUnderTableLock();
        else if (kind < 63)
            seekEveryTag();
        else if (kind < 78)
            walk();
        else
            read();
    }

private:
    std::uint64_t next() { return rng_ = mix(rng_); }
    // LastRec is read again on each call, so records other workers appended can be picked too.
    std::uint32_t anyRecord() { return static_cast<std::uint32_t>(next() % LastRec()) + 1; }

    // Reads the counter of the current (locked) record and writes counter + 1 with a new
    // text, date, mark and memo; gives the log line.
    std::string increment() {
        // The counter read under the lock is the basis. A lost update would log the same counter
        // twice, which check reports.
        const double counter = FieldGet(1).number() + 1;
        ++seq_;
        put(changeOf(id_, seq_), counter);
        return std::to_string(RecNo()) + " " + std::to_string(static_cast<std::uint64_t>(counter)) + " " +
               std::to_string(id_) + " " + std::to_string(seq_) + "\n";
    }

    void update() {
        dbGoto(anyRecord());
        waitFor([] { return RLock(); }, "record lock");
        const std::string line = increment();
        // The log line is written only after the unlock, so lines in one log need not be in
        // counter order; check sorts them.
        dbUnlock();
        log_ << line;
    }

    void append() {
        // A new record is blank, so its first increment writes counter 1.
        waitFor([] { return dbAppend(); }, "append");
        const std::string line = increment();
        dbUnlock();
        log_ << line;
    }

    void changeUnderTableLock() {
        waitFor([] { return FLock(); }, "table lock");
        std::string lines;
        // Three increments under one file lock. The same record can be picked twice and then gets
        // two consecutive counters.
        for (int i = 0; i < 3; ++i) {
            dbGoto(anyRecord());
            lines += increment();
        }
        dbUnlock();
        log_ << lines;
    }

    // Draws a key of the tag's type. Tag 2 (CNTX) is a number 0..1999, tag 3 (DAYD) is a date in
    // changeOf's range, and the others are two letters. For tag 4 (LIVE, unlike UPPER(TXT)), the
    // second letter may be lower case.
    Value anyKey(int tag) {
        switch (tag) {
        case 2:
            return static_cast<double>(next() % 2000);
        case 3:
            return os::Date::fromDays(static_cast<std::int64_t>(next() % 20000) + 3000);
        default: {
            const std::uint64_t h = next();
            std::string k(2, 'A');
            k[0] = static_cast<char>('A' + h % 26);
            k[1] = static_cast<char>((tag == 4 && (h & 64) ? 'a' : 'A') + (h >> 8) % 26);
            return k;
        }
        }
    }

    void seekEveryTag() {
        for (int tag = 1; tag <= 4; ++tag) {
            ordSetFocus(tag);
            if (dbSeek(anyKey(tag)))
                FieldGet(2);
        }
        ordSetFocus(0);
    }

    void walk() {
        const int tag = static_cast<int>(next() % 4) + 1;
        ordSetFocus(tag);
        const bool forward = next() & 1;
        // Soft seek; when it finds no exact key and the walk is forward, the walk starts from the
        // top. Then up to 40 skips, stopping at either end.
        if (!dbSeek(anyKey(tag), true) && forward)
            dbGoTop();
        for (int i = 0; i < 40 && !Eof() && !Bof(); ++i)
            dbSkip(forward ? 1 : -1);
        ordSetFocus(0);
    }

    void read() {
        dbGoto(anyRecord());
        for (int f = 1; f <= 4; ++f)
            FieldGet(f);
    }

    int id_;
    std::uint64_t rng_;
    std::uint64_t seq_ = 0;
    std::ostream& log_;
};

// Takes the values by copy because nth_element reorders them. The index is p*(n-1) truncated; for
// example, 1000 values at p = 0.99 give index 989.
double percentile(std::vector<float> values, double p) {
    if (values.empty())
        return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// Runs python3 on the round-trip script; gives its exit status and what it printed.
std::pair<int, std::string> runReaders(const std::string& script, const fs::path& folder) {
    const fs::path out = folder / "readers.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to readers.txt, created or truncated.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error is made a copy of standard output, so both land in the same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string python = "/usr/bin/python3", verb = "check", dir = folder.string(), s = script;
    char* argv[] = {python.data(), s.data(), verb.data(), dir.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {-1, "python3 did not start"};
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // A process that did not exit normally gives status -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

// One log line without its record number, which is the key in readLogs' map.
struct Increment {
    std::uint64_t counter;
    int worker;
    std::uint64_t seq;
};

// The increments of every record, from every log.
std::map<std::uint32_t, std::vector<Increment>> readLogs(const std::vector<fs::path>& logs,
                                                         std::vector<std::string>& problems) {
    std::map<std::uint32_t, std::vector<Increment>> byRecord;
    for (const auto& log : logs) {
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            // Skips blank lines and the "#" figures and "!" error lines that runWorker appends.
            if (line.empty() || line[0] == '#' || line[0] == '!')
                continue;
            std::istringstream fields(line);
            std::uint32_t recno = 0;
            Increment inc{};
            // A line that does not parse becomes a problem and reading goes on.
            if (!(fields >> recno >> inc.counter >> inc.worker >> inc.seq))
                problems.push_back(log.filename().string() + ": linha ilegível: " + line);
            else
                byRecord[recno].push_back(inc);
        }
    }
    return byRecord;
}

} // namespace

void makeTable(const fs::path& table, std::uint32_t records) {
    // Removes the table and its .cdx and .fpt companions so dbCreate starts fresh.
    fs::remove(table);
    fs::remove(fs::path(table).replace_extension(".cdx"));
    fs::remove(fs::path(table).replace_extension(".fpt"));
    dbCreate(table.string(),
             {{"CNT", 'N', 10, 0}, {"TXT", 'C', 20, 0}, {"DAY", 'D', 8, 0}, {"NOTE", 'M', 10, 0}});
    dbUseArea(true, "DBFCDX", table.string(), "T", false);
    for (std::uint32_t r = 1; r <= records; ++r) {
        dbAppend();
        // Original record r is change (0, r) with counter 0, which check expects for records no
        // increment touched.
        put(changeOf(0, r), 0);
    }
    ordCreate("TXT", "UPPER(TXT)");
    // The key changes on every increment, so each update moves the record within this tag.
    ordCreate("CNTX", "CNT*7+RECNO()");
    // The fourth argument true makes DAYD descending.
    ordCreate("DAYD", "DAY", {}, true);
    // Only live records are in LIVE, so every change of the deletion mark adds a record to this
    // tag or removes it.
    ordCreate("LIVE", "TXT", ".NOT. DELETED()");
    dbCloseArea();
}

WorkerFigures runWorker(const fs::path& table, int worker, std::uint64_t seed, std::uint64_t ops,
                        const fs::path& log) {
    std::ofstream out(log, std::ios::trunc);
    WorkerFigures f;
    // Counts append-lock refusals and then lets the default behaviour go on.
    setErrorHandler([&](const ErrorRecord& rec) {
        if (rec.subCode == tables::subcode::kAppendLock)
            ++f.appendRefusals;
        return ErrorOutcome::Default;
    });
    if (!dbUseArea(true, "DBFCDX", table.string(), "T", true))
        throw std::runtime_error("the table did not open");
    Worker w(worker, seed, out);
    std::vector<float> latencies;
    latencies.reserve(ops);
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < ops; ++i) {
        const auto t0 = Clock::now();
        try {
            w.operation();
        } catch (const std::exception& e) {
            // Any exception counts, and the first five messages are kept. Unlocking and resetting
            // the order keeps a half-done operation from leaving a lock or focus for the next one;
            // a failure in that cleanup is ignored.
            ++f.errors;
            if (f.firstErrors.size() < 5)
                f.firstErrors.push_back(e.what());
            try {
                dbUnlock();
                ordSetFocus(0);
            } catch (const std::exception&) {
            }
        }
        // Every operation's time is recorded, including failed ones.
        latencies.push_back(std::chrono::duration<float, std::milli>(Clock::now() - t0).count());
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.ops = ops;
    f.p99Ms = percentile(latencies, 0.99);
    f.longestMs = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    dbCloseArea();
    setErrorHandler(nullptr);
    // The summary "# ops errors appendRefusals seconds p99 longest" and the "! " lines go after
    // the increments; readFigures reads them back.
    out << "# " << f.ops << " " << f.errors << " " << f.appendRefusals << " " << f.seconds << " " << f.p99Ms
        << " " << f.longestMs << "\n";
    for (const auto& e : f.firstErrors)
        out << "! " << e << "\n";
    return f;
}

WorkerFigures readFigures(const fs::path& log) {
    WorkerFigures f;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // Parses the fields of the "# " summary; the last such line wins.
        if (line.rfind("# ", 0) == 0)
            std::istringstream(line.substr(2)) >> f.ops >> f.errors >> f.appendRefusals >> f.seconds >>
                f.p99Ms >> f.longestMs;
        else if (line.rfind("! ", 0) == 0)
            f.firstErrors.push_back(line.substr(2));
    }
    return f;
}

CheckResult check(const fs::path& table, std::uint32_t initialRecords, const std::vector<fs::path>& logs,
                  const std::string& roundTripScript) {
    CheckResult result;
    auto& problems = result.problems;
    const auto byRecord = readLogs(logs, problems);
    if (!dbUseArea(true, "DBFCDX", table.string(), "CHECK", true, true)) {
        problems.push_back("a tabela não abriu");
        return result;
    }
    // The structural check's problems and the items it could not check are both reported.
    const auto tableCheck = tables::checkTable(*tables::workAreas().current());
    for (const auto& p : tableCheck.problems)
        problems.push_back(tables::describe(p));
    for (const auto& p : tableCheck.notChecked)
        problems.push_back("não verificado: " + tables::describe(p));

    result.records = LastRec();
    ExpectedTable expected{table.filename().string(), {}, {}};
    for (std::uint32_t r = 1; r <= result.records; ++r) {
        const std::string at = "registo " + std::to_string(r) + ": ";
        std::vector<Increment> incs;
        if (const auto it = byRecord.find(r); it != byRecord.end())
            incs = it->second;
        // Sorted by counter, n increments must read 1..n. For example, 1, 2, 2, 4 reports only the
        // third place (2 where 3 belongs).
        std::sort(incs.begin(), incs.end(),
                  [](const Increment& a, const Increment& b) { return a.counter < b.counter; });
        result.increments += incs.size();
        for (std::size_t i = 0; i < incs.size(); ++i)
            if (incs[i].counter != i + 1)
                problems.push_back(at + "incremento " + std::to_string(incs[i].counter) + " no lugar do " +
                                   std::to_string(i + 1) + " (perdido ou repetido)");
        // An appended record always gets its first increment, so a record past the initial count
        // with no log line was never logged.
        if (r > initialRecords && incs.empty())
            problems.push_back(at + "acrescentado sem registo no diário");
        // The expected content comes from the highest counter's increment, or from change (0, r)
        // for a record never incremented.
        const Change want = incs.empty() ? changeOf(0, r) : changeOf(incs.back().worker, incs.back().seq);
        dbGoto(r);
        const auto counter = static_cast<std::uint64_t>(FieldGet(1).number());
        // The stored counter must equal the number of logged increments.
        if (counter != incs.size())
            problems.push_back(at + "contador " + std::to_string(counter) + ", " +
                               std::to_string(incs.size()) + " incrementos no diário");
        if (rtrim(FieldGet(2).text()) != want.text || FieldGet(3).date() != want.day ||
            Deleted() != want.deleted || FieldGet(4).text() != want.memo)
            problems.push_back(at + "texto, data, marca ou memo não são os do último incremento");
        expected.records.push_back({{"CNT", {'N', std::to_string(incs.size())}},
                                    {"TXT", {'C', hexOf(want.text)}},
                                    {"DAY", {'D', want.day.toDtos()}},
                                    {"NOTE", {'M', hexOf(want.memo)}}});
        if (want.deleted)
            expected.deleted.push_back(r);
    }
    // byRecord is ordered by record number, so rbegin is the highest record any log names.
    if (!byRecord.empty() && byRecord.rbegin()->first > result.records)
        problems.push_back("o diário fala do registo " + std::to_string(byRecord.rbegin()->first) +
                           ", para lá do fim da tabela");
    dbCloseArea();

    // The reader comparison is skipped when no script is given or python3 is absent.
    if (!roundTripScript.empty() && fs::exists("/usr/bin/python3")) {
        writeExpected(table.parent_path() / "expected.json", {expected});
        const auto [status, output] = runReaders(roundTripScript, table.parent_path());
        // Keeps the first 2000 characters of the readers' output.
        if (status != 0)
            problems.push_back("python3-dbf / dbfread: " + output.substr(0, 2000));
    }
    return result;
}

} // namespace dyx::test::torture
