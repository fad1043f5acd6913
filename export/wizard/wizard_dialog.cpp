/*
 * Builds the export wizard's dialog and keeps it in step with a WizardState. The constructor makes
 * six tab pages and heads pages 2 to 6 with a firm caption over a painted backdrop. It fills page
 * 1 with the firm grid and page 2 with check boxes, fields and month lists, then registers
 * updatePage as the state's redrawPage callback. Edits flow from the controls into the state
 * through its setters. Values flow back through updatePage, which rewrites controls under signal
 * blockers so nothing is written back, and through applyEnabling, which rereads the enabling
 * conditions after each change that can affect them.
 */
#include "export/wizard/wizard_dialog.h"

#include "core/cp1252.h"
#include "export/wizard/firm_grid.h"
#include "export/wizard/wizard_controls.h"
#include "export/wizard_state.h"
#include "support/kit.h"
#include "support/messages.h"
#include "ui/edit_menu.h"
#include "ui/image_button.h"
#include "ui/units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

namespace dyx::ui {

using namespace wizard;

namespace {

QString qs(const std::string& s) {
    // Reads the bytes as UTF-8, which is how QString::fromStdString takes them.
    return QString::fromStdString(s);
}

// A fixed-width text as its field shows it: without the blanks that only fill it up.
QString fieldText(const std::string& s) {
    // "ABC   " gives "ABC". An empty or all-blank text finds no non-blank character and gives an
    // empty QString.
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? QString() : qs(s.substr(0, end + 1));
}

// Tab captions in page order, index 0 for page 1. The "&" marks each tab's hot key, and
// captionWithoutHotKey strips it for accessible names.
const QStringList kPrompts = {QStringLiteral("&Firmas"),  QStringLiteral("&Contacto"),
                              QStringLiteral("&Empresa"), QStringLiteral("&Estabelecimento"),
                              QStringLiteral("&IRCT"),    QStringLiteral("&Trabalhadores")};

const QString kSairTip = QStringLiteral("Sair do módulo de exportação");
const QString kHelpTip = QStringLiteral("Ajuda e instruções\r\n (também com F1)");

// The row, in dialog units, of the button strip at the foot of pages 1 and 2.
constexpr double kButtonRow = 163;

// Places a label by dialog units: row and col give the top-left corner, width and height the size.
// The label is vertically centred on the light-grey page background.
ColourLabel* say(QWidget* page, const QString& text, double row, double col, double width, double height,
                 Colour fore, Qt::Alignment align, const QString& name) {
    auto* label = new ColourLabel(text, fore, kLightGrey, align | Qt::AlignVCenter, page);
    label->setObjectName(name);
    label->setGeometry(unitRect(row, col, width, height));
    return label;
}

// Takes the frame's four edges rather than a size. For example, top 25, left 8, bottom 108 and
// right 80 give a box 72 units wide and 83 high.
GroupFrame* group(QWidget* page, const QString& caption, double top, double left, double bottom, double right,
                  Colour captionColour, const QString& name) {
    auto* frame = new GroupFrame(caption, captionColour, kLightGrey, page);
    frame->setObjectName(name);
    frame->setGeometry(unitRect(top, left, right - left, bottom - top));
    return frame;
}

void setColours(QWidget* w, Colour text, Colour back) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, toQColor(text));
    p.setColor(QPalette::Window, toQColor(back));
    w->setPalette(p);
    // Without auto fill, the palette's window colour would not be painted behind the widget.
    w->setAutoFillBackground(true);
}

void setText(QLineEdit* field, const QString& text) {
    // Writes only when the text differs, so a reread leaves an unchanged field's cursor and
    // selection alone.
    if (field->text() == text)
        return;
    // Blocks the field's signals during the change, so handlers connected to them are not run by a
    // reread.
    const QSignalBlocker quiet(field);
    field->setText(text);
    noteEditStart(field);
}

} // namespace

