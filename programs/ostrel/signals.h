#pragma once

#include <future>
#include <memory>
#include <optional>

class QApplication;
struct ca_context;

namespace ostrel {

/// How the tool tells the user what it did: the beep and the message boxes.
///
/// With a display the boxes are real message boxes and the beep is the desktop's
/// default event sound. Without one (a terminal, an unattended install) a box is printed
/// on stderr as "ostrel: <caption>: <text>", the beep as "ostrel: beep", and the run goes
/// on at once, so it can never hang on a box nobody sees.
class Signals {
public:
    Signals();
    /// Lets a beep that is still sounding finish.
    ~Signals();
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    /// At most once per run.
    void beep();
    /// Exclamation icon, OK only, above every other window.
    void warning(const char* caption, const char* text);
    /// Error icon, OK only.
    void error(const char* caption, const char* text);

private:
    enum class Box { Warning, Error };
    void show(Box kind, const char* caption, const char* text);
    bool hasDisplay();

    std::optional<bool> display_;
    std::unique_ptr<QApplication> app_;
    ca_context* sound_ = nullptr;
    std::promise<void> soundDone_;
    bool sounding_ = false;
};

} // namespace ostrel
