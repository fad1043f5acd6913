/*
 * Builds the three-page backup dialog (make copies, restore copies, preferences) on one of two
 * folders chosen by the look, both behind the Folder interface, and keeps its widgets in step with
 * BackupDialogState. Every control is placed in dialog units. A combo change goes to the state's
 * matching choose call and, for the kind and source lists, refreshes the page through updatePage;
 * applyEnabling reads the state to enable buttons, lists and tabs. The action buttons hand the
 * page's meters and label to the state's run calls. Sair, Escape and the close box each go through
 * the state, and the last two can be refused; Enter is routed by hand to the focused button or the
 * page's default button.
 */
#include "backup/dialog/backup_dialog.h"

#include "backup/dialog/dialog_controls.h"
#include "backup/dialog_state.h"
#include "support/kit.h"
#include "support/messages.h"
#include "support/sounds.h"
#include "ui/image_button.h"
#include "ui/units.h"
#include "ui/vfolder.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

namespace dyx::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The page captions in page order: index k-1 names page k, and the '&' marks each tab's hot key,
// which captionWithoutHotKey drops for accessible names.
const QStringList kPrompts = {QStringLiteral("&1. Fazer copias"), QStringLiteral("&2. Repor copias"),
                              QStringLiteral("&3. Preferencias")};

constexpr Colour kNavy = NRGB(0, 0, 128);
constexpr Colour kBlue = NRGB(0, 110, 220);
constexpr Colour kLightGrey = NRGB(240, 240, 240);
constexpr Colour kGreyBlue = NRGB(210, 220, 230);
constexpr Colour kBlack = NRGB(0, 0, 0);
constexpr Colour kWhite = NRGB(255, 255, 255);
constexpr Colour kDarkRed = NRGB(128, 0, 0);
constexpr Colour kFrameLight = NRGB(150, 200, 255);
// Meter backgrounds: the backup page's three meters and the restore page's media meter use
// kBackupMeter, and the restore page's file and total meters use kRestoreMeter.
constexpr Colour kBackupMeter = NRGB(195, 205, 215);
constexpr Colour kRestoreMeter = NRGB(255, 209, 187);

// Every label alignment keeps the text at the top of its box.
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignTop;

// The folder's place in the dialog, in units.
constexpr double kFolderRow = 3, kFolderCol = 3, kFolderWidth = 201, kFolderHeight = 152;

// A page's static text: a reader hears what it shows.
ColourLabel* say(QWidget* page, const QString& text, double row, double col, double width, double height,
                 Colour fore, Colour back, Qt::Alignment align, const QString& name) {
    // The accessible name is fixed to the trimmed text at creation, so a later setText would not
    // change what a reader hears; texts that change go through sayValue.
    auto* label = new ColourLabel(text, fore, back, align, page);
    label->setObjectName(name);
    label->setAccessibleName(text.trimmed());
    label->setGeometry(unitRect(row, col, width, height));
    return label;
}

// A text that the dialog rereads (the files, the current file): its accessible name is
// what it shows at the time, as Qt gives it for a label without a fixed name.
ColourLabel* sayValue(QWidget* page, double row, double col, double width, double height, Colour fore,
                      Colour back, const QString& name) {
    // Created empty and always left-aligned; updatePage gives it its text from the state.
    auto* label = new ColourLabel(QString(), fore, back, kLeft, page);
    label->setObjectName(name);
    label->setGeometry(unitRect(row, col, width, height));
    return label;
}

// Every meter is 100 by 10 units. Nothing ties the caption label beside it to the meter, so the
// same caption text is given as its accessible name.
DialogMeter* meter(QWidget* page, double row, double col, Colour back, const QString& name,
                   const QString& caption) {
    auto* m = new DialogMeter(kBlack, back, page);
    m->setObjectName(name);
    m->setAccessibleName(caption);
    m->setGeometry(unitRect(row, col, 100, 10));
    return m;
}