WizardDialog::WizardDialog(WizardState& state, QWidget* parent)
    // The title bar keeps its close box and has no help button.
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      state_(state), fontA_(wizardFont(QStringLiteral("Arial"), 10, false)),
      fontB_(wizardFont(QStringLiteral("Arial"), 12, true)),
      fontC_(wizardFont(QStringLiteral("MS Sans Serif"), 12, false)),
      fontD_(wizardFont(QStringLiteral("MS Sans Serif"), 12, true)) {
    const QString caption = QStringLiteral(" QuorLan - Exportação de dados");
    setObjectName(QStringLiteral("exportWizard"));
    setWindowTitle(caption);
    setAccessibleName(caption.trimmed());
    // Fixed at dialogSize, then moved to the top-left corner of the rect XCENTER returns for that
    // height and width.
    setFixedSize(dialogSize());
    const Rect centre = XCENTER(dialogSize().height(), dialogSize().width());
    move(int(centre.left), int(centre.top));
    setFont(fontC_);

    folder_ = new QTabWidget(this);
    folder_->setObjectName(QStringLiteral("folder"));
    folder_->setFont(fontC_);
    folder_->setGeometry(unitRect(3, 3, 305, 195));
    // Tabs keep the widths of their captions and show without scroll arrows.
    folder_->tabBar()->setExpanding(false);
    folder_->setUsesScrollButtons(false);
    // Tab index k−1 holds page k, matching the 1-based page numbers used by the state and by
    // updatePage.
    for (int k = 1; k <= 6; ++k) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("page%1").arg(k));
        page->setAccessibleName(captionWithoutHotKey(kPrompts[k - 1]));
        folder_->addTab(page, kPrompts[k - 1]);
    }
    // Starts with page 1's prompt; the currentChanged handler keeps the name following the shown
    // tab.
    folder_->setAccessibleName(captionWithoutHotKey(kPrompts[0]));

    // The heads must exist before any updatePage call, which writes into heads_. Page 1 gets none,
    // so heads_[0] stays null.
    for (int k = 2; k <= 6; ++k)
        buildPageHead(folder_->widget(k - 1), k);
    buildFirmsPage(folder_->widget(0));
    buildContactPage(folder_->widget(1));

    // Lets the state ask for a page to be reread. The destructor clears it because in
    // runQuadrosPessoal the state outlives the dialog.
    state_.redrawPage = [this](int page) { updatePage(page); };
    connect(folder_, &QTabWidget::currentChanged, this, [this](int index) {
        folder_->setAccessibleName(captionWithoutHotKey(kPrompts[index]));
        // CHANGEFOLDER runs before applyEnabling, so the enabling is tested against the state as
        // the page change left it.
        state_.CHANGEFOLDER(index + 1);
        applyEnabling();
    });
    // This must follow buildContactPage, because rereading page 2 writes into its check boxes,
    // fields and lists.
    for (int k = 2; k <= 6; ++k)
        updatePage(k);
    applyEnabling();
    // The grid exists by now, built by buildFirmsPage, and takes the first focus on page 1.
    grid_->setFocus();
}

WizardDialog::~WizardDialog() {
    state_.redrawPage = nullptr;
}

int WizardDialog::currentPage() const {
    // A 0-based tab index becomes a 1-based page, so index 1 is page 2.
    return folder_->currentIndex() + 1;
}

void WizardDialog::showPage(int page) {
    folder_->setCurrentIndex(page - 1);
}

// Adds a blue band and a pale band one unit inside it, which leaves a blue rim, then a light-grey
// body outlined in black. The pale band must follow the blue one because items paint in order. The
// firm heading sits on the pale band and is stored at number−1 for updatePage.
void WizardDialog::buildPageHead(QWidget* page, int number) {
    auto* backdrop = new PageBackdrop(page);
    backdrop->setObjectName(QStringLiteral("backdrop%1").arg(number));
    backdrop->band(unitRect(4, 3, 295, 12), kBlue);
    backdrop->band(unitRect(5, 4, 293, 10), kPaleBlue);
    backdrop->band(unitRect(20, 3, 295, 138), kLightGrey);
    backdrop->blackBox(unitRect(20, 3, 295, 138));
    auto* head = new CaptionLabel(kNavy, kPaleBlue, page);
    head->setObjectName(QStringLiteral("firmHeading%1").arg(number));
    head->setFont(fontD_);
    head->setGeometry(unitRect(7, 8, 289, 7));
    heads_[static_cast<std::size_t>(number - 1)] = head;
}

