#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace dyx {
class BackupDialogState;
}

class QAbstractButton;
class QComboBox;
class QLabel;

namespace dyx::ui {

class DialogMeter;
class RunLabel;

/// How the dialog looks: the folder and buttons chosen by the "Interface XP" preference,
/// and the height the dialog needs on Windows XP.
struct BackupDialogLook {
    bool xpLook = false; ///< the gradient folder with plain push buttons
    bool lXP = false;    ///< eight pixels taller
    QString caption;     ///< the application's description
};

/// The backup and restore dialog ("backupDialog"): a folder ("folder") of three pages
/// ("page1" to "page3") bound to a BackupDialogState. It can only be closed while no run
/// is under way; a refused close beeps.
class BackupDialog : public QDialog {
    Q_OBJECT

public:
    BackupDialog(BackupDialogState& state, const BackupDialogLook& look, QWidget* parent = nullptr);
    ~BackupDialog() override;

    BackupDialogState& state() { return state_; }
    const BackupDialogLook& look() const { return look_; }

    /// The page shown, from 1.
    int currentPage() const;
    void showPage(int page);
    /// The default button of a page: Enter presses it.
    QAbstractButton* defaultButton(int page) const;
    /// Which tabs of the folder can be chosen.
    std::array<bool, 3> tabsEnabled() const;

    /// The pause after opening is over: the dialog takes its user's input from here.
    bool isSettled() const { return settled_; }

    /// The dialog's size: 412 pixels wide, 332 high (340 on Windows XP).
    static QSize dialogSize(bool lXP);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Folder;
    class TabFolder;
    class GradientFolder;

    void buildBackupPage(QWidget* page);
    void buildRestorePage(QWidget* page);
    void buildPrefsPage(QWidget* page);
    void buildStatusLine();
    QAbstractButton* makeButton(QWidget* page, const QString& caption, const QStringList& bitmaps, double row,
                                double col, const QString& name);
    QComboBox* makeCombo(QWidget* page, double row, double col, double width, double listHeight,
                         const QString& name, QLabel* caption);

    void copiar();
    void repor();
    void gravar();
    void sair();

    /// Re-tests every control's enabling condition (buttons, lists, tabs) and repaints.
    void applyEnabling();
    /// Makes a page's controls reread their values.
    void updatePage(int page);
    void pageChanged(int page);

    BackupDialogState& state_;
    BackupDialogLook look_;
    std::unique_ptr<Folder> folder_;
    bool shownOnce_ = false;
    bool settled_ = false;

    // Backup page.
    QComboBox* backupKind_ = nullptr;
    QComboBox* backupDrive_ = nullptr;
    QLabel* backupFiles_ = nullptr;
    QLabel* oName1_ = nullptr;
    DialogMeter* oMeter1_ = nullptr;
    DialogMeter* oMeter2_ = nullptr;
    DialogMeter* oMeter3_ = nullptr;
    // Restore page.
    QComboBox* restoreSource_ = nullptr;
    QComboBox* restoreDrive_ = nullptr;
    QLabel* restoreFiles_ = nullptr;
    QLabel* oName2_ = nullptr;
    DialogMeter* oMeter4_ = nullptr;
    DialogMeter* oMeter5_ = nullptr;
    DialogMeter* oMeter6_ = nullptr;
    // Preferences page.
    QComboBox* prefKind_ = nullptr;
    QComboBox* prefFloppy_ = nullptr;
    QComboBox* prefRemovable_ = nullptr;
    /// "&Sair" and the page's own action, by page.
    std::array<QAbstractButton*, 3> exitButtons_{};
    std::array<QAbstractButton*, 3> actionButtons_{};
};

} // namespace dyx::ui