// Loads `items` into the combo and selects the 1-based `position`. An unchanged list is not
// cleared and refilled. Position 0 gives index -1, no selection, and so does a position past the
// end, e.g. 4 with 3 items: 3 < 3 fails, so -1.
void fill(QComboBox* combo, const std::vector<std::string>& items, int position) {
    // While the blocker lives the combo emits nothing, so the choose calls connected to
    // currentIndexChanged do not fire during a refresh; it unblocks at the end of the function.
    const QSignalBlocker quiet(combo);
    QStringList texts;
    for (const auto& item : items)
        texts << qs(item);
    QStringList present;
    for (int i = 0; i < combo->count(); ++i)
        present << combo->itemText(i);
    if (present != texts) {
        combo->clear();
        combo->addItems(texts);
    }
    combo->setCurrentIndex(position - 1 < combo->count() ? position - 1 : -1);
}

} // namespace

// -- The two folders: the kit's tabbed folder and the program's gradient folder.

class BackupDialog::Folder {
public:
    virtual ~Folder() = default;
    virtual QWidget* widget() = 0;
    // Pages are numbered 1 to 3 in this interface; TabFolder converts to Qt's 0-based tab indices,
    // while TVFolder already counts from 1.
    virtual QWidget* page(int n) = 0;
    virtual int current() const = 0;
    virtual void show(int n) = 0;
    // Both take or give the three pages' states in page order, index 0 for page 1.
    virtual void setTabsEnabled(const std::array<bool, 3>& on) = 0;
    virtual std::array<bool, 3> tabsEnabled() const = 0;
    // Called with the new 1-based page whenever the shown page changes; the dialog sets it only
    // after building the pages.
    std::function<void(int)> changed;
};

class BackupDialog::TabFolder final : public BackupDialog::Folder {
public:
    // Tabs keep their own text width and show no scroll buttons, so the three captions sit side by
    // side within the folder's fixed place.
    TabFolder(QWidget* dialog, const QFont& font) : tabs_(new QTabWidget(dialog)) {
        tabs_->setObjectName(QStringLiteral("folder"));
        tabs_->setFont(font);
        tabs_->setGeometry(unitRect(kFolderRow, kFolderCol, kFolderWidth, kFolderHeight));
        tabs_->tabBar()->setExpanding(false);
        tabs_->setUsesScrollButtons(false);
        // Tabs are added in kPrompts order, so tab index k-1 is page k.
        for (int k = 1; k <= 3; ++k) {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("page%1").arg(k));
            page->setAccessibleName(captionWithoutHotKey(kPrompts[k - 1]));
            tabs_->addTab(page, kPrompts[k - 1]);
        }
        // Named once here because currentChanged reports only later changes.
        nameSelection();
        // The folder is renamed first, then the 1-based page goes to the dialog.
        QObject::connect(tabs_, &QTabWidget::currentChanged, tabs_, [this](int index) {
            nameSelection();
            if (changed)
                changed(index + 1);
        });
    }
    QWidget* widget() override { return tabs_; }
    QWidget* page(int n) override { return tabs_->widget(n - 1); }
    int current() const override { return tabs_->currentIndex() + 1; }
    void show(int n) override { tabs_->setCurrentIndex(n - 1); }
    void setTabsEnabled(const std::array<bool, 3>& on) override {
        for (int k = 0; k < 3; ++k)
            tabs_->setTabEnabled(k, on[k]);
        // The bar is repainted once after all three tabs are set.
        tabs_->tabBar()->update();
    }
    std::array<bool, 3> tabsEnabled() const override {
        return {tabs_->isTabEnabled(0), tabs_->isTabEnabled(1), tabs_->isTabEnabled(2)};
    }

private:
    // The folder is named after the page it shows, as the gradient folder is.
    void nameSelection() { tabs_->setAccessibleName(captionWithoutHotKey(kPrompts[tabs_->currentIndex()])); }

    QTabWidget* tabs_;
};

