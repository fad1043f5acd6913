/*
 * Stands in for the kit during a test. The constructor installs it in place of the current
 * services, and the destructor puts them back. Each dialog call appends an Event to events_ in
 * call order, then takes its answer from a queue the test filled beforehand. An empty queue adds a
 * test failure and gives a neutral answer instead. When the kit is destroyed, queued answers left
 * unused also fail the test.
 */
#include "tests/common/scripted_kit.h"

#include "os/process.h"
#include "os/win_path.h"

#include <gtest/gtest.h>

namespace dyx::test {

ScriptedKit::ScriptedKit() {
    // The services in place are saved before installing this kit so the destructor can restore
    // exactly them.
    previous_ = installedServices();
    installKit(this);
}

ScriptedKit::~ScriptedKit() {
    installServices(previous_);
    // A leftover answer means the code asked fewer questions than the test scripted; each queue
    // reports its own count.
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " queued answer(s) were never asked for";
    EXPECT_TRUE(errorAnswers_.empty()) << errorAnswers_.size() << " queued error dialog answer(s) never used";
    EXPECT_TRUE(netAnswers_.empty()) << netAnswers_.size() << " queued station dialog answer(s) never used";
    EXPECT_TRUE(listAnswers_.empty()) << listAnswers_.size() << " queued list choice(s) never used";
}

std::vector<BoxRequest> ScriptedKit::boxes() const {
    std::vector<BoxRequest> out;
    for (const auto& e : events_)
        if (e.kind == "box")
            out.push_back(e.box);
    return out;
}

std::vector<std::string> ScriptedKit::boxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes())
        out.push_back(b.text);
    return out;
}

std::vector<ScriptedKit::Event> ScriptedKit::eventsOf(const std::string& kind) const {
    std::vector<Event> out;
    for (const auto& e : events_)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

std::vector<std::string> ScriptedKit::textsOf(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& e : eventsOf(kind))
        out.push_back(e.text);
    return out;
}

