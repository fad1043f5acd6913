// dyxdemo: makes the demo world that ./run.sh starts DyxWin in, with our own table engine.
//
//   dyxdemo <demo>    <demo>/C/QUORDYX  the host program's working folder (drive C:)
//                     <demo>/A          a floppy drive, <demo>/E a removable disk
//
// The working folder gets the host program's marker files (GO.EXE and GENPD.APP as small
// placeholders, DYX.DBF and DYX.FPT as a real table), and its data folder "Dbfs" the firm
// table with its two orders and a handful of the host's tables with memos, texts in the
// host's DOS code page. A file that exists already is never touched, so a demo the user
// has worked in keeps its data; a table is made only when none of its files is there.
#include "core/codepage.h"
#include "export/firm_table.h"
#include "os/date.h"
#include "os/drive_map.h"
#include "tables/rdd.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

// One firm's texts as written in the source; the fill code passes each through oem() before it
// reaches a table.
struct Firm {
    const char* nome;
    const char* mora;
    const char* loca;
};

// Names as the host's users type them; the tables hold them in the DOS code page.
const Firm kFirms[] = {
    {"Construções Ribeiro & Filhos, Lda.", "Rua da Liberdade, 125", "Braga"},
    {"Panificação Açoreana, S.A.", "Avenida Infante D. Henrique, 40", "Ponta Delgada"},
    {"Têxteis do Vale do Ave, Lda.", "Rua de São Tiago, 7", "Guimarães"},
    {"Cerâmica de Águeda, Lda.", "Zona Industrial, Lote 12", "Águeda"},
    {"Transportes Gonçalves & Irmão, Lda.", "Estrada Nacional 1, km 232", "Leiria"},
    {"Farmácia Conceição", "Largo do Município, 3", "Évora"},
    {"Mármores de Estremoz, S.A.", "Rua das Pedreiras, 18", "Estremoz"},
    {"Conservas Olhão Mar, Lda.", "Cais da Lota, 2", "Olhão"},
    {"Calçado São João, Lda.", "Rua Padre Oliveira, 55", "São João da Madeira"},
    {"Cortiças Alentejanas, S.A.", "Herdade do Montinho", "Coruche"},
    {"Metalúrgica Famalicense, Lda.", "Avenida de França, 210", "Vila Nova de Famalicão"},
    {"Pastelaria Belém Doce", "Rua de Belém, 84", "Lisboa"},
    {"Lanifícios da Covilhã, S.A.", "Rua Marquês de Ávila e Bolama, 9", "Covilhã"},
    {"Vinhos do Douro Superior, Lda.", "Quinta da Ribeira", "Peso da Régua"},
    {"Gráfica Póvoa, Lda.", "Rua Tenente Valadim, 31", "Póvoa de Varzim"},
    {"Mobiliário Paços de Ferreira, Lda.", "Avenida dos Templários, 6", "Paços de Ferreira"},
    {"Clínica Dentária Sorriso, Lda.", "Praça da República, 14", "Viseu"},
    {"Oficina Automóvel Simões", "Travessa do Açougue, 2", "Setúbal"},
    {"Hotel Miramar Algarve, S.A.", "Avenida Tomás Cabreira", "Portimão"},
    {"Papelaria Académica, Lda.", "Rua Ferreira Borges, 102", "Coimbra"},
    {"Electricidade Antunes & Cª, Lda.", "Rua do Comércio, 17", "Aveiro"},
    {"Supermercados Ribatejo, S.A.", "Estrada de Alpiarça", "Santarém"},
    {"Agência de Viagens Além-Mar, Lda.", "Rua de Santa Catarina, 250", "Porto"},
    {"Padaria Pão Quente Moreira", "Rua Direita, 60", "Bragança"},
    {"Serralharia Magalhães, Lda.", "Zona Industrial da Maia, Pav. 3", "Maia"},
    {"Contabilidade Exacta, Lda.", "Avenida Fernão de Magalhães, 500", "Porto"},
    {"Restaurante O Pescador", "Rua do Peixe, 4", "Peniche"},
    {"Têxtil Lusitânia, S.A.", "Rua da Fábrica, 1", "Barcelos"},
    {"Azulejaria Sant'Anna, Lda.", "Calçada da Boa-Hora, 96", "Lisboa"},
    {"Cooperativa Agrícola de Tondela, CRL", "Largo da Feira", "Tondela"},
    {"Informática Atlântico, Lda.", "Rua Dr. João Abel de Freitas, 8", "Funchal"},
    {"Lacticínios Serra da Estrela, Lda.", "Estrada da Torre", "Seia"},
    {"Construtora Viana Nova, S.A.", "Avenida dos Combatentes, 77", "Viana do Castelo"},
    {"Móveis Tradição Minhota, Lda.", "Lugar de Pousada", "Ponte de Lima"},
    {"Escola de Condução Estrela", "Rua 5 de Outubro, 23", "Castelo Branco"},
    {"Ourivesaria Gonçalo Araújo", "Rua das Flores, 150", "Porto"},
};

