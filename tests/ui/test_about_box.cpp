// The about box on the screen, as the application object shows it: its texts, its
// controls at twice their units, its colours and fonts, and the ways it closes.
#include "app/tapp.h"
#include "tests/common/fake_clock.h"
#include "tests/common/modal_catcher.h"
#include "ui/qt_kit.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <functional>
#include <gtest/gtest.h>

using namespace dyx;

namespace {

// Runs `step` on the about box once its loop runs; the step is to close the box.
void whenShown(std::function<void(QDialog*)> step) {
    // Watches for the window named aboutDialog and runs the step while it is up; it has to be set
    // before Acerca is called, and LeftOpen::Fail is passed so a step that leaves the box open is
    // reported as a failure.
    test::whenShown("aboutDialog", std::move(step), test::LeftOpen::Fail);
}

// Installs the Qt kit and fills in the four application strings the box shows; the fake clock
// fixes the year the notice text is checked to end with.
class AboutBox : public ::testing::Test {
protected:
    void SetUp() override {
        installKit(&kit);
        app.cAppName = "QuorDyx";
        app.cAppDesc = "Gestão de Pessoal QuorDyx";
        app.cVerBuild = "2.2.00";
        app.cVerDate = "21/11/2004";
    }

    ui::QtKit kit;
    test::FakeClock clock{{os::Date(2026, 5, 4), 0}};
    TApp app;
};

// Gives "<missing>" when no label has that name, so an absent label fails as a wrong text in the
// message instead of a null dereference.
QString textOf(QDialog* dlg, const char* name) {
    auto* label = dlg->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

TEST_F(AboutBox, ShowsTheVersionOnItsThirdLineAndClosesWithOk) {
    whenShown([](QDialog* dlg) {
        // The version is shown as "Versão " followed by cVerBuild, while the description and date
        // appear as given.
        EXPECT_EQ(textOf(dlg, "versionText"), QStringLiteral("Versão 2.2.00"));
        EXPECT_EQ(textOf(dlg, "descriptionText"), QStringLiteral("Gestão de Pessoal QuorDyx"));
        EXPECT_EQ(textOf(dlg, "dateText"), QStringLiteral("21/11/2004"));
        EXPECT_TRUE(textOf(dlg, "noticeText").endsWith(QStringLiteral("/2026")))
            << textOf(dlg, "noticeText").toStdString();
        EXPECT_EQ(dlg->accessibleName(), QStringLiteral("QuorDyx"));
        auto* title = dlg->findChild<QWidget*>(QStringLiteral("appTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->accessibleName(), QStringLiteral("QuorDyx"));

        auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("okButton"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("Ok"));
        ok->click();
    });
    // True once the box was closed with Ok; afterwards no window named aboutDialog may still be
    // visible.
    EXPECT_TRUE(app.Acerca());
    EXPECT_EQ(test::visibleWindow(QStringLiteral("aboutDialog")), nullptr);
}

TEST_F(AboutBox, StandsCentredWithItsControlsAtTwiceTheirUnits) {
    whenShown([](QDialog* dlg) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // 287 by 240 pixels is the box at twice its units; the centre may be one pixel off either
        // way, since halving an odd difference rounds.
        EXPECT_EQ(dlg->size(), QSize(287, 240));
        EXPECT_LE(std::abs(dlg->geometry().center().x() - screen.center().x()), 1);
        EXPECT_LE(std::abs(dlg->geometry().center().y() - screen.center().y()), 1);
        EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint) << "no caption";

        struct Place {
            const char* name;
            QRect rect;
        };
        // Listed in stacking order, bottom first, with each rectangle as x, y, width and height
        // inside the dialog; the overlap check below relies on this order.
        const Place places[] = {
            {"outerFrame", {2, 2, 286, 238}},   {"whitePanel", {4, 4, 282, 234}},
            {"titlePanel", {8, 8, 274, 26}},    {"titleFrame", {8, 8, 274, 26}},
            {"appTitle", {8, 8, 274, 22}},      {"infoPanel", {8, 40, 274, 78}},
            {"infoFrame", {8, 40, 274, 78}},    {"descriptionText", {14, 46, 260, 20}},
            {"versionText", {14, 64, 260, 16}}, {"dateText", {14, 82, 260, 16}},
            {"noticeText", {14, 98, 260, 16}},  {"okButton", {124, 208, 32, 20}},
        };
        for (const auto& p : places) {
            QWidget* w = dlg->findChild<QWidget*>(QLatin1String(p.name));
            ASSERT_NE(w, nullptr) << p.name;
            EXPECT_EQ(w->geometry(), p.rect) << p.name;
        }
        // Each control lies over those listed before it.
        const QObjectList children = dlg->children();
        // Qt paints later siblings over earlier ones, so each neighbouring pair's order in
        // children() proves the whole list is stacked as listed.
        for (std::size_t i = 1; i < std::size(places); ++i)
            EXPECT_LT(children.indexOf(dlg->findChild<QWidget*>(QLatin1String(places[i - 1].name))),
                      children.indexOf(dlg->findChild<QWidget*>(QLatin1String(places[i].name))))
                << places[i].name;

        // A palette's Window role is the widget's background and WindowText its text colour, which
        // is what the colour checks read.
        const auto background = [&](const char* name) {
            return dlg->findChild<QWidget*>(QLatin1String(name))->palette().color(QPalette::Window);
        };
        const auto foreground = [&](const char* name) {
            return dlg->findChild<QWidget*>(QLatin1String(name))->palette().color(QPalette::WindowText);
        };
        EXPECT_EQ(dlg->palette().color(QPalette::Window), QColor(232, 236, 240));
        EXPECT_EQ(background("whitePanel"), QColor(253, 253, 253));
        EXPECT_EQ(background("titlePanel"), QColor(210, 220, 230));
        EXPECT_EQ(background("infoPanel"), QColor(240, 240, 240));
        EXPECT_EQ(foreground("descriptionText"), QColor(0, 0, 128));
        EXPECT_EQ(foreground("versionText"), QColor(0, 0, 128));
        EXPECT_EQ(foreground("noticeText"), QColor(0, 96, 0));

        const QFont titleFont = dlg->findChild<QWidget*>(QStringLiteral("appTitle"))->font();
        EXPECT_EQ(titleFont.pixelSize(), 22);
        EXPECT_TRUE(titleFont.bold());
        EXPECT_TRUE(dlg->findChild<QLabel*>(QStringLiteral("descriptionText"))->font().bold());
        EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("dateText"))->font().pixelSize(), 10);
        EXPECT_EQ(dlg->findChild<QPushButton*>(QStringLiteral("okButton"))->font().pixelSize(), 10);
        // Closing the box lets Acerca return; its result is not checked here.
        dlg->accept();
    });
    app.Acerca();
}

TEST_F(AboutBox, EnterPressesTheDefaultOkAndEscapeClosesToo) {
    // Return must press Ok as the default button and Escape must close the box too; both end with
    // Acerca returning true.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        whenShown([key](QDialog* dlg) {
            EXPECT_TRUE(dlg->findChild<QPushButton*>(QStringLiteral("okButton"))->isDefault());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            // The key goes to the widget holding the focus, as a real key would, or to the dialog
            // when nothing inside has it.
            QApplication::sendEvent(dlg->focusWidget() ? dlg->focusWidget() : dlg, &press);
        });
        EXPECT_TRUE(app.Acerca());
    }
}
