#pragma once

#include "support/kit.h"

namespace dyx::test {

/// The prompts of the tests' helper programs, which run without windows and without
/// GoogleTest: they show nothing and answer No, "exit" and "closed". A helper overrides
/// what it needs to answer otherwise, or to tell.
class HeadlessKit : public Prompts {
public:
    bool messageBox(const BoxRequest&) override { return false; }
    void timedMessage(const std::string&, double) override {}
    void noticeStrip(const NoticeRequest&, const std::function<void()>&) override {}
    void runWithWaitWindow(const WaitRequest&, const std::function<void(WaitWindow&)>&) override {}
    int errorDialog(const ErrorDialogRequest&) override { return -1; }
    bool netControlDialog(const NetControlRequest&) override { return false; }
};

} // namespace dyx::test
