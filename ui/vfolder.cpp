#include "ui/vfolder.h"

#include "support/shared_settings.h"
#include "ui/image_button.h"
#include "ui/units.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dyx::ui {

namespace {

// Rows of the strip's drawing.
constexpr int kTabTopRow = 2;        // the top line of every tab
constexpr int kFillFirstRow = 3;     // first row of the fills and of the gradient
constexpr int kFillLastRow = 20;     // last row of an unselected tab's fill
constexpr int kGradientLastRow = 22; // the selected tab runs on down to its page
constexpr int kCaptionRow = 4;       // captions (and their dark pass)
constexpr int kBevelFirstRow = 4;    // the bevel around the pages starts here
constexpr int kSelectedSideEnd = 22;
constexpr int kOtherSideEnd = 21;

// The bevel around the pages, from its outer line inward.
constexpr int kBevelGreys[4] = {176, 210, 210, 112};
// The three lines under the tabs, rows 20, 21 and 22.
constexpr int kBaseLineRows[3] = {20, 21, 22};
constexpr int kBaseLineGreys[3] = {128, 240, 128};

// The page shading: 100 bands, a 68th of the way a step, only in the lowest 120 pixels.
constexpr int kBands = 100;
constexpr double kShadeSteps = 68.0;
constexpr double kShadeReach = 120.0;
// The gradient reaches its second colour after 19 rows.
constexpr double kGradientSteps = 19.0;

QColor grey(int level) {
    return QColor(level, level, level);
}

// The tab captions' face: "Ms Sans Serif" 9 pixels high, where the platform's sans-serif
// stands in for the old face when it is missing.
QFont captionFont(bool bold) {
    QFont f(QStringLiteral("Ms Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(9);
    f.setBold(bold);
    return f;
}

int gradientChannel(int start, int target, int row) {
    const double moved = std::abs(target - start) * static_cast<double>(row - kFillFirstRow) / kGradientSteps;
    return static_cast<int>(start < target ? start + moved : start - moved);
}

// One step of a page shade's channel: toward its end, dropped to a whole number. A rise of
// less than one whole step a band thus never moves, while a fall moves at least one a band;
// either way the shade stops at its end colour rather than running past it.
int shadeStep(int current, int end, double step) {
    if (current == end)
        return current;
    int next = static_cast<int>(current < end ? current + step : current - step);
    if ((current < end && next > end) || (current > end && next < end))
        next = end;
    return std::clamp(next, 0, 255);
}

// -- Accessibility: the folder reports its tabs as page tabs a reader can name and press.

class VFolderTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    VFolderTabAccessible(TVFolder* folder, int number) : folder_(folder), number_(number) {}

    bool isValid() const override { return folder_ && number_ >= 1 && number_ <= folder_->tabCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return folder_ ? folder_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return folder_ ? QAccessible::queryAccessibleInterface(folder_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const QString& prompt = folder_->aPrompts().at(number_ - 1);
        switch (t) {
        case QAccessible::Name:
            return captionWithoutHotKey(prompt);
        case QAccessible::Accelerator: {
            const QChar key = hotKeyOf(prompt);
            return key.isNull() ? QString() : QKeySequence(Qt::CTRL | Qt::Key(key.unicode())).toString();
        }
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const TabSpan span = folder_->tabSpan(number_);
        return QRect(folder_->mapToGlobal(QPoint(span.left, 0)), QSize(span.right - span.left, kStripRows));
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.selected = folder_->nOption() == number_;
        s.disabled = !folder_->isTabEnabled(number_);
        s.invisible = !folder_->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid())
            folder_->SetOption(number_);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        const QString keys = text(QAccessible::Accelerator);
        return name == pressAction() && !keys.isEmpty() ? QStringList{keys} : QStringList{};
    }

private:
    QPointer<TVFolder> folder_;
    int number_;
};

class VFolderAccessible : public QAccessibleWidget {
public:
    explicit VFolderAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::PageTabList) {}
    ~VFolderAccessible() override {
        for (QAccessible::Id id : tabIds_)
            QAccessible::deleteAccessibleInterface(id);
    }

    // The tabs come first, then the child widgets (the pages).
    int childCount() const override { return tabs() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0)
            return nullptr;
        if (index < tabs())
            return tab(index);
        return QAccessibleWidget::child(index - tabs());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < tabIds_.size(); ++i)
            if (QAccessible::accessibleInterface(tabIds_[i]) == child)
                return static_cast<int>(i);
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + tabs();
    }

private:
    TVFolder* folder() const { return static_cast<TVFolder*>(widget()); }
    int tabs() const { return folder()->tabCount(); }
    QAccessibleInterface* tab(int index) const {
        while (static_cast<int>(tabIds_.size()) <= index) {
            auto* iface = new VFolderTabAccessible(folder(), static_cast<int>(tabIds_.size()) + 1);
            tabIds_.push_back(QAccessible::registerAccessibleInterface(iface));
        }
        return QAccessible::accessibleInterface(tabIds_[index]);
    }

