// dyxdbf: looks inside a table, its memos and its indexes, for the team and for support.
//
//   dyxdbf info FILE        header, fields and tags (name, key, FOR, flags, key count)
//   dyxdbf order FILE TAG   record numbers in the tag's order, one per line
//   dyxdbf dump FILE        every record: deleted mark and fields, memo texts included
//   dyxdbf check FILE       the table, its memos and every tag of its structural index:
//                           one line per problem, naming the tag and the record
//   dyxdbf reindex FILE     rebuilds every tag of the structural index from the records
//
// FILE is a host path. The table is opened shared and read-only, so it can be looked at
// while the program and other workstations use it; reindex alone opens it exclusively
// and refuses while anyone else has it open. Exit status 0, 1 when the file is damaged
// or cannot be read (check: when it found a problem; reindex: when it was refused or
// failed, the old index left as it was), 2 for a wrong command line.
#include "core/runtime_error.h"
#include "tables/engine_settings.h"
#include "tables/field_codec.h"
#include "tables/reindex.h"
#include "tables/table_check.h"
#include "tables/table_error.h"
#include "tables/work_area.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

using namespace dyx;
using namespace dyx::tables;

namespace {

int usage() {
    std::cerr << "usage: dyxdbf info FILE | dyxdbf order FILE TAG | dyxdbf dump FILE | dyxdbf check FILE | "
                 "dyxdbf reindex FILE\n";
    return 2;
}

std::string hex(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

const char* versionName(std::uint8_t v) {
    switch (v) {
    case 0x03:
        return "dBASE III / FoxPro, no memo";
    case 0x83:
        return "dBASE III with memo";
    case 0x8B:
        return "dBASE IV with memo";
    case 0xF5:
        return "FoxPro 2.x with memo";
    case 0x30:
        return "Visual FoxPro";
    case 0x31:
        return "Visual FoxPro, autoincrement";
    case 0x32:
        return "Visual FoxPro, varchar";
    default:
        return "?";
    }
}

// Control bytes would garble a terminal; everything else goes out as the table holds it.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F)
            out += "\\x" + hex(c).substr(2);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string valueText(const Value& v, const FieldDesc& f) {
    if (v.isNil())
        return ".NULL.";
    if (v.isText())
        return printable(v.text());
    if (v.isLogical())
        return v.logical() ? "T" : "F";
    if (v.isDate())
        return v.date().toIso();
    if (v.isNumber()) {
        const int decimals = f.type == 'Y' ? 4 : (f.type == 'I' ? 0 : f.decimals);
        const auto text = formatNumber(v.number(), 40, decimals);
        if (!text)
            return "*";
        return text->substr(text->find_first_not_of(' '));
    }
    return "?";
}

std::unique_ptr<WorkArea> openTable(const std::string& file) {
    engineSettings().deletedHidden = false;
    const std::filesystem::path path(file);
    auto area = WorkArea::open(WorkArea::OpenRequest{path, path.stem().string(), false, true});
    if (!area)
        throw RuntimeError(engineError(gencode::kOpen, subcode::kOpen,
                                       "Ficheiro em uso exclusivo por outro processo", file, "abrir"));
    return area;
}

int info(const std::string& file) {
    auto area = openTable(file);
    DbfFile& t = area->table();
    std::cout << "File: " << t.name() << "\n";
    std::cout << "Version: " << hex(t.version()) << " (" << versionName(t.version()) << ")\n";
    std::printf("Last update: %04d-%02d-%02d\n", t.updateYear(), t.updateMonth(), t.updateDay());
    std::cout << "Records: " << t.recordCount() << "\n";
    std::cout << "Header length: " << t.headerLength() << "\n";
    std::cout << "Record length: " << t.recordLength() << "\n";
    std::cout << "Table flags: " << hex(t.tableFlags());
    if (t.tableFlags() & 0x01)
        std::cout << " structural-index";
    if (t.tableFlags() & 0x02)
        std::cout << " memo";
    if (t.tableFlags() & 0x04)
        std::cout << " database";
    std::cout << "\n";
    std::cout << "Code page mark: " << hex(t.codePageMark()) << "\n";
    std::cout << "Fields: " << t.fields().size() << "\n";
    int n = 0;
    for (const auto& f : t.fields()) {
        std::printf("  %3d %-10s %c %3u %2u", ++n, f.name.c_str(), f.type, f.width, f.decimals);
        if (t.isVisualFoxPro())
            std::printf(" flags %s", hex(f.flags).c_str());
        if (f.hidden())
            std::printf(" hidden");
        std::printf("\n");
    }
    if (area->memo())
        std::cout << "Memo: " << area->memo()->name() << " (blocks of " << area->memo()->blockSize()
                  << " bytes, next free " << area->memo()->nextFree() << ")\n";
    std::cout << "Tags: " << area->orderCount() << "\n";
    for (int i = 1; i <= area->orderCount(); ++i) {
        const Order& o = *area->orderInfo(i);
        const CdxTag& tag = o.info();
        CdxFile::Scope scope(*o.index, IndexAccess::Snapshot);
        std::cout << "  " << i << " " << tag.name << "\n";
        std::cout << "      file: " << o.index->name() << "\n";
        std::cout << "      key: " << tag.keyExpression << "\n";
        std::cout << "      for: " << tag.forExpression << "\n";
        std::cout << "      key length: " << tag.keyLength << ", options " << hex(tag.options);
        if (tag.unique())
            std::cout << " unique";
        if (tag.candidate())
            std::cout << " candidate";
        if (tag.nullableKey())
            std::cout << " nullable";
        if (tag.descending)
            std::cout << " descending";
        if (!tag.collation.empty())
            std::cout << " collation " << tag.collation;
        std::cout << "\n";
        std::cout << "      keys: " << o.index->keyCount(o.tag) << "\n";
        if (!o.problem.empty())
            std::cout << "      not maintainable: " << o.problem << "\n";
    }
    return 0;
}

int order(const std::string& file, const std::string& tagName) {
    auto area = openTable(file);
    int found = 0;
    for (int i = 1; i <= area->orderCount(); ++i)
        if (area->orderName(i) == tagName ||
            area->orderInfo(i)->index->findTag(tagName) == area->orderInfo(i)->tag)
            found = i;
    if (!found) {
        std::cerr << "dyxdbf: " << file << " has no tag " << tagName << "\n";
        return 1;
    }
    const Order& o = *area->orderInfo(found);
    CdxFile::Scope scope(*o.index, IndexAccess::Snapshot);
    CdxCursor cur;
    const bool down = o.info().descending;
    for (bool ok = down ? o.index->last(o.tag, cur) : o.index->first(o.tag, cur); ok;
         ok = down ? o.index->prev(o.tag, cur) : o.index->next(o.tag, cur))
        std::cout << cur.recno << "\n";
    return 0;
}

int dump(const std::string& file) {
    auto area = openTable(file);
    const std::uint32_t count = area->recCount();
    for (std::uint32_t r = 1; r <= count; ++r) {
        area->goTo(r);
        std::cout << r << (area->deleted() ? " *" : "  ");
        for (int i = 1; i <= area->fieldCount(); ++i)
            std::cout << " | " << area->fieldName(i) << "="
                      << valueText(area->fieldGet(i), area->fieldDesc(i));
        std::cout << "\n";
    }
    return 0;
}

int check(const std::string& file) {
    auto area = openTable(file);
    const TableCheck result = checkTable(*area);
    for (const auto& p : result.problems)
        std::cout << describe(p) << "\n";
    for (const auto& p : result.notChecked)
        std::cout << describe(p) << "\n";
    const std::size_t n = result.problems.size();
    std::cout << file << ": "
              << (n == 0 ? std::string("no problems")
                         : std::to_string(n) + (n == 1 ? " problem" : " problems"))
              << " (" << result.records << " records, " << result.tags << " tags)\n";
    // A tag out of step with the records is mended by a rebuild; damage in the table or
    // its memos is not.
    if (std::any_of(result.problems.begin(), result.problems.end(),
                    [](const TableProblem& p) { return !p.tag.empty(); }))
        std::cout << "To mend the index: dyxdbf reindex " << file << "\n";
    return n == 0 ? 0 : 1;
}

int reindex(const std::string& file) {
    const auto made = reindexTable(file);
    if (!made) {
        std::cerr << "dyxdbf: " << file
                  << " is open in another process; close the program on every workstation and try again\n";
        return 1;
    }
    for (const auto& t : *made)
        std::cout << t.name << ": " << t.keys << " keys\n";
    std::cout << file << ": " << made->size() << " tags rebuilt\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    try {
        if (command == "info" && argc == 3)
            return info(argv[2]);
        if (command == "order" && argc == 4)
            return order(argv[2], argv[3]);
        if (command == "dump" && argc == 3)
            return dump(argv[2]);
        if (command == "check" && argc == 3)
            return check(argv[2]);
        if (command == "reindex" && argc == 3)
            return reindex(argv[2]);
    } catch (const RuntimeError& e) {
        std::cout.flush();
        std::cerr << "dyxdbf: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "dyxdbf: " << e.what() << "\n";
        return 1;
    }
    return usage();
}
