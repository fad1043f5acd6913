/*
 * Keeps the process's installed services in one InstalledServices record, reached through
 * os::processPart, and hands each service out. Prompts and pickers throw std::logic_error when
 * none is installed, while progress and sounds fall back to the silent Quiet object and the
 * desktop falls back to PlainScreen. Installing replaces the whole record at once, so
 * installPrompts clears every other service. SYSREFRESH, SYSWAIT and WINEXEC go through whichever
 * progress and desktop are current, and whyNotStarted turns a start result into the Portuguese
 * reason shown to the user.
 */
#include "support/kit.h"

#include "os/clock.h"
#include "os/process_state.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <stdexcept>

namespace dyx {

namespace {

// One object serves as both progress and sounds: refreshing does nothing, and every wave reports
// that it was not played.
struct Quiet final : Progress, Sounds {
    void refresh() override {}
    void beep(Beep) override {}
    bool playWave(const std::string&, bool) override { return false; }
};

struct Installed {
    InstalledServices services;
};

InstalledServices& installed() {
    return os::processPart<Installed>().services;
}

template <class Service> Service& required(Service* service) {
    if (!service)
        throw std::logic_error("no window kit installed");
    return *service;
}

// The desktop of a program without windows.
struct PlainScreen final : Desktop {
    os::StartResult startProcess(const std::string& program, const std::vector<std::string>&) override {
        throw std::logic_error("no desktop to start " + program + " on");
    }
    std::vector<std::string> windowCaptions() override { return {}; }
    // Rect order is top, left, bottom, right, so this area is 1024 wide and 768 high.
    Rect desktopArea() override { return {0, 0, 768, 1024}; }
    std::uint32_t buttonFaceColour() override { return 0xC0C0C0; }
    // 16777216 is 2 to the 24th, the colours of 8 bits for each of three channels.
    double displayColours() override { return 16777216; }
    void aboutBox(const std::string&, const std::string&) override {
        throw std::logic_error("no desktop to show an about box on");
    }
    void aboutDialog(const AboutRequest&) override {
        throw std::logic_error("no desktop to show an about box on");
    }
};

Quiet& quiet() {
    static Quiet none; // holds no state
    return none;
}

} // namespace

Prompts& prompts() {
    return required(installed().prompts);
}
Pickers& pickers() {
    return required(installed().pickers);
}
Desktop& desktop() {
    static PlainScreen plain; // holds no state
    Desktop* d = installed().desktop;
    return d ? *d : plain;
}
Progress& progress() {
    Progress* p = installed().progress;
    return p ? *p : quiet();
}
Sounds& sounds() {
    Sounds* s = installed().sounds;
    return s ? *s : quiet();
}
bool promptsInstalled() {
    return installed().prompts != nullptr;
}

InstalledServices installedServices() {
    return installed();
}

void installServices(const InstalledServices& services) {
    installed() = services;
}

void installKit(Kit* k) {
    // A kit implements every service, so the same pointer fills all five slots.
    installed() = k ? InstalledServices{k, k, k, k, k} : InstalledServices{};
}

void installPrompts(Prompts* p) {
    installed() = InstalledServices{p, nullptr, nullptr, nullptr, nullptr};
}

void SYSREFRESH() {
    progress().refresh();
}

void SYSWAIT(double seconds) {
    waitRefreshing(os::clock(), progress(), seconds);
}

void waitRefreshing(os::Clock& c, Progress& progress, double seconds) {
    using namespace std::chrono;
    // The deadline is fixed before the first refresh, so time spent refreshing counts toward the
    // wait.
    const auto deadline = c.steadyNow() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    for (;;) {
        // Refresh runs at least once, even for zero or negative seconds.
        progress.refresh();
        const auto now = c.steadyNow();
        if (now >= deadline)
            break;
        // Short slices keep the windows answering while we wait.
        const auto left = duration_cast<milliseconds>(deadline - now) + milliseconds(1);
        c.sleepFor(std::min(left, milliseconds(10)));
    }
}

os::StartResult WINEXEC(const std::string& program, const std::vector<std::string>& args) {
    return desktop().startProcess(program, args);
}

std::string whyNotStarted(const os::StartResult& start, const std::string& shownName) {
    switch (start.kind) {
    case os::StartResult::Started:
        break;
    case os::StartResult::NotFound:
        return "o programa " + shownName + " não existe neste computador";
    case os::StartResult::WindowsProgram:
        return shownName + " é um programa do Windows, que não pode correr neste computador";
    case os::StartResult::NotAllowed:
        return "o programa " + shownName + " não tem permissão para ser executado";
    case os::StartResult::UnknownFormat:
        return "o ficheiro " + shownName + " não é um programa que este computador saiba correr";
    case os::StartResult::Failed:
        return "o sistema não conseguiu iniciar o programa " + shownName + " (erro " +
               std::to_string(start.error) + ")";
    }
    // Started leaves the switch and reaches here, giving an empty reason.
    return {};
}

} // namespace dyx
