#pragma once

#include "core/value.h"

#include <span>
#include <string>
#include <string_view>

namespace dyx {

/// One field of a record: its name, its width and the text it starts with (padded with
/// blanks to the width), and where the record keeps it.
template <class Record> struct FieldLayout {
    std::string_view name;
    int width;
    std::string_view initial;
    std::string Record::*member;
};

// The five records of the yearly personnel-tables file, each a row of fixed-width
// texts. Every field always holds exactly its width. The layouts list the fields in
// their order in the record, which is the order a file writer puts them in.

/// Record 00: the producer of the software and the contact person of the return.
struct Record00 {
    std::string R00_CNOME, R00_CTEL1, R00_CFAX, R00_CMAIL, R00_CEMPR, R00_CAPP, R00_CVER;
    static std::span<const FieldLayout<Record00>> layout();
};

/// Record 10: the company, the one record filled from the firm table.
struct Record10 {
    std::string R10_CNFISCAL, R10_CANO, R10_CEMPRESA, R10_CMORADA, R10_CLOCAL, R10_CCODPOS, R10_CCODPOSX,
        R10_CTEL, R10_CFAX, R10_CMAIL, R10_CFREGUES, R10_CAPATRO1, R10_CAPATRO2, R10_CAPATRO3, R10_CACTIVID,
        R10_CNATJUR, R10_CANOCONS, R10_CNUMPESS, R10_CCAPSOC, R10_CPRIVADO, R10_CESTRANG, R10_CPUBLIC,
        R10_CVOLNEG;
    static std::span<const FieldLayout<Record10>> layout();
};

/// Record 20: an establishment of the company.
struct Record20 {
    std::string R20_CNUMEST, R20_CNOME, R20_CMORADA, R20_CLOCAL, R20_CCODPOS, R20_CCODPOSX, R20_CTEL,
        R20_CFAX, R20_CMAIL, R20_CFREGUES, R20_CCONTRSS, R20_CACTIVID, R20_CPESSOAS;
    static std::span<const FieldLayout<Record20>> layout();
};

/// Record 30: a collective labour-regulation instrument.
struct Record30 {
    std::string R30_CNUMERO, R30_CIRCT, R30_CBTE, R30_CDATPUB, R30_CDATINI, R30_CCONTROL;
    static std::span<const FieldLayout<Record30>> layout();
};

/// Record 40: a worker.
struct Record40 {
    std::string R40_CESTAB, R40_CIRCT, R40_CLINHA, R40_CNOME, R40_CDATNASC, R40_CDATADMI, R40_CDATPROM,
        R40_CORDBASE, R40_CORDSUB, R40_CORDSUP, R40_CPRESIRR, R40_CHORANOR, R40_CHORASUP, R40_CHORASEM,
        R40_CCTRLRB, R40_CCATPROF, R40_CCODPROF, R40_CCODHAB, R40_CCODNAC, R40_CLEI, R40_CSITPROF,
        R40_CTIPCONT, R40_CDURTRAB, R40_CSEXO, R40_CBENEFSS;
    static std::span<const FieldLayout<Record40>> layout();
};

/// Every field of a record back to its initial value.
template <class Record> void resetRecord(Record& r) {
    for (const auto& f : Record::layout())
        r.*f.member =
            std::string(f.initial) + std::string(static_cast<std::size_t>(f.width) - f.initial.size(), ' ');
}

/// The firm number the records were last filled for, for the whole process: "-1" until
/// the first fill, and kept when the wizard closes.
std::string& lastFirmSeen();

/// The records the export wizard keeps for the firm current in its grid (the table open
/// under the alias FIRMAS). The firm's texts go in as the table stores them, in the host's
/// OEM code page: the file is for the host's own kind of export, not for display.
class ExportRecords {
public:
    /// The records start at their initial values.
    explicit ExportRecords(std::string& lastFirm = lastFirmSeen());

    /// Every field of the five records to its initial value; the last firm seen stays.
    void resetAll();
    /// When the firm current in FIRMAS is not the last one seen, remembers it and fills
    /// records 00 to 30 afresh for it; otherwise leaves everything as it is. Record 40 is
    /// never touched here.
    void refreshForCurrentFirm();

    const std::string& lastFirm() const { return lastFirm_; }

    Record00 r00;
    Record10 r10;
    Record20 r20;
    Record30 r30;
    Record40 r40;

private:
    void refill();

    std::string& lastFirm_;
};

/// A text as stored, cut to the width or padded with blanks on the right.
std::string exportText(std::string_view text, int width);
/// A number taken to the nearest whole number (halves away from zero), right-aligned in
/// the width; the width full of "*" when it does not fit.
std::string exportNumber(double n, int width);
/// The number times `factor` with the fraction dropped (toward zero), as exportNumber.
std::string exportScaled(double n, double factor, int width);

} // namespace dyx
