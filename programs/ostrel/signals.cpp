#include "ostrel/signals.h"

#include <QApplication>
#include <QMessageBox>
#include <canberra.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <xcb/xcb.h>

namespace ostrel {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Platforms such as "offscreen" or "minimal" show nothing to anyone: a modal box there
// would wait for ever.
bool platformShowsWindows() {
    const std::string platform = env("QT_QPA_PLATFORM");
    return platform.empty() || platform.find("xcb") != std::string::npos ||
           platform.find("wayland") != std::string::npos;
}

bool xServerAnswers() {
    if (env("DISPLAY").empty())
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

bool waylandSocketExists() {
    const std::string name = env("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    const std::string socket = name[0] == '/' ? name : env("XDG_RUNTIME_DIR") + "/" + name;
    struct stat st;
    return stat(socket.c_str(), &st) == 0;
}

std::string withNewLines(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, "\n");
    return text;
}

void soundFinished(ca_context*, uint32_t, int, void* done) {
    static_cast<std::promise<void>*>(done)->set_value();
}

} // namespace

Signals::Signals() = default;

Signals::~Signals() {
    // Ending the process would cut the sound off; a sound that never reports back
    // must not keep the tool alive either.
    if (sounding_)
        soundDone_.get_future().wait_for(std::chrono::seconds(5));
    if (sound_)
        ca_context_destroy(sound_);
}

void Signals::beep() {
    if (!hasDisplay()) {
        std::fprintf(stderr, "ostrel: beep\n");
        return;
    }
    if (ca_context_create(&sound_) != CA_SUCCESS)
        return; // no sound system: silent
    ca_proplist* props = nullptr;
    ca_proplist_create(&props);
    ca_proplist_sets(props, CA_PROP_EVENT_ID, "bell");
    ca_proplist_sets(props, CA_PROP_APPLICATION_NAME, "ostrel");
    sounding_ = ca_context_play_full(sound_, 0, props, soundFinished, &soundDone_) == CA_SUCCESS;
    ca_proplist_destroy(props);
}

// Asked only when there is something to show: a run with nothing to do ends at once,
// even when the X server named by DISPLAY is slow to answer.
bool Signals::hasDisplay() {
    if (!display_)
        display_ = platformShowsWindows() && (xServerAnswers() || waylandSocketExists());
    return *display_;
}

void Signals::warning(const char* caption, const char* text) {
    show(Box::Warning, caption, text);
}

void Signals::error(const char* caption, const char* text) {
    show(Box::Error, caption, text);
}

void Signals::show(Box kind, const char* caption, const char* text) {
    if (!hasDisplay()) {
        std::fprintf(stderr, "ostrel: %s: %s\n", caption, withNewLines(text).c_str());
        return;
    }
    if (!app_) {
        static int argc = 1;
        static char name[] = "ostrel";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    QMessageBox box(kind == Box::Warning ? QMessageBox::Warning : QMessageBox::Critical,
                    QString::fromLatin1(caption), QString::fromLatin1(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    if (kind == Box::Warning)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

} // namespace ostrel
