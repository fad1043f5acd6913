/*
 * RunTalk hands each box, question, sound, repaint and pause to the services the run was built
 * with. info and stop also keep their text in last_, so the run's outcome can carry the last thing
 * the user was told. RunServices::ofProcess gathers the prompts, progress, sounds and clock
 * installed in the process.
 */
#include "backup/run.h"

#include "os/clock.h"
#include "support/messages.h"
#include "support/sounds.h"

namespace dyx {

RunServices RunServices::ofProcess() {
    return {dyx::prompts(), dyx::progress(), dyx::sounds(), os::clock()};
}

// Questions leave last_ as it was, so lastTold still gives the last info or stop text.
bool RunTalk::ask(const std::string& text, const std::string& caption) {
    return askThrough(services_.prompts, boxOf(BoxKind::YesNo, text, caption));
}

bool RunTalk::askNoFirst(const std::string& text, const std::string& caption) {
    return askThrough(services_.prompts, boxOf(BoxKind::NoYes, text, caption));
}

void RunTalk::info(const std::string& text, const std::string& caption) {
    services_.prompts.messageBox(boxOf(BoxKind::Info, text, caption));
    last_ = text;
}

void RunTalk::stop(const std::string& text) {
    services_.prompts.messageBox(boxOf(BoxKind::Stop, text));
    last_ = text;
}

void RunTalk::stop(const std::string& text, const std::string& caption) {
    services_.prompts.messageBox(boxOf(BoxKind::Stop, text, caption));
    last_ = text;
}

void RunTalk::sound(const std::string& name) {
    playSound(services_.sounds, services_.progress, name);
}

void RunTalk::beep(Beep type) {
    services_.sounds.beep(type);
}

void RunTalk::wave(const std::string& resource) {
    services_.sounds.playWave(resource, false);
}

void RunTalk::refresh() {
    services_.progress.refresh();
}

// The wait goes through the run's clock while progress keeps repainting, so the window stays alive
// during the pause.
void RunTalk::pause(double seconds) {
    waitRefreshing(services_.clock, services_.progress, seconds);
}

} // namespace dyx
