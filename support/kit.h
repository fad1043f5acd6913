#pragma once

#include "os/process.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dyx {

namespace os {
class Clock;
}

/// A rectangle in pixels: top, left, bottom, right. Halves are kept until drawn.
struct Rect {
    double top = 0, left = 0, bottom = 0, right = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class BoxIcon { None, Information, Warning, Stop, Question };
enum class BoxButtons { Ok, YesNo };

/// One message or question box. Texts are UTF-8 with "\r\n" line breaks.
struct BoxRequest {
    std::string caption;
    std::string text;
    BoxIcon icon = BoxIcon::Information;
    BoxButtons buttons = BoxButtons::Ok;
    bool noIsDefault = false; ///< for Yes/No boxes: No is preselected
};

/// The beep types of the message boxes.
enum class Beep { Default = 0, Stop = 16, Question = 32, Exclamation = 48, Information = 64 };

/// The folder browser's request. Folders are host paths.
struct FolderRequest {
    std::string caption;
    std::string initialFolder;
    std::string instruction;
    std::optional<int> root; ///< special-folder number of the tree's root; none = the desktop
    int flags = 3;
};

/// The file-open dialog's request. Folders and the answer are host paths.
struct FileRequest {
    std::string title;
    std::string filter; ///< "Tabelas (*.dbf)", or a Windows list "Tabelas | *.dbf |"; empty = every file
    std::string initialFolder;
};

/// The wait window of MSGRUN. Without a caption it is the bordered band placed at
/// `rect`; with one it is a small captioned window, centred.
struct WaitRequest {
    std::string text;
    std::string caption; ///< empty: the band without caption
    Rect rect;
};

/// The notice strip of TOPMSG, already placed.
struct NoticeRequest {
    std::string text;
    Rect rect;
    double widthUnit = 0; ///< w of the strip's layout, in dialog units
};

/// A control's place in a dialog: row, column, width and height in units of two pixels.
struct UnitRect {
    double row = 0, col = 0, width = 0, height = 0;
    friend bool operator==(const UnitRect&, const UnitRect&) = default;
};

/// A push button of a dialog laid out by the program.
struct DialogButton {
    std::string text; ///< with its "&" hot key
    UnitRect place;
    bool isDefault = false;
    friend bool operator==(const DialogButton&, const DialogButton&) = default;
};

/// The error handler's dialog: its size, the error's one-line message, the chain of
/// active routines for the list, and the buttons the error allows, already placed.
struct ErrorDialogRequest {
    std::string caption;
    double width = 0, height = 0; ///< of the client area, in pixels
    std::string message;          ///< shown as it is: an "&" in it is no hot key
    std::vector<std::string> stack;
    UnitRect list;
    std::vector<DialogButton> buttons;
};

/// The station-control dialog: shown while another process holds the data folder.
struct NetControlRequest {
    std::string appName; ///< the raised title
    std::string text;
    Rect rect; ///< where it stands on the screen, in pixels
    /// Runs after each time the dialog has been painted (outside the painting itself).
    std::function<void()> painted;
};

/// The application's about box: its texts, ready to show, and where it stands.
struct AboutRequest {
    std::string appName; ///< the raised title
    std::string description;
    std::string version; ///< the whole line, "Versão " and the version
    std::string date;
    std::string notice; ///< the maker's notice
    Rect rect;          ///< where it stands on the screen, in pixels
};

/// A choice among the entries of a list: a text above the list, the list with its first
/// entry selected, and one button that takes the selected entry.
struct ListChoiceRequest {
    std::string caption;
    std::string text; ///< "\r\n" line breaks
    UnitRect textPlace;
    std::vector<std::string> items;
    UnitRect list;
    DialogButton button;
    Rect rect; ///< the window's client area on the screen, in pixels
};

/// What a running action can do with its wait window.
class WaitWindow {
public:
    virtual ~WaitWindow() = default;
    virtual void setText(const std::string& text) = 0;
};

// Every conversation with the user and the desktop goes through the window kit's
// services: message boxes and questions, pickers, letting window messages run, sounds,
// and the desktop. The logic calls the free functions of the messages and sounds modules,
// which call the installed service; a run is handed the services it uses. The window kit
// installs its Qt implementation of all of them, the command line only its prompts, the
// tests a scripted kit.

/// What the program tells the user and asks: boxes, timed texts, the notice strip, the
/// wait window, and the two dialogs that stop the program (error, station control).
class Prompts {
public:
    virtual ~Prompts() = default;
    /// Shows the box modal to the active window; true for Yes (or OK).
    virtual bool messageBox(const BoxRequest& box) = 0;
    /// Shows a text for some seconds (or until a key or click), then returns.
    virtual void timedMessage(const std::string& text, double seconds) = 0;
    /// Shows the notice strip until its button is pressed; `opened` runs once it shows.
    virtual void noticeStrip(const NoticeRequest& request, const std::function<void()>& opened) = 0;
    /// Shows the wait window, runs the action, closes the window.
    virtual void runWithWaitWindow(const WaitRequest& request,
                                   const std::function<void(WaitWindow&)>& action) = 0;
    /// Shows the error dialog; gives the index of the button pressed, or -1 when the
    /// dialog was closed otherwise.
    virtual int errorDialog(const ErrorDialogRequest& request) = 0;
    /// Shows the station-control dialog; true for "try again" (closing it counts as
    /// that), false for "exit".
    virtual bool netControlDialog(const NetControlRequest& request) = 0;
};

/// Choices the user makes in a window of their own: a folder, a file, an entry of a list.
class Pickers {
public:
    virtual ~Pickers() = default;
    /// The chosen folder (host path), or "" when cancelled.
    virtual std::string chooseFolder(const FolderRequest& request) = 0;
    /// The chosen file (host path), or "" when cancelled.
    virtual std::string chooseFile(const FileRequest& request) = 0;
    /// Shows the list; gives the index of the entry the button took, or -1 when the
    /// dialog was closed otherwise.
    virtual int chooseFromList(const ListChoiceRequest& request) = 0;
};

/// Keeps the windows alive during long work.
class Progress {
public:
    virtual ~Progress() = default;
    /// Lets pending window messages run (SYSREFRESH).
    virtual void refresh() = 0;
};

class Sounds {
public:
    virtual ~Sounds() = default;
    virtual void beep(Beep type) = 0;
    /// Plays the program's wave resource of that name; false (and silence) when the
    /// program has no such resource. With `wait` it returns when the sound has ended.
    virtual bool playWave(const std::string& resource, bool wait) = 0;
};

/// The desktop around the program: its area and colours, its windows, the programs
/// started from it, the about boxes.
class Desktop {
public:
    virtual ~Desktop() = default;
    /// Starts a program, shown normally, without waiting (WINEXEC). Arguments pass as a list.
    /// Says whether it started, and when not, why.
    virtual os::StartResult startProcess(const std::string& program,
                                         const std::vector<std::string>& args) = 0;
    /// The captions of the program's top-level windows, in window order, each once.
    virtual std::vector<std::string> windowCaptions() = 0;
    /// The client area of the desktop.
    virtual Rect desktopArea() = 0;
    /// The system colour of button faces, as a Windows colour number.
    virtual std::uint32_t buttonFaceColour() = 0;
    /// Number of colours of the display.
    virtual double displayColours() = 0;
    virtual void aboutBox(const std::string& appText, const std::string& otherText) = 0;
    /// Shows the application's about box until it is closed.
    virtual void aboutDialog(const AboutRequest& request) = 0;
};

/// A window kit: every service at once.
class Kit : public Prompts, public Pickers, public Progress, public Sounds, public Desktop {};

/// The installed services. Prompts and pickers used before they are installed are a
/// programming error. Without windows to keep alive refreshing does nothing, without a
/// sound service the program is silent, and without a desktop the program runs on a
/// plain screen (1024 by 768, grey button faces, 16M colours, no windows) on which it
/// can start no program and show no about box.
Prompts& prompts();
Pickers& pickers();
Progress& progress();
Sounds& sounds();
Desktop& desktop();
bool promptsInstalled();
/// The services installed at one time; nullptr where none is.
struct InstalledServices {
    Prompts* prompts = nullptr;
    Pickers* pickers = nullptr;
    Progress* progress = nullptr;
    Sounds* sounds = nullptr;
    Desktop* desktop = nullptr;
};
InstalledServices installedServices();
/// Installs these services in place of those installed (to put back what was there).
void installServices(const InstalledServices& services);
/// Installs every service of a window kit (at start-up, tests with their scripted kit);
/// nullptr removes them all.
void installKit(Kit* kit);
/// Installs only prompts, as a program without windows does; the other services are
/// removed.
void installPrompts(Prompts* prompts);

/// Lets pending window messages run.
void SYSREFRESH();
/// Waits the given seconds (0.1 by default) while letting window messages run.
void SYSWAIT(double seconds = 0.1);
/// The same on the given clock, refreshing through `progress`.
void waitRefreshing(os::Clock& clock, Progress& progress, double seconds);
/// Starts a program without waiting; says whether it started, and when not, why.
os::StartResult WINEXEC(const std::string& program, const std::vector<std::string>& args = {});
/// Why a program did not start, as the user is told it: "o programa xdg-open não existe
/// neste computador". `shownName` is the program as the user knows it.
std::string whyNotStarted(const os::StartResult& start, const std::string& shownName);

} // namespace dyx