QAbstractButton* WizardDialog::makeButton(QWidget* page, const QString& caption, const QStringList& bitmaps,
                                          const QString& toolTip, double col, double width,
                                          const QString& name) {
    // The bitmaps list goes to ImageButton as given, empty entries included. Each button of the
    // strip is 14 units high on row kButtonRow; col and width set its place across.
    auto* button = new ImageButton(caption, bitmaps, toolTip, systemButtonColours(), page);
    button->setObjectName(name);
    button->setGeometry(unitRect(kButtonRow, col, width, 14));
    return button;
}

QAbstractButton* WizardDialog::makeHelpButton(QWidget* page, int context, const QString& toolTip,
                                              const QString& name) {
    // The help button keeps the kit's own colours and sits without a box.
    auto* button = new ImageButton(QString(), {"BMP_007a", "BMP_007b", "", "BMP_007d"}, toolTip,
                                   fixedButtonColours(kBlack, desktop().buttonFaceColour()), page);
    button->setBoxed(false);
    button->setObjectName(name);
    button->setAccessibleName(QStringLiteral("Ajuda"));
    button->setGeometry(unitRect(kButtonRow, 280, 16, 14));
    connect(button, &QAbstractButton::clicked, this, [this, button, context] {
        // The context number picks the help entry: 1 on page 1 and 3 on page 2.
        state_.help(context);
        // Drawn without the focus mark: the help has gone elsewhere.
        button->clearFocus();
    });
    return button;
}

QLineEdit* WizardDialog::makeField(QWidget* page, double row, double col, double width, const QString& name,
                                   const QString& accessibleName) {
    auto* field = new QLineEdit(page);
    field->setObjectName(name);
    field->setAccessibleName(accessibleName);
    // Every field is 9 units high at the given row and column.
    field->setGeometry(unitRect(row, col, width, 9));
    installEditMenu(field);
    return field;
}

