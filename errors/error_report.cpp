/*
 * Builds the error report and writes it as Error.log. gatherFacts collects the stack, system
 * facts, window captions, drivers and open work areas. buildReport lays these out in fixed
 * sections with CR LF line ends in UTF-8. writeErrorLog converts the result to Windows-1252 and
 * adds the end-of-file byte. Column widths are counted in characters, not bytes, so accented text
 * still lines up, and the work areas are described from what is already known rather than by
 * reading their files.
 */
#include "errors/error_report.h"

#include "core/cp1252.h"
#include "os/date.h"
#include "os/win_path.h"
#include "support/kit.h"
#include "support/run_clock.h"
#include "tables/rdd.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace dyx::errors {

namespace {

const char* const kEol = "\r\n";

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx); for example, "às" is 3 bytes
// but 2 characters.
std::size_t characters(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Right-aligned in a field; a longer text keeps every character.
std::string padLeft(const std::string& s, std::size_t width) {
    const std::size_t n = characters(s);
    return n >= width ? s : std::string(width - n, ' ') + s;
}

// Left-aligned in a field of exactly that many characters, as a column needs.
std::string padRight(const std::string& s, std::size_t width) {
    std::string out;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The width is checked only at lead bytes, so a text is cut between characters:
        // padRight("FIRM", 2) gives "FI" and padRight("às", 4) gives "às  ". The early return
        // keeps n at most width, so width - n never wraps.
        if ((c & 0xC0) != 0x80 && n++ == width)
            return out;
        out += s[i];
    }
    return out + std::string(width - n, ' ');
}

std::string number(std::uint64_t n) {
    return std::to_string(n);
}

// The picture "9,999,999": thousands marked with commas, right-aligned in the picture's
// nine places. A figure too large for the picture gets more places, not asterisks: the
// report is read to find out what happened.
std::string thousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that starts a group of three counted from the right:
        // 1234567 gives "1,234,567" and 999 gets none.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return padLeft(out, 9);
}

std::string timeOfDay(double secondsOfDay) {
    // Seconds are floored, then split: 3725.9 gives hours 1, minutes 2 and seconds 5.
    const int s = static_cast<int>(std::floor(secondsOfDay));
    return os::twoDigits(s / 3600) + ":" + os::twoDigits(s / 60 % 60) + ":" + os::twoDigits(s % 60);
}

std::string logical(bool b) {
    return b ? ".t." : ".f.";
}

void section(std::string& out, const char* title, const char* rule) {
    out += title;
    out += kEol;
    out += rule;
    out += kEol;
}

