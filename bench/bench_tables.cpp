// Table engine figures on a generated table with three tags (character, numeric, date):
// opening and going to the top of a tag, walking a whole tag, seeking random keys,
// appending with every tag maintained. Each step runs in a child process of its own, so
// the peak resident memory printed with it is that step's alone.
//
//   bench_tables [RECORDS] [FOLDER]     defaults: 1000000, $TMPDIR/dyx-bench-tables
//
// The generated table is kept in FOLDER and reused by later runs of the same size.
#include "core/runtime_error.h"
#include "tables/rdd.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dyx;
namespace fs = std::filesystem;

namespace {

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The values of record r, the same in every run.
std::string nameOf(std::uint32_t r) {
    std::uint64_t h = mix(r);
    std::string s(12, 'A');
    for (auto& c : s) {
        c = static_cast<char>('A' + h % 26);
        h /= 26;
    }
    return s;
}
double amountOf(std::uint32_t r) {
    return static_cast<double>(mix(r + 7) % 1000000000ULL) / 100.0;
}
os::Date dayOf(std::uint32_t r) {
    return os::Date::fromDays(static_cast<std::int64_t>(mix(r + 13) % 30000) - 7305);
}

void appendRecord(std::uint32_t r) {
    while (!dbAppend()) {
    }
    FieldPut(1, nameOf(r));
    FieldPut(2, amountOf(r));
    FieldPut(3, dayOf(r));
}

// The resident memory that is the process's own, at the end of a step: the resident size
// less the pages of mapped files (a walk maps the table to read deletion marks; those pages
// are the system's file cache, shared and given back when memory is short).
double ownMemoryMiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "RssAnon: %lf kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb / 1024.0;
}

// Runs a step in a child process: its wall time, its peak resident memory and its own
// memory at the end.
void step(const char* name, const std::function<std::string()>& body) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const auto start = std::chrono::steady_clock::now();
        std::string note;
        try {
            note = body();
        } catch (const std::exception& e) {
            std::printf("%-44s FAILED: %s\n", name, e.what());
            _exit(1);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("%-44s %9.3f s   peak RSS %7.1f MiB (own %5.1f MiB)   %s\n", name, seconds,
                    ru.ru_maxrss / 1024.0, ownMemoryMiB(), note.c_str());
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint32_t records =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path folder =
        argc > 2 ? fs::path(argv[2]) : fs::path(tmp && *tmp ? tmp : "/tmp") / "dyx-bench-tables";
    fs::create_directories(folder);
    const fs::path base = folder / ("stock" + std::to_string(records));
    const std::string table = base.string() + ".dbf";
    const std::string work = (folder / "work.dbf").string();

    std::printf("Table engine, %u records, tags NAME (C 12), AMOUNT (N 12,2, descending), DAY (D)\n",
                records);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("%-44s %9s     peak RSS %7.1f MiB (own %5.1f MiB)\n", "(harness at rest)", "",
                self.ru_maxrss / 1024.0, ownMemoryMiB());
    if (!fs::exists(table) || !fs::exists(base.string() + ".cdx")) {
        fs::remove(table);
        fs::remove(base.string() + ".cdx");
        step("generate table and build three tags", [&] {
            dbCreate(table, {{"NAME", 'C', 12, 0}, {"AMOUNT", 'N', 12, 2}, {"DAY", 'D', 8, 0}});
            dbUseArea(true, "DBFCDX", table, "STOCK", false);
            for (std::uint32_t r = 1; r <= records; ++r)
                appendRecord(r);
            ordCreate("NAME", "name");
            ordCreate("AMOUNT", "amount", "", true);
            ordCreate("DAY", "day");
            dbCloseAll();
            return std::string("(setup)");
        });
    }

    step("open shared, go to the top of tag NAME", [&] {
        dbUseArea(true, "DBFCDX", table, "STOCK", true);
        ordSetFocus("NAME");
        dbGoTop();
        return "first key " + FieldGet(1).text();
    });
    for (const char* tag : {"NAME", "AMOUNT", "DAY"}) {
        const std::string title = std::string("walk tag ") + tag + " (shared)";
        step(title.c_str(), [&] {
            dbUseArea(true, "DBFCDX", table, "STOCK", true);
            ordSetFocus(tag);
            std::uint32_t n = 0;
            for (dbGoTop(); !Eof(); dbSkip())
                ++n;
            return std::to_string(n) + " records";
        });
    }
    step("walk tag NAME (exclusive)", [&] {
        dbUseArea(true, "DBFCDX", table, "STOCK", false);
        ordSetFocus("NAME");
        std::uint32_t n = 0;
        for (dbGoTop(); !Eof(); dbSkip())
            ++n;
        return std::to_string(n) + " records";
    });
    step("seek 100,000 random keys in tag NAME", [&] {
        dbUseArea(true, "DBFCDX", table, "STOCK", true);
        ordSetFocus("NAME");
        std::uint32_t missed = 0;
        for (std::uint32_t i = 0; i < 100000; ++i) {
            const std::uint32_t r = static_cast<std::uint32_t>(mix(i + 99) % records) + 1;
            if (!dbSeek(nameOf(r)))
                ++missed;
        }
        return std::to_string(missed) + " missed";
    });
    for (const char* ext : {".dbf", ".cdx"})
        fs::copy_file(base.string() + ext, (folder / "work").string() + ext,
                      fs::copy_options::overwrite_existing);
    step("append 100,000 records, three tags (shared)", [&] {
        dbUseArea(true, "DBFCDX", work, "WORK", true);
        for (std::uint32_t r = records + 1; r <= records + 100000; ++r) {
            appendRecord(r);
            dbUnlock();
        }
        dbCloseAll();
        dbUseArea(true, "DBFCDX", work, "WORK", true);
        return std::to_string(LastRec()) + " records after";
    });
    fs::remove(work);
    fs::remove((folder / "work.cdx").string());
    return 0;
}