class BackupDialog::GradientFolder final : public BackupDialog::Folder {
public:
    // Takes the same unit rectangle as the tab folder, passed to TVFolder in pixels with lPixel
    // set, and opens on page 1.
    GradientFolder(QWidget* dialog, const QFont& font) {
        const Colour face = desktop().buttonFaceColour();
        const QRect place = unitRect(kFolderRow, kFolderCol, kFolderWidth, kFolderHeight);
        // The pair is computed on the packed colour numbers, as the folder always had it.
        VFolderSetup setup{.nTop = place.top(),
                           .nLeft = place.left(),
                           .aPrompts = kPrompts,
                           .nOption = 1,
                           .nClrText = kBlack,
                           .aClrPane = {{face + NRGB(12, 16, 20), face - NRGB(20, 20, 20)}},
                           .lPixel = true,
                           .nWidth = place.width(),
                           .nHeight = place.height(),
                           .oFont = font,
                           .aFundo = {-1}};
        // TVFolder pages are 1-based like the Folder interface, so page, isTabEnabled and
        // SetOption take n unchanged.
        folder_ = new TVFolder(setup, dialog);
        folder_->setObjectName(QStringLiteral("folder"));
        for (int k = 1; k <= 3; ++k) {
            folder_->page(k)->setObjectName(QStringLiteral("page%1").arg(k));
            folder_->page(k)->setAccessibleName(captionWithoutHotKey(kPrompts[k - 1]));
        }
        // Only the new page is passed on; the second value bChange gives is ignored.
        folder_->bChange = [this](int nNew, int) {
            if (changed)
                changed(nNew);
        };
    }
    QWidget* widget() override { return folder_; }
    QWidget* page(int n) override { return folder_->page(n); }
    int current() const override { return folder_->nOption(); }
    void show(int n) override { folder_->SetOption(n); }
    void setTabsEnabled(const std::array<bool, 3>& on) override {
        folder_->setTabsEnabled({on[0], on[1], on[2]});
    }
    std::array<bool, 3> tabsEnabled() const override {
        return {folder_->isTabEnabled(1), folder_->isTabEnabled(2), folder_->isTabEnabled(3)};
    }
    // Lets the dialog reach the TVFolder's pages to hang its refresh hooks on them.
    TVFolder* folder() const { return folder_; }

private:
    TVFolder* folder_ = nullptr;
};

// -- The dialog.

QSize BackupDialog::dialogSize(bool lXP) {
    // Fixed size in pixels; the lXP look is 8 pixels taller.
    return QSize(412, lXP ? 340 : 332);
}

BackupDialog::BackupDialog(BackupDialogState& state, const BackupDialogLook& look, QWidget* parent)
    // A modal frame without a system menu: the caption has no close box.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), state_(state),
      look_(look) {
    setObjectName(QStringLiteral("backupDialog"));
    setWindowTitle(look.caption);
    setAccessibleName(look.caption);
    const QSize size = dialogSize(look.lXP);
    setFixedSize(size);
    // XCENTER takes the height first; only the top and left of its rectangle are used, the size
    // being already fixed.
    const Rect centre = XCENTER(size.height(), size.width());
    move(int(centre.left), int(centre.top));

    // Set on the dialog, this backupFont(12, false) font is inherited by every child created later
    // that sets none of its own.
    const QFont folderFont = backupFont(12, false);
    setFont(folderFont);
    // xpLook picks the gradient folder, otherwise the Qt tab folder; both sit at the same place.
    if (look.xpLook)
        folder_ = std::make_unique<GradientFolder>(this, folderFont);
    else
        folder_ = std::make_unique<TabFolder>(this, folderFont);

    // Pages are built before any hook is set, so every widget that applyEnabling and updatePage
    // touch exists when they first run.
    buildBackupPage(folder_->page(kBackupPage));
    buildRestorePage(folder_->page(kRestorePage));
    buildPrefsPage(folder_->page(kPrefsPage));

    // Only the gradient folder's pages have bWhen and bUpdate: through them TVFolder asks for the
    // enabling and a page's refresh by itself.
    if (auto* gradient = dynamic_cast<GradientFolder*>(folder_.get())) {
        for (int k = 1; k <= 3; ++k) {
            VFolderPage* page = gradient->folder()->page(k);
            page->bWhen = [this] { applyEnabling(); };
            page->bUpdate = [this, k] { updatePage(k); };
        }
    }
    // Until this is set, a change of the shown page reaches nobody.
    folder_->changed = [this](int page) { pageChanged(page); };
    buildStatusLine();

    // Each page is filled from the state, the enabling applied, and the shown page handled as if
    // just chosen, which also gives it its default button.
    for (int k = 1; k <= 3; ++k)
        updatePage(k);
    applyEnabling();
    pageChanged(folder_->current());
}

BackupDialog::~BackupDialog() = default;

