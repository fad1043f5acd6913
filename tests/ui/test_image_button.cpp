/*
 * Tests the image button together with the colour callbacks and the bitmap lookup it paints with.
 * ButtonColours pairs a text callback and a background callback; each takes a ButtonState and
 * returns a ButtonPaint, which is either one colour or a ColourPair shaded from top to bottom. The
 * button asks these callbacks while it paints, so a grab of its pixels shows the current state.
 * The helpers grab the button as RGB32 and count exact caption colours. DialogColour pins the
 * shared dialog background that the disabled look uses.
 */
#include "support/shared_settings.h"
#include "ui/bitmaps.h"
#include "ui/button_colours.h"
#include "ui/image_button.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <vector>

using namespace dyx;
using namespace dyx::ui;

namespace {

/// Sets the dialog background for one test and puts the old one back.
class DialogColour {
public:
    // Saves the shared dialog colour on construction and restores it in the destructor, so an
    // early return from a failed assertion still leaves it as it was for later tests.
    explicit DialogColour(Colour c) : saved_(shared().nDlgBkCor) { shared().nDlgBkCor = c; }
    ~DialogColour() { shared().nDlgBkCor = saved_; }

private:
    Colour saved_;
};

// Converts the grab to RGB32 so that pixelColor comparisons see opaque colours whatever format the
// grab produced.
QImage grabbed(ImageButton& button) {
    return button.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// Counts the pixels of exactly that colour inside the columns [left, right).
int countColour(const QImage& image, QColor colour, int left, int right) {
    // The match is exact, so blended edge pixels of the glyphs are not counted; the tests only
    // need some pixels of the full colour.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = left; x < right; ++x)
            if (image.pixelColor(x, y) == colour)
                ++n;
    return n;
}

/// The caption's pixels: the right half of a button whose bitmap sits left of centre.
int countInCaption(const QImage& image, QColor colour) {
    // Runs from the middle column to three short of the right edge; for a 120-pixel-wide button
    // that is columns 60 to 116.
    return countColour(image, colour, image.width() / 2, image.width() - 3);
}

// Allows up to 2 per channel, because the shade's end rows come out of interpolation and rounding
// and may miss the exact colour.
bool near(QColor a, QColor b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

void enter(QWidget& w) {
    // The local, scene and global positions are all (5, 5), which lies inside every button these
    // tests size.
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&w, &event);
}

void leave(QWidget& w) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &event);
}

// The caption colours the tests look for: dark red under the pointer, black when enabled and grey
// when disabled, the same values the colour callbacks give.
const QColor kDarkRed(128, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kGrey(128, 128, 128);

} // namespace

