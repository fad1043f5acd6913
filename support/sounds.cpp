/*
 * Maps a sound name to a system beep or a wave resource, then plays it between two progress
 * refreshes so window messages run around the sound. PLAYSOUND and the beep helpers use the
 * process's own sound and progress services.
 */
#include "support/sounds.h"

#include "core/cp1252.h"

namespace dyx {

SoundChoice soundFor(const std::optional<std::string>& name) {
    // With no name, "SD_Error" upper-cases to "SD_ERROR", which matches no keyword and so plays as
    // resource "SD_ERROR".
    const std::string n = upperAscii(name.value_or("SD_Error"));
    SoundChoice choice;
    if (n == "BEEP")
        choice.beep = Beep::Default;
    else if (n == "STOP")
        choice.beep = Beep::Stop;
    else if (n == "????")
        choice.beep = Beep::Question;
    else if (n == "ALERT")
        choice.beep = Beep::Exclamation;
    else if (n == "INFO")
        choice.beep = Beep::Information;
    else if (n == "OK")
        choice.resource = "SD_FimOK";
    else if (n == "OK2")
        choice.resource = "SD_Tiiim";
    else if (n == "ERROR")
        choice.resource = "SD_Error";
    else if (n == "ERROR2")
        choice.resource = "SD_Error2";
    else if (n == "ERROR3")
        choice.resource = "SD_Error3";
    else
        choice.resource = n;
    return choice;
}

void PLAYSOUND(const std::optional<std::string>& name, int mode) {
    playSound(sounds(), progress(), name, mode);
}

void playSound(Sounds& sounds, Progress& progress, const std::optional<std::string>& name, int mode) {
    const SoundChoice choice = soundFor(name);
    progress.refresh();
    // Only bit 1 of mode matters: when it is clear, as in mode 0, the wave is played to its end;
    // mode 1 returns at once.
    if (choice.beep)
        sounds.beep(*choice.beep);
    else
        sounds.playWave(choice.resource, (mode & 1) == 0); // a missing resource stays silent
    progress.refresh();
}

void beepOf(Beep type) {
    sounds().beep(type);
}
void playOf(const char* name) {
    PLAYSOUND(std::string(name));
}

} // namespace dyx
