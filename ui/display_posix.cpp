#include "ui/display.h"

#include <cstdlib>
#include <string_view>
#include <xcb/xcb.h>

namespace dyx::ui {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool xServerAnswers(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c)
        xcb_disconnect(c);
    return ok;
}

} // namespace

// Qt ends the process with an abort when its platform cannot reach a display; we look
// first, so a user without a desktop gets a plain sentence instead of a core dump.
std::string missingDisplay() {
    const std::string platform = env("QT_QPA_PLATFORM");
    const std::string wayland = env("WAYLAND_DISPLAY");
    const std::string x11 = env("DISPLAY");
    if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0)
        return {}; // offscreen, vnc, eglfs...: Qt needs no desktop
    if (platform.rfind("wayland", 0) == 0 || (platform.empty() && !wayland.empty())) {
        if (!wayland.empty())
            return {};
        return "não há ecrã disponível (WAYLAND_DISPLAY não está definido); o programa precisa de um "
               "ambiente "
               "gráfico.";
    }
    if (x11.empty())
        return "não há ecrã disponível (DISPLAY não está definido); o programa precisa de um ambiente "
               "gráfico.";
    if (!xServerAnswers(x11))
        return "o ecrã " + x11 + " não responde; o programa precisa de um ambiente gráfico.";
    return {};
}

} // namespace dyx::ui