TEST(ButtonColours, EachStateGivesItsTextAndBackground) {
    // The callbacks are taken before the dialog colour is set: they must read it when called.
    const ButtonColourCallback text = SBUTTON1A();
    const ButtonColourCallback background = SBUTTON1B();
    const DialogColour dialog(NRGB(212, 208, 200));
    // Under the pointer the shade runs from light to dark, 244 to 204. Pressed reverses it, 204 to
    // 244, and an enabled button at rest shades from 255 to 192.
    const ButtonPaint hoverShade = ColourPair{NRGB(244, 244, 244), NRGB(204, 204, 204)};
    struct Case {
        const char* what;
        ButtonState state;
        Colour text;
        ButtonPaint background;
    };
    // Each state is written {pointerOver, pressed, enabled}. The last case is disabled yet under
    // the pointer and still gets the hover colours, so the pointer is checked before the enabled
    // flag. The disabled case gets the plain dialog colour set above.
    const std::vector<Case> cases = {
        {"under the pointer", {true, false, true}, NRGB(128, 0, 0), hoverShade},
        {"under the pointer and pressed", {true, true, true}, NRGB(128, 0, 0), hoverShade},
        {"pressed keeps black text",
         {false, true, true},
         NRGB(0, 0, 0),
         ColourPair{NRGB(204, 204, 204), NRGB(244, 244, 244)}},
        {"enabled",
         {false, false, true},
         NRGB(0, 0, 0),
         ColourPair{NRGB(255, 255, 255), NRGB(192, 192, 192)}},
        {"disabled", {false, false, false}, NRGB(128, 128, 128), NRGB(212, 208, 200)},
        {"the pointer is asked first", {true, false, false}, NRGB(128, 0, 0), hoverShade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text callback gives a single colour in every case, so the expected colour is wrapped
        // in a ButtonPaint for the comparison.
        EXPECT_EQ(text(c.state), ButtonPaint(c.text));
        EXPECT_EQ(background(c.state), c.background);
    }
}

TEST(Bitmaps, FoundByNameInAnyLetterCase) {
    struct Case {
        QString name;
        QSize size; // empty: no such bitmap
    };
    // Lookup ignores letter case but wants the bare name: an extension, an unknown name or an
    // empty name gives a null pixmap. The BMP_007 family is 24 by 24 and the rest are 16 by 16.
    const std::vector<Case> cases = {
        {"B16_OK", {16, 16}},   {"b16_ok", {16, 16}},      {"B16_ok", {16, 16}},
        {"B16_Exit", {16, 16}}, {"B16_Backup", {16, 16}},  {"B16_Off_off", {16, 16}},
        {"B16_Stop", {16, 16}}, {"B16_Warning", {16, 16}}, {"BMP_002", {16, 16}},
        {"BMP_003", {16, 16}},  {"BMP_004", {16, 16}},     {"BMP_005", {16, 16}},
        {"bmp_006A", {16, 16}}, {"BMP_006c", {16, 16}},    {"BMP_007a", {24, 24}},
        {"BMP_007B", {24, 24}}, {"BMP_007d", {24, 24}},    {"", {}},
        {"B16_Nothing", {}},    {"B16_OK.png", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QPixmap pixmap = bitmapResource(c.name);
        EXPECT_EQ(pixmap.isNull(), c.size.isEmpty());
        if (!c.size.isEmpty()) {
            EXPECT_EQ(pixmap.size(), c.size);
        }
    }
    // The application icon is read straight from its resource path, not through bitmapResource.
    EXPECT_FALSE(QPixmap(":/DyxWin.png").isNull());
}

TEST(ImageButton, CaptionHotKeyToolTipAndNames) {
    // The & in the caption marks Alt+R, and the accessible and object names drop it. The tool
    // tip's CRLF becomes a single line feed.
    ImageButton button("Copia&r", {"B16_Backup"}, "Ajuda e instruções\r\n (também com F1)",
                       systemButtonColours());
    EXPECT_EQ(button.text(), "Copia&r");
    EXPECT_EQ(button.accessibleName(), "Copiar");
    EXPECT_EQ(button.objectName(), "Copiar");
    EXPECT_EQ(button.shortcut(), QKeySequence(Qt::ALT | Qt::Key_R));
    EXPECT_EQ(button.toolTip(), "Ajuda e instruções\n (também com F1)");
    // Even a button built with no arguments gets an object name.
    EXPECT_FALSE(ImageButton().objectName().isEmpty());

    // A doubled && stands for one literal &, and a trailing & with no letter after it is dropped.
    const std::vector<std::pair<QString, QString>> captions = {{"&Seguinte  >>", "Seguinte  >>"},
                                                               {"R&epor", "Repor"},
                                                               {"A && B", "A & B"},
                                                               {"fim&", "fim"},
                                                               {"", ""}};
    for (const auto& [caption, spoken] : captions)
        EXPECT_EQ(captionWithoutHotKey(caption), spoken) << caption.toStdString();

    // A bitmap and a caption fit in the size it asks for.
    const QSize hint = button.sizeHint();
    // The height must fit the 16-pixel bitmap plus 4, and the width must fit the bitmap plus the
    // width of the caption without its &.
    EXPECT_GE(hint.height(), 16 + 4);
    EXPECT_GE(hint.width(), 16 + button.fontMetrics().horizontalAdvance("Copiar"));
}

TEST(ImageButton, SpaceAndEnterClickIt) {
    ImageButton button("&Gravar");
    int clicked = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicked; });
    QKeyEvent spaceDown(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    // Space presses the button on key down and clicks it only on key up.
    QCoreApplication::sendEvent(&button, &spaceDown);
    EXPECT_TRUE(button.buttonState().pressed);
    QCoreApplication::sendEvent(&button, &spaceUp);
    EXPECT_EQ(clicked, 1);
    QKeyEvent enterDown(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // Return clicks on key down alone, with no release sent, which takes the count to 2.
    QCoreApplication::sendEvent(&button, &enterDown);
    EXPECT_EQ(clicked, 2);
}

TEST(ImageButton, BitmapOfEachState) {
    // Slots as the dialogs pass them: normal, pressed, disabled, pointer over.
    ImageButton help("", {"BMP_007a", "BMP_007b", "", "BMP_007d"}, "", systemButtonColours());
    // Restore has no pointer-over slot and notice has only normal and pressed. The cases show that
    // a missing pointer-over slot falls back to the normal bitmap.
    ImageButton restore("R&epor", {"B16_Warning", "B16_Stop", "B16_Off_off"}, "", systemButtonColours());
    ImageButton notice("O&k", {"B16_Warning", "B16_OK"}, "", systemButtonColours());
    struct Case {
        ImageButton* button;
        ButtonState state;
        QString expected;
    };
    const std::vector<Case> cases = {
        {&help, {false, false, true}, "BMP_007a"},      {&help, {false, true, true}, "BMP_007b"},
        {&help, {true, false, true}, "BMP_007d"},       {&restore, {false, false, true}, "B16_Warning"},
        {&restore, {false, true, true}, "B16_Stop"},    {&restore, {false, false, false}, "B16_Off_off"},
        {&restore, {true, false, true}, "B16_Warning"}, {&notice, {false, true, true}, "B16_OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.button->accessibleName() + " " + c.expected).toStdString());
        EXPECT_EQ(c.button->bitmapFor(c.state).toImage(), bitmapResource(c.expected).toImage());
    }
    // Without a disabled bitmap of its own, a disabled button greys its normal one.
    const QImage greyed = help.bitmapFor({false, false, false}).toImage();
    EXPECT_EQ(greyed.size(), QSize(24, 24));
    EXPECT_NE(greyed.convertToFormat(QImage::Format_ARGB32),
              bitmapResource("BMP_007a").toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST(ImageButton, DisabledDrawsGreyTextOnThePlainDialogColour) {
    const DialogColour dialog(NRGB(212, 208, 200));
    ImageButton button("Copia&r", {"B16_Backup", "", "B16_Off_off"}, "", systemButtonColours());
    button.resize(120, 28);
    button.setEnabled(false);
    enter(button); // a disabled button takes no notice of the pointer
    EXPECT_FALSE(button.buttonState().pointerOver);
    const QImage image = grabbed(button);
    const QColor face(212, 208, 200);
    // Column 2 must be the dialog colour at the top, middle and bottom rows, which shows a flat
    // fill rather than a shade.
    for (int y : {1, 13, 26})
        EXPECT_EQ(image.pixelColor(2, y), face) << "row " << y;
    EXPECT_GT(countInCaption(image, kGrey), 0);
    // The caption area holds no black and no dark red: the text is drawn only in grey.
    EXPECT_EQ(countInCaption(image, kBlack), 0);
    EXPECT_EQ(countInCaption(image, kDarkRed), 0);
}

TEST(ImageButton, PointerOverTurnsTheTextDarkRed) {
    ImageButton button("Copia&r", {"B16_Backup"}, "", systemButtonColours());
    button.resize(120, 28);
    const QImage before = grabbed(button);
    // At rest the caption is black and has no dark red.
    EXPECT_GT(countInCaption(before, kBlack), 0);
    EXPECT_EQ(countInCaption(before, kDarkRed), 0);

    enter(button);
    EXPECT_TRUE(button.buttonState().pointerOver);
    const QImage over = grabbed(button);
    EXPECT_GT(countInCaption(over, kDarkRed), 0);
    EXPECT_EQ(countInCaption(over, kBlack), 0);

    leave(button);
    // Leaving the button takes the dark red away again.
    EXPECT_EQ(countInCaption(grabbed(button), kDarkRed), 0);
}

TEST(ImageButton, BackgroundShadesFromTheFirstColourAtTopToTheSecondAtBottom) {
    const DialogColour dialog(NRGB(212, 208, 200));
    struct Case {
        const char* what;
        bool over, down, enabled;
        QColor top, bottom;
    };
    const std::vector<Case> cases = {
        {"enabled", false, false, true, {255, 255, 255}, {192, 192, 192}},
        {"under the pointer", true, false, true, {244, 244, 244}, {204, 204, 204}},
        {"pressed", false, true, true, {204, 204, 204}, {244, 244, 244}},
        {"disabled", false, false, false, {212, 208, 200}, {212, 208, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageButton button("&Sair", {"B16_Exit"}, "", systemButtonColours());
        // Boxing is turned off before column 1 is read at rows 0 and 29, which the test takes as
        // the first and last rows of the shade.
        button.setBoxed(false);
        button.resize(90, 30);
        button.setEnabled(c.enabled);
        button.setDown(c.down);
        if (c.over)
            enter(button);
        const QImage image = grabbed(button);
        EXPECT_TRUE(near(image.pixelColor(1, 0), c.top)) << image.pixelColor(1, 0).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(1, 29), c.bottom)) << image.pixelColor(1, 29).name().toStdString();
        // and every row in between lies on the way
        for (int y = 1; y < 30; ++y) {
            // Only red is tracked. Enabled runs 255 to 192, so red may not rise from row to row;
            // pressed runs 204 to 244, so red may not fall. The disabled fill has equal ends and
            // takes the first branch, which a flat column passes.
            const int prev = image.pixelColor(1, y - 1).red(), cur = image.pixelColor(1, y).red();
            if (c.top.red() >= c.bottom.red()) {
                EXPECT_LE(cur, prev) << "row " << y;
            } else {
                EXPECT_GE(cur, prev) << "row " << y;
            }
        }
    }
}

TEST(ImageButton, CallsItsOwnCallbacksWithItsStateWhenPainting) {
    std::vector<ButtonState> seen;
    // The text callback records each state it is handed and paints green. This shows both that it
    // saw the pressed state and that its colour reached the caption.
    ButtonColours colours{[&](const ButtonState& s) -> ButtonPaint {
                              seen.push_back(s);
                              return NRGB(0, 160, 0);
                          },
                          [](const ButtonState&) -> ButtonPaint {
                              return ColourPair{NRGB(255, 0, 0), NRGB(0, 0, 255)};
                          }};
    ImageButton button("&Gravar", {}, "", colours);
    button.setBoxed(false);
    button.resize(100, 40);
    button.setDown(true);
    const QImage image = grabbed(button);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().pressed);
    EXPECT_TRUE(seen.back().enabled);
    EXPECT_GT(countColour(image, QColor(0, 160, 0), 0, image.width()), 0);
    EXPECT_TRUE(near(image.pixelColor(1, 0), QColor(255, 0, 0)));
    EXPECT_TRUE(near(image.pixelColor(1, 39), QColor(0, 0, 255)));
    const QColor middle = image.pixelColor(1, 20);
    // Row 20 of 40 is halfway down, so red and blue should each sit near the middle of 0 to 255.
    // The wide 80 to 180 window allows for how the shade is interpolated.
    EXPECT_TRUE(middle.red() > 80 && middle.red() < 180 && middle.blue() > 80 && middle.blue() < 180)
        << middle.name().toStdString();

    // A single colour is a plain fill.
    button.setColours(fixedButtonColours(NRGB(0, 0, 128), NRGB(240, 240, 240)));
    // The second colour given to fixedButtonColours is the background. It is a single colour and
    // is not shaded, so the top and bottom rows read it exactly.
    const QImage plain = grabbed(button);
    EXPECT_EQ(plain.pixelColor(1, 0), QColor(240, 240, 240));
    EXPECT_EQ(plain.pixelColor(1, 39), QColor(240, 240, 240));
}

TEST(ImageButton, Screenshots) {
    // Pictures of the three looks, to look at by eye.
    QString folder = qEnvironmentVariable("DYX_TEST_WORK");
    // DYX_TEST_WORK chooses the folder; without it the pictures go to a dyx-screenshots folder
    // under the temporary path.
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/dyx-screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const DialogColour dialog(NRGB(212, 208, 200));
    struct Shot {
        const char* file;
        bool over, enabled;
    };
    for (const Shot& shot :
         {Shot{"image_button_enabled.png", false, true}, Shot{"image_button_hovered.png", true, true},
          Shot{"image_button_disabled.png", false, false}}) {
        ImageButton button("Copia&r", {"B16_Backup", "", "B16_Off_off"}, "", systemButtonColours());
        button.resize(100, 28);
        button.setEnabled(shot.enabled);
        if (shot.over)
            enter(button);
        // Only the save's success is checked; what the pictures show is left for a person to
        // judge.
        EXPECT_TRUE(button.grab().save(QDir(folder).filePath(shot.file))) << shot.file;
    }
}
