// The other workstation of the shared-helper tests: holds tables and locks on command.
// One command per line on stdin, one answer per line on stdout.
#include "support/runtime_error.h"
#include "tables/rdd.h"

#include <iostream>
#include <sstream>
#include <string>

using namespace dyx;

namespace {

std::string answer(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "use") {
        std::string file, mode, alias;
        in >> file >> mode >> alias;
        if (dbUseArea(true, "", file, alias, mode == "shared"))
            return "ok";
        return NETERR() ? "refused" : "failed";
    }
    if (cmd == "goto") {
        std::uint32_t n = 0;
        in >> n;
        return dbGoto(n) ? "ok" : "failed";
    }
    if (cmd == "rlock")
        return RLock() ? "true" : "false";
    if (cmd == "flock")
        return FLock() ? "true" : "false";
    if (cmd == "close") {
        std::string alias;
        in >> alias;
        if (const int area = Select(alias))
            tables::workAreas().close(area);
        return "ok";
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
