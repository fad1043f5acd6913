#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dyx::ui {

/// The Qt resource path of the program's wave of that name (":/sounds/SD_FimOK.wav" for
/// "SD_FIMOK"), matched without regard to letter case as resource names are; "" when the
/// program has no such wave.
QString waveResourcePath(const std::string& name);

/// How long a RIFF/WAVE file plays, from its format and data chunks; none when the
/// bytes are not a wave we can measure.
std::optional<std::chrono::milliseconds> waveLength(const QByteArray& bytes);

/// The desktop's event sounds through libcanberra. Every failure is silent: a machine
/// without a sound device plays nothing and never waits.
class CanberraSound {
public:
    CanberraSound();
    ~CanberraSound();
    CanberraSound(const CanberraSound&) = delete;
    CanberraSound& operator=(const CanberraSound&) = delete;

    /// Plays a sound of the desktop's theme ("bell", "dialog-error"...); false when none played.
    bool playEvent(const char* eventId);
    /// Plays a sound file. With `wait` it returns when the sound has ended or `limit` has
    /// passed, calling `pump` meanwhile so windows keep painting; false when it could not
    /// start (and then it does not wait).
    bool playFile(const std::string& path, bool wait, std::chrono::milliseconds limit,
                  const std::function<void()>& pump);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace dyx::ui