    mutable std::vector<QAccessible::Id> tabIds_;
};

QAccessibleInterface* folderAccessible(const QString& className, QObject* object) {
    if (object && object->isWidgetType() &&
        className == QLatin1String(TVFolder::staticMetaObject.className()))
        return new VFolderAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

// -- The arithmetic

double tabSize(int width, int tabs) {
    return tabs > 0 ? static_cast<double>(width) / tabs : 0.0;
}

// Columns are counted in whole pixels with integer arithmetic, so that the pixel a tab
// starts on is exactly the first one a click selects it from, whatever the fraction.
TabSpan tabSpan(int k, int width, int tabs) {
    if (tabs <= 0 || k < 1 || k > tabs)
        return {};
    const auto edge = [&](int j) { return (width * j + tabs - 1) / tabs; }; // ceil(width * j / tabs)
    return {edge(k - 1), k == tabs ? width - 1 : edge(k)};
}

int tabAt(int x, int width, int tabs) {
    if (tabs <= 0 || width <= 0)
        return 0;
    return std::clamp(std::max(x, 0) * tabs / width + 1, 1, tabs);
}

Colour tabFillColour(int row) {
    const int level = 96 + 7 * (row - kFillFirstRow);
    return NRGB(level, level, level);
}

int tabFillInset(int row) {
    return std::max(1, 3 - (row - kFillFirstRow));
}

Colour gradientRowColour(int row, const ColourPair& pair) {
    const auto [from, to] = pair;
    return NRGB(gradientChannel(redOf(from), redOf(to), row),
                gradientChannel(greenOf(from), greenOf(to), row),
                gradientChannel(blueOf(from), blueOf(to), row));
}

std::vector<PageBand> pageBands(int height, Colour c1, Colour c2, int mode) {
    std::vector<PageBand> bands;
    if ((mode != 1 && mode != -1) || height <= 0)
        return bands;
    const Colour from = mode == 1 ? c1 : c2;
    const Colour to = mode == 1 ? c2 : c1;
    int current[3] = {redOf(from), greenOf(from), blueOf(from)};
    const int end[3] = {redOf(to), greenOf(to), blueOf(to)};
    double step[3];
    for (int i = 0; i < 3; ++i)
        step[i] = std::abs(end[i] - current[i]) / kShadeSteps;

    bands.reserve(kBands);
    for (int i = 0; i < kBands; ++i) {
        // Band edges from the height itself, so the last band ends exactly at the bottom.
        const double top = height * static_cast<double>(i) / kBands;
        const double bottom = height * static_cast<double>(i + 1) / kBands;
        bands.push_back({top, bottom, NRGB(current[0], current[1], current[2])});
        if (height - bottom < kShadeReach) {
            for (int c = 0; c < 3; ++c)
                current[c] = shadeStep(current[c], end[c], step[c]);
        }
    }
    return bands;
}

QChar hotKeyOf(const QString& prompt) {
    for (qsizetype i = 0; i + 1 < prompt.size(); ++i) {
        if (prompt[i] != u'&')
            continue;
        if (prompt[i + 1] == u'&') {
            ++i; // a written "&"
            continue;
        }
        return prompt[i + 1].toUpper();
    }
    return {};
}

int tabOfHotKey(const QStringList& prompts, QChar key) {
    if (key.isNull())
        return 0;
    const QChar wanted = key.toUpper();
    for (qsizetype i = 0; i < prompts.size(); ++i)
        if (hotKeyOf(prompts[i]) == wanted)
            return static_cast<int>(i) + 1;
    return 0;
}

// -- The page

VFolderPage::VFolderPage(TVFolder* folder, int number) : QWidget(folder), folder_(folder), number_(number) {
    setObjectName(QStringLiteral("VFolderPage%1").arg(number));
    setAccessibleName(captionWithoutHotKey(folder->aPrompts().at(number - 1)));
    // A plain page shows its own background; a shaded one paints its bands over it.
    setAutoFillBackground(true);
}

void VFolderPage::AEvalWhen() {
    if (bWhen)
        bWhen();
}

void VFolderPage::Update() {
    if (bUpdate)
        bUpdate();
    update();
}

void VFolderPage::paintEvent(QPaintEvent*) {
    const auto [c1, c2] = folder_->clrPane(number_);
    // The shaded area is the folder's width by its height below the strip, in our own
    // coordinates; what lies beyond the page is clipped away.
    const std::vector<PageBand> bands =
        pageBands(folder_->height() - kStripRows, c1, c2, folder_->fundo(number_));
    if (bands.empty())
        return;
    QPainter p(this);
    for (const PageBand& band : bands) {
        // Pixel row y takes the colour of the band whose span holds y.
        const int y0 = static_cast<int>(std::ceil(band.top));
        const int y1 = static_cast<int>(std::ceil(band.bottom));
        if (y1 > y0)
            p.fillRect(0, y0, folder_->width(), y1 - y0, toQColor(band.colour));
    }
}

// -- The folder

TVFolder::TVFolder(const VFolderSetup& setup, QWidget* oWnd)
    : QWidget(oWnd), prompts_(setup.aPrompts), panes_(setup.aClrPane), fundos_(setup.aFundo),
      font_(captionFont(false)), boldFont_(captionFont(true)) {
    static const bool accessibleInstalled = (QAccessible::installFactory(folderAccessible), true);
    (void)accessibleInstalled;

    setObjectName(QStringLiteral("TVFolder"));
    // Clicks focus the folder, which passes the focus on to its page; tabbing goes straight
    // to the page's controls, so Shift+Tab never gets caught on the folder.
    setFocusPolicy(Qt::ClickFocus);

    const int n = tabCount();
    if (panes_.empty()) {
        const Colour face = shared().nDlgBkCor;
        panes_.push_back({face, face});
    }
    if (fundos_.empty())
        fundos_.push_back(0);
    enable_.assign(n, true);
    option_ = setup.nOption >= 1 && setup.nOption <= n ? setup.nOption : (n > 0 ? 1 : 0);

    if (setup.nClrText) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, toQColor(*setup.nClrText));
        p.setColor(QPalette::Text, toQColor(*setup.nClrText));
        setPalette(p);
    }

    const int top = setup.lPixel ? setup.nTop : setup.nTop * 15;
    const int left = setup.lPixel ? setup.nLeft : setup.nLeft * 6;
    setGeometry(left, top, setup.nWidth, setup.nHeight);

    for (int k = 1; k <= n; ++k) {
        auto* page = new VFolderPage(this, k);
        if (setup.oFont)
            page->setFont(*setup.oFont);
        page->hide();
        pages_.push_back(page);
    }
    placePages();
    if (option_ > 0)
        pages_[option_ - 1]->show();

    // Ctrl + a tab's hot key, wherever the focus is inside the folder. When two prompts
    // share a hot key the first tab answers to it.
    for (int k = 1; k <= n; ++k) {
        const QChar key = hotKeyOf(prompts_[k - 1]);
        if (!key.isLetterOrNumber() || tabOfHotKey(prompts_, key) != k)
            continue;
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(key.unicode())), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, k] { SetOption(k); });
    }
    nameSelection();
}

