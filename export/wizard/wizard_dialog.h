#pragma once

#include <QDialog>
#include <QFont>
#include <array>

namespace dyx {
class WizardState;
}

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

namespace dyx::ui {

namespace wizard {
class CaptionLabel;
}
class FirmGrid;
class FirmGridModel;

/// The personnel-tables export wizard ("exportWizard"): a folder ("folder") of six pages
/// ("page1" to "page6") bound to a WizardState. Page 1 browses the firms ("firmGrid");
/// page 2 holds the export's selections; pages 2 to 6 head with the current firm.
class WizardDialog : public QDialog {
    Q_OBJECT

public:
    explicit WizardDialog(WizardState& state, QWidget* parent = nullptr);
    ~WizardDialog() override;

    /// The dialog's size: 620 pixels wide, 400 high.
    static QSize dialogSize() { return QSize(620, 400); }

    WizardState& state() { return state_; }
    /// The page shown, from 1.
    int currentPage() const;
    void showPage(int page);
    FirmGrid* grid() const { return grid_; }

    /// The four fonts of the wizard: grid cells, grid headings, folder and fields, firm heading.
    const QFont& fontA() const { return fontA_; }
    const QFont& fontB() const { return fontB_; }
    const QFont& fontC() const { return fontC_; }
    const QFont& fontD() const { return fontD_; }

private:
    void buildPageHead(QWidget* page, int number);
    void buildFirmsPage(QWidget* page);
    void buildContactPage(QWidget* page);
    QAbstractButton* makeButton(QWidget* page, const QString& caption, const QStringList& bitmaps,
                                const QString& toolTip, double col, double width, const QString& name);
    QAbstractButton* makeHelpButton(QWidget* page, int context, const QString& toolTip, const QString& name);
    QLineEdit* makeField(QWidget* page, double row, double col, double width, const QString& name,
                         const QString& accessibleName);

    /// Makes the controls of a page reread their values.
    void updatePage(int page);
    /// Re-tests the enabling conditions of page 2.
    void applyEnabling();
    void ordem();

    WizardState& state_;
    QFont fontA_, fontB_, fontC_, fontD_;
    QTabWidget* folder_ = nullptr;
    FirmGridModel* model_ = nullptr;
    FirmGrid* grid_ = nullptr;
    std::array<wizard::CaptionLabel*, 6> heads_{};

    QCheckBox* firma_ = nullptr;
    QCheckBox* contas_ = nullptr;
    QCheckBox* saldos_ = nullptr;
    QCheckBox* recap_ = nullptr;
    QCheckBox* iva_ = nullptr;
    QCheckBox* anexo_ = nullptr;
    QCheckBox* imob_ = nullptr;
    QLineEdit* pasta_ = nullptr;
    QLineEdit* file_ = nullptr;
    QLineEdit* limit_ = nullptr;
    QComboBox* periodFrom_ = nullptr;
    QComboBox* periodTo_ = nullptr;
    QLineEdit* customerFrom_ = nullptr;
    QLineEdit* customerTo_ = nullptr;
    QLineEdit* supplierFrom_ = nullptr;
    QLineEdit* supplierTo_ = nullptr;
};

} // namespace dyx::ui