// Under the folder, one line on the state of the office's copies; the whole of it, every
// problem, in its tip.
void BackupDialog::buildStatusLine() {
    // Only the level Well counts as untroubled; any other level draws the line in dark red with
    // backupFont's flag set.
    const StatusReport& report = state_.copiesState;
    const bool troubled = report.level != StatusReport::Well;
    auto* line = new QLabel(this);
    line->setObjectName(QStringLiteral("copiesState"));
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, toQColor(troubled ? kDarkRed : kNavy));
    line->setPalette(palette);
    line->setFont(backupFont(10, troubled));
    // One unit below the folder, at the folder's width, 9 units high.
    const QRect place = unitRect(kFolderRow + kFolderHeight + 1, kFolderCol, kFolderWidth, 9);
    line->setGeometry(place);
    const QString text = qs(statusLine(report));
    // The shown text is cut with an ellipsis to the line's width, while the accessible name keeps
    // it whole and the tip holds the summary and every problem, one per line.
    line->setText(QFontMetrics(line->font()).elidedText(text, Qt::ElideRight, place.width()));
    QStringList all{qs(report.summary)};
    for (const auto& problem : report.problems)
        all << qs(problem);
    line->setToolTip(all.join(QLatin1Char('\n')));
    line->setAccessibleName(text);
}

// With xpLook a standard push button whose accessible name drops the hot-key marker; otherwise an
// ImageButton drawn from `bitmaps`. Either is 40 by 14 units.
QAbstractButton* BackupDialog::makeButton(QWidget* page, const QString& caption, const QStringList& bitmaps,
                                          double row, double col, const QString& name) {
    QAbstractButton* button = nullptr;
    if (look_.xpLook) {
        auto* push = new QPushButton(caption, page);
        // Enter is the dialog's to give to the page's default button (or the focused one).
        push->setAutoDefault(false);
        push->setAccessibleName(captionWithoutHotKey(caption));
        button = push;
    } else {
        button = new ImageButton(caption, bitmaps, QString(), systemButtonColours(), page);
    }
    button->setObjectName(name);
    button->setGeometry(unitRect(row, col, 40, 14));
    return button;
}

// The box's height comes from its own size hint, not from units; `listHeight`, in units, only
// decides how many items the open list shows.
QComboBox* BackupDialog::makeCombo(QWidget* page, double row, double col, double width, double listHeight,
                                   const QString& name, QLabel* caption) {
    auto* combo = new QComboBox(page);
    combo->setObjectName(name);
    const int height = combo->sizeHint().height();
    QRect place = unitRect(row, col, width, 0);
    place.setHeight(height);
    combo->setGeometry(place);
    // The list height counts the closed box too, as a drop-down list's height always has.
    const int itemHeight = QFontMetrics(combo->font()).height() + 2;
    // Visible items are what the list height leaves after the closed box, divided by a text line
    // plus 2 pixels, at least 1. For example, 100 pixels of list, a 22-pixel box and 14-pixel
    // lines give (100 - 22) / 16 = 4 items.
    combo->setMaxVisibleItems(std::max(1, (unitRect(0, 0, 0, listHeight).height() - height) / itemHeight));
    // Without a caption the caller names the combo itself, as the drive lists do.
    if (caption) {
        caption->setBuddy(combo);
        combo->setAccessibleName(caption->text().trimmed());
    }
    return combo;
}

