#include "support/colour.h"
#include "ui/image_button.h"
#include "ui/units.h"
#include "ui/vfolder.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace dyx;
using namespace dyx::ui;

namespace {

const QStringList kBackupPrompts = {"&1. Fazer copias", "&2. Repor copias", "&3. Preferencias"};

// The backup dialog's pair, computed on the packed colour value of the 3-D face.
ColourPair backupPair(Colour face) {
    return {face + NRGB(12, 16, 20), face - NRGB(20, 20, 20)};
}

// The backup dialog's folder: at 3, 3 in pixels, 201 x 152, black text, mode -1.
VFolderSetup backupSetup(Colour face = NRGB(192, 192, 192), int width = 201, int height = 152) {
    return VFolderSetup{.nTop = 3,
                        .nLeft = 3,
                        .aPrompts = kBackupPrompts,
                        .nOption = 1,
                        .nClrText = NRGB(0, 0, 0),
                        .aClrPane = {backupPair(face)},
                        .lPixel = true,
                        .nWidth = width,
                        .nHeight = height,
                        .aFundo = {-1}};
}

std::string rgb(Colour c) {
    return std::to_string(redOf(c)) + "," + std::to_string(greenOf(c)) + "," + std::to_string(blueOf(c));
}

QImage grabbed(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int countColour(const QImage& image, QColor colour, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++n;
    return n;
}

void setFace(QWidget& w, QColor face) {
    QPalette p = w.palette();
    p.setColor(QPalette::Window, face);
    w.setPalette(p);
}

void click(QWidget& w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(&w, button, Qt::NoModifier, at);
}

std::string rgb(QColor c) {
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

QColor grey(int level) {
    return QColor(level, level, level);
}

// A part of the folder's picture that is drawn in one colour.
struct Area {
    std::string what;
    QRect rect;
    QColor colour;
};

// Pixels of the area in another colour, leaving out those under `masks`: "" when none,
// else how many and the first of them.
std::string offColour(const QImage& image, const Area& area, const std::vector<QRect>& masks) {
    int off = 0;
    std::string first;
    for (int y = area.rect.top(); y <= area.rect.bottom(); ++y) {
        for (int x = area.rect.left(); x <= area.rect.right(); ++x) {
            const QPoint at(x, y);
            if (std::any_of(masks.begin(), masks.end(), [&](const QRect& m) { return m.contains(at); }))
                continue;
            const QColor c = image.pixelColor(at);
            if (c == area.colour)
                continue;
            if (off++ == 0)
                first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " + rgb(c);
        }
    }
    return off == 0 ? "" : std::to_string(off) + " pixels not " + rgb(area.colour) + first;
}

// Where tab k's caption may have written: its text's box as the tab's font lays it out,
// centred from row 4, with the raised light pass of an embossed caption and room for a
// pixel of smoothed ink beyond its sides and foot; cut off at the tab's sides as the
// caption is.
QRect captionArea(const TVFolder& folder, int k) {
    const TabSpan span = folder.tabSpan(k);
    const QRect box(span.left, 4, span.right - span.left, kStripRows - 4);
    const QFont& font = k == folder.nOption() ? folder.oFont2() : folder.oFont();
    const QRect text = QFontMetrics(font).boundingRect(
        box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, folder.aPrompts()[k - 1]);
    return text.united(text.translated(-1, -1))
        .adjusted(-1, 0, 1, 1)
        .intersected(QRect(span.left, 0, span.right - span.left, kStripRows));
}

// What the folder draws in one colour: above the tabs, each tab's outline and fill, the
// lines under the tabs on either side of the selected one, and the bevel around the pages.
std::vector<Area> folderAreas(const TVFolder& folder, QColor face) {
    const int w = folder.width(), h = folder.height();
    std::vector<Area> areas = {{"above the tabs", QRect(0, 0, w, 2), face}};
    const auto run = [&](std::string what, QPoint from, QPoint to, QColor colour) {
        areas.push_back({std::move(what), QRect(from, to), colour});
    };
    for (int k = 1; k <= folder.tabCount(); ++k) {
        const TabSpan span = folder.tabSpan(k);
        const int left = span.left, right = span.right - 1;
        const bool selected = k == folder.nOption();
        // An unselected tab's rows 20 and 21 lie under the lines.
        const int last = selected ? 22 : 19;
        const std::string tab = "tab " + std::to_string(k) + (selected ? " (selected)" : "");
        run(tab + ", top line", {left + 3, 2}, {right - 3, 2}, grey(selected ? 210 : 192));
        run(tab + ", left side", {left, 5}, {left, last}, grey(selected ? 210 : 192));
        run(tab + ", right side", {right, 5}, {right, last}, grey(selected ? 176 : 112));
        for (int row = 3; row <= last; ++row) {
            const int inset = tabFillInset(row);
            run(tab + ", fill row " + std::to_string(row), {left + inset, row}, {right - inset, row},
                toQColor(selected ? gradientRowColour(row, folder.clrPane(k)) : tabFillColour(row)));
        }
    }
    const TabSpan open = folder.tabSpan(folder.nOption());
    const int lineGreys[3] = {128, 240, 128};
    for (int i = 0; i < 3; ++i) {
        const int row = 20 + i;
        run("line " + std::to_string(row) + " left of the selected tab", {0, row}, {open.left - 1, row},
            grey(lineGreys[i]));
        run("line " + std::to_string(row) + " right of the selected tab", {open.right, row}, {w - 1, row},
            grey(lineGreys[i]));
    }
    // The bevel from its outer line inward, below the strip; the pages lie over the inner
    // right line.
    const int bevelGreys[4] = {176, 210, 210, 112};
    for (int i = 0; i < 4; ++i) {
        const std::string line = "bevel line " + std::to_string(i);
        run(line + " left", {i, kStripRows}, {i, h - 1 - i}, grey(bevelGreys[i]));
        run(line + " bottom", {i, h - 1 - i}, {w - 1 - i, h - 1 - i}, grey(bevelGreys[i]));
        if (i < 3) {
            run(line + " right", {w - 1 - i, kStripRows}, {w - 1 - i, h - 1 - i}, grey(bevelGreys[i]));
        }
    }
    return areas;
}

// The page of a picture: every row one colour, from `top` down to `bottom`, each channel only
// ever moving toward the bottom colour, and the first row that is not `top` is `shadeFrom`
// (0: none is).
void checkPage(const QImage& image, QRect page, QColor top, QColor bottom, int shadeFrom) {
    QColor above = top;
    int firstChanged = 0;
    for (int y = page.top(); y <= page.bottom(); ++y) {
        const QColor row = image.pixelColor(page.left(), y);
        ASSERT_EQ(offColour(image, {"", QRect(page.left(), y, page.width(), 1), row}, {}), "")
            << "page row " << y << " is one colour";
        for (auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
            const int now = (row.*channel)(), before = (above.*channel)(), end = (bottom.*channel)();
            ASSERT_TRUE(std::min(before, end) <= now && now <= std::max(before, end))
                << "page row " << y << " moves away from the bottom colour: " << rgb(row) << " after "
                << rgb(above);
        }
        if (!firstChanged && row != top)
            firstChanged = y;
        above = row;
    }
    EXPECT_EQ(rgb(image.pixelColor(page.topLeft())), rgb(top));
    EXPECT_EQ(rgb(image.pixelColor(page.bottomLeft())), rgb(bottom));
    EXPECT_EQ(firstChanged, shadeFrom);
}

QString workFolder() {
    QString folder = qEnvironmentVariable("DYX_TEST_WORK");
    if (folder.isEmpty())
        folder = QDir::temp().filePath("dyx_test_vfolder");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TEST(VFolderGeometry, TabsShareTheWidthAndClicksFindTheTabTheyLandOn) {
    EXPECT_DOUBLE_EQ(tabSize(201, 3), 67.0);
    EXPECT_DOUBLE_EQ(tabSize(200, 3), 200.0 / 3);
    EXPECT_DOUBLE_EQ(tabSize(200, 0), 0.0);

    struct Span {
        int width, tabs, k;
        TabSpan span;
    };
    const std::vector<Span> spans = {
        {201, 3, 1, {0, 67}}, {201, 3, 2, {67, 134}}, {201, 3, 3, {134, 200}}, // the last one short
        {200, 3, 1, {0, 67}}, {200, 3, 2, {67, 134}}, {200, 3, 3, {134, 199}}, {402, 3, 2, {134, 268}},
        {100, 1, 1, {0, 99}}, {201, 3, 0, {}},        {201, 3, 4, {}},         {201, 0, 1, {}},
    };
    for (const Span& c : spans) {
        SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.tabs) + " tab " + std::to_string(c.k));
        EXPECT_EQ(tabSpan(c.k, c.width, c.tabs), c.span);
    }

    struct Click {
        int x, width, tabs, tab;
    };
    const std::vector<Click> clicks = {
        {0, 201, 3, 1},   {66, 201, 3, 1},  {67, 201, 3, 2},  {133, 201, 3, 2},
        {150, 201, 3, 3}, {199, 201, 3, 3}, {200, 201, 3, 3}, // right of the last tab: the last one
        {900, 201, 3, 3}, {-5, 201, 3, 1},  {10, 201, 0, 0},
    };
    for (const Click& c : clicks)
        EXPECT_EQ(tabAt(c.x, c.width, c.tabs), c.tab) << "column " << c.x << " of " << c.width;

    // Every column a tab is drawn on selects that tab, also where the tab size has a fraction.
    for (auto [width, tabs] : {std::pair{201, 3}, {200, 3}, {402, 3}, {100, 7}, {250, 4}}) {
        for (int k = 1; k <= tabs; ++k) {
            const TabSpan span = tabSpan(k, width, tabs);
            for (int x = span.left; x < span.right; ++x)
                ASSERT_EQ(tabAt(x, width, tabs), k) << width << "/" << tabs << " column " << x;
            if (k < tabs) {
                EXPECT_EQ(span.right, tabSpan(k + 1, width, tabs).left) << "tabs lie side by side";
            }
        }
    }
}

TEST(VFolderGeometry, GreyFillsInsetsAndTheSelectedGradient) {
    struct Grey {
        int row, level, inset;
    };
    for (const Grey& g :
         {Grey{3, 96, 3}, {4, 103, 2}, {5, 110, 1}, {6, 117, 1}, {19, 208, 1}, {20, 215, 1}}) {
        EXPECT_EQ(tabFillColour(g.row), NRGB(g.level, g.level, g.level)) << "row " << g.row;
        EXPECT_EQ(tabFillInset(g.row), g.inset) << "row " << g.row;
    }

    struct Row {
        const char* what;
        ColourPair pair;
        int row;
        Colour expected;
    };
    const ColourPair backup = backupPair(NRGB(192, 192, 192));
    const ColourPair rising = {NRGB(0, 0, 0), NRGB(255, 100, 19)};
    const std::vector<Row> rows = {
        {"backup pair, first row", backup, 3, NRGB(204, 208, 212)},
        {"backup pair, one step down: 202.3, 206.1, 209.9", backup, 4, NRGB(202, 206, 209)},
        {"backup pair, last row", backup, 22, NRGB(172, 172, 172)},
        {"rising, first row", rising, 3, NRGB(0, 0, 0)},
        {"rising, one step: 13.4, 5.3, 1", rising, 4, NRGB(13, 5, 1)},
        // Nine steps carried as a fraction: 120.8, not nine truncated steps (117).
        {"rising, nine steps", rising, 12, NRGB(120, 47, 9)},
        {"rising, last row", rising, 22, NRGB(255, 100, 19)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(rgb(gradientRowColour(r.row, r.pair)), rgb(r.expected)) << r.what;
}

TEST(VFolderGeometry, PageBackgroundBands) {
    const Colour face = NRGB(192, 192, 192);
    const auto [c1, c2] = backupPair(face);
    EXPECT_EQ(c1, NRGB(204, 208, 212));
    EXPECT_EQ(c2, NRGB(172, 172, 172));

    // The backup dialog's page (152 - 23 rows) in mode -1 rises from 172 by less than one
    // whole unit a step, so every band keeps the starting colour.
    const std::vector<PageBand> flat = pageBands(152 - 23, c1, c2, -1);
    ASSERT_EQ(flat.size(), 100u);
    EXPECT_DOUBLE_EQ(flat.front().top, 0.0);
    EXPECT_DOUBLE_EQ(flat.back().bottom, 129.0);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        ASSERT_EQ(rgb(flat[i].colour), "172,172,172") << "band " << i;
        ASSERT_NEAR(flat[i].bottom - flat[i].top, 1.29, 1e-9) << "band " << i;
        if (i > 0) {
            ASSERT_DOUBLE_EQ(flat[i].top, flat[i - 1].bottom) << "bands lie edge to edge";
        }
    }

    // Mode 1 falls from c1 toward c2: a fraction below one still drops a whole unit. The
    // first six bands end 120 or more above the bottom and keep the start colour.
    const std::vector<PageBand> falling = pageBands(129, c1, c2, 1);
    ASSERT_EQ(falling.size(), 100u);
    EXPECT_EQ(rgb(falling[0].colour), "204,208,212");
    EXPECT_EQ(rgb(falling[6].colour), "204,208,212"); // its lower edge, 9.03, is the first below 120 up
    EXPECT_EQ(rgb(falling[7].colour), "203,207,211");
    EXPECT_EQ(rgb(falling[8].colour), "202,206,210");
    EXPECT_EQ(rgb(falling[6 + 32].colour), "172,176,180"); // red at its end after 32 steps
    EXPECT_EQ(rgb(falling[6 + 33].colour), "172,175,179"); // and it stays there
    EXPECT_EQ(rgb(falling.back().colour), "172,172,172");  // and no channel runs past its end
    for (std::size_t i = 1; i < falling.size(); ++i)
        ASSERT_LE(redOf(falling[i].colour), redOf(falling[i - 1].colour)) << "band " << i;

    struct Case {
        const char* what;
        int height;
        Colour c1, c2;
        int mode;
        std::size_t bands;
        Colour first, last;
    };
    const std::vector<Case> cases = {
        {"plain page", 129, c1, c2, 0, 0, 0, 0},
        {"unknown mode leaves the page plain", 129, c1, c2, 2, 0, 0, 0},
        {"no room below the strip", 0, c1, c2, 1, 0, 0, 0},
        // Steps of a whole unit or more do rise: 3.75, 2 and 1 a band, stopping at the end.
        {"rising in whole steps", 129, NRGB(0, 0, 0), NRGB(255, 136, 68), 1, 100, NRGB(0, 0, 0),
         NRGB(255, 136, 68)},
        {"mode -1 starts from the second colour", 129, NRGB(255, 136, 68), NRGB(0, 0, 0), -1, 100,
         NRGB(0, 0, 0), NRGB(255, 136, 68)},
        // A page under 120 rows shades from its first band on; 0.75 a band rises nothing.
        {"short page, small rise", 50, NRGB(10, 10, 10), NRGB(61, 10, 10), 1, 100, NRGB(10, 10, 10),
         NRGB(10, 10, 10)},
        {"short page, fall", 50, NRGB(110, 10, 10), NRGB(10, 10, 10), 1, 100, NRGB(110, 10, 10),
         NRGB(10, 10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PageBand> bands = pageBands(c.height, c.c1, c.c2, c.mode);
        ASSERT_EQ(bands.size(), c.bands);
        if (!bands.empty()) {
            EXPECT_EQ(rgb(bands.front().colour), rgb(c.first));
            EXPECT_EQ(rgb(bands.back().colour), rgb(c.last));
        }
    }
    // Three whole steps of 3.75 from black: 3, 6, 9 (each truncated as it is taken).
    const std::vector<PageBand> rising = pageBands(129, NRGB(0, 0, 0), NRGB(255, 136, 68), 1);
    EXPECT_EQ(rgb(rising[9].colour), "9,6,3");
    // A fall of 1.47 a band drops two whole units each time.
    EXPECT_EQ(rgb(pageBands(50, NRGB(110, 10, 10), NRGB(10, 10, 10), 1)[1].colour), "108,10,10");
}

TEST(VFolderGeometry, HotKeysOfThePrompts) {
    struct Case {
        QString prompt;
        QChar key;
    };
    const std::vector<Case> cases = {
        {"&1. Fazer copias", '1'}, {"T&hree", 'H'},   {"&abc", 'A'}, {"A && B", QChar()},
        {"A && &b", 'B'},          {"fim&", QChar()}, {"", QChar()}, {"sem tecla", QChar()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hotKeyOf(c.prompt), c.key) << c.prompt.toStdString();

    EXPECT_EQ(tabOfHotKey(kBackupPrompts, '2'), 2);
    EXPECT_EQ(tabOfHotKey(kBackupPrompts, '4'), 0);
    EXPECT_EQ(tabOfHotKey({"&One", "&Two", "T&hree"}, 'h'), 3);
    EXPECT_EQ(tabOfHotKey({"&Dados", "&datas"}, 'D'), 1); // the first tab answers
    EXPECT_EQ(tabOfHotKey(kBackupPrompts, QChar()), 0);
}

TEST(VFolder, MadeWithItsPagesInPlace) {
    TVFolder folder(backupSetup());
    EXPECT_EQ(folder.geometry(), QRect(3, 3, 201, 152));
    EXPECT_EQ(folder.nOption(), 1);
    EXPECT_DOUBLE_EQ(folder.nTabSize(), 67.0);
    ASSERT_EQ(folder.aDialogs().size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        VFolderPage* page = folder.page(k);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->parentWidget(), &folder);
        EXPECT_EQ(page->geometry(), QRect(4, 23, 194, 125));
        EXPECT_EQ(page->isVisibleTo(&folder), k == 1);
        EXPECT_EQ(page->objectName(), QString("VFolderPage%1").arg(k));
        EXPECT_EQ(folder.clrPane(k), backupPair(NRGB(192, 192, 192)));
        EXPECT_EQ(folder.fundo(k), -1);
        EXPECT_TRUE(folder.isTabEnabled(k));
    }
    EXPECT_EQ(folder.page(1)->accessibleName(), "1. Fazer copias");
    EXPECT_EQ(folder.page(0), nullptr);
    EXPECT_EQ(folder.page(4), nullptr);

    folder.resize(402, 304);
    folder.show(); // a hidden widget hears of its new size when it is shown
    EXPECT_EQ(folder.page(2)->geometry(), QRect(4, 23, 395, 277));
    EXPECT_DOUBLE_EQ(folder.nTabSize(), 134.0);

    // Without the pixel flag, top counts rows of 15 pixels and left columns of 6.
    TVFolder cells(VFolderSetup{.nTop = 2, .nLeft = 3});
    EXPECT_EQ(cells.geometry(), QRect(18, 30, 100, 100));
    EXPECT_EQ(cells.aPrompts(), (QStringList{"&One", "&Two", "T&hree"}));

    // Pane colours and background modes, one for all or one per tab.
    const ColourPair a{NRGB(1, 2, 3), NRGB(4, 5, 6)}, b{NRGB(7, 8, 9), NRGB(10, 11, 12)};
    TVFolder perTab(VFolderSetup{.aClrPane = {a, b, a}, .aFundo = {0, 1, -1}});
    EXPECT_EQ(perTab.clrPane(2), b);
    EXPECT_EQ(perTab.clrPane(3), a);
    EXPECT_EQ(perTab.fundo(1), 0);
    EXPECT_EQ(perTab.fundo(3), -1);

    // A selected tab out of range opens on the first.
    TVFolder beyond(VFolderSetup{.nOption = 7});
    EXPECT_EQ(beyond.nOption(), 1);
    EXPECT_TRUE(beyond.page(1)->isVisibleTo(&beyond));
}

TEST(VFolder, SetOptionHidesTellsRetestsShowsInThatOrder) {
    TVFolder folder(backupSetup());
    std::vector<std::string> log;
    folder.bChange = [&](int now, int before) {
        log.push_back("change " + std::to_string(now) + " " + std::to_string(before) + " old page " +
                      (folder.page(before)->isVisibleTo(&folder) ? "shown" : "hidden") + " selected " +
                      std::to_string(folder.nOption()));
    };
    for (int k = 1; k <= 3; ++k) {
        folder.page(k)->bWhen = [&, k] {
            log.push_back("when " + std::to_string(k) +
                          (folder.page(k)->isVisibleTo(&folder) ? " shown" : " hidden"));
        };
    }

    folder.SetOption(2);
    EXPECT_EQ(log, (std::vector<std::string>{"change 2 1 old page hidden selected 2", "when 2 hidden"}));
    EXPECT_EQ(folder.nOption(), 2);
    EXPECT_EQ(folder.accessibleName(), "2. Repor copias");
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(folder.page(k)->isVisibleTo(&folder), k == 2) << k;

    // What leaves everything as it is.
    folder.setTabEnabled(3, false);
    for (int n : {2, 0, -1, 4, 3}) {
        log.clear();
        folder.SetOption(n);
        EXPECT_TRUE(log.empty()) << "SetOption(" << n << ")";
        EXPECT_EQ(folder.nOption(), 2) << "SetOption(" << n << ")";
        EXPECT_TRUE(folder.page(2)->isVisibleTo(&folder));
        EXPECT_FALSE(folder.page(3)->isVisibleTo(&folder));
    }
    folder.setTabEnabled(3, true);
    folder.SetOption(3);
    EXPECT_EQ(folder.nOption(), 3);

    // A change callback that moves on to another tab leaves only that tab's page shown.
    folder.bChange = [&](int now, int) {
        if (now == 1)
            folder.SetOption(2);
    };
    folder.SetOption(1);
    EXPECT_EQ(folder.nOption(), 2);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(folder.page(k)->isVisibleTo(&folder), k == 2) << k;

    folder.setTabsEnabled({true, false});
    EXPECT_EQ(folder.aEnable(), (std::vector<bool>{true, false, true}));
}

TEST(VFolder, UpdateMakesEveryPageRereadItsValues) {
    TVFolder folder(backupSetup());
    std::vector<int> reread;
    for (int k = 1; k <= 3; ++k)
        folder.page(k)->bUpdate = [&, k] { reread.push_back(k); };
    folder.Update();
    EXPECT_EQ(reread, (std::vector<int>{1, 2, 3}));
}

TEST(VFolder, MouseSelectsTheTabUnderThePointerInTheStrip) {
    struct Case {
        const char* what;
        QPoint at;
        Qt::MouseButton button;
        bool tab2Enabled;
        int selected;
        int changes;
    };
    const std::vector<Case> cases = {
        {"column 150 is tab 3", {150, 10}, Qt::LeftButton, true, 3, 1},
        {"the strip's top row", {100, 0}, Qt::LeftButton, true, 2, 1},
        {"the strip's last row", {100, 22}, Qt::LeftButton, true, 2, 1},
        {"right of the last tab", {200, 10}, Qt::LeftButton, true, 3, 1},
        {"the tab already selected", {30, 10}, Qt::LeftButton, true, 1, 0},
        {"a disabled tab", {100, 10}, Qt::LeftButton, false, 1, 0},
        {"below the strip", {1, 60}, Qt::LeftButton, true, 1, 0},
        {"row 23", {150, 23}, Qt::LeftButton, true, 1, 0},
        {"the right button", {150, 10}, Qt::RightButton, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVFolder folder(backupSetup());
        folder.setTabEnabled(2, c.tab2Enabled);
        int changes = 0;
        folder.bChange = [&](int, int) { ++changes; };
        click(folder, c.at, c.button);
        EXPECT_EQ(folder.nOption(), c.selected);
        EXPECT_EQ(changes, c.changes);
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(folder.page(k)->isVisibleTo(&folder), k == c.selected) << "page " << k;
    }
}

TEST(VFolder, CtrlAndAHotKeySelectsItsTabFromInsideThePages) {
    QWidget window;
    window.resize(220, 170);
    auto* folder = new TVFolder(backupSetup(), &window);
    std::vector<QLineEdit*> fields;
    for (int k = 1; k <= 3; ++k) {
        auto* field = new QLineEdit(folder->page(k));
        field->setObjectName(QString("field%1").arg(k));
        field->setGeometry(10, 10, 100, 20);
        fields.push_back(field);
    }
    std::vector<std::pair<int, int>> changes;
    folder->bChange = [&](int now, int before) { changes.emplace_back(now, before); };
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // A click on the folder passes the focus on to its page.
    click(*folder, {30, 10});
    EXPECT_EQ(QApplication::focusWidget(), fields[0]);

    QTest::keyClick(fields[0], Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(folder->nOption(), 2);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);

    // A disabled tab, a key no prompt has, a key without Ctrl: nothing changes.
    folder->setTabEnabled(3, false);
    QTest::keyClick(fields[1], Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(fields[1], Qt::Key_9, Qt::ControlModifier);
    QTest::keyClick(fields[1], Qt::Key_1, Qt::NoModifier);
    EXPECT_EQ(folder->nOption(), 2);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_FALSE(folder->page(3)->isVisible());
    EXPECT_EQ(fields[1]->text(), "1");

    QTest::keyClick(fields[1], Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(folder->nOption(), 1);
    EXPECT_EQ(changes.back(), (std::pair{1, 2}));

    // Letters, case ignored.
    QWidget other;
    auto* letters = new TVFolder(VFolderSetup{.aPrompts = {"&abc", "&Def", "g&hi"}}, &other);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    letters->page(1)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(letters->nOption(), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(letters->nOption(), 1);
}

TEST(VFolder, TabsReachAReaderAsPageTabs) {
    TVFolder folder(backupSetup());
    folder.setTabEnabled(3, false);
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(&folder);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->text(QAccessible::Name), "1. Fazer copias");
    ASSERT_GE(self->childCount(), 6); // three tabs, then the three pages
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        QAccessibleInterface* tab = self->child(k - 1);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), captionWithoutHotKey(kBackupPrompts[k - 1]));
        EXPECT_EQ(tab->state().selected, k == 1);
        EXPECT_EQ(tab->state().disabled, k == 3);
        EXPECT_EQ(tab->parent(), self);
        EXPECT_EQ(self->indexOfChild(tab), k - 1);
    }
    EXPECT_EQ(self->child(3)->text(QAccessible::Name), "1. Fazer copias");
    EXPECT_EQ(self->indexOfChild(self->child(4)), 4);

    // Pressing a tab selects it, unless it is disabled.
    self->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(folder.nOption(), 2);
    EXPECT_TRUE(self->child(1)->state().selected);
    EXPECT_EQ(self->text(QAccessible::Name), "2. Repor copias");
    self->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(folder.nOption(), 2);
}

TEST(VFolder, DrawsTheStripBevelAndShadedPage) {
    const Colour face = NRGB(192, 192, 192);
    TVFolder folder(backupSetup(face));
    setFace(folder, toQColor(face));
    folder.setTabEnabled(2, false);
    const QImage image = grabbed(folder);
    ASSERT_EQ(image.size(), QSize(201, 152));
    const ColourPair pair = backupPair(face);

    struct Pixel {
        const char* what;
        int x, y;
        Colour colour;
    };
    const std::vector<Pixel> pixels = {
        {"gradient, first row", 4, 3, NRGB(204, 208, 212)},
        {"gradient, first row far side", 63, 3, NRGB(204, 208, 212)},
        {"gradient, one step", 2, 4, gradientRowColour(4, pair)},
        {"gradient, row 20 under the lines' height", 33, 20, gradientRowColour(20, pair)},
        {"gradient, last row", 33, 22, NRGB(172, 172, 172)},
        {"selected tab's left side", 0, 22, NRGB(210, 210, 210)},
        {"selected tab's right side", 66, 22, NRGB(176, 176, 176)},
        {"outside the cut corner", 0, 2, face},
        {"unselected fill, first row", 70, 3, NRGB(96, 96, 96)},
        {"unselected fill, corner inset", 69, 3, face},
        {"unselected fill, row 19", 100, 19, NRGB(208, 208, 208)},
        {"line, row 20", 100, 20, NRGB(128, 128, 128)},
        {"line, row 21", 100, 21, NRGB(240, 240, 240)},
        {"line, row 22", 100, 22, NRGB(128, 128, 128)},
        {"line crosses the bevel", 199, 21, NRGB(240, 240, 240)},
        {"unselected tab's top line", 100, 2, NRGB(192, 192, 192)},
        {"last tab's right side", 199, 12, NRGB(112, 112, 112)},
        {"bevel, outer right", 200, 12, NRGB(176, 176, 176)},
        {"bevel, outer bottom", 100, 151, NRGB(176, 176, 176)},
        {"bevel, bottom", 100, 149, NRGB(210, 210, 210)},
        {"bevel, inner bottom", 100, 148, NRGB(112, 112, 112)},
        {"bevel, inner left", 3, 80, NRGB(112, 112, 112)},
        {"page, top left", 4, 23, NRGB(172, 172, 172)},
        {"page, middle", 100, 90, NRGB(172, 172, 172)},
        {"page, bottom right", 197, 147, NRGB(172, 172, 172)},
    };
    for (const Pixel& px : pixels)
        EXPECT_EQ(image.pixelColor(px.x, px.y), toQColor(px.colour)) << px.what;

    // Captions: dark red on the selected tab; embossed black and white on an enabled one;
    // 64 and 176 greys on a disabled one.
    const QRect tab1(0, 3, 67, 17), tab2(67, 3, 67, 17), tab3(134, 3, 66, 17);
    EXPECT_GT(countColour(image, QColor(96, 0, 0), tab1), 0);
    EXPECT_GT(countColour(image, QColor(0, 0, 0), tab3), 0);
    EXPECT_GT(countColour(image, QColor(255, 255, 255), tab3), 0);
    EXPECT_EQ(countColour(image, QColor(0, 0, 0), tab2), 0);
    EXPECT_EQ(countColour(image, QColor(255, 255, 255), tab2), 0);
    EXPECT_GT(countColour(image, QColor(64, 64, 64), tab2), 0);
    EXPECT_GT(countColour(image, QColor(176, 176, 176), tab2), 0);
}

TEST(VFolder, FollowsTheSelectionWithTheLinesAndShadesAFallingPage) {
    const Colour face = NRGB(192, 192, 192);
    VFolderSetup setup = backupSetup(face);
    setup.aFundo = {1};
    TVFolder folder(setup);
    setFace(folder, toQColor(face));
    folder.SetOption(3);
    const QImage image = grabbed(folder);
    // The lines run under tabs 1 and 2 and open under tab 3.
    EXPECT_EQ(image.pixelColor(33, 21), QColor(240, 240, 240));
    EXPECT_EQ(image.pixelColor(100, 21), QColor(240, 240, 240));
    EXPECT_EQ(image.pixelColor(160, 21), toQColor(gradientRowColour(21, backupPair(face))));
    EXPECT_EQ(image.pixelColor(33, 3), QColor(96, 96, 96));

    // Page rows in folder rows: band i covers page rows from ceil(1.29 i).
    const std::vector<PageBand> bands = pageBands(129, backupPair(face).first, backupPair(face).second, 1);
    for (int band : {0, 6, 7, 30, 60, 95}) {
        const int row = 23 + static_cast<int>(std::ceil(bands[band].top));
        EXPECT_EQ(image.pixelColor(100, row), toQColor(bands[band].colour)) << "band " << band;
    }
}

// The four setups the backup dialog puts the folder in, each saved as a picture to look at by
// eye and checked for what sets it apart: at its own pixel size and at two pixels a unit as
// the dialog places it; on tab 2 with tab 3 disabled; and a page in mode 1, which shades
// downward over its lowest 120 rows.
TEST(VFolder, ScreenshotsOfTheBackupDialogsSetups) {
    const QString folderPath = workFolder();
    const Colour face = NRGB(192, 192, 192);
    struct Shot {
        const char* file;
        int width, height, option;
        int disabledTab; // 0: all enabled
        int fundo;
        Colour pageTop, pageBottom;
        int shadeFrom; // first folder row whose page colour is not the top one's; 0: flat
    };
    const Colour c1 = backupPair(face).first, c2 = backupPair(face).second;
    const std::vector<Shot> shots = {
        // Mode -1 rises from c2 by less than a unit a band, which never moves: flat c2.
        {"vfolder_backup_201x152.png", 201, 152, 1, 0, -1, c2, c2, 0},
        {"vfolder_backup_402x304.png", 402, 304, 1, 0, -1, c2, c2, 0},
        {"vfolder_tab2_tab3_disabled_402x304.png", 402, 304, 2, 3, -1, c2, c2, 0},
        // 281 shaded rows in bands of 2.81: band 58 is the first to begin within the lowest
        // 120 (at 162.98), so folder row 23 + 163 is the first a unit darker; by the page's
        // last row (299) every channel has fallen a unit a band onto c2.
        {"vfolder_mode1_402x304.png", 402, 304, 3, 0, 1, c1, c2, 186},
    };
    const auto check = [&](const Shot& shot) {
        VFolderSetup setup = backupSetup(face, shot.width, shot.height);
        setup.aFundo = {shot.fundo};
        TVFolder folder(setup);
        setFace(folder, toQColor(face));
        folder.SetOption(shot.option);
        if (shot.disabledTab)
            folder.setTabEnabled(shot.disabledTab, false);
        const QImage image = grabbed(folder);
        const QString saved = QDir(folderPath).filePath(shot.file);
        EXPECT_TRUE(image.save(saved)) << "the picture is saved to look at";
        SCOPED_TRACE("picture: " + saved.toStdString());
        ASSERT_EQ(image.size(), QSize(shot.width, shot.height));

        // Tabs, lines and bevel, everywhere but under the captions.
        std::vector<QRect> captions;
        for (int k = 1; k <= folder.tabCount(); ++k)
            captions.push_back(captionArea(folder, k));
        for (const Area& area : folderAreas(folder, toQColor(face)))
            EXPECT_EQ(offColour(image, area, captions), "") << area.what;

        // The captions: bold dark red on the selected tab, embossed black on white on an
        // enabled one, and 64 on 176 grey on a disabled one.
        for (int k = 1; k <= folder.tabCount(); ++k) {
            SCOPED_TRACE("tab " + std::to_string(k));
            const TabSpan span = folder.tabSpan(k);
            const QRect inside(QPoint(span.left + 1, 3), QPoint(span.right - 2, 19));
            const bool selected = k == shot.option, disabled = k == shot.disabledTab;
            const bool embossed = !selected && !disabled;
            EXPECT_EQ(countColour(image, QColor(96, 0, 0), inside) > 0, selected);
            EXPECT_EQ(countColour(image, grey(0), inside) > 0, embossed);
            EXPECT_EQ(countColour(image, grey(255), inside) > 0, embossed);
            // The smoothed edges of any caption take in-between greys, so only a disabled
            // tab is sure to show these two.
            if (disabled) {
                EXPECT_GT(countColour(image, grey(64), inside), 0);
                EXPECT_GT(countColour(image, grey(176), inside), 0);
            }
        }

        checkPage(image, folder.page(shot.option)->geometry(), toQColor(shot.pageTop),
                  toQColor(shot.pageBottom), shot.shadeFrom);
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        check(shot);
    }
}