void WizardDialog::buildFirmsPage(QWidget* page) {
    std::vector<GridColumn> columns;
    // The number column converts from code page 1252 to UTF-8. The name column passes through O2A
    // with lAnsi read from the state each time a name is converted, not when the column is built.
    columns.push_back(GridColumn{QStringLiteral("Firma Nº"), "CODI",
                                 [](const std::string& codi) { return qs(cp1252ToUtf8(codi)); },
                                 Qt::AlignCenter, Qt::AlignCenter, kFirmOrderByNumber, 60});
    columns.push_back(
        GridColumn{QStringLiteral("Denominação"), "NOME",
                   [this](const std::string& nome) { return qs(O2A(nome, state_.settings.lAnsi)); },
                   Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, kFirmOrderByName, 510});
    // The model is parented to the dialog and the grid to page 1.
    model_ = new FirmGridModel(kFirmAlias, std::move(columns), this);
    grid_ = new FirmGrid(model_, fontA_, fontB_, page);
    grid_->setObjectName(QStringLiteral("firmGrid"));
    grid_->setAccessibleName(QStringLiteral("Firmas"));
    const QString message = QStringLiteral("Faça 'Enter' ou 'duplo click' para ver os detalhes da obra");
    grid_->setStatusTip(message);
    grid_->setAccessibleDescription(message);
    grid_->header()->setRaised({true, false});
    grid_->setGeometry(unitRect(4, 3, 295, 154));
    // A details request from the grid moves to page 2, as the next button does.
    connect(grid_, &FirmGrid::detailsRequested, this, [this] { showPage(kContactPage); });

    auto* sair = makeButton(page, QStringLiteral("&Sair"), {"BMP_006a", "", "BMP_006c"}, kSairTip, 3, 35,
                            QStringLiteral("firmsExit"));
    sair->setFont(fontD_);
    auto* ordem = makeButton(page, QStringLiteral("Ordem"), {"BMP_003"},
                             QStringLiteral("Alternar a ordem entre numerica e alfabética"), 50, 40,
                             QStringLiteral("firmsOrder"));
    auto* next = makeButton(page, QStringLiteral("&Seguinte  >>"), {"BMP_004", "", "BMP_005"}, QString(), 218,
                            55, QStringLiteral("firmsNext"));
    makeHelpButton(page, 1, kHelpTip, QStringLiteral("firmsHelp"));
    // Exit ends the dialog as rejected, so exec returns QDialog::Rejected.
    connect(sair, &QAbstractButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(ordem, &QAbstractButton::clicked, this, &WizardDialog::ordem);
    connect(next, &QAbstractButton::clicked, this, [this] { showPage(kContactPage); });
}

void WizardDialog::ordem() {
    // Takes the order ordemOrder gives for the model's current one and applies it through the
    // grid.
    grid_->setOrder(ordemOrder(model_->currentOrder()));
}

void WizardDialog::buildContactPage(QWidget* page) {
    // Groups are created first, so their frames stack beneath the controls later placed over them.
    // Arguments are top, left, bottom, right.
    group(page, QStringLiteral(" Dados a exportar "), 25, 8, 108, 80, kBlue, QStringLiteral("exportGroup"));
    group(page, QStringLiteral(" Pasta de destino do ficheiro "), 25, 87, 46, 292, kBlue,
          QStringLiteral("folderGroup"));
    group(page, QStringLiteral(" Nome do ficheiro a exportar "), 51, 87, 72, 192, kBlue,
          QStringLiteral("fileGroup"));
    group(page, QStringLiteral(" Valor limite para apuramento "), 51, 199, 72, 292, kSteelBlue,
          QStringLiteral("limitGroup"));
    group(page, QStringLiteral(" Periodo "), 77, 87, 108, 168, kBlue, QStringLiteral("periodGroup"));
    group(page, QStringLiteral(" Recapitulativos "), 77, 175, 108, 292, kBlue, QStringLiteral("rangeGroup"));

    // Each box spans 65 units, and as a WideCheckBox it toggles on a click anywhere across that
    // width. Its caption passes through O2A before display.
    const auto check = [&](const char* caption, double row, const QString& name) {
        auto* box = new WideCheckBox(qs(O2A(caption)), page);
        box->setObjectName(name);
        box->setAccessibleName(box->text());
        box->setGeometry(unitRect(row, 14, 65, 7));
        setColours(box, kNavy, kLightGrey);
        return box;
    };
    firma_ = check(" Dados da Empresa", 36, QStringLiteral("lFirma"));
    contas_ = check(" Plano de contas", 46, QStringLiteral("lContas"));
    saldos_ = check(" Saldos", 56, QStringLiteral("lSaldos"));
    recap_ = check(" Recapitulativos", 66, QStringLiteral("lRecap"));
    iva_ = check(" I.V.A.", 76, QStringLiteral("lIva"));
    anexo_ = check(" Anexo J", 86, QStringLiteral("lAnexo"));
    imob_ = check(" Imobilizado", 96, QStringLiteral("lImob"));
    // Turning firma on or off rereads the whole page from the state afterwards, so the controls
    // show whatever setFirma left in the settings.
    connect(firma_, &QCheckBox::toggled, this, [this](bool on) {
        state_.setFirma(on);
        updatePage(kContactPage);
    });
    // Contas changes nothing else on the page, so it neither rereads nor re-tests.
    connect(contas_, &QCheckBox::toggled, this, [this](bool on) { state_.setContas(on); });
    // Saldos and recap are each followed by applyEnabling, so the period lists and recap fields
    // follow the new state at once.
    connect(saldos_, &QCheckBox::toggled, this, [this](bool on) {
        state_.setSaldos(on);
        applyEnabling();
    });
    connect(recap_, &QCheckBox::toggled, this, [this](bool on) {
        state_.setRecap(on);
        applyEnabling();
    });

    pasta_ = makeField(page, 34, 92, 186, QStringLiteral("cPasta"),
                       QStringLiteral("Pasta de destino do ficheiro"));
    pasta_->setFont(fontC_);
    // Folder and file names are capped at 128 characters. textEdited fires only for user edits,
    // not for updatePage's setText, so a reread does not echo back into the state.
    pasta_->setMaxLength(128);
    connect(pasta_, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.editFolder(t.toStdString()); });
    auto* picker = new ImageButton(QString(), {"BMP_002"}, QStringLiteral("Seleccionar pasta de destino"),
                                   fixedButtonColours(kBlue, kLightGrey), page);
    picker->setObjectName(QStringLiteral("folderPicker"));
    picker->setAccessibleName(QStringLiteral("Seleccionar pasta de destino"));
    picker->setBoxed(false);
    picker->setGeometry(unitRect(33, 280, 10, 10));
    connect(picker, &QAbstractButton::clicked, this, [this] {
        state_.pickFolder();
        // Rereads the page afterwards so the chosen folder shows in the field.
        updatePage(kContactPage);
    });

    file_ =
        makeField(page, 60, 92, 96, QStringLiteral("cFile"), QStringLiteral("Nome do ficheiro a exportar"));
    file_->setFont(fontC_);
    file_->setMaxLength(128);
    connect(file_, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.editFile(t.toStdString()); });

    // Right-aligned so it ends against the limit field at column 254.
    say(page, QStringLiteral("dos Recapitulativos"), 60, 204, 47, 8, kSteelBlue, Qt::AlignRight,
        QStringLiteral("limitCaption"));
    limit_ = makeField(page, 59, 254, 30, QStringLiteral("nLimite"),
                       QStringLiteral("Valor limite para apuramento"));
    limit_->setAlignment(Qt::AlignCenter);
    limit_->setMaxLength(9);
    limit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), limit_));
    clearOnFirstKey(limit_);
    connect(limit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.editLimit(t.toDouble()); });
    // leaveLimit runs when Enter is pressed or the field loses the focus.
    connect(limit_, &QLineEdit::editingFinished, this, [this] { state_.leaveLimit(); });

    say(page, QStringLiteral("Desde :"), 86, 92, 20, 8, kBlack, Qt::AlignRight,
        QStringLiteral("periodFromCaption"));
    say(page, QStringLiteral("Até :"), 97, 92, 20, 8, kBlack, Qt::AlignRight,
        QStringLiteral("periodToCaption"));
    // One list per period end, filled with wizardMonths in order, so index i stands for period
    // i+1.
    const auto months = [&](double row, const QString& name, const QString& accessible) {
        auto* combo = new QComboBox(page);
        combo->setObjectName(name);
        combo->setAccessibleName(accessible);
        for (const auto& m : wizardMonths())
            combo->addItem(qs(m));
        // The height of 0 is replaced by the combo's own size hint.
        QRect place = unitRect(row, 115, 50, 0);
        place.setHeight(combo->sizeHint().height());
        combo->setGeometry(place);
        // The list's height counts the closed box too, as a drop-down list's always has.
        const int itemHeight = QFontMetrics(combo->font()).height() + 2;
        // For example, if 80 units were 160 pixels, the closed box 22 pixels high and each item
        // 16, then (160−22)/16 = 8 items would show. At least one always shows.
        combo->setMaxVisibleItems(
            std::max(1, (unitRect(0, 0, 0, 80).height() - place.height()) / itemHeight));
        return combo;
    };
    periodFrom_ = months(84, QStringLiteral("periodFrom"), QStringLiteral("Desde :"));
    periodTo_ = months(95, QStringLiteral("periodTo"), QStringLiteral("Até :"));
    // i+1 turns the 0-based index into the 1-based period kept in the state. An index of −1,
    // meaning no selection, would pass 0.
    connect(periodFrom_, &QComboBox::currentIndexChanged, this,
            [this](int i) { state_.setPeriodFrom(i + 1); });
    connect(periodTo_, &QComboBox::currentIndexChanged, this, [this](int i) { state_.setPeriodTo(i + 1); });

    say(page, QStringLiteral("Do Cliente"), 86, 177, 35, 8, kBlack, Qt::AlignRight,
        QStringLiteral("customerCaption"));
    say(page, QStringLiteral("Do Forneced."), 97, 177, 35, 8, kBlack, Qt::AlignRight,
        QStringLiteral("supplierCaption"));
    say(page, QStringLiteral("até"), 86, 246, 12, 8, kBlack, Qt::AlignHCenter,
        QStringLiteral("customerUntil"));
    say(page, QStringLiteral("até"), 97, 246, 12, 8, kBlack, Qt::AlignHCenter,
        QStringLiteral("supplierUntil"));
    // Eight digits at most, empty allowed. The texts reach the state as strings exactly as typed,
    // so leading zeros are kept.
    const auto range = [&](double row, double col, const QString& name, const QString& accessible) {
        QLineEdit* field = makeField(page, row, col, 30, name, accessible);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(8);
        field->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), field));
        clearOnFirstKey(field);
        return field;
    };
    customerFrom_ = range(85, 215, QStringLiteral("customerFrom"), QStringLiteral("Do Cliente"));
    customerTo_ = range(85, 259, QStringLiteral("customerTo"), QStringLiteral("Cliente até"));
    supplierFrom_ = range(96, 215, QStringLiteral("supplierFrom"), QStringLiteral("Do Forneced."));
    supplierTo_ = range(96, 259, QStringLiteral("supplierTo"), QStringLiteral("Forneced. até"));
    connect(customerFrom_, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.editCustomerFrom(t.toStdString()); });
    connect(customerTo_, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.editCustomerTo(t.toStdString()); });
    connect(supplierFrom_, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.editSupplierFrom(t.toStdString()); });
    connect(supplierTo_, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.editSupplierTo(t.toStdString()); });

    auto* sair = makeButton(page, QStringLiteral("&Sair"), {"BMP_006a", "", "BMP_006c"}, kSairTip, 3, 35,
                            QStringLiteral("contactExit"));
    sair->setFont(fontD_);
    auto* next = makeButton(page, QStringLiteral("&Seguinte  >>"), {"BMP_004", "", "BMP_005"}, QString(), 218,
                            55, QStringLiteral("contactNext"));
    // Page 2's help goes to context 3 and has no tooltip.
    makeHelpButton(page, 3, QString(), QStringLiteral("contactHelp"));
    connect(sair, &QAbstractButton::clicked, this, [this] { done(QDialog::Rejected); });
    // Next moves from page 2 to the company page.
    connect(next, &QAbstractButton::clicked, this, [this] { showPage(kCompanyPage); });
}

