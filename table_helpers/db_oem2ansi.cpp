#include "table_helpers/db_oem2ansi.h"

#include "core/codepage.h"
#include "os/win_path.h"
#include "support/files.h"
#include "support/kit.h"
#include "support/messages.h"
#include "support/shared_settings.h"
#include "table_helpers/net_helpers.h"
#include "tables/rdd.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace dyx {

namespace {

// The names of the folder's tables in the order the folder lists them.
std::vector<std::string> tablesOf(const std::string& folder) {
    std::vector<std::string> names;
    const auto host = os::toHostPath(folder);
    if (!host)
        return names;
    std::error_code ec;
    for (fs::directory_iterator it(*host, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeEc;
        // A dot name is a hidden file on this host, and listings leave hidden files out.
        if (name.front() != '.' && it->is_regular_file(typeEc) && matchesMask(name, "*.DBF"))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string fa = os::foldName(a), fb = os::foldName(b);
        return fa != fb ? fa < fb : a < b;
    });
    return names;
}

// Text and memo fields hold the host's texts. Fields marked binary hold bytes that no
// code page may touch, and so do general and picture fields.
bool holdsText(const tables::FieldDesc& f) {
    if (f.flags & 0x04)
        return false;
    return f.type == 'C' || f.type == 'V' || f.type == 'M';
}

void convertTable(WaitWindow& window, const std::string& shown) {
    tables::WorkArea& area = *tables::workAreas().current();
    std::vector<int> fields;
    for (int i = 1; i <= FCount(); ++i)
        if (holdsText(area.fieldDesc(i)))
            fields.push_back(i);

    // Record order: walking an index whose keys we are changing would meet some records
    // twice and miss others.
    ordSetFocus(0);
    dbGoTop();
    while (!Eof()) {
        for (const int i : fields) {
            const Value v = FieldGet(i);
            if (!v.isText())
                continue; // NULL
            std::string converted = OEMTOANSI(v.text());
            // Writing an unchanged memo would only take a new block of the memo file.
            if (converted != v.text())
                FieldPut(i, converted);
        }
        dbSkip();
        SYSREFRESH();
        window.setText(shown + "   Registo " + std::to_string(RecNo()));
    }
}

} // namespace

void DBOEM2ANSI(const std::string& folder) {
    const std::vector<std::string> names = tablesOf(folder);
    // There is no main window with a message bar here: the wait window carries both the
    // table's name and the record reached.
    MSGRUN(std::string(15, ' '), "", [&](WaitWindow& window) {
        for (const std::string& name : names) {
            const std::string shown = "Ficheiro " + name;
            window.setText(shown);
            const std::string file = folderPrefix(folder) + name;
            if (NET_USE(file, shared().EXCLUSIVE, 3)) {
                try {
                    convertTable(window, shown);
                } catch (...) {
                    dbCloseArea(); // no table stays taken for good after a failure
                    throw;
                }
                dbCloseArea();
            }
            FLUSHMEM(2);
        }
    });
}

} // namespace dyx
