// The station-control dialog on the screen: its controls at twice their units, its
// colours and texts, the sound hook after painting, and what each way out answers.
#include "app/station_control.h"
#include "app/tapp.h"
#include "support/shared_settings.h"
#include "tests/common/modal_catcher.h"
#include "ui/image_button.h"
#include "ui/net_control_dialog.h"
#include "ui/qt_kit.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>

using namespace dyx;

namespace {

// Object name that test::whenShown waits for before running its action on the dialog.
constexpr const char* kDialog = "netControlDialog";

// The painted hook only counts into *paints, so a test can tell each paint that brings the sound;
// paints must outlive the dialog run.
NetControlRequest request(int* paints) {
    NetControlRequest r;
    r.appName = "QuorDyx";
    r.text = "Linha um\r\n\r\nLinha dois";
    r.rect = {308, 368, 460, 656};
    r.painted = [paints] { ++*paints; };
    return r;
}

QColor background(QWidget* w) {
    return w->palette().color(QPalette::Window);
}
QColor foreground(QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

TEST(StationDialog, ControlsStandAtTwiceTheirUnitsInTheirColours) {
    int paints = 0;
    test::whenShown(kDialog, [&](QWidget* dlg) {
        // The request's rect reads top 308, left 368, bottom 460, right 656, so the window stands
        // at x 368, y 308, 288 wide and 152 high.
        EXPECT_EQ(dlg->geometry(), QRect(368, 308, 288, 152));
        EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint) << "no caption";
        struct Place {
            const char* name;
            QRect rect;
        };
        // Child geometries are relative to the dialog; textPanel and textFrame share one
        // rectangle.
        const Place places[] = {
            {"retryButton", {120, 122, 144, 24}}, {"exitButton", {26, 122, 74, 24}},
            {"titleBand", {4, 4, 280, 24}},       {"titlePanel", {6, 6, 276, 20}},
            {"appTitle", {8, 6, 272, 18}},        {"textPanel", {4, 36, 280, 78}},
            {"textFrame", {4, 36, 280, 78}},      {"netText", {14, 42, 260, 68}},
        };
        for (const auto& p : places) {
            QWidget* w = dlg->findChild<QWidget*>(QLatin1String(p.name));
            ASSERT_NE(w, nullptr) << p.name;
            EXPECT_EQ(w->geometry(), p.rect) << p.name;
        }
        auto* band = dlg->findChild<QWidget*>(QStringLiteral("titleBand"));
        EXPECT_EQ(background(band), QColor(0, 110, 220));
        EXPECT_EQ(background(dlg->findChild<QWidget*>(QStringLiteral("titlePanel"))), QColor(255, 220, 220));
        auto* text = dlg->findChild<QLabel*>(QStringLiteral("netText"));
        // The CRLF pairs in the request become single newlines in the label.
        EXPECT_EQ(text->text(), QStringLiteral("Linha um\n\nLinha dois"));
        EXPECT_EQ(foreground(text), QColor(0, 0, 128));
        EXPECT_EQ(background(text), QColor(255, 255, 192));
        // The application name is checked through the accessible name rather than through visible
        // text.
        EXPECT_EQ(dlg->findChild<QWidget*>(QStringLiteral("appTitle"))->accessibleName(),
                  QStringLiteral("QuorDyx"));
        auto* retry = dlg->findChild<ui::ImageButton*>(QStringLiteral("retryButton"));
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->text(), QStringLiteral("&Tentar novamente"));
        EXPECT_EQ(retry->bitmapName(ui::ImageButton::Slot::Normal), QStringLiteral("B16_OK"));
        EXPECT_TRUE(retry->font().bold());
        EXPECT_EQ(retry->font().pixelSize(), 12);
        auto* exit = dlg->findChild<ui::ImageButton*>(QStringLiteral("exitButton"));
        EXPECT_EQ(exit->bitmapName(ui::ImageButton::Slot::Normal), QStringLiteral("B16_Exit"));
        // The first paint comes once the window is exposed; its sound right after it.
        for (int i = 0; i < 20 && paints == 0; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(paints, 1) << "shown and painted: the sound came";
        // repaint paints at once, so one further round of events is enough to see the second
        // count.
        dlg->repaint();
        QCoreApplication::processEvents();
        EXPECT_EQ(paints, 2) << "painted again: the sound again";
    });
    ui::runNetControlDialog(request(&paints));
}

TEST(StationDialog, RetryAndClosingTryAgainAndSairGivesUp) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> act;
        bool retry;
    };
    // Escape answers like Tentar novamente, so only the exit button gives up.
    const Case cases[] = {
        {"retry button",
         [](QWidget* d) { d->findChild<QAbstractButton*>(QStringLiteral("retryButton"))->click(); }, true},
        {"exit button",
         [](QWidget* d) { d->findChild<QAbstractButton*>(QStringLiteral("exitButton"))->click(); }, false},
        {"escape",
         [](QWidget* d) {
             // Sent straight to the dialog, so the key needs neither focus nor window activation.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(d, &escape);
         },
         true},
    };
    for (const auto& c : cases) {
        int paints = 0;
        // The action is registered before each run so that it acts on that run's dialog.
        test::whenShown(kDialog, c.act);
        EXPECT_EQ(ui::runNetControlDialog(request(&paints)), c.retry) << c.name;
    }
}

TEST(StationDialog, MsgNetControlShowsTheApplicationsNameThroughTheKit) {
    // The real Qt kit here, unlike the scripted one, so MSGNETCONTROL builds the request itself
    // from the application in the shared settings.
    ui::QtKit kit;
    installKit(&kit);
    TApp app;
    app.cAppName = "QuorDyx";
    shared().oApp = &app;
    test::whenShown(kDialog, [](QWidget* dlg) {
        EXPECT_EQ(dlg->accessibleName(), QStringLiteral("QuorDyx"));
        EXPECT_TRUE(dlg->findChild<QLabel*>(QStringLiteral("netText"))
                        ->text()
                        .startsWith(QStringLiteral("Está outro utilizador ou processo")));
        dlg->findChild<QAbstractButton*>(QStringLiteral("exitButton"))->click();
    });
    // The exit click makes the call return false.
    EXPECT_FALSE(MSGNETCONTROL());
}

} // namespace