void WizardDialog::updatePage(int page) {
    if (page == kFirmsPage) {
        // Other workstations may have changed the firms meanwhile.
        grid_->reload();
        return;
    }
    // Pages outside the contact-to-workers range are ignored. Within it, the heading sits at
    // page−1, filled by buildPageHead for pages 2 to 6.
    if (page < kContactPage || page > kWorkersPage)
        return;
    heads_[static_cast<std::size_t>(page - 1)]->setCaption(qs(state_.firmHeading()));
    // Only page 2 has controls beyond its heading to reread.
    if (page != kContactPage)
        return;
    const WizardSettings& s = state_.settings;
    const std::pair<QCheckBox*, bool> boxes[] = {
        {firma_, s.lFirma}, {contas_, s.lContas}, {saldos_, s.lSaldos}, {recap_, s.lRecap},
        {iva_, s.lIva},     {anexo_, s.lAnexo},   {imob_, s.lImob}};
    for (const auto& [box, on] : boxes) {
        // Blocked so setChecked does not fire toggled, whose handlers would write back into the
        // state and, for firma, call updatePage again.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    setText(pasta_, fieldText(s.cPasta));
    setText(file_, fieldText(s.cFile));
    // The limit shows as a whole number because nLimite is cut to qlonglong, so 1500.75 would show
    // as 1500.
    setText(limit_, QString::number(static_cast<qlonglong>(s.nLimite)));
    // The range texts show as stored, without the trailing-blank trimming that fieldText gives the
    // folder and file names.
    setText(customerFrom_, qs(s.cCliDe));
    setText(customerTo_, qs(s.cCliAte));
    setText(supplierFrom_, qs(s.cForDe));
    setText(supplierTo_, qs(s.cForAte));
    for (auto [combo, position] : {std::pair{periodFrom_, s.nPerDe}, std::pair{periodTo_, s.nPerAte}}) {
        const QSignalBlocker quiet(combo);
        // position−1 maps the 1-based period to an index, with signals blocked so the period
        // setters are not called back. A period of 0 gives index −1, which leaves the list with
        // nothing selected.
        combo->setCurrentIndex(position - 1);
    }
}

void WizardDialog::applyEnabling() {
    // Reads every condition fresh from the state, so repeated calls agree. The period lists and
    // the five recap-related fields follow the state.
    periodFrom_->setEnabled(state_.periodsEnabled());
    periodTo_->setEnabled(state_.periodsEnabled());
    for (QLineEdit* field : {limit_, customerFrom_, customerTo_, supplierFrom_, supplierTo_})
        field->setEnabled(state_.recapFieldsEnabled());
    // These three boxes follow a static test that takes no state, so no setting made in this
    // dialog changes them.
    for (QCheckBox* box : {iva_, anexo_, imob_})
        box->setEnabled(WizardState::ivaAnexoImobEnabled());
}

} // namespace dyx::ui
