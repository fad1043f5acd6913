/*
 * Turns the program's prompts into terminal text. Messages become single lines on standard error,
 * prefixed "dyxbackup: ". Yes/no questions are read from the input stream or answered by the
 * settings. Progress is a one-line bar, redrawn in place with a carriage return and an erase-line
 * escape. Every written message clears the bar first, so text never lands on the bar's line, and
 * the bar is redrawn only when the whole percent or the shown name changes. Dialogs that would
 * wait for a window have their text said and return at once.
 */
#include "cli/terminal_kit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace dyx::cli {

namespace {

constexpr int kBarWidth = 30;

// Text updates are dropped, so the action runs straight through with nothing shown while it waits.
class NoWaitWindow final : public WaitWindow {
public:
    void setText(const std::string&) override {}
};

} // namespace

std::string oneLine(const std::string& text) {
    std::string line;
    bool blank = false;
    for (const char c : text) {
        // A run of blanks only sets a pending space, and that space is written before the next
        // visible character; blanks seen while line is still empty set nothing. So leading and
        // trailing blanks vanish. Example: " a\n\tb " gives "a b".
        if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            blank = !line.empty();
            continue;
        }
        if (blank)
            line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

void ProgressBar::setPercent(double percent) {
    // Example: 42.7 gives 42, and -3 gives 0. percent_ starts at -1, so the first call always
    // draws.
    const int whole = static_cast<int>(std::clamp(std::floor(percent), 0.0, 100.0));
    if (whole == percent_)
        return;
    percent_ = whole;
    draw();
}

void ProgressBar::setName(const std::string& name) {
    std::string trimmed = oneLine(name);
    if (trimmed == name_)
        return;
    name_ = std::move(trimmed);
    draw();
}

void ProgressBar::draw() {
    if (!on_)
        return;
    // percent_ is still -1 when only a name has been set, so it is shown as 0.
    const int percent = std::max(percent_, 0);
    // Example: 42 * 30 / 100 gives 12 '#' and 18 '.'.
    const int filled = percent * kBarWidth / 100;
    std::string name = name_;
    // The last 37 bytes are kept behind "...". Continuation bytes (10xxxxxx) are skipped forward
    // so the text starts on a character boundary, which can make it shorter than 40 bytes.
    if (name.size() > 40) {
        // Cut at the start of a character, never inside one.
        std::size_t from = name.size() - 37;
        while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80)
            ++from;
        name = "..." + name.substr(from);
    }
    std::fprintf(out_, "\r\033[K[%s%s] %3d%% %s", std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), percent, name.c_str());
    std::fflush(out_);
    shown_ = true;
}

void ProgressBar::clear() {
    // Only a drawn bar is erased. Resetting shown_ makes a second clear write nothing.
    if (!shown_)
        return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    shown_ = false;
}

void BarMeter::set(double value) {
    // The value becomes a share of the total, which defaults to 100; a total of zero or below
    // draws nothing. Example: 30 of 120 gives 25%.
    if (shown_ && total_ > 0)
        bar_.setPercent(value * 100.0 / total_);
}

// The bar is on only when progress is asked for and the run is not quiet.
TerminalKit::TerminalKit(TerminalSettings settings, std::FILE* in, std::FILE* err)
    : settings_(settings), in_(in), err_(err), bar_(settings.progress && !settings.quiet, err) {}

void TerminalKit::say(const std::string& text) {
    const std::string line = oneLine(text);
    // A text that is blank once made one line writes nothing and leaves the last message as it
    // was.
    if (line.empty())
        return;
    last_ = line;
    bar_.clear();
    std::fprintf(err_, "dyxbackup: %s\n", line.c_str());
    std::fflush(err_);
}

void TerminalKit::note(const std::string& text) {
    if (!settings_.quiet)
        say(text);
    else if (std::string line = oneLine(text); !line.empty())
        last_ = std::move(line);
}

bool TerminalKit::ask(const std::string& question) {
    const std::string line = oneLine(question);
    // --yes is checked before the terminal, so it answers even where a terminal exists.
    if (settings_.assumeYes) {
        note(line + " Sim (--yes).");
        return true;
    }
    // unanswered_ lets the caller tell a question nobody could answer from a No.
    if (!settings_.interactive) {
        unanswered_ = true;
        say(line + " Sem terminal para responder: a resposta é Não (use --yes para responder Sim).");
        return false;
    }
    bar_.clear();
    std::fprintf(err_, "dyxbackup: %s [s/N] ", line.c_str());
    std::fflush(err_);
    char answer[64] = {};
    // On end of input or a read error the answer is No, and a newline ends the prompt's line.
    if (!std::fgets(answer, sizeof answer, in_)) {
        std::fputc('\n', err_);
        return false;
    }
    // Only the first character counts: s, S, y or Y is Yes. An empty line is No.
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
    return first == 's' || first == 'y';
}

bool TerminalKit::messageBox(const BoxRequest& box) {
    if (box.buttons == BoxButtons::YesNo)
        return ask(box.text);
    // Stop and warning boxes are written even when quiet; the others are noted. A box without
    // Yes/No always returns true.
    if (box.icon == BoxIcon::Stop || box.icon == BoxIcon::Warning)
        say(box.text);
    else
        note(box.text);
    return true;
}

void TerminalKit::runWithWaitWindow(const WaitRequest& request,
                                    const std::function<void(WaitWindow&)>& action) {
    note(request.text);
    NoWaitWindow window;
    action(window);
}

void TerminalKit::noticeStrip(const NoticeRequest& request, const std::function<void()>& opened) {
    note(request.text);
    if (opened)
        opened();
}

int TerminalKit::errorDialog(const ErrorDialogRequest& request) {
    say(request.caption + ": " + request.message);
    return -1;
}

bool TerminalKit::netControlDialog(const NetControlRequest& request) {
    say(request.text);
    // Returning false gives up on the other station at once instead of waiting.
    return false;
}

} // namespace dyx::cli
