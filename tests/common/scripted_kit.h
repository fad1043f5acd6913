#pragma once

#include "support/kit.h"

#include <deque>
#include <string>
#include <vector>

namespace dyx::test {

/// A kit that answers from a queue and records everything it was asked to show.
///
/// Yes/No questions take their answer from the queue; a question with nothing queued
/// fails the test (and answers No). OK boxes need no answer; with `strictBoxes` set,
/// every box must have been expected with `expectBox`, so a stray box fails the test.
class ScriptedKit : public Kit {
public:
    struct Event {
        /// "box", "about", "folder", "file", "wait", "timed", "notice", "beep", "wave", "start",
        /// "errordialog", "netcontrol", "aboutdialog", "list"
        std::string kind;
        BoxRequest box;
        std::string text; ///< folder/file answer, wave name, program, timed text...
        std::vector<std::string> args;
        Beep beep = Beep::Default;
        bool played = false;   ///< for "wave": a resource of that name existed
        os::StartResult start; ///< for "start": how the start went
        bool wait = false;
        Rect rect;
        ErrorDialogRequest errorDialog; ///< for "errordialog"
        AboutRequest about;             ///< for "aboutdialog"
        ListChoiceRequest list;         ///< for "list"
    };

    ScriptedKit();
    ~ScriptedKit() override;

    void answer(bool yes) { answers_.push_back(yes); }
    void answerFolder(std::string hostPath) { folders_.push_back(std::move(hostPath)); }
    void answerFile(std::string hostPath) { files_.push_back(std::move(hostPath)); }
    void expectBox() { ++expectedBoxes_; }
    /// The index of the button the next error dialog answers with (-1: closed).
    void answerErrorDialog(int button) { errorAnswers_.push_back(button); }
    /// The next station-control dialog's answer: true to try again, false to exit.
    void answerNetControl(bool retry) { netAnswers_.push_back(retry); }
    /// The index the next list choice answers with (-1: closed).
    void answerList(int index) { listAnswers_.push_back(index); }
    /// The captions it reports for the program's windows.
    std::vector<std::string> captions;
    bool strictBoxes = false;
    /// Programs are really started (as the Qt kit starts them) instead of only recorded
    /// as started.
    bool startsForReal = false;
    /// Wave resources this kit pretends to have (names compared without case).
    std::vector<std::string> waves = {"SD_FimOK", "SD_Error"};
    /// The desktop it reports.
    Rect desktop{0, 0, 768, 1024};
    std::uint32_t buttonFace = 0xC0C0C0;
    int refreshes = 0;

    const std::vector<Event>& events() const { return events_; }
    std::vector<BoxRequest> boxes() const;
    /// The texts of the boxes, in order.
    std::vector<std::string> boxTexts() const;
    /// Events of one kind, in order.
    std::vector<Event> eventsOf(const std::string& kind) const;
    /// The texts of the events of one kind (wave names, wait texts...), in order.
    std::vector<std::string> textsOf(const std::string& kind) const;
    void clear() { events_.clear(); }

    bool messageBox(const BoxRequest& box) override;
    void aboutBox(const std::string& appText, const std::string& otherText) override;
    std::string chooseFolder(const FolderRequest& request) override;
    std::string chooseFile(const FileRequest& request) override;
    void runWithWaitWindow(const WaitRequest& request,
                           const std::function<void(WaitWindow&)>& action) override;
    void timedMessage(const std::string& text, double seconds) override;
    void noticeStrip(const NoticeRequest& request, const std::function<void()>& opened) override;
    void beep(Beep type) override;
    bool playWave(const std::string& resource, bool wait) override;
    void refresh() override { ++refreshes; }
    os::StartResult startProcess(const std::string& program, const std::vector<std::string>& args) override;
    int errorDialog(const ErrorDialogRequest& request) override;
    bool netControlDialog(const NetControlRequest& request) override;
    std::vector<std::string> windowCaptions() override { return captions; }
    void aboutDialog(const AboutRequest& request) override;
    int chooseFromList(const ListChoiceRequest& request) override;
    Rect desktopArea() override { return desktop; }
    std::uint32_t buttonFaceColour() override { return buttonFace; }
    double displayColours() override { return 4294967296.0; }

private:
    std::deque<bool> answers_;
    std::deque<int> errorAnswers_;
    std::deque<bool> netAnswers_;
    std::deque<int> listAnswers_;
    std::deque<std::string> folders_, files_;
    int expectedBoxes_ = 0;
    std::vector<Event> events_;
    InstalledServices previous_;
};

} // namespace dyx::test