TVFolder::~TVFolder() = default;

VFolderPage* TVFolder::page(int n) const {
    return n >= 1 && n <= tabCount() ? pages_[n - 1] : nullptr;
}

bool TVFolder::isTabEnabled(int n) const {
    return n >= 1 && n <= tabCount() && enable_[n - 1];
}

void TVFolder::setTabEnabled(int n, bool on) {
    if (n < 1 || n > tabCount() || enable_[n - 1] == on)
        return;
    enable_[n - 1] = on;
    redrawStrip();
}

void TVFolder::setTabsEnabled(const std::vector<bool>& flags) {
    for (int k = 1; k <= tabCount(); ++k)
        enable_[k - 1] = k > static_cast<int>(flags.size()) || flags[k - 1];
    redrawStrip();
}

ColourPair TVFolder::clrPane(int n) const {
    return panes_[std::clamp(n - 1, 0, static_cast<int>(panes_.size()) - 1)];
}

int TVFolder::fundo(int n) const {
    return fundos_[std::clamp(n - 1, 0, static_cast<int>(fundos_.size()) - 1)];
}

void TVFolder::SetOption(int n) {
    if (n <= 0 || n > tabCount() || n == option_ || !enable_[n - 1])
        return;
    const int previous = option_;
    if (VFolderPage* current = page(previous))
        current->hide();
    option_ = n;
    redrawStrip();
    nameSelection();
    if (bChange)
        bChange(n, previous);
    // A callback that moved on to yet another tab has shown that one already.
    if (option_ != n)
        return;
    VFolderPage* next = page(n);
    next->AEvalWhen();
    next->show();
    focusPage(next);
}

