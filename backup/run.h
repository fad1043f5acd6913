#pragma once

#include "backup/backup_state.h"
#include "support/kit.h"

#include <string>

namespace dyx {

namespace os {
class Clock;
}

/// How a backup or restore run ended.
enum class RunStatus {
    Done,        ///< everything asked for was done
    Failed,      ///< something could not be done; the user was told (box or sound)
    Declined,    ///< the user answered No to a question of the run, or gave up a disk set
    Refused,     ///< another workstation is doing the same work; nothing was touched
    NothingToDo, ///< no run was made (what the dialog holds until one is)
};

/// What a run came to: one status, the result code the dialog keeps, the text of the last
/// box that told the user something (questions do not count; "" when there was none),
/// what the archive layer said when it failed (for the log and the command line; never
/// shown in a box), and the stage the run ended at.
struct RunOutcome {
    RunStatus status = RunStatus::NothingToDo;
    BackupResult code = kNoResult;
    std::string message;
    std::string detail;
    std::string stage;
    bool done() const { return status == RunStatus::Done; }
};

/// What one stage of a run came to: Done lets the run go on to its next stage; any other
/// status ends the run with it.
struct StageResult {
    RunStatus status = RunStatus::Done;
    std::string detail; ///< what the archive layer said, when it failed
    static StageResult done() { return {}; }
    static StageResult ended(RunStatus status, std::string detail = {}) {
        return {status, std::move(detail)};
    }
};

/// What a run uses of the program around it, handed in when it is built: the boxes and
/// questions, the window kept alive, the sounds and the clock of the pauses.
struct RunServices {
    Prompts& prompts;
    Progress& progress;
    Sounds& sounds;
    os::Clock& clock;
    /// The services installed in this process (what the program's own doors pass).
    static RunServices ofProcess();
};

/// What a run says to the user, through its services; it keeps the text of the last box
/// that told something, for the run's outcome.
class RunTalk {
public:
    explicit RunTalk(RunServices services) : services_(services) {}

    /// A Yes/No question with Yes preselected; true for Yes.
    bool ask(const std::string& text, const std::string& caption);
    /// A Yes/No question with No preselected; true for Yes.
    bool askNoFirst(const std::string& text, const std::string& caption);
    void info(const std::string& text, const std::string& caption);
    /// A stop box; without a caption, the stop box's own.
    void stop(const std::string& text);
    void stop(const std::string& text, const std::string& caption);

    /// A named sound ("Ok", "Error"), played to its end.
    void sound(const std::string& name);
    void beep(Beep type);
    /// A wave resource played without waiting for its end.
    void wave(const std::string& resource);
    /// Lets the window repaint.
    void refresh();
    /// Waits, the window kept alive.
    void pause(double seconds = 0.1);

    const std::string& lastTold() const { return last_; }

private:
    RunServices services_;
    std::string last_;
};

} // namespace dyx
