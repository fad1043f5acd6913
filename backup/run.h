#pragma once

#include "backup/backup_state.h"
#include "support/kit.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace dyx {

namespace os {
class Clock;
}

/// A meter that shows nothing: for a step of a run that no dialog watches.
class NoMeter final : public Meter {
public:
    void setTotal(double) override {}
    void set(double) override {}
};

/// A label whose text the doors also keep in a field of the module state, where the
/// dialog reads it when it paints its page again; `shown` may be none.
class KeptLabel final : public Label {
public:
    KeptLabel(std::string& kept, Label* shown) : kept_(kept), shown_(shown) {}
    void setText(const std::string& text) override {
        kept_ = text;
        if (shown_)
            shown_->setText(text);
    }

private:
    std::string& kept_;
    Label* shown_;
};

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

/// One stage of a run of type Run, with its name.
template <class Run> using Stage = std::pair<const char*, StageResult (Run::*)()>;

/// Runs the stages in order, from the one named `first` on (from the first when none is
/// named), until one does not end Done; the run's outcome after the last that ran.
template <class Run, std::size_t N>
RunOutcome runStages(Run& run, const Stage<Run> (&stages)[N], std::string_view first = {}) {
    bool started = first.empty();
    for (const auto& [name, stage] : stages) {
        started = started || name == first;
        if (!started)
            continue;
        const StageResult result = (run.*stage)();
        if (result.status != RunStatus::Done)
            return run.outcome(result, name);
    }
    return run.outcome(StageResult::done(), stages[N - 1].first);
}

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