void TVFolder::Refresh() {
    redrawStrip();
}

void TVFolder::Update() {
    for (VFolderPage* p : pages_)
        p->Update();
}

void TVFolder::redrawStrip() {
    update(0, 0, width(), kStripRows + 1);
}

void TVFolder::nameSelection() {
    // A reader that lands on the folder hears the open page.
    const VFolderPage* current = page(option_);
    setAccessibleName(current ? current->accessibleName() : QString());
    if (current && QAccessible::isActive()) {
        if (QAccessibleInterface* self = QAccessible::queryAccessibleInterface(this)) {
            if (QAccessibleInterface* tab = self->child(option_ - 1)) {
                QAccessibleEvent event(tab, QAccessible::Selection);
                QAccessible::updateAccessibility(&event);
            }
        }
    }
}

void TVFolder::focusPage(VFolderPage* target) {
    const auto takes = [target](QWidget* w) {
        return w && target->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(target) &&
               (w->focusPolicy() & Qt::TabFocus);
    };
    // Back to the control that had the focus last on this page, else its first one.
    QWidget* chosen = takes(target->focusWidget()) ? target->focusWidget() : nullptr;
    for (QWidget* w = target->nextInFocusChain(); !chosen && w && w != target; w = w->nextInFocusChain())
        if (takes(w))
            chosen = w;
    if (chosen)
        chosen->setFocus(Qt::TabFocusReason);
    else
        target->setFocus(Qt::OtherFocusReason);
}

void TVFolder::placePages() {
    for (VFolderPage* p : pages_)
        p->setGeometry(kPageColumn, kPageRow, std::max(0, width() - kPageWidthLess),
                       std::max(0, height() - kPageHeightLess));
}

void TVFolder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePages();
}

void TVFolder::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (VFolderPage* current = page(option_)) {
        current->AEvalWhen();
        focusPage(current);
    }
}

