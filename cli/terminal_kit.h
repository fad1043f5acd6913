#pragma once

#include "backup/backup_state.h"
#include "support/kit.h"

#include <cstdio>
#include <string>

namespace dyx::cli {

/// A box's text as one line: its line breaks and runs of blanks become one blank.
std::string oneLine(const std::string& text);

/// The progress bar of a run on a terminal: the share done and the file being worked on,
/// redrawn in place on one line of standard error. Off, it draws nothing.
class ProgressBar {
public:
    explicit ProgressBar(bool on, std::FILE* out = stderr) : on_(on), out_(out) {}
    void setPercent(double percent);
    void setName(const std::string& name);
    /// Takes the bar off its line, so that a message can be written there.
    void clear();

private:
    void draw();
    bool on_;
    std::FILE* out_;
    bool shown_ = false;
    int percent_ = -1;
    std::string name_;
};

/// A meter of a run shown on the bar: its value against its total, as a share. A meter
/// not `shown` only takes its values.
class BarMeter final : public Meter {
public:
    BarMeter(ProgressBar& bar, bool shown) : bar_(bar), shown_(shown) {}
    void setTotal(double total) override { total_ = total; }
    void set(double value) override;

private:
    ProgressBar& bar_;
    bool shown_;
    double total_ = 100;
};

class BarLabel final : public Label {
public:
    explicit BarLabel(ProgressBar& bar) : bar_(bar) {}
    void setText(const std::string& text) override { bar_.setName(text); }

private:
    ProgressBar& bar_;
};

/// How the terminal kit answers and what it says.
struct TerminalSettings {
    bool quiet = false;       ///< only the messages that stop something are written
    bool assumeYes = false;   ///< every question is answered Yes without asking
    bool interactive = false; ///< questions may be asked on the terminal
    bool progress = false;    ///< a progress bar is drawn on standard error
};

/// The prompts of the command line: boxes become lines on standard error, questions are
/// asked on the terminal (or answered by --yes), the station dialog gives up at once
/// (the command does not wait for another workstation). The command line has no other
/// window service: it refreshes nothing and plays no sound.
class TerminalKit final : public Prompts {
public:
    explicit TerminalKit(TerminalSettings settings, std::FILE* in = stdin, std::FILE* err = stderr);

    ProgressBar& bar() { return bar_; }
    /// Writes one message line, "dyxbackup: " and the text made one line.
    void say(const std::string& text);
    /// Writes it unless quiet.
    void note(const std::string& text);
    /// The last message the command said or noted (noted ones too when quiet), one line.
    const std::string& lastMessage() const { return last_; }

    /// A question came that nobody could answer (no terminal and no --yes).
    bool unanswered() const { return unanswered_; }

    bool messageBox(const BoxRequest& box) override;
    void timedMessage(const std::string& text, double) override { note(text); }
    void noticeStrip(const NoticeRequest& request, const std::function<void()>& opened) override;
    void runWithWaitWindow(const WaitRequest& request,
                           const std::function<void(WaitWindow&)>& action) override;
    int errorDialog(const ErrorDialogRequest& request) override;
    bool netControlDialog(const NetControlRequest& request) override;

private:
    bool ask(const std::string& question);

    TerminalSettings settings_;
    std::FILE* in_;
    std::FILE* err_;
    ProgressBar bar_;
    bool unanswered_ = false;
    std::string last_;
};

} // namespace dyx::cli