// Picked by arithmetic on a person's running number, so every run makes the same records.
const char* const kFirstNames[] = {"João",   "Maria",  "José",   "Ana",     "António", "Conceição", "Inês",
                                   "Luís",   "Fátima", "Sérgio", "Graça",   "Joaquim", "Lúcia",     "Rui",
                                   "Mónica", "Vítor",  "Helena", "Gonçalo", "Teresa",  "Nuno"};
const char* const kLastNames[] = {"Gonçalves", "Simões",  "Antunes", "Magalhães", "Fonseca",  "Araújo",
                                  "Conceição", "Ribeiro", "Brandão", "Estêvão",   "Lourenço", "Sá"};
// Used both for the staff category field and for the rows of the categories table, whose codes
// follow this order.
const char* const kCategories[] = {"Administrativo",        "Operário especializado", "Técnico de contas",
                                   "Motorista de pesados",  "Encarregado geral",      "Servente",
                                   "Director comercial",    "Empregado de balcão",    "Cozinheiro de 1ª",
                                   "Técnico de informática"};

std::string oem(const std::string& text) {
    // Every text stored in a table goes through here, memo texts included, so the tables hold the
    // DOS code page and not the source's encoding.
    return ANSI2OEM(text);
}

// A firm's number as the host writes it: four digits.
std::string firmCode(int n) {
    // Pads to four digits: 7 gives "0007", 36 gives "0036"; a number of five or more digits is
    // left as it is, 12345 staying "12345".
    std::string digits = std::to_string(n);
    return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

// A file of the demo that is no table: written once, when it is missing.
void placeholder(const fs::path& file, const std::string& bytes) {
    // Relative names resolve against the current folder, which main sets to the working folder
    // before any call.
    if (fs::exists(file))
        return;
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    std::fprintf(stderr, "dyxdemo: made %s\n", file.string().c_str());
}

// The description of one table; fill runs while the newly made table is the current work area.
struct Table {
    std::string file; ///< as the program writes it, with its extension ("Dbfs\firm.dbf")
    std::vector<tables::FieldDefinition> fields;
    std::vector<std::pair<std::string, std::string>> tags; ///< name, key
    std::function<void()> fill;                            ///< appends the records
};

void put(const std::vector<Value>& values) {
    // Appends a blank record, then puts the values into fields 1, 2, … in order, so the values
    // must follow the field order; fields past the last value keep what the append gave them.
    if (!dbAppend())
        throw std::runtime_error("append refused");
    for (std::size_t i = 0; i < values.size(); ++i)
        FieldPut(static_cast<int>(i) + 1, values[i]);
}

// A table with its memo and index files, made only when none of them exists: a table is
// never rebuilt over what the user has.
void makeTable(const Table& t) {
    std::string host = t.file;
    // The program form uses "\", the host form "/": the existence checks below run on host paths,
    // while dbCreate and dbUseArea get the program form unchanged.
    for (char& c : host)
        if (c == '\\')
            c = '/';
    const fs::path path(host);
    // Each extension is tried in lower and upper case: for "Dbfs\firm.dbf" any of firm.dbf,
    // firm.DBF, firm.fpt, firm.FPT, firm.cdx or firm.CDX being there skips the whole table.
    for (const char* ext : {".dbf", ".DBF", ".fpt", ".FPT", ".cdx", ".CDX"}) {
        if (fs::exists(fs::path(path).replace_extension(ext)))
            return;
    }
    // "DYX.DBF" has no parent, so "." is used, which exists already; "Dbfs\Arquivo\histor03.dbf"
    // makes Dbfs/Arquivo.
    fs::create_directories(path.parent_path().empty() ? fs::path(".") : path.parent_path());
    dbCreate(t.file, t.fields);
    // An exception here ends the run in main with exit status 1, leaving the tables made so far in
    // place.
    if (!dbUseArea(true, "DBFCDX", t.file, "DEMO", false))
        throw std::runtime_error("cannot open " + t.file);
    t.fill();
    // The tags are made only after the records are in, so each one is built over the full table.
    for (const auto& [name, key] : t.tags)
        ordCreate(name, key);
    // Committed and closed before the next table is made under the same alias.
    dbCommit();
    dbCloseArea();
    std::fprintf(stderr, "dyxdemo: made %s\n", host.c_str());
}

Table hostTable() {
    // The marker table: no tags, two records, and its memo texts use "\r\n" line breaks as the DOS
    // programs write them.
    return {"DYX.DBF",
            {{"PROGRAMA", 'C', 20}, {"VERSAO", 'C', 10}, {"DATA", 'D', 8}, {"NOTAS", 'M', 10}},
            {},
            [] {
                put({"QuorDyx", "2.2.00", os::Date(2004, 11, 21),
                     oem("Gestão de Pessoal QuorDyx.\r\nCópia de demonstração para o DyxWin.")});
                put({"GenPD", "1.0", os::Date(2004, 1, 5), oem("Gerador de processamento de dados.")});
            }};
}

Table firmTable() {
    // The fields and tags come from the firm table's shared definitions, and the records go in
    // through appendFirm rather than put, in the order appendFirm takes them.
    return {"Dbfs\\firm.dbf", firmTableFields(kWideFirmTable), firmTableTags(), [] {
                int n = 0;
                for (const Firm& f : kFirms) {
                    ++n;
                    const std::string codi = firmCode(n);
                    // (n * 7919) % 9000000 is added to 10000000 and "2" is put in front: n = 2
                    // gives 10015838, so "210015838", nine digits.
                    const std::string phone = "2" + std::to_string(10000000 + n * 7919 % 9000000);
                    // Every fifth firm has 25.5 in the second share and every eleventh 10 in the
                    // third, the first taking what is left so the three add up to 100: n = 10
                    // gives 74.5, 25.5 and 0.
                    const double foreign = n % 5 == 0 ? 25.5 : 0;
                    const double publicShare = n % 11 == 0 ? 10 : 0;
                    // Every third firm has an empty second number; the others take the phone's
                    // first eight digits and a 9, n = 2 giving "210015839". The numeric values
                    // also vary with n: n = 1 gives 1987, 16 and 17345.678.
                    if (!appendFirm({codi, oem(f.nome), oem(f.mora), oem(f.loca), phone,
                                     n % 3 == 0 ? std::string() : phone.substr(0, 8) + "9",
                                     1950.0 + n * 37 % 54, 3.0 + n * 13 % 140, 5000.0 + n * 12345.678,
                                     100.0 - foreign - publicShare, foreign, publicShare}))
                        throw std::runtime_error("append refused");
                }
            }};
}

Table staffTable() {
    return {"Dbfs\\pessoal.dbf",
            {{"CODFIRM", 'C', 4},
             {"CODEMP", 'N', 6},
             {"NOME", 'C', 40},
             {"CATEGORIA", 'C', 30},
             {"DATANASC", 'D', 8},
             {"DATAADM", 'D', 8},
             {"VENCIMENTO", 'N', 12, 2},
             {"ACTIVO", 'L', 1},
             {"OBS", 'M', 10}},
            {{"KEY_1", "CODFIRM+STR(CODEMP,6)"}, {"KEY_2", "NOME"}},
            [] {
                // A running count over all firms; firm f has 2 + f % 5 people (3 for firm 1, 6 for
                // firm 4, 2 for firm 5), 143 records over the 36 firms.
                int person = 0;
                for (int firm = 1; firm <= static_cast<int>(std::size(kFirms)); ++firm) {
                    const std::string codi = firmCode(firm);
                    for (int k = 1; k <= 2 + firm % 5; ++k) {
                        ++person;
                        // Person p takes first name p % 20 and last names 7p % 12 and 5p % 12:
                        // person 1 gets first name 1 with last names 7 and 5.
                        const std::string name = std::string(kFirstNames[person % std::size(kFirstNames)]) +
                                                 " " + kLastNames[person * 7 % std::size(kLastNames)] + " " +
                                                 kLastNames[person * 5 % std::size(kLastNames)];
                        // Years run from 1985 to 2003 and days only up to 28, so every month/day
                        // combination exists.
                        const os::Date admitted(1985 + person % 19, 1 + person % 12, 1 + person % 28);
                        // Every fourth person has an empty memo; the others repeat the admission
                        // date as dd/mm/yyyy, with odd numbers getting the full-time line.
                        const std::string obs =
                            person % 4 == 0
                                ? ""
                                : "Admitido(a) em " + os::twoDigits(1 + person % 28) + "/" +
                                      os::twoDigits(1 + person % 12) + "/" +
                                      std::to_string(1985 + person % 19) +
                                      ".\r\nHorário: " + (person % 2 ? "completo" : "parcial, manhãs") + ".";
                        // CODEMP is k, the person's number within the firm, so
                        // CODFIRM+STR(CODEMP,6) differs between records; every ninth person is put
                        // in as not active, and the salary stays between 480 and 1979.
                        put({codi, k, oem(name), oem(kCategories[person % std::size(kCategories)]),
                             os::Date(1950 + person % 35, 1 + person * 5 % 12, 1 + person * 3 % 28), admitted,
                             480.0 + person * 37 % 1500, person % 9 != 0, oem(obs)});
                    }
                }
            }};
}

Table payItemsTable() {
    struct Item {
        const char *code, *text, *kind, *formula;
    };
    // Static storage, so the fill lambda, which captures nothing, still reaches the items after
    // payItemsTable has returned.
    static const Item items[] = {
        {"R001", "Vencimento base", "A", "VENCIMENTO"},
        {"R002", "Subsídio de alimentação", "A", "DIAS_UTEIS * 5.10"},
        {"R003", "Horas extraordinárias", "A", "HORAS_EXTRA * VALOR_HORA * 1.5"},
        {"R004", "Subsídio de férias", "A", "VENCIMENTO"},
        {"R005", "Subsídio de Natal", "A", "VENCIMENTO"},
        {"R006", "Diuturnidades", "A", "ANOS_CASA / 5 * 25"},
        {"D001", "Retenção na fonte (IRS)", "D", "TABELA_IRS(ILIQUIDO)"},
        {"D002", "Segurança Social", "D", "ILIQUIDO * 0.11"},
        {"D003", "Quotização sindical", "D", "ILIQUIDO * 0.01"},
    };
    return {"Dbfs\\rubricas.dbf",
            {{"CODIGO", 'C', 4}, {"DESCRICAO", 'C', 40}, {"TIPO", 'C', 1}, {"FORMULA", 'M', 10}},
            {{"KEY_1", "CODIGO"}},
            [] {
                for (const Item& i : items)
                    put({i.code, oem(i.text), i.kind, oem(std::string("Cálculo: ") + i.formula)});
            }};
}

Table categoriesTable() {
    return {"Dbfs\\categor.dbf",
            {{"CODIGO", 'C', 5}, {"DESCRICAO", 'C', 40}, {"NOTAS", 'M', 10}},
            {{"KEY_1", "CODIGO"}},
            [] {
                int n = 0;
                for (const char* c : kCategories) {
                    ++n;
                    // Codes are "C", two digits and "00": n = 1 gives "C0100" and n = 10 gives
                    // "C1000", five characters to fit CODIGO.
                    put({"C" + os::twoDigits(n) + "00", oem(c),
                         oem("Categoria do contrato colectivo de trabalho.\r\nNível " + std::to_string(n) +
                             ".")});
                }
            }};
}

// Last year's history, in a folder of its own below the data folder, as the host keeps it.
Table historyTable() {
    return {
        "Dbfs\\Arquivo\\histor03.dbf",
        {{"CODFIRM", 'C', 4}, {"ANO", 'N', 4}, {"MES", 'N', 2}, {"LIQUIDO", 'N', 14, 2}, {"RESUMO", 'M', 10}},
        {{"KEY_1", "CODFIRM+STR(ANO,4)+STR(MES,2)"}},
        [] {
            // Six firms of twelve months each, 72 records; the amount is 1000 × firm + 12.5 ×
            // month, so firm 2 in month 3 holds 2037.5.
            for (int firm = 1; firm <= 6; ++firm)
                for (int month = 1; month <= 12; ++month) {
                    const std::string codi = firmCode(firm);
                    put({codi, 2003, month, 1000.0 * firm + month * 12.5,
                         oem("Processamento de " + os::twoDigits(month) + "/2003 fechado.")});
                }
        }};
}

} // namespace

