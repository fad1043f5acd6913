#pragma once

#include "support/kit.h"

#include <memory>

namespace dyx::ui {

/// The kit service over Qt: Qt message boxes with Portuguese buttons, Qt's file and
/// folder dialogs, the wait window and notice strip drawn as the program lays them out,
/// sounds through libcanberra. Needs a QApplication.
class QtKit final : public Kit {
public:
    QtKit();
    ~QtKit() override;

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
    void refresh() override;
    os::StartResult startProcess(const std::string& program, const std::vector<std::string>& args) override;
    int errorDialog(const ErrorDialogRequest& request) override;
    bool netControlDialog(const NetControlRequest& request) override;
    std::vector<std::string> windowCaptions() override;
    void aboutDialog(const AboutRequest& request) override;
    int chooseFromList(const ListChoiceRequest& request) override;
    Rect desktopArea() override;
    std::uint32_t buttonFaceColour() override;
    double displayColours() override;

private:
    struct Sound;
    std::unique_ptr<Sound> sound_;
};

} // namespace dyx::ui