void TVFolder::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && at.y() >= 0 && at.y() < kStripRows) {
        SetOption(tabAt(at.x()));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TVFolder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    const auto hline = [&](int y, int x0, int x1, const QColor& c) {
        if (x1 >= x0)
            p.fillRect(x0, y, x1 - x0 + 1, 1, c);
    };
    const auto vline = [&](int x, int y0, int y1, const QColor& c) {
        if (y1 >= y0)
            p.fillRect(x, y0, 1, y1 - y0 + 1, c);
    };

    p.fillRect(rect(), palette().color(QPalette::Window));

    // The bevel down the left, along the bottom and up the right, around the pages.
    for (int i = 0; i < 4; ++i) {
        const QColor c = grey(kBevelGreys[i]);
        vline(i, kBevelFirstRow, h - 1 - i, c);
        hline(h - 1 - i, i, w - 1 - i, c);
        vline(w - 1 - i, kBevelFirstRow, h - 1 - i, c);
    }

    const int n = tabCount();
    // Outlines: light top and left, shadowed right, three pixels cut off each top corner.
    for (int k = 1; k <= n; ++k) {
        const TabSpan span = tabSpan(k);
        const int left = span.left;
        const int right = span.right - 1;
        const bool selected = k == option_;
        const QColor light = grey(selected ? 210 : 192);
        const QColor shadow = grey(selected ? 176 : 112);
        const int sideEnd = selected ? kSelectedSideEnd : kOtherSideEnd;
        hline(kTabTopRow, left + 3, right - 3, light);
        hline(kTabTopRow + 1, left + 2, left + 2, light);
        hline(kTabTopRow + 2, left + 1, left + 1, light);
        vline(left, kTabTopRow + 3, sideEnd, light);
        hline(kTabTopRow + 1, right - 2, right - 2, shadow);
        hline(kTabTopRow + 2, right - 1, right - 1, shadow);
        vline(right, kTabTopRow + 3, sideEnd, shadow);
    }

    // Unselected tabs: grey that lightens row by row.
    for (int k = 1; k <= n; ++k) {
        if (k == option_)
            continue;
        const TabSpan span = tabSpan(k);
        for (int row = kFillFirstRow; row <= kFillLastRow; ++row) {
            const int inset = tabFillInset(row);
            hline(row, span.left + inset, span.right - 1 - inset, toQColor(tabFillColour(row)));
        }
    }

    // The selected tab: its pair's gradient, down to the page.
    if (option_ > 0) {
        const TabSpan span = tabSpan(option_);
        const ColourPair pair = clrPane(option_);
        for (int row = kFillFirstRow; row <= kGradientLastRow; ++row) {
            const int inset = tabFillInset(row);
            hline(row, span.left + inset, span.right - 1 - inset, toQColor(gradientRowColour(row, pair)));
        }
    }

    // Captions, centred, with the hot key underlined and cut off at their tab's sides, so a
    // long one never writes over its neighbour. Unselected ones are embossed: a dark pass,
    // then a light one a pixel higher and further left.
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic;
    for (int k = 1; k <= n; ++k) {
        const TabSpan span = tabSpan(k);
        const QRect box(span.left, kCaptionRow, span.right - span.left, kStripRows - kCaptionRow);
        p.setClipRect(QRect(span.left, 0, span.right - span.left, kStripRows));
        const QString& prompt = prompts_[k - 1];
        if (k == option_) {
            p.setFont(boldFont_);
            p.setPen(QColor(96, 0, 0));
            p.drawText(box, flags, prompt);
            continue;
        }
        const bool enabled = enable_[k - 1];
        p.setFont(font_);
        p.setPen(enabled ? grey(0) : grey(64));
        p.drawText(box, flags, prompt);
        p.setPen(enabled ? grey(255) : grey(176));
        p.drawText(box.translated(-1, -1), flags, prompt);
    }
    p.setClipping(false);

    // The three lines under the tabs, open where the selected tab meets its page.
    const TabSpan open = option_ > 0 ? tabSpan(option_) : TabSpan{w, w};
    for (int i = 0; i < 3; ++i) {
        const QColor c = grey(kBaseLineGreys[i]);
        hline(kBaseLineRows[i], 0, open.left - 1, c);
        hline(kBaseLineRows[i], open.right, w - 1, c);
    }
}

} // namespace dyx::ui
