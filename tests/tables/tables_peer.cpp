// The other workstation of the table tests and of the shared-helper tests: holds tables
// and locks on command, working on them as the program does, and dies on command in the
// middle of a write, as a crashed workstation does. One command per line on stdin, one
// answer per line on stdout.
#include "core/runtime_error.h"
#include "tables/rdd.h"
#include "tables/write_faults.h"
#include "tests/tables/torture.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace dyx;

namespace {

std::string answer(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    if (cmd == "use") {
        std::string file, mode, alias;
        in >> file >> mode >> alias;
        if (dbUseArea(true, "DBFCDX", file, alias, mode == "shared"))
            return "ok";
        return NETERR() ? "refused" : "failed";
    }
    if (cmd == "select") {
        std::string alias;
        in >> alias;
        return flag(dbSelectArea(alias));
    }
    if (cmd == "goto") {
        std::uint32_t n = 0;
        in >> n;
        return dbGoto(n) ? "ok" : "failed";
    }
    if (cmd == "rlock")
        return flag(RLock());
    if (cmd == "flock")
        return flag(FLock());
    if (cmd == "unlock") {
        dbUnlock();
        return "ok";
    }
    if (cmd == "append") {
        const bool ok = dbAppend();
        return flag(ok) + " " + std::to_string(ok ? RecNo() : 0) + " " + flag(NETERR());
    }
    if (cmd == "lastrec")
        return std::to_string(LastRec());
    if (cmd == "close") {
        // "close ALIAS" closes that alias's area; a bare "close" the current one.
        std::string alias;
        if (!(in >> alias))
            dbCloseArea();
        else if (const int area = Select(alias))
            tables::workAreas().close(area);
        return "ok";
    }
    if (cmd == "appendmany") {
        // Appends n records whose CODE is the prefix and a running number.
        int n = 0;
        std::string prefix;
        in >> n >> prefix;
        for (int i = 0; i < n; ++i) {
            while (!dbAppend()) {
            }
            FieldPut(1, prefix + std::to_string(i));
            dbUnlock();
        }
        return "done";
    }
    if (cmd == "appenduntil") {
        // Appends records until the named file exists; answers how many it appended.
        std::string stop;
        in >> stop;
        int n = 0;
        while (!std::filesystem::exists(stop)) {
            while (!dbAppend()) {
            }
            FieldPut(1, "P" + std::to_string(n++));
            dbUnlock();
        }
        return std::to_string(n);
    }
    if (cmd == "walkuntil") {
        // "walkuntil TAG STOPFILE": walks the tag from end to end, over and over, until the
        // file exists; answers how many steps it made.
        std::string tag, stop;
        in >> tag >> stop;
        ordSetFocus(tag);
        long steps = 0;
        while (!std::filesystem::exists(stop))
            for (dbGoTop(); !Eof() && (steps % 256 || !std::filesystem::exists(stop)); dbSkip())
                ++steps;
        return std::to_string(steps);
    }
    if (cmd == "torture") {
        // "torture TABLE WORKER SEED OPS LOG": random operations as one of many workers,
        // every increment logged; answers the operations and the errors.
        std::string table, log;
        int worker = 0;
        std::uint64_t seed = 0, ops = 0;
        in >> table >> worker >> seed >> ops >> log;
        const auto f = test::torture::runWorker(table, worker, seed, ops, log);
        return "done " + std::to_string(f.ops) + " " + std::to_string(f.errors);
    }
    if (cmd == "stopat") {
        // "stopat STEP [TAG]": the process ends, with status 3 and nothing flushed or
        // unlocked, when a write reaches that step (for that tag only, when one is named).
        static const std::map<std::string, tables::WriteStep> steps{
            {"record-written", tables::WriteStep::RecordWritten},
            {"record-appended", tables::WriteStep::RecordAppended},
            {"tag-written", tables::WriteStep::TagWritten},
            {"split-new-page", tables::WriteStep::SplitNewPage},
            {"split-neighbour", tables::WriteStep::SplitNeighbour},
            {"split-old-page", tables::WriteStep::SplitOldPage}};
        std::string step, tag;
        in >> step >> tag;
        const auto it = steps.find(step);
        if (it == steps.end())
            return "unknown step " + step;
        tables::setWriteFaultHook([want = it->second, tag](tables::WriteStep s, std::string_view t) {
            if (s == want && (tag.empty() || t == tag))
                _exit(3);
        });
        return "ok";
    }
    if (cmd == "put") {
        // "put FIELD TEXT" into the current record.
        std::string field, text;
        in >> field >> text;
        FieldPut(FieldPos(field), text);
        return "ok";
    }
    if (cmd == "renamemany") {
        // "renamemany N PREFIX": field 1 of records 1 to N becomes PREFIX and the record's
        // four-digit number. Before each write a line "writing R" goes out, so that a test
        // that stopped the process at a step of a write knows which record it was.
        int n = 0;
        std::string prefix;
        in >> n >> prefix;
        for (int r = 1; r <= n; ++r) {
            std::cout << "writing " << r << std::endl;
            dbGoto(static_cast<std::uint32_t>(r));
            while (!RLock()) {
            }
            char number[16];
            std::snprintf(number, sizeof number, "%04d", r);
            FieldPut(1, prefix + number);
            dbUnlock();
        }
        return "done";
    }
    if (cmd == "rewrite") {
        // Rewrites every field of record r, n times, all 'A' then all 'B'.
        std::uint32_t r = 0;
        int n = 0;
        in >> r >> n;
        for (int i = 0; i < n; ++i) {
            dbGoto(r);
            while (!RLock()) {
            }
            for (int f = 1; f <= FCount(); ++f)
                FieldPut(f, std::string(1000, i % 2 ? 'B' : 'A'));
            dbUnlock();
        }
        return "done";
    }
    return "unknown " + cmd;
}

} // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        try {
            std::cout << answer(line) << std::endl;
        } catch (const std::exception& e) {
            std::cout << "error " << e.what() << std::endl;
        }
    }
    dbCloseAll();
    return 0;
}
