#pragma once

#include "support/kit.h"

namespace dyx::test {

/// A kit for the tests' helper programs, which run without windows and without
/// GoogleTest: it shows nothing and answers No, "exit" and "closed". A helper overrides
/// what it needs to answer otherwise, or to tell.
class HeadlessKit : public Kit {
public:
    bool messageBox(const BoxRequest&) override { return false; }
    void aboutBox(const std::string&, const std::string&) override {}
    std::string chooseFolder(const FolderRequest&) override { return {}; }
    std::string chooseFile(const FileRequest&) override { return {}; }
    void runWithWaitWindow(const WaitRequest&, const std::function<void(WaitWindow&)>&) override {}
    void timedMessage(const std::string&, double) override {}
    void noticeStrip(const NoticeRequest&, const std::function<void()>&) override {}
    void beep(Beep) override {}
    bool playWave(const std::string&, bool) override { return false; }
    void refresh() override {}
    void startProcess(const std::string&, const std::vector<std::string>&) override {}
    int errorDialog(const ErrorDialogRequest&) override { return -1; }
    bool netControlDialog(const NetControlRequest&) override { return false; }
    std::vector<std::string> windowCaptions() override { return {}; }
    void aboutDialog(const AboutRequest&) override {}
    int chooseFromList(const ListChoiceRequest&) override { return -1; }
    Rect desktopArea() override { return {0, 0, 768, 1024}; }
    std::uint32_t buttonFaceColour() override { return 0xC0C0C0; }
    double displayColours() override { return 16777216; }
};

} // namespace dyx::test