std::vector<AreaFacts> openAreas() {
    std::vector<AreaFacts> out;
    auto& areas = tables::workAreas();
    // Every area number from 1 to kMaxAreas is probed and empty ones are skipped, so the list
    // keeps area order.
    for (int n = 1; n <= tables::WorkAreas::kMaxAreas; ++n) {
        tables::WorkArea* a = areas.area(n);
        if (!a)
            continue;
        AreaFacts f;
        f.area = n;
        f.selected = areas.selected() == n;
        f.alias = a->alias();
        f.driver = rddName(n);
        f.recNo = a->recNo();
        // The count as last read: the report must not touch the file, whose failure may
        // be the very error being reported.
        f.recCount = a->table().knownRecordCount();
        f.bof = a->bof();
        f.eof = a->eof();
        // Only orders 1 to 15 are looked at, and an order with an empty key is left out.
        for (int o = 1; o <= 15 && o <= a->orderCount(); ++o) {
            const std::string key = a->orderKey(o);
            if (!key.empty())
                f.orders.push_back({key, a->orderName(o), a->order() == o});
        }
        // The relation queries take no area, so each area is selected around them and the earlier
        // selection is restored afterwards. A relation whose dbRSelect gives 0 is left out.
        const int previous = areas.select(n);
        for (int r = 1; r <= 8; ++r) {
            if (const int target = dbRSelect(r))
                f.relations.push_back({r, dbRelation(r), Alias(target)});
        }
        areas.select(previous);
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace

std::string valueText(const Value& v) {
    if (v.isText())
        return v.text();
    if (v.isDate())
        return v.date().toDisplay();
    if (v.isLogical())
        return logical(v.logical());
    if (v.isNumber()) {
        const double n = v.number();
        // Whole finite numbers go through wholeNumberText so that large values print every digit.
        // Other numbers, infinities and NaN included, take to_chars' shortest form; for example,
        // 2.5 gives "2.5".
        if (std::isfinite(n) && n == std::trunc(n))
            return wholeNumberText(n);
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, n);
        return std::string(buf, r.ptr);
    }
    if (v.isBlock())
        return "{|| ... }";
    if (v.isArray())
        return "{ ... }";
    if (v.isObject())
        return "Object";
    // Nil, like any value not matched above, renders as empty text.
    return {};
}

std::vector<std::string> stackLines(const std::vector<StackLevel>& stack) {
    std::vector<std::string> lines;
    for (const auto& level : stack)
        lines.push_back("   " + level.name + "(" + std::to_string(level.line) + ")");
    return lines;
}

ReportFacts gatherFacts() {
    ReportFacts f;
    f.stack = levelsFrom(walkStack());
    f.programPath = programPath();
    f.programSize = programSize();
    f.elapsed = TIMEFROMSTART();
    f.now = os::clock().localNow();
    f.cpu = readCpu();
    f.physicalMemory = physicalMemory();
    f.compiler = compilerVersion();
    f.os = readOs();
    f.windows = desktop().windowCaptions();
    f.drivers = rddList();
    f.areas = openAreas();
    f.memoryInUse = dynamicMemoryInUse();
    // The C library keeps no highest figure; memoryPeak stays unknown.
    return f;
}

std::string buildReport(const ErrorRecord& rec, const ReportFacts& f) {
    std::string out;
    section(out, "Programa", "========");
    // An unknown program size is written empty, giving "( bytes)"; a known one is grouped and
    // padded to nine places.
    out += "   Programa: " + f.programPath + " (" +
           (f.programSize ? thousands(*f.programSize) : std::string()) + " bytes)" + kEol;
    out += "   Tempo decorrido: " + f.elapsed + kEol;
    out += "   O erro ocorreu às: " + f.now.date.toDisplay() + ", " + timeOfDay(f.now.secondsOfDay) + kEol;
    out += "   Descrição do erro: " + ERRORMESSAGE(rec) + kEol;
    if (!rec.args.empty()) {
        out += std::string("   Args:") + kEol;
        // Arguments are numbered from 1, right-aligned in four places, then the type letter and
        // the text follow: a first argument 10 gives "     [   1] = N   10".
        for (std::size_t i = 0; i < rec.args.size(); ++i)
            out += "     [" + padLeft(std::to_string(i + 1), 4) + "] = " + rec.args[i].typeLetter() + "   " +
                   valueText(rec.args[i]) + kEol;
    }

    out += kEol;
    section(out, "Lista do Stack", "==============");
    for (const auto& line : stackLines(f.stack))
        out += line + kEol;

    out += kEol;
    section(out, "Sistema", "=======");
    out += "   Tipo de CPU: " + f.cpu.name + " (" + f.cpu.mhz + " Mhz)" + kEol;
    out +=
        "   Memoria física: " + (f.physicalMemory ? number(*f.physicalMemory / 1048576 + 1) : std::string()) +
        " megs" + kEol + kEol;
    // The free-resource figures of 16-bit Windows do not exist here, as on the NT family.
    out += std::string("   Recursos livres") + kEol + "     Sistema: 0 %" + kEol + "         GDI: 0 %" +
           kEol + "        User: 0 %" + kEol + kEol;
    out += "   Versão do compilador: " + f.compiler + kEol;
    out += "   Versão do Windows: " + f.os.name + " " + f.os.version + kEol + kEol;
    out += "   Total de programas em funcionamento no Windows: " + std::to_string(f.windows.size()) + kEol;
    for (std::size_t i = 0; i < f.windows.size(); ++i)
        out += "    " + padLeft(std::to_string(i + 1), 3) + " " + f.windows[i] + kEol;

    out += kEol;
    section(out, "Varáveis em uso", "===============");
    out += std::string("   Rotina        Tipo   Valor") + kEol;
    out += std::string("   ==========================") + kEol;
    // Parameters and local values of compiled routines are not kept: each level names
    // its routine only.
    for (const auto& level : f.stack)
        out += "   " + level.name + kEol;

    out += kEol;
    section(out, "RDDs incluídos", "==============");
    for (const auto& driver : f.drivers)
        out += "   " + driver + kEol;

    out += kEol;
    section(out, "Ficheiros em uso", "================");
    for (const auto& a : f.areas) {
        // Each area heading is the area number in three places, "=> " for the selected area, and
        // the alias padded or cut to 15 characters, so the driver names line up.
        out += kEol + padLeft(std::to_string(a.area), 3) + ": " + (a.selected ? "=> " : "   ") +
               padRight(a.alias, 15) + std::string(20, ' ') + "RddName: " + a.driver + kEol;
        out += std::string("     ==============================") + kEol;
        out += std::string("     RecNo    RecCount    BOF   EOF") + kEol;
        // RecNo and RecCount are right-aligned in five places; a longer figure widens its column
        // rather than being cut.
        out += "    " + padLeft(number(a.recNo), 5) + std::string(6, ' ') + padLeft(number(a.recCount), 5) +
               std::string(6, ' ') + logical(a.bof) + "   " + logical(a.eof) + kEol + kEol;
        out += "     Indexes in use " + std::string(23, ' ') + "TagName" + kEol;
        for (const auto& o : a.orders)
            out += std::string(8, ' ') + (o.current ? "=> " : "   ") + padRight(o.key, 35) + o.tag + kEol;
        out += std::string(kEol) + "     Relations in use" + kEol;
        for (const auto& r : a.relations)
            out += std::string(8, ' ') + padLeft(std::to_string(r.number), 10) + ": TO " + r.expression +
                   " INTO " + r.target + kEol;
    }

    out += kEol;
    // This section is written as title and rule only; nothing is listed under it.
    section(out, "Classes em uso:", "===============");

    out += kEol;
    section(out, "Análise de Memória", "==================");
    // The number of static values is not known to a compiled program: written empty.
    out += std::string("      ") + " Variáveis Static" + kEol + kEol;
    out += std::string("   Consumo de memória dinâmica:") + kEol;
    // An unknown figure leaves ten blanks before " bytes". gatherFacts never sets memoryPeak, so
    // after it Valor Máximo is always blank.
    out += "      Valor Actual: " + padLeft(f.memoryInUse ? number(*f.memoryInUse) : std::string(), 10) +
           " bytes" + kEol;
    out += "      Valor Máximo: " + padLeft(f.memoryPeak ? number(*f.memoryPeak) : std::string(), 10) +
           " bytes" + kEol;
    return out;
}

bool writeErrorLog(const std::string& report) {
    std::error_code ec;
    // The log goes in the current folder; if that folder cannot be had, nothing is written and
    // false is returned.
    const auto here = std::filesystem::current_path(ec);
    if (ec)
        return false;
    // An "ERROR.LOG" left by an earlier run is the same file to Windows: replace it.
    const auto path = os::resolveCase(here, {"Error.log"});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    // The UTF-8 report becomes Windows-1252, with '?' for any character the code page lacks, and
    // one byte 26 ends the file. A failed write may show only when the stream is flushed, so
    // fail() is checked after close.
    out << utf8ToCp1252(report) << '\x1A';
    out.close();
    return !out.fail();
}

} // namespace dyx::errors
