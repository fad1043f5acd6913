/*
 * Holds the fixed-width records of the personnel-tables export and fills the company record from
 * the firm table. Each record type has a layout table that lists its fields with their widths and
 * initial texts; layout() hands the table out, and resetRecord walks it to set every field.
 * ExportRecords holds the last firm code through a reference, by default the process-wide one from
 * lastFirmSeen, so refreshForCurrentFirm refills only when the firm current under FIRMAS changes.
 * exportText, exportNumber and exportScaled turn the firm's values into field text of exactly the
 * field's width.
 */
#include "export/export_records.h"

#include "os/process_state.h"
#include "tables/rdd.h"

#include <algorithm>
#include <cmath>

namespace dyx {

namespace {

// One field to a line, in record order.
// clang-format off
using L00 = FieldLayout<Record00>;
using L10 = FieldLayout<Record10>;
using L20 = FieldLayout<Record20>;
using L30 = FieldLayout<Record30>;
using L40 = FieldLayout<Record40>;

// No initial text may be longer than its width: resetRecord subtracts its size from the width as
// an unsigned count.
constexpr L00 kLayout00[] = {
    {"R00_CNOME", 100, "", &Record00::R00_CNOME},
    {"R00_CTEL1", 9, "", &Record00::R00_CTEL1},
    {"R00_CFAX", 9, "", &Record00::R00_CFAX},
    {"R00_CMAIL", 60, "", &Record00::R00_CMAIL},
    {"R00_CEMPR", 60, "Quorbel, Lda.", &Record00::R00_CEMPR},
    {"R00_CAPP", 40, "QuorDyx", &Record00::R00_CAPP},
    {"R00_CVER", 20, "2.20", &Record00::R00_CVER},
};

// Record 10 has 23 fields. refill sets eleven of them from the firm table and leaves the rest at
// their initial blanks.
constexpr L10 kLayout10[] = {
    {"R10_CNFISCAL", 9, "", &Record10::R10_CNFISCAL},
    {"R10_CANO", 4, "", &Record10::R10_CANO},
    {"R10_CEMPRESA", 60, "", &Record10::R10_CEMPRESA},
    {"R10_CMORADA", 40, "", &Record10::R10_CMORADA},
    {"R10_CLOCAL", 20, "", &Record10::R10_CLOCAL},
    {"R10_CCODPOS", 7, "", &Record10::R10_CCODPOS},
    {"R10_CCODPOSX", 20, "", &Record10::R10_CCODPOSX},
    {"R10_CTEL", 9, "", &Record10::R10_CTEL},
    {"R10_CFAX", 9, "", &Record10::R10_CFAX},
    {"R10_CMAIL", 60, "", &Record10::R10_CMAIL},
    {"R10_CFREGUES", 6, "", &Record10::R10_CFREGUES},
    {"R10_CAPATRO1", 3, "", &Record10::R10_CAPATRO1},
    {"R10_CAPATRO2", 3, "", &Record10::R10_CAPATRO2},
    {"R10_CAPATRO3", 3, "", &Record10::R10_CAPATRO3},
    {"R10_CACTIVID", 5, "", &Record10::R10_CACTIVID},
    {"R10_CNATJUR", 2, "", &Record10::R10_CNATJUR},
    {"R10_CANOCONS", 4, "", &Record10::R10_CANOCONS},
    {"R10_CNUMPESS", 5, "", &Record10::R10_CNUMPESS},
    {"R10_CCAPSOC", 12, "", &Record10::R10_CCAPSOC},
    {"R10_CPRIVADO", 4, "", &Record10::R10_CPRIVADO},
    {"R10_CESTRANG", 4, "", &Record10::R10_CESTRANG},
    {"R10_CPUBLIC", 4, "", &Record10::R10_CPUBLIC},
    {"R10_CVOLNEG", 12, "", &Record10::R10_CVOLNEG},
};

constexpr L20 kLayout20[] = {
    {"R20_CNUMEST", 4, "", &Record20::R20_CNUMEST},
    {"R20_CNOME", 60, "", &Record20::R20_CNOME},
    {"R20_CMORADA", 40, "", &Record20::R20_CMORADA},
    {"R20_CLOCAL", 20, "", &Record20::R20_CLOCAL},
    {"R20_CCODPOS", 7, "", &Record20::R20_CCODPOS},
    {"R20_CCODPOSX", 20, "", &Record20::R20_CCODPOSX},
    {"R20_CTEL", 9, "", &Record20::R20_CTEL},
    {"R20_CFAX", 9, "", &Record20::R20_CFAX},
    {"R20_CMAIL", 60, "", &Record20::R20_CMAIL},
    {"R20_CFREGUES", 6, "", &Record20::R20_CFREGUES},
    {"R20_CCONTRSS", 11, "", &Record20::R20_CCONTRSS},
    {"R20_CACTIVID", 5, "", &Record20::R20_CACTIVID},
    {"R20_CPESSOAS", 5, "", &Record20::R20_CPESSOAS},
};

constexpr L30 kLayout30[] = {
    {"R30_CNUMERO", 4, "", &Record30::R30_CNUMERO},
    {"R30_CIRCT", 5, "", &Record30::R30_CIRCT},
    {"R30_CBTE", 2, "", &Record30::R30_CBTE},
    {"R30_CDATPUB", 8, "", &Record30::R30_CDATPUB},
    {"R30_CDATINI", 6, "", &Record30::R30_CDATINI},
    {"R30_CCONTROL", 5, "", &Record30::R30_CCONTROL},
};

// Only resetAll sets these fields; refill leaves record 40 as it is.
constexpr L40 kLayout40[] = {
    {"R40_CESTAB", 4, "", &Record40::R40_CESTAB},
    {"R40_CIRCT", 5, "", &Record40::R40_CIRCT},
    {"R40_CLINHA", 2, "", &Record40::R40_CLINHA},
    {"R40_CNOME", 40, "", &Record40::R40_CNOME},
    {"R40_CDATNASC", 6, "", &Record40::R40_CDATNASC},
    {"R40_CDATADMI", 6, "", &Record40::R40_CDATADMI},
    {"R40_CDATPROM", 6, "", &Record40::R40_CDATPROM},
    {"R40_CORDBASE", 8, "", &Record40::R40_CORDBASE},
    {"R40_CORDSUB", 8, "", &Record40::R40_CORDSUB},
    {"R40_CORDSUP", 8, "", &Record40::R40_CORDSUP},
    {"R40_CPRESIRR", 8, "", &Record40::R40_CPRESIRR},
    {"R40_CHORANOR", 3, "", &Record40::R40_CHORANOR},
    {"R40_CHORASUP", 3, "", &Record40::R40_CHORASUP},
    {"R40_CHORASEM", 3, "", &Record40::R40_CHORASEM},
    {"R40_CCTRLRB", 1, "", &Record40::R40_CCTRLRB},
    {"R40_CCATPROF", 5, "", &Record40::R40_CCATPROF},
    {"R40_CCODPROF", 6, "", &Record40::R40_CCODPROF},
    {"R40_CCODHAB", 3, "", &Record40::R40_CCODHAB},
    {"R40_CCODNAC", 3, "", &Record40::R40_CCODNAC},
    {"R40_CLEI", 1, "", &Record40::R40_CLEI},
    {"R40_CSITPROF", 1, "", &Record40::R40_CSITPROF},
    {"R40_CTIPCONT", 1, "", &Record40::R40_CTIPCONT},
    {"R40_CDURTRAB", 1, "", &Record40::R40_CDURTRAB},
    {"R40_CSEXO", 1, "", &Record40::R40_CSEXO},
    {"R40_CBENEFSS", 11, "", &Record40::R40_CBENEFSS},
};

// clang-format on

// The firm table's fields, as the host program writes them. A field of another type than
// expected reads as blank or as 0, as an empty firm does.
std::string firmText(const char* field) {
    // Reads from the area open under the alias FIRMAS, in the form in which that table stores the
    // field.
    const Value v = FieldGet("FIRMAS", field);
    return v.isText() ? v.text() : std::string();
}

double firmNumber(const char* field) {
    const Value v = FieldGet("FIRMAS", field);
    return v.isNumber() ? v.number() : 0.0;
}

} // namespace

// Each span views a constexpr array, so it stays valid for the whole run.
std::span<const L00> Record00::layout() {
    return kLayout00;
}
std::span<const L10> Record10::layout() {
    return kLayout10;
}
std::span<const L20> Record20::layout() {
    return kLayout20;
}
std::span<const L30> Record30::layout() {
    return kLayout30;
}
std::span<const L40> Record40::layout() {
    return kLayout40;
}

// The code lives in a process part of its own type, so every ExportRecords built with the default
// argument shares it. The first refresh fills the records unless the current firm's code is itself
// "-1".
std::string& lastFirmSeen() {
    struct LastFirm {
        std::string code = "-1";
    };
    return os::processPart<LastFirm>().code;
}

// Cuts first, then pads, counting bytes of the stored text: "Lisboa" in width 4 gives "Lisb", and
// in width 8 gives "Lisboa  ".
std::string exportText(std::string_view text, int width) {
    std::string out(text.substr(0, static_cast<std::size_t>(width)));
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}

// std::round takes halves away from zero: 1234.5 in width 5 gives " 1235". 123456 in width 4 gives
// "****", and so do NaN and infinity, whose digit text stays empty.
std::string exportNumber(double n, int width) {
    const std::string digits = std::isfinite(n) ? wholeNumberText(std::round(n)) : std::string();
    if (digits.empty() || digits.size() > static_cast<std::size_t>(width))
        return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
}

std::string exportScaled(double n, double factor, int width) {
    double scaled = n * factor;
    // The firm table keeps decimal fractions that binary numbers only come near:
    // 75000.01 times 100 gives 7500000.999999999. A product that close to a whole
    // number is that number, or the fraction dropped below would lose a unit.
    const double nearest = std::round(scaled);
    // The tolerance grows with the size of the product: one part in a billion of it, and never
    // less than 1e-9.
    if (std::fabs(scaled - nearest) <= 1e-9 * std::max(1.0, std::fabs(scaled)))
        scaled = nearest;
    // trunc drops the fraction toward zero: 12.34 times 10 gives 123.4 and then "123", while 12.5
    // times 100 stays 1250.
    return exportNumber(std::trunc(scaled), width);
}

// lastFirm_ keeps this reference, so the string it names must outlive the object.
ExportRecords::ExportRecords(std::string& lastFirm) : lastFirm_(lastFirm) {
    resetAll();
}

void ExportRecords::resetAll() {
    resetRecord(r00);
    resetRecord(r10);
    resetRecord(r20);
    resetRecord(r30);
    resetRecord(r40);
}

// While the firm stays the same, records 00 to 30 keep whatever the caller has put into them; only
// a change of firm overwrites them.
void ExportRecords::refreshForCurrentFirm() {
    const std::string firm = firmText("CODI");
    if (firm == lastFirm_)
        return;
    // The firm counts as seen before refill runs, so it still counts as seen if refill throws.
    lastFirm_ = firm;
    refill();
}

void ExportRecords::refill() {
    // Record 00 has no source in the firm table and goes back to its initial texts.
    resetRecord(r00);

    // Everything of record 10 without a source in the firm table starts blank again.
    resetRecord(r10);
    // The texts are cut to the field's width, so a NOME of 70 characters keeps only its first 60.
    r10.R10_CEMPRESA = exportText(firmText("NOME"), 60);
    r10.R10_CMORADA = exportText(firmText("MORA"), 40);
    r10.R10_CLOCAL = exportText(firmText("LOCA"), 20);
    r10.R10_CTEL = exportText(firmText("TELF"), 9);
    r10.R10_CFAX = exportText(firmText("TLFX"), 9);
    r10.R10_CANOCONS = exportNumber(firmNumber("ANOC"), 4);
    r10.R10_CNUMPESS = exportNumber(firmNumber("NPES"), 5);
    // The capital goes in whole hundredths: 75000.01 gives "     7500001" in 12 places.
    r10.R10_CCAPSOC = exportScaled(firmNumber("CAPI"), 100, 12);
    // Each share is kept in tenths with the rest dropped: 12.34 gives " 123".
    r10.R10_CPRIVADO = exportScaled(firmNumber("CAPI_N"), 10, 4);
    r10.R10_CESTRANG = exportScaled(firmNumber("CAPI_E"), 10, 4);
    r10.R10_CPUBLIC = exportScaled(firmNumber("CAPI_P"), 10, 4);

    // A new firm also starts its establishment and regulation records blank.
    resetRecord(r20);
    resetRecord(r30);
}

} // namespace dyx