void BackupDialog::buildBackupPage(QWidget* page) {
    // Created before the page's other children, the backdrop is drawn beneath them.
    auto* backdrop = new PageBackdrop(page);
    backdrop->setObjectName(QStringLiteral("backdrop1"));
    backdrop->band(unitRect(3, 3, 192, 11), kBlue);
    auto* title = say(page, QStringLiteral("Fazer copias de segurança"), 4, 4, 190, 9, NRGB(0, 0, 112),
                      NRGB(232, 236, 240), kCentre, QStringLiteral("backupTitle"));
    title->setFont(backupFont(14, true));
    backdrop->band(unitRect(17, 3, 192, 30), kLightGrey);
    backdrop->frame(unitRect(17, 3, 192, 30), PageBackdrop::Box::Gray, kBlue, kFrameLight);
    backdrop->band(unitRect(51, 3, 192, 65), kGreyBlue);
    backdrop->frame(unitRect(51, 3, 192, 65), PageBackdrop::Box::Black);

    say(page, QStringLiteral("Ficheiros a serem copiados :"), 22, 10, 70, 10, kNavy, kLightGrey, kRight,
        QStringLiteral("backupFilesCaption"));
    auto* toCaption = say(page, QStringLiteral("Copiar os ficheiros para :"), 34, 10, 70, 10, kNavy,
                          kLightGrey, kRight, QStringLiteral("backupKindCaption"));
    say(page, QStringLiteral("A copiar o ficheiro :"), 58, 10, 70, 10, kNavy, kGreyBlue, kRight,
        QStringLiteral("backupNameCaption"));
    // The two texts updatePage rewrites: the state's files text, and cZipName from the module
    // state for the current file.
    backupFiles_ = sayValue(page, 22, 90, 100, 10, kNavy, kLightGrey, QStringLiteral("backupFiles"));
    oName1_ = sayValue(page, 58, 90, 100, 10, kNavy, kGreyBlue, QStringLiteral("oName1"));

    backupKind_ = makeCombo(page, 32, 90, 70, 40, QStringLiteral("backupKind"), toCaption);
    for (const auto& label : mediumKindLabels())
        backupKind_->addItem(qs(label));
    backupDrive_ = makeCombo(page, 32, 170, 20, 40, QStringLiteral("backupDrive"), nullptr);
    backupDrive_->setAccessibleName(QStringLiteral("Unidade"));
    // Qt's index is 0-based and the state's choices 1-based, hence index + 1 in every handler;
    // choosing a kind refills the whole page from the state.
    connect(backupKind_, &QComboBox::currentIndexChanged, this, [this](int index) {
        state_.chooseBackupKind(index + 1);
        updatePage(kBackupPage);
    });
    // A drive choice only reaches the state; nothing on the page is refilled.
    connect(backupDrive_, &QComboBox::currentIndexChanged, this,
            [this](int index) { state_.chooseBackupDrive(index + 1); });

    say(page, QStringLiteral("Ficheiro actual :"), 72, 10, 70, 10, kBlack, kGreyBlue, kRight,
        QStringLiteral("backupFileMeterCaption"));
    say(page, QStringLiteral("Progresso total :"), 87, 10, 70, 15, kBlack, kGreyBlue, kRight,
        QStringLiteral("backupTotalMeterCaption"));
    say(page, QStringLiteral("Copiar para unidade :"), 102, 10, 70, 10, kBlack, kGreyBlue, kRight,
        QStringLiteral("backupMediaMeterCaption"));
    // The file, total and medium meters, in the order copiar hands them to runBackup.
    oMeter1_ =
        meter(page, 70, 90, kBackupMeter, QStringLiteral("oMeter1"), QStringLiteral("Ficheiro actual :"));
    oMeter2_ =
        meter(page, 85, 90, kBackupMeter, QStringLiteral("oMeter2"), QStringLiteral("Progresso total :"));
    oMeter3_ = meter(page, 100, 90, kBackupMeter, QStringLiteral("oMeter3"),
                     QStringLiteral("Copiar para unidade :"));

    // Every page's exit and action buttons share the same row and columns; slot page-1 of
    // exitButtons_ and actionButtons_ holds them, which defaultButton and applyEnabling rely on.
    exitButtons_[0] = makeButton(page, QStringLiteral("&Sair"), {"B16_Exit", "", "B16_Off_off"}, 120, 43,
                                 QStringLiteral("backupExit"));
    actionButtons_[0] = makeButton(page, QStringLiteral("Copia&r"), {"B16_Backup", "", "B16_Off_off"}, 120,
                                   115, QStringLiteral("backupRun"));
    connect(exitButtons_[0], &QAbstractButton::clicked, this, &BackupDialog::sair);
    connect(actionButtons_[0], &QAbstractButton::clicked, this, &BackupDialog::copiar);
}

