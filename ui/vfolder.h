#pragma once

#include "support/colour.h"
#include "ui/button_colours.h"

#include <QFont>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace dyx::ui {

// The arithmetic of the folder's drawing, kept apart from the painting so that it can be
// checked number by number. Rows and columns are the folder's pixels.

/// Columns a tab covers: from `left` up to, not including, `right`.
struct TabSpan {
    int left = 0;
    int right = 0;
    friend bool operator==(const TabSpan&, const TabSpan&) = default;
};

/// One band of a shaded page background, in the page's pixels: from `top` up to `bottom`.
struct PageBand {
    double top = 0;
    double bottom = 0;
    Colour colour = 0;
    friend bool operator==(const PageBand&, const PageBand&) = default;
};

/// Pixel rows the tab strip takes; the pages begin below it.
constexpr int kStripRows = 23;
/// Where the pages sit inside the folder, and how much smaller than the folder they are.
constexpr int kPageRow = 23;
constexpr int kPageColumn = 4;
constexpr int kPageWidthLess = 7;
constexpr int kPageHeightLess = 27;

/// Width of every tab: the folder's width shared equally (0 without tabs).
double tabSize(int width, int tabs);
/// The columns of tab `k` (from 1). The last tab stops one pixel short of the folder's right
/// edge, where the bevel's outer line runs.
TabSpan tabSpan(int k, int width, int tabs);
/// The tab under column `x`; right of the last tab it is the last one; 0 without tabs.
int tabAt(int x, int width, int tabs);

/// Grey of an unselected tab's fill at `row` (rows 3 to 20): 96, then 7 lighter a row.
Colour tabFillColour(int row);
/// How far a tab's fill keeps off each side at `row`: the first three rows shrink from three
/// pixels to one, which bevels the cut corners; below that one pixel is left for the outline.
int tabFillInset(int row);
/// Colour of the selected tab's gradient at `row` (rows 3 to 22), from the pair's first
/// colour to its second. The fraction of each row's step is carried and only dropped when
/// the row is drawn, so the last row lands on the second colour.
Colour gradientRowColour(int row, const ColourPair& pair);

/// The shading of a page background `height` pixels high with its tab's pair: mode 1 shades
/// from the first colour toward the second, -1 from the second toward the first, 0 (or any
/// other mode) leaves the page plain and gives no bands.
std::vector<PageBand> pageBands(int height, Colour c1, Colour c2, int mode);

/// The hot-key character of a prompt: the one after a lone "&", upper-cased; a null
/// character when the prompt has none ("&&" is a written "&").
QChar hotKeyOf(const QString& prompt);
/// The tab whose prompt has `key` as its hot key, letter case ignored; 0 when none has.
int tabOfHotKey(const QStringList& prompts, QChar key);

class TVFolder;

/// One page of the folder. The folder creates it; the dialog puts its controls on it and
/// tells it how to re-test their enabling conditions and reread their values.
class VFolderPage : public QWidget {
    Q_OBJECT

public:
    VFolderPage(TVFolder* folder, int number);

    /// Re-tests the enabling conditions of the page's controls.
    std::function<void()> bWhen;
    /// Makes the page's controls reread their values.
    std::function<void()> bUpdate;

    void AEvalWhen();
    /// Rereads the controls' values and repaints the page.
    void Update();

    /// The tab this page belongs to, from 1.
    int number() const { return number_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TVFolder* folder_;
    int number_;
};

/// How a folder is made, member by member in the order the folder has always taken them.
/// Pages are always created by the folder itself.
struct VFolderSetup {
    int nTop = 0;
    int nLeft = 0;
    QStringList aPrompts = {QStringLiteral("&One"), QStringLiteral("&Two"), QStringLiteral("T&hree")};
    int nOption = 1;
    /// Foreground of the folder and its pages; none keeps the owner's.
    std::optional<Colour> nClrText{};
    /// One pair for every tab, or one per tab (a short list lends its last pair to the rest);
    /// none: the dialogs' background colour, flat.
    std::vector<ColourPair> aClrPane{};
    /// Without it, top counts rows of 15 pixels and left columns of 6.
    bool lPixel = false;
    int nWidth = 100;
    int nHeight = 100;
    /// The pages' font; none keeps the owner's.
    std::optional<QFont> oFont{};
    /// Background mode of every page, or one per page (a short list lends its last mode on).
    std::vector<int> aFundo = {0};
};

/// The program's own tabbed folder: grey tabs with the selected one shaded in its pair of
/// colours, and pages whose background can shade from one colour to the other. The tab
/// strip is drawn here pixel by pixel; the pages are plain child widgets.
///
/// Mouse: a click in the strip selects the tab under the pointer. Keyboard: while the focus
/// is in the folder, Ctrl + a tab's hot key selects that tab. Disabled tabs are dimmed and
/// cannot be selected.
class TVFolder : public QWidget {
    Q_OBJECT

public:
    explicit TVFolder(const VFolderSetup& setup = {}, QWidget* oWnd = nullptr);
    ~TVFolder() override;

    /// Called after the selection has changed, with the new and the previous tab number.
    std::function<void(int nNew, int nOld)> bChange;

    const QStringList& aPrompts() const { return prompts_; }
    const std::vector<VFolderPage*>& aDialogs() const { return pages_; }
    /// The page of tab `n` (from 1), or null.
    VFolderPage* page(int n) const;
    int nOption() const { return option_; }
    double nTabSize() const { return tabSize(width(), tabCount()); }
    int tabCount() const { return static_cast<int>(prompts_.size()); }

    const std::vector<bool>& aEnable() const { return enable_; }
    bool isTabEnabled(int n) const;
    /// Enables or disables one tab and redraws the strip. The selected tab stays selected.
    void setTabEnabled(int n, bool on);
    /// One flag per tab; missing flags leave their tabs enabled.
    void setTabsEnabled(const std::vector<bool>& flags);

    /// The pair of tab `n` (from 1) and the background mode of its page.
    ColourPair clrPane(int n) const;
    int fundo(int n) const;

    TabSpan tabSpan(int k) const { return ui::tabSpan(k, width(), tabCount()); }
    int tabAt(int x) const { return ui::tabAt(x, width(), tabCount()); }

    /// Selects tab `n`, unless it is out of range, already selected or disabled: hides the
    /// current page, redraws the strip, tells `bChange`, has the new page re-test its
    /// enabling conditions, shows it and gives it the focus.
    void SetOption(int n);
    /// Redraws the tab strip.
    void Refresh();
    /// Makes every page reread its values.
    void Update();

    /// Caption fonts of the tabs: normal, and bold for the selected one.
    const QFont& oFont() const { return font_; }
    const QFont& oFont2() const { return boldFont_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePages();
    void focusPage(VFolderPage* page);
    void nameSelection();
    void redrawStrip();

    QStringList prompts_;
    std::vector<VFolderPage*> pages_;
    std::vector<bool> enable_;
    std::vector<ColourPair> panes_;
    std::vector<int> fundos_;
    int option_ = 0;
    QFont font_;
    QFont boldFont_;
};

} // namespace dyx::ui
