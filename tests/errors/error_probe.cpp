// A program with the error handler installed as DyxWin installs it, for the tests that
// need the process itself to end: it raises the error its argument names. Its kit
// answers every error dialog with its first button ("&Sair") and tells on stderr what
// the dialog showed.
#include "core/runtime_error.h"
#include "errors/error_sys.h"
#include "support/kit.h"
#include "tables/rdd.h"
#include "tests/common/headless_kit.h"

#include <cstdio>
#include <stdexcept>
#include <string>

using namespace dyx;

namespace {

class ProbeKit final : public test::HeadlessKit {
public:
    bool nested = false;

    int errorDialog(const ErrorDialogRequest& request) override {
        std::string buttons;
        for (const auto& b : request.buttons)
            buttons += " " + b.text;
        std::fprintf(stderr, "dialog %s|%s|%s\n", request.caption.c_str(), request.message.c_str(),
                     buttons.c_str());
        if (nested) {
            ErrorRecord inner;
            inner.genCode = gencode::kArgument;
            inner.subsystem = "PROBE";
            inner.description = "Segundo erro";
            inner.canDefault = true;
            raiseError(inner);
            std::fprintf(stderr, "the second error came back\n");
        }
        return 0;
    }
};

// The desktop of the probe: one window, nothing else.
class ProbeDesktop final : public Desktop {
public:
    os::StartResult startProcess(const std::string&, const std::vector<std::string>&) override { return {}; }
    std::vector<std::string> windowCaptions() override { return {"Sonda"}; }
    Rect desktopArea() override { return {0, 0, 768, 1024}; }
    std::uint32_t buttonFaceColour() override { return 0xC0C0C0; }
    double displayColours() override { return 16777216; }
    void aboutBox(const std::string&, const std::string&) override {}
    void aboutDialog(const AboutRequest&) override {}
};

// Kept out of line, so that it stands as its own level in an optimised build too.
[[noreturn, gnu::noinline]] void throwUncaught() {
    throw std::runtime_error("sem dono");
}

} // namespace

int main(int argc, char** argv) {
    ERRORSYS();
    ProbeKit kit;
    ProbeDesktop desktop;
    installServices({&kit, nullptr, nullptr, nullptr, &desktop});
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "division") {
        std::printf("%g\n", safeDivide(1, 0));
    } else if (mode == "sair" || mode == "nested") {
        kit.nested = mode == "nested";
        dbUseArea(true, "", "Dbfs\\NADA", "NADA", true);
        std::fprintf(stderr, "the open came back\n");
    } else if (mode == "uncaught") {
        throwUncaught();
    }
    return 0;
}
