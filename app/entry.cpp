#include "app/entry.h"

#include "platform/win_path.h"
#include "support/messages.h"

#include <filesystem>
#include <system_error>

namespace dyx {

const char* const kHostFiles[4] = {"GO.EXE", "DYX.DBF", "DYX.FPT", "GENPD.APP"};

std::string firstMissingHostFile() {
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    for (const char* name : kHostFiles) {
        const auto path = resolveCase(here, {name});
        if (!std::filesystem::is_regular_file(path, ec))
            return name;
    }
    return {};
}

int runEntry(const std::vector<std::string>& args) {
    if (!firstMissingHostFile().empty()) {
        MSGSTOP("Não foi encontrado o programa principal.\r\n\r\n"
                " Por favor verifique se este Módulo se\r\n"
                " encontra  instalado  na  mesma pasta\r\n"
                " que o QuorDyx.\r\n\r\n"
                "O programa irá agora ser encerrado !");
        return 0;
    }
    return 0;
}

} // namespace dyx
