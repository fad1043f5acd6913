#pragma once

#include "core/value.h"
#include "support/kit.h"

#include <optional>
#include <string>

namespace dyx {

/// The wave resource (or system beep) a sound name stands for. Names in any case;
/// "OK" -> SD_FimOK, "ERROR" -> SD_Error and so on; no name -> SD_Error.
struct SoundChoice {
    std::optional<Beep> beep; ///< a system beep, or
    std::string resource;     ///< the wave resource to play
};
SoundChoice soundFor(const std::optional<std::string>& name);

/// Plays a named sound, letting window messages run before and after. Mode 0 returns
/// when the sound has ended; mode 1 returns at once.
void PLAYSOUND(const std::optional<std::string>& name = std::nullopt, int mode = 0);
/// The same through the given services.
void playSound(Sounds& sounds, Progress& progress, const std::optional<std::string>& name, int mode = 0);

// Beeps that give back their argument, so they can stand inside an expression.
void beepOf(Beep type);
void playOf(const char* name);
inline void BEEP() {
    beepOf(Beep::Default);
}
inline void BEEPSTOP() {
    beepOf(Beep::Stop);
}
inline void BEEPALERT() {
    beepOf(Beep::Exclamation);
}
inline void BEEPINFO() {
    beepOf(Beep::Information);
}
inline void BEEPOK() {
    playOf("OK");
}
inline void BEEPERROR() {
    playOf("ERROR");
}
template <class T> T BEEP(T v) {
    return BEEP(), v;
}
template <class T> T BEEPSTOP(T v) {
    return BEEPSTOP(), v;
}
template <class T> T BEEPALERT(T v) {
    return BEEPALERT(), v;
}
template <class T> T BEEPINFO(T v) {
    return BEEPINFO(), v;
}
template <class T> T BEEPOK(T v) {
    return BEEPOK(), v;
}
template <class T> T BEEPERROR(T v) {
    return BEEPERROR(), v;
}

} // namespace dyx