// Laid out like the backup page in dark red tones, but with the media meter above the file and
// total meters.
void BackupDialog::buildRestorePage(QWidget* page) {
    auto* backdrop = new PageBackdrop(page);
    backdrop->setObjectName(QStringLiteral("backdrop2"));
    backdrop->band(unitRect(3, 3, 192, 11), kDarkRed);
    auto* title = say(page, QStringLiteral("Repor copias de segurança"), 4, 4, 190, 9, kDarkRed,
                      NRGB(255, 255, 192), kCentre, QStringLiteral("restoreTitle"));
    title->setFont(backupFont(14, true));
    backdrop->band(unitRect(17, 3, 192, 30), kLightGrey);
    backdrop->frame(unitRect(17, 3, 192, 30), PageBackdrop::Box::Gray, kBlue, kFrameLight);
    backdrop->band(unitRect(51, 3, 192, 65), kGreyBlue);
    backdrop->frame(unitRect(51, 3, 192, 65), PageBackdrop::Box::Black);

    say(page, QStringLiteral("Ficheiros a serem repostos :"), 22, 10, 70, 10, kNavy, kLightGrey, kRight,
        QStringLiteral("restoreFilesCaption"));
    auto* fromCaption = say(page, QStringLiteral("Repor os ficheiros de :"), 34, 10, 70, 10, kNavy,
                            kLightGrey, kRight, QStringLiteral("restoreSourceCaption"));
    restoreFiles_ = sayValue(page, 22, 90, 70, 10, kNavy, kLightGrey, QStringLiteral("restoreFiles"));

    // The source list opens 70 units tall, against 40 for the other lists.
    restoreSource_ = makeCombo(page, 32, 90, 70, 70, QStringLiteral("restoreSource"), fromCaption);
    restoreDrive_ = makeCombo(page, 32, 170, 20, 40, QStringLiteral("restoreDrive"), nullptr);
    restoreDrive_->setAccessibleName(QStringLiteral("Unidade"));
    // Choosing a source refills the page from the state, as choosing a backup kind does.
    connect(restoreSource_, &QComboBox::currentIndexChanged, this, [this](int index) {
        state_.chooseRestoreSource(index + 1);
        updatePage(kRestorePage);
    });
    connect(restoreDrive_, &QComboBox::currentIndexChanged, this,
            [this](int index) { state_.chooseRestoreDrive(index + 1); });

    say(page, QStringLiteral("Reposição da unidade :"), 57, 10, 70, 10, kNavy, kGreyBlue, kRight,
        QStringLiteral("restoreMediaMeterCaption"));
    oMeter4_ = meter(page, 55, 90, kBackupMeter, QStringLiteral("oMeter4"),
                     QStringLiteral("Reposição da unidade :"));
    say(page, QStringLiteral("A repor o ficheiro :"), 72, 10, 70, 10, kDarkRed, kGreyBlue, kRight,
        QStringLiteral("restoreNameCaption"));
    oName2_ = sayValue(page, 72, 90, 70, 10, kDarkRed, kGreyBlue, QStringLiteral("oName2"));
    say(page, QStringLiteral("Ficheiro corrente :"), 87, 10, 70, 15, kBlack, kGreyBlue, kRight,
        QStringLiteral("restoreFileMeterCaption"));
    say(page, QStringLiteral("Progresso total :"), 102, 10, 70, 10, kBlack, kGreyBlue, kRight,
        QStringLiteral("restoreTotalMeterCaption"));
    oMeter5_ =
        meter(page, 85, 90, kRestoreMeter, QStringLiteral("oMeter5"), QStringLiteral("Ficheiro corrente :"));
    oMeter6_ =
        meter(page, 100, 90, kRestoreMeter, QStringLiteral("oMeter6"), QStringLiteral("Progresso total :"));

    exitButtons_[1] = makeButton(page, QStringLiteral("&Sair"), {"B16_Exit", "", "B16_Off_off"}, 120, 43,
                                 QStringLiteral("restoreExit"));
    actionButtons_[1] = makeButton(page, QStringLiteral("R&epor"), {"B16_Warning", "B16_Stop", "B16_Off_off"},
                                   120, 115, QStringLiteral("restoreRun"));
    connect(exitButtons_[1], &QAbstractButton::clicked, this, &BackupDialog::sair);
    connect(actionButtons_[1], &QAbstractButton::clicked, this, &BackupDialog::repor);
}