int main(int argc, char** argv) {
    // A wrong command line exits with 2; any exception once work has started exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: dyxdemo <demo folder>\n");
        return 2;
    }
    try {
        // Made absolute before the current folder changes below, so the drive map does not depend
        // on where the program was started.
        const fs::path demo = fs::absolute(argv[1]);
        const fs::path work = demo / "C" / "QUORDYX";
        fs::create_directories(work / "Dbfs");
        fs::create_directories(demo / "A");
        fs::create_directories(demo / "E");
        os::DriveMap drives;
        drives.set('C', demo / "C");
        drives.set('A', demo / "A");
        drives.set('E', demo / "E");
        // The table calls below take program-form names such as "Dbfs\firm.dbf", which resolve
        // against the current folder on drive C:, so the map and the current folder are set before
        // any of them.
        os::setDrives(drives);
        // The working folder becomes the current folder, so placeholder and makeTable check their
        // relative host paths there.
        fs::current_path(work);
        rddSetDefault("DBFCDX");

        placeholder("GO.EXE", "MZ QuorDyx demo: the host program's starter stands here.\r\n");
        placeholder("GENPD.APP", "QuorDyx demo: the host program's data generator stands here.\r\n");
        // Each table is made or skipped on its own; the first exception stops the ones after it.
        for (const Table& t :
             {hostTable(), firmTable(), staffTable(), payItemsTable(), categoriesTable(), historyTable()})
            makeTable(t);
        placeholder(fs::path("Dbfs") / "Leiame.txt",
                    oem("Dados de demonstração do QuorDyx, feitos pelo dyxdemo.\r\n"));
        // Closes any work area still open before the program ends.
        dbCloseAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dyxdemo: %s\n", e.what());
        return 1;
    }
    return 0;
}
