#pragma once

#include "core/value.h"
#include "support/kit.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dyx {

/// The text a message box shows for a value: text as it is, "nil", the whole part of a
/// number, a date as dd/mm/yyyy, ".t."/".f.", "Array", "Object".
std::string valueToText(const Value& v);

/// The kinds of message and question boxes; each has its own caption, icon and buttons.
enum class BoxKind { Info, Alert, Stop, YesNo, NoYes };

/// The box of that kind with that text; the kind's own caption when none is given.
BoxRequest boxOf(BoxKind kind, std::string text, std::optional<std::string> caption = std::nullopt);

/// Shows the box through `prompts`; true only for Yes of a Yes/No box.
bool askThrough(Prompts& prompts, const BoxRequest& box);

namespace detail {
bool showBox(BoxKind kind, const std::vector<Value>& args);
void showAbout(const std::vector<Value>& args);
} // namespace detail

// The message boxes take (text, caption), both optional. The caption counts only when
// exactly two arguments are given; otherwise the box keeps its default caption.
template <class... A> void MSGINFO(const A&... args) {
    detail::showBox(BoxKind::Info, {Value(args)...});
}
template <class... A> void MSGALERT(const A&... args) {
    detail::showBox(BoxKind::Alert, {Value(args)...});
}
template <class... A> void MSGSTOP(const A&... args) {
    detail::showBox(BoxKind::Stop, {Value(args)...});
}
/// Yes preselected; true for Yes.
template <class... A> bool MSGYESNO(const A&... args) {
    return detail::showBox(BoxKind::YesNo, {Value(args)...});
}
/// No preselected; true for Yes.
template <class... A> bool MSGNOYES(const A&... args) {
    return detail::showBox(BoxKind::NoYes, {Value(args)...});
}
template <class... A> void MSGABOUT(const A&... args) {
    detail::showAbout({Value(args)...});
}

/// The folder browser. Folders are Windows paths; "" when the user cancels.
std::string CGETDIR(const std::string& caption = "", const std::string& initialFolder = "",
                    std::optional<int> root = std::nullopt, const std::string& instruction = "",
                    std::optional<int> flags = std::nullopt);
/// The file-open dialog. Gives the chosen file as a Windows path, or "".
std::string CGETFILE32(const std::string& filter = "", const std::string& title = "",
                       const std::string& initialFolder = "");

/// A rectangle of that size centred on the desktop: top, left, bottom, right.
Rect XCENTER(double height, double width);

/// Shows a wait window while the action runs (by default, one second's wait).
void MSGRUN(const std::optional<std::string>& text = std::nullopt, const std::string& caption = "",
            const std::function<void(WaitWindow&)>& action = {});
/// Shows a text for some seconds.
void MSGWAIT(const std::string& text, double seconds = 3);

/// Where the notice strip stands and its width unit, from the desktop area.
NoticeRequest topMsgLayout(const std::string& text, const Rect& area);
/// The notice strip at the top of the screen, until its button is pressed.
void TOPMSG(const std::string& text = "");
void SONIVEL9();

} // namespace dyx
