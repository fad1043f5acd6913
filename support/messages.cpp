/*
 * Turns script-style values into message, question, about, folder, file, wait and notice requests
 * and hands them to the prompts, pickers and desktop services. A message box goes through boxOf,
 * which merges its kind's fixed style with the text and an optional caption. It then goes through
 * askThrough, which counts the reply only for Yes/No boxes. The folder and file pickers map
 * Windows paths to host paths on the way in and back on the way out. The wait window and the
 * notice strip are positioned from the desktop area.
 */
#include "support/messages.h"

#include "os/win_path.h"
#include "support/sounds.h"

namespace dyx {

std::string valueToText(const Value& v) {
    if (v.isNil())
        return "nil";
    if (v.isText())
        return v.text();
    if (v.isNumber())
        return wholeNumberText(v.number());
    if (v.isDate())
        return v.date().toDisplay();
    if (v.isLogical())
        return v.logical() ? ".t." : ".f.";
    if (v.isArray())
        return "Array";
    if (v.isObject())
        return "Object";
    // Types not tested above get this fixed text instead of failing.
    return "ValtoChar not suported type yet";
}

namespace {

struct BoxStyle {
    const char* caption;
    BoxIcon icon;
    BoxButtons buttons;
    // True only for NoYes, which makes No the preselected button.
    bool noIsDefault;
};

BoxStyle styleOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Info:
        return {" Informação", BoxIcon::Information, BoxButtons::Ok, false};
    case BoxKind::Alert:
        return {" Alerta", BoxIcon::Warning, BoxButtons::Ok, false};
    case BoxKind::Stop:
        return {" Atenção", BoxIcon::Stop, BoxButtons::Ok, false};
    case BoxKind::YesNo:
        return {" Escolha uma opção", BoxIcon::Question, BoxButtons::YesNo, false};
    case BoxKind::NoYes:
        return {" Escolha uma opção", BoxIcon::Question, BoxButtons::YesNo, true};
    }
    // Reached only for a value outside the enumerators: empty caption, no icon, an Ok button.
    return {"", BoxIcon::None, BoxButtons::Ok, false};
}

} // namespace

BoxRequest boxOf(BoxKind kind, std::string text, std::optional<std::string> caption) {
    const BoxStyle style = styleOf(kind);
    BoxRequest box;
    box.text = std::move(text);
    // Only an absent caption falls back, so a given empty caption still replaces the kind's own.
    box.caption = caption ? std::move(*caption) : std::string(style.caption);
    box.icon = style.icon;
    box.buttons = style.buttons;
    box.noIsDefault = style.noIsDefault;
    return box;
}

bool askThrough(Prompts& prompts, const BoxRequest& box) {
    const bool yes = prompts.messageBox(box);
    // For Ok boxes the reply is dropped, so Info, Alert and Stop always give false.
    return box.buttons == BoxButtons::YesNo && yes;
}

namespace detail {

bool showBox(BoxKind kind, const std::vector<Value>& args) {
    const std::string text = args.empty() ? std::string() : valueToText(args[0]);
    std::optional<std::string> caption;
    // Exactly two arguments: with one or three, the kind's default caption stays.
    if (args.size() == 2)
        caption = valueToText(args[1]);
    return askThrough(prompts(), boxOf(kind, text, caption));
}

void showAbout(const std::vector<Value>& args) {
    const std::string app = args.empty() ? std::string() : valueToText(args[0]);
    // Same two-argument rule as showBox; otherwise the caption " Acerca".
    const std::string other = args.size() == 2 ? valueToText(args[1]) : " Acerca";
    desktop().aboutBox(app, other);
}

} // namespace detail

namespace {

std::string hostFolder(const std::string& winFolder) {
    if (winFolder.empty())
        return {};
    const auto host = os::toHostPath(winFolder);
    // An unmappable folder becomes "", the same as giving no initial folder.
    return host ? host->string() : std::string();
}

// A chosen host path in the program's own form; a place on no drive cannot be used.
std::string chosenPath(const std::string& host) {
    if (host.empty())
        return {};
    if (const auto win = os::toWinPath(host))
        return *win;
    // After the warning the result is "", so callers see it as a cancel.
    MSGSTOP("A pasta escolhida não pertence a nenhuma unidade configurada:\r\n" + host);
    return {};
}

} // namespace

std::string CGETDIR(const std::string& caption, const std::string& initialFolder, std::optional<int> root,
                    const std::string& instruction, std::optional<int> flags) {
    FolderRequest request;
    request.caption = caption;
    request.initialFolder = hostFolder(initialFolder);
    request.instruction = instruction;
    request.root = root;
    // Explicit flags win; otherwise 3 without a root and 0 with one.
    request.flags = flags.value_or(root ? 0 : 3);
    return chosenPath(pickers().chooseFolder(request));
}

std::string CGETFILE32(const std::string& filter, const std::string& title,
                       const std::string& initialFolder) {
    FileRequest request;
    request.filter = filter;
    request.title = title;
    request.initialFolder = hostFolder(initialFolder);
    return chosenPath(pickers().chooseFile(request));
}

Rect XCENTER(double height, double width) {
    const Rect area = desktop().desktopArea();
    Rect r;
    // Example: area top 0, bottom 1080, height 28 gives top 540 - 14 = 526 and bottom 554.
    r.top = area.top + (area.bottom - area.top) / 2 - height / 2;
    r.left = area.left + (area.right - area.left) / 2 - width / 2;
    r.bottom = r.top + height;
    r.right = r.left + width;
    return r;
}

void MSGRUN(const std::optional<std::string>& text, const std::string& caption,
            const std::function<void(WaitWindow&)>& action) {
    WaitRequest request;
    request.text = text.value_or(" Aguarde por favor ...");
    request.caption = caption;
    // A fixed 28 by 282 window, centred on the desktop.
    request.rect = XCENTER(28, 282);
    prompts().runWithWaitWindow(
        request, action ? action : [](WaitWindow&) { SYSWAIT(1); });
    SYSREFRESH();
}

void MSGWAIT(const std::string& text, double seconds) {
    prompts().timedMessage(text, seconds);
}

NoticeRequest topMsgLayout(const std::string& text, const Rect& area) {
    NoticeRequest n;
    n.text = text;
    n.rect.top = area.top + 5;
    n.rect.left = area.left + 5;
    // The strip is 32 tall and sits 5 in from the area's top and left, 12 in from its right.
    n.rect.bottom = n.rect.top + 32;
    n.rect.right = area.right - 12;
    // Example: area left 0, right 1925 gives (1925 - 45) / 2 - 18 = 922.
    n.widthUnit = ((area.right - area.left) - 45) / 2 - 18;
    return n;
}

void TOPMSG(const std::string& text) {
    // The strip is a warning: it sounds as it opens.
    prompts().noticeStrip(topMsgLayout(text, desktop().desktopArea()), [] { PLAYSOUND("ERROR"); });
}

void SONIVEL9() {
    TOPMSG("Opção reservada a utilizadores com direitos de SUPERVISOR");
}

} // namespace dyx