void BackupDialog::buildPrefsPage(QWidget* page) {
    auto* backdrop = new PageBackdrop(page);
    backdrop->setObjectName(QStringLiteral("backdrop3"));
    backdrop->band(unitRect(3, 3, 192, 11), kBlue);
    auto* title = say(page, QStringLiteral("Preferencias"), 4, 4, 190, 9, NRGB(0, 0, 112),
                      NRGB(206, 224, 201), kCentre, QStringLiteral("prefsTitle"));
    title->setFont(backupFont(14, true));
    backdrop->band(unitRect(17, 3, 192, 50), kLightGrey);
    backdrop->frame(unitRect(17, 3, 192, 50), PageBackdrop::Box::Gray, kBlue, kFrameLight);
    backdrop->band(unitRect(71, 3, 192, 45), kGreyBlue);
    backdrop->frame(unitRect(71, 3, 192, 45), PageBackdrop::Box::Gray);

    auto* kindCaption = say(page, QStringLiteral("Copias de segurança para :"), 24, 10, 70, 10, kNavy,
                            kLightGrey, kRight, QStringLiteral("prefKindCaption"));
    auto* floppyCaption = say(page, QStringLiteral("Unidade de disquetes :"), 39, 10, 70, 10, kNavy,
                              kLightGrey, kRight, QStringLiteral("prefFloppyCaption"));
    auto* removableCaption = say(page, QStringLiteral("Unidade amovivel :"), 54, 10, 70, 10, kNavy,
                                 kLightGrey, kRight, QStringLiteral("prefRemovableCaption"));
    // Each "\r\n" becomes one "\n", so the wrapped label breaks each line once.
    auto* note =
        say(page,
            QStringLiteral("Escolha qual a operação seleccionada por defeito quando entra na opção de copias "
                           "de segurança.\r\n\r\nConfigure as letras da unidade de disquetes e do disco "
                           "amovivel.")
                .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
            75, 8, 180, 29, kBlack, kGreyBlue, kLeft, QStringLiteral("prefsNote"));
    note->setWordWrap(true);

    prefKind_ = makeCombo(page, 22, 90, 70, 40, QStringLiteral("prefKind"), kindCaption);
    for (const auto& label : mediumKindLabels())
        prefKind_->addItem(qs(label));
    prefFloppy_ = makeCombo(page, 37, 90, 20, 40, QStringLiteral("prefFloppy"), floppyCaption);
    // The same two letters updatePage gives fill for this list.
    prefFloppy_->addItems({QStringLiteral("A"), QStringLiteral("B")});
    // Starts empty; updatePage fills it with the state's removable drives.
    prefRemovable_ = makeCombo(page, 52, 90, 20, 40, QStringLiteral("prefRemovable"), removableCaption);
    // These changes only reach the state; gravar then has the state GRAVAR and refills every page.
    connect(prefKind_, &QComboBox::currentIndexChanged, this,
            [this](int i) { state_.choosePrefKind(i + 1); });
    connect(prefFloppy_, &QComboBox::currentIndexChanged, this,
            [this](int i) { state_.choosePrefFloppy(i + 1); });
    connect(prefRemovable_, &QComboBox::currentIndexChanged, this,
            [this](int i) { state_.choosePrefRemovable(i + 1); });

    exitButtons_[2] =
        makeButton(page, QStringLiteral("&Sair"), {"B16_Exit"}, 120, 43, QStringLiteral("prefsExit"));
    actionButtons_[2] =
        makeButton(page, QStringLiteral("&Gravar"), {"B16_ok"}, 120, 115, QStringLiteral("prefsSave"));
    connect(exitButtons_[2], &QAbstractButton::clicked, this, &BackupDialog::sair);
    connect(actionButtons_[2], &QAbstractButton::clicked, this, &BackupDialog::gravar);
}

int BackupDialog::currentPage() const {
    return folder_->current();
}

void BackupDialog::showPage(int page) {
    folder_->show(page);
}

// The state names the default caption for a page and look; anything but "&Sair" means the page's
// action button. Pages outside 1 to 3 have none.
QAbstractButton* BackupDialog::defaultButton(int page) const {
    if (page < 1 || page > 3)
        return nullptr;
    const bool isExit = BackupDialogState::defaultButton(page, look_.xpLook) == "&Sair";
    return isExit ? exitButtons_[page - 1] : actionButtons_[page - 1];
}

std::array<bool, 3> BackupDialog::tabsEnabled() const {
    return folder_->tabsEnabled();
}

// A page's two buttons share one enabled flag and the backup and restore pages' two lists another;
// the tabs come last from enabledPages. The preference lists are not touched here.
void BackupDialog::applyEnabling() {
    for (int k = 1; k <= 3; ++k) {
        exitButtons_[k - 1]->setEnabled(state_.pageButtonsEnabled(k));
        actionButtons_[k - 1]->setEnabled(state_.pageButtonsEnabled(k));
    }
    backupKind_->setEnabled(state_.pageListsEnabled(kBackupPage));
    backupDrive_->setEnabled(state_.pageListsEnabled(kBackupPage));
    restoreSource_->setEnabled(state_.pageListsEnabled(kRestorePage));
    restoreDrive_->setEnabled(state_.pageListsEnabled(kRestorePage));
    folder_->setTabsEnabled(state_.enabledPages());
}