bool ScriptedKit::messageBox(const BoxRequest& box) {
    Event e;
    e.kind = "box";
    e.box = box;
    events_.push_back(e);
    // With strictBoxes each box uses up one expectBox(): two expectBox() calls and then three
    // boxes fail on the third. The box is recorded before the check, so it still appears in
    // events().
    if (strictBoxes) {
        if (expectedBoxes_ == 0)
            ADD_FAILURE() << "unexpected box \"" << box.caption << "\": " << box.text;
        else
            --expectedBoxes_;
    }
    // OK boxes take no queued answer, so answers_ only has to hold the Yes/No questions, in the
    // order they are asked.
    if (box.buttons == BoxButtons::Ok)
        return true;
    if (answers_.empty()) {
        ADD_FAILURE() << "unanswered question \"" << box.caption << "\": " << box.text;
        // An unanswered question counts as No.
        return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

void ScriptedKit::aboutBox(const std::string& appText, const std::string& otherText) {
    Event e;
    e.kind = "about";
    e.box.caption = appText;
    e.box.text = otherText;
    events_.push_back(e);
}

std::string ScriptedKit::chooseFolder(const FolderRequest& request) {
    Event e;
    e.kind = "folder";
    e.box.caption = request.caption;
    e.text = request.initialFolder;
    events_.push_back(e);
    if (folders_.empty()) {
        ADD_FAILURE() << "unexpected folder browser \"" << request.caption << "\"";
        // An empty string is the answer when no folder is queued.
        return {};
    }
    std::string answer = folders_.front();
    folders_.pop_front();
    return answer;
}

std::string ScriptedKit::chooseFile(const FileRequest& request) {
    Event e;
    e.kind = "file";
    e.box.caption = request.title;
    e.box.text = request.filter;
    e.text = request.initialFolder;
    events_.push_back(e);
    if (files_.empty()) {
        ADD_FAILURE() << "unexpected file dialog \"" << request.title << "\"";
        return {};
    }
    std::string answer = files_.front();
    files_.pop_front();
    return answer;
}

void ScriptedKit::runWithWaitWindow(const WaitRequest& request,
                                    const std::function<void(WaitWindow&)>& action) {
    Event e;
    e.kind = "wait";
    e.text = request.text;
    e.box.caption = request.caption;
    e.rect = request.rect;
    events_.push_back(e);
    // The window handed to the action appends a "waittext" event on each setText. The action runs
    // at once, so those texts land after the "wait" event and before anything recorded once it
    // returns.
    struct Recorder : WaitWindow {
        std::vector<Event>* events;
        void setText(const std::string& t) override {
            Event e;
            e.kind = "waittext";
            e.text = t;
            events->push_back(e);
        }
    } window;
    window.events = &events_;
    if (action)
        action(window);
}

// Only the text is recorded; seconds is not kept and nothing waits.
void ScriptedKit::timedMessage(const std::string& text, double seconds) {
    Event e;
    e.kind = "timed";
    e.text = text;
    events_.push_back(e);
}

void ScriptedKit::noticeStrip(const NoticeRequest& request, const std::function<void()>& opened) {
    Event e;
    e.kind = "notice";
    e.text = request.text;
    e.rect = request.rect;
    events_.push_back(e);
    // The opened callback runs at once, as if the strip had just appeared.
    if (opened)
        opened();
}

void ScriptedKit::beep(Beep type) {
    Event e;
    e.kind = "beep";
    e.beep = type;
    events_.push_back(e);
}

bool ScriptedKit::playWave(const std::string& resource, bool wait) {
    Event e;
    e.kind = "wave";
    e.text = resource;
    e.wait = wait;
    // A wave counts as played when any name in waves matches it with case ignored. With the
    // defaults "sd_error" plays, while an unknown name returns false and is still recorded.
    for (const auto& w : waves)
        e.played = e.played || os::sameName(w, resource);
    events_.push_back(e);
    return e.played;
}

int ScriptedKit::errorDialog(const ErrorDialogRequest& request) {
    Event e;
    e.kind = "errordialog";
    e.box.caption = request.caption;
    e.box.text = request.message;
    e.errorDialog = request;
    events_.push_back(e);
    if (errorAnswers_.empty()) {
        ADD_FAILURE() << "unanswered error dialog: " << request.message;
        // -1 is also the value a closed dialog answers with.
        return -1;
    }
    const int button = errorAnswers_.front();
    errorAnswers_.pop_front();
    return button;
}

bool ScriptedKit::netControlDialog(const NetControlRequest& request) {
    Event e;
    e.kind = "netcontrol";
    e.box.caption = request.appName;
    e.box.text = request.text;
    e.rect = request.rect;
    events_.push_back(e);
    // Shown once, so painted once.
    if (request.painted)
        request.painted();
    if (netAnswers_.empty()) {
        ADD_FAILURE() << "unanswered station-control dialog";
        return false;
    }
    const bool retry = netAnswers_.front();
    netAnswers_.pop_front();
    return retry;
}

void ScriptedKit::aboutDialog(const AboutRequest& request) {
    Event e;
    e.kind = "aboutdialog";
    e.box.caption = request.appName;
    e.about = request;
    e.rect = request.rect;
    events_.push_back(e);
}

int ScriptedKit::chooseFromList(const ListChoiceRequest& request) {
    Event e;
    e.kind = "list";
    e.box.caption = request.caption;
    e.box.text = request.text;
    // The items are also copied into args, where a started program's arguments are kept.
    e.args = request.items;
    e.list = request;
    e.rect = request.rect;
    events_.push_back(e);
    if (listAnswers_.empty()) {
        ADD_FAILURE() << "unanswered list choice \"" << request.caption << "\"";
        return -1;
    }
    const int index = listAnswers_.front();
    listAnswers_.pop_front();
    return index;
}

os::StartResult ScriptedKit::startProcess(const std::string& program, const std::vector<std::string>& args) {
    Event e;
    e.kind = "start";
    e.text = program;
    e.args = args;
    // Without startsForReal nothing runs and e.start stays default-constructed. The event is
    // pushed after the start so it carries the result.
    if (startsForReal)
        e.start = os::startProgram(program, args);
    events_.push_back(e);
    return e.start;
}

} // namespace dyx::test