// The current-file labels come from the module state, the rest from the dialog state; since fill
// blocks signals, a refresh never calls the choose handlers back.
void BackupDialog::updatePage(int page) {
    const BackupState& s = backupState();
    switch (page) {
    case kBackupPage:
        backupFiles_->setText(qs(state_.filesText()));
        oName1_->setText(qs(s.cZipName));
        fill(backupKind_, mediumKindLabels(), state_.backupKind());
        fill(backupDrive_, state_.backupDrives(), state_.backupDrive());
        break;
    case kRestorePage:
        restoreFiles_->setText(qs(state_.filesText()));
        oName2_->setText(qs(s.cUnzipName));
        fill(restoreSource_, state_.sourceList(), state_.restoreSource());
        fill(restoreDrive_, state_.restoreDrives(), state_.restoreDrive());
        break;
    case kPrefsPage:
        fill(prefKind_, mediumKindLabels(), state_.prefs().nKind);
        fill(prefFloppy_, {"A", "B"}, state_.prefs().nFloppy);
        fill(prefRemovable_, state_.driveList(kRemovable), state_.prefs().nRemovable);
        break;
    default:
        break;
    }
    // The folder page is repainted when the folder gives one for that number.
    if (QWidget* w = folder_->page(page))
        w->update();
}

// Called by the folder on every page switch and once by the constructor: refill, enabling, then
// the default button.
void BackupDialog::pageChanged(int page) {
    updatePage(page);
    applyEnabling();
    // One push button of a dialog can be its default; it follows the page shown.
    if (auto* push = qobject_cast<QPushButton*>(defaultButton(page)))
        push->setDefault(true);
}

// runBackup gets the backup page's three meters and a RunLabel over oName1. Its callback reapplies
// the enabling and calls repaint(), which paints at once rather than queueing, so changes show
// during the run; the dialog then closes as Accepted.
void BackupDialog::copiar() {
    RunLabel name1(oName1_);
    state_.runBackup(*oMeter1_, *oMeter2_, *oMeter3_, name1, [this] {
        applyEnabling();
        repaint();
    });
    applyEnabling();
    done(QDialog::Accepted);
}

// Unlike copiar, the dialog stays open when runRestore reports that it did not run.
void BackupDialog::repor() {
    RunLabel name2(oName2_);
    const bool ran = state_.runRestore(*oMeter4_, *oMeter5_, *oMeter6_, name2, [this] {
        applyEnabling();
        repaint();
    });
    if (!ran)
        return;
    applyEnabling();
    done(QDialog::Accepted);
}

// After GRAVAR every page is refilled and the backup page is shown, which reports a page change
// only when another page was showing.
void BackupDialog::gravar() {
    state_.GRAVAR();
    updatePage(kBackupPage);
    updatePage(kRestorePage);
    updatePage(kPrefsPage);
    showPage(kBackupPage);
}

// SAIR goes to the state before the dialog closes as Rejected; closingAllowed is not consulted on
// this path.
void BackupDialog::sair() {
    state_.SAIR();
    done(QDialog::Rejected);
}

// Escape ends here; while the state refuses closing it only beeps and the dialog stays.
void BackupDialog::reject() {
    if (!state_.closingAllowed()) {
        BEEP();
        return;
    }
    QDialog::reject();
}

// The window's close request, refused the same way as reject.
void BackupDialog::closeEvent(QCloseEvent* event) {
    if (!state_.closingAllowed()) {
        BEEP();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Only plain Enter or Return, keypad allowed, is handled here; other keys and Enter with modifiers
// go to QDialog. The chosen button is clicked only when enabled and visible, and the key is
// consumed even when none is.
void BackupDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    // A focused button takes Enter for itself; otherwise the page's default button does.
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if (!button || !button->isVisible())
        button = defaultButton(currentPage());
    if (button && button->isEnabled() && button->isVisible())
        button->click();
    event->accept();
}

// On the first show only, shown() is queued to run after the show is processed, so the dialog is
// on screen first; settled_ then records that it ran.
void BackupDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    QTimer::singleShot(0, this, [this] {
        state_.shown();
        settled_ = true;
    });
}

} // namespace dyx::ui
