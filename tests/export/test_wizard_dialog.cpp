/*
 * Drives the export wizard through Qt Test and checks both what the user sees and what the wizard
 * leaves behind. WizardDialogTest writes a firm table into a sandbox, has the WizardState open it
 * and shows a WizardDialog built on that state. Clicks and keys then move between pages and
 * through the grid. The tests read back the widgets, the state's settings and records, the profile
 * file, and the message boxes and start events the scripted kit records. QuadrosPessoalTest runs
 * runQuadrosPessoal from start to end with a callback that receives the state while the table is
 * open. Widgets are found by object name, so the names the dialog gives its controls are part of
 * what is tested.
 */
#include "app/help.h"
#include "core/cp1252.h"
#include "core/runtime_error.h"
#include "export/wizard/firm_grid.h"
#include "export/wizard/quadros_pessoal.h"
#include "export/wizard/wizard_controls.h"
#include "export/wizard/wizard_dialog.h"
#include "export/wizard_state.h"
#include "support/profile.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"
#include "tests/export/test_wizard_firms.h"
#include "ui/image_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace dyx {
namespace {

using test::FirmRow;

// A missing widget records a failure that names it and returns nullptr, so a caller that
// dereferences it stops there.
template <class T = QWidget> T* child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class WizardDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the profile at DyxWin.ini, which later tests read from the sandbox's work folder.
        INI_SET("DyxWin.ini");
        // Rows are written out of number order, one is marked deleted, and two names hold "&", so
        // the order, hiding and heading tests have cases to work on.
        test::makeFirmTable({
            {"0003", "Silva & Filhos, Lda."},
            {"0001", "Constru\x87\x94"
                     "es Ferreira & Irm\x84o"},
            {"0002", "\x8F"
                     "ngulo Recto"},
            {"0004", "Apagada", true},
            {"0005", "Barros & Ca. & Filhos"},
        });
    }
    void TearDown() override {
        // The dialog is destroyed before the tables it reads are closed.
        dialog.reset();
        dbCloseAll();
    }

    void open() {
        // The state must hold the open firm table before the dialog is built on it.
        ASSERT_TRUE(state.openFirmTable());
        dialog = std::make_unique<ui::WizardDialog>(state);
        dialog->show();
        dialog->activateWindow();
        // Waiting until the window is active lets focus checks and key events reach its widgets.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    QTabWidget* folder() { return child<QTabWidget>(dialog.get(), "folder"); }
    ui::FirmGrid* grid() { return dialog->grid(); }
    QStringList gridColumn(int c) {
        QStringList out;
        const auto* m = grid()->model();
        // Reads the display text of column c row by row from the grid's model.
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, c)).toString();
        return out;
    }
    void click(const char* name) {
        QTest::mouseClick(child<QAbstractButton>(dialog.get(), name), Qt::LeftButton);
    }
    void clickHeading(int c) {
        QHeaderView* h = grid()->horizontalHeader();
        // The click lands in the middle of section c, measured in the header's viewport.
        const int x = h->sectionViewportPosition(c) + h->sectionSize(c) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }
    QString heading(int page) {
        const auto name = "firmHeading" + std::to_string(page);
        // shownText is the caption as displayed, after "&" has been handled.
        return child<ui::wizard::CaptionLabel>(dialog.get(), name.c_str())->shownText();
    }

    // These are declared before state and dialog, so sandbox, kit and clock are destroyed after
    // them.
    test::Sandbox sandbox;
    test::ScriptedKit kit;
    test::FakeClock clock;
    WizardState state;
    std::unique_ptr<ui::WizardDialog> dialog;
};

TEST_F(WizardDialogTest, OpensOnTheFirmsWithSixPagesAndConvertedNames) {
    open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" QuorLan - Exportação de dados"));
    EXPECT_EQ(dialog->size(), QSize(620, 400));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    const QStringList prompts = {"&Firmas",          "&Contacto", "&Empresa",
                                 "&Estabelecimento", "&IRCT",     "&Trabalhadores"};
    ASSERT_EQ(folder()->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(folder()->tabText(i), prompts[i]);
    // Pages are numbered from 1.
    EXPECT_EQ(dialog->currentPage(), 1);
    EXPECT_TRUE(grid()->hasFocus());

    // Numbered order, the deleted firm hidden, names from the host's code page and trimmed.
    EXPECT_EQ(gridColumn(0), QStringList({"0001 ", "0002 ", "0003 ", "0005 "}));
    EXPECT_EQ(gridColumn(1), QStringList({"Construções Ferreira & Irmão", "Ângulo Recto",
                                          "Silva & Filhos, Lda.", "Barros & Ca. & Filhos"}));
    EXPECT_EQ(grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Firma Nº"));
    EXPECT_EQ(grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Denominação"));
    EXPECT_EQ(grid()->statusTip(),
              QStringLiteral("Faça 'Enter' ou 'duplo click' para ver os detalhes da obra"));
    // The record the table stood on (the first one written, firm 0003) is the grid's current row.
    EXPECT_EQ(grid()->currentRow(), 2);
}

TEST_F(WizardDialogTest, HeadingClicksAndOrdemSwitchTheOrder) {
    open();
    // The names as the host stores them: its "Â" (8E) sorts after every plain letter.
    const QStringList byName = {"0005 ", "0001 ", "0003 ", "0002 "};
    clickHeading(1);
    // IndexOrd 2 is the order by name and 1 the order by number.
    EXPECT_EQ(IndexOrd(), 2);
    EXPECT_EQ(gridColumn(0), byName);
    clickHeading(0);
    EXPECT_EQ(IndexOrd(), 1);

    // "Ordem" switches between the two orders.
    click("firmsOrder");
    EXPECT_EQ(IndexOrd(), 2);
    EXPECT_EQ(gridColumn(0), byName);
    click("firmsOrder");
    EXPECT_EQ(IndexOrd(), 1);
    EXPECT_EQ(gridColumn(0), QStringList({"0001 ", "0002 ", "0003 ", "0005 "}));

    // From the number order "Ordem" always goes to the names, whatever heading was clicked last.
    clickHeading(0);
    click("firmsOrder");
    EXPECT_EQ(IndexOrd(), 2);
}

TEST_F(WizardDialogTest, DoubleClickTypedKeysAndSeguinteOpenPageTwoWithTheFirmsHeading) {
    open();
    // The grid starts on row 2 (firm 0003), so two steps up reach 0001 before Enter.
    QTest::keyClick(grid(), Qt::Key_Up);
    QTest::keyClick(grid(), Qt::Key_Up);
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(dialog->currentPage(), 2);
    // The code keeps the trailing blank it has in the grid, hence the two blanks before "=>" in
    // the heading.
    EXPECT_EQ(state.records.lastFirm(), "0001 ");
    // The page heading shows every "&" of the name; the records keep the host's bytes.
    EXPECT_EQ(heading(2), QStringLiteral("Firma Nº 0001  => Construções Ferreira & Irmão"));
    EXPECT_EQ(state.records.r10.R10_CEMPRESA.substr(0, 28), "Constru\x87\x94"
                                                            "es Ferreira & Irm\x84o");

    dialog->showPage(1);
    QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End reaches 0005, and a plain typed key such as X opens page two just as Enter does.
    QTest::keyClick(grid(), Qt::Key_X);
    EXPECT_EQ(dialog->currentPage(), 2);
    // With two "&" only the first shows as one; the second marks the letter after it.
    EXPECT_EQ(heading(2), QStringLiteral("Firma Nº 0005  => Barros & Ca.  Filhos"));

    dialog->showPage(1);
    QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier);
    const QRect cell = grid()->visualRect(grid()->model()->index(1, 1));
    // The single click first makes row 1 (0002) current; the double click then opens it.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dialog->currentPage(), 2);
    EXPECT_EQ(heading(2), QStringLiteral("Firma Nº 0002  => Ângulo Recto"));

    // Seguinte on page two goes on to page three, whose heading names the same firm.
    click("contactNext");
    EXPECT_EQ(dialog->currentPage(), 3);
    EXPECT_EQ(heading(3), QStringLiteral("Firma Nº 0002  => Ângulo Recto"));
    dialog->showPage(1);
    click("firmsNext");
    EXPECT_EQ(dialog->currentPage(), 2);
}

TEST_F(WizardDialogTest, DadosDaEmpresaCannotBeUnticked) {
    open();
    dialog->showPage(2);
    auto* firma = child<QCheckBox>(dialog.get(), "lFirma");
    EXPECT_EQ(firma->text(), QStringLiteral("Dados da Empresa"));
    ASSERT_TRUE(firma->isChecked());
    // Clicking the ticked box leaves it ticked and the setting true, and one message box explains
    // why.
    QTest::mouseClick(firma, Qt::LeftButton);
    EXPECT_TRUE(firma->isChecked());
    EXPECT_TRUE(state.settings.lFirma);
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].text, "Os dados da Empresa são obrigatórios !");
}

TEST_F(WizardDialogTest, SaldosAndRecapitulativosEnableTheirControls) {
    open();
    dialog->showPage(2);
    auto* saldos = child<QCheckBox>(dialog.get(), "lSaldos");
    auto* recap = child<QCheckBox>(dialog.get(), "lRecap");
    const std::vector<QWidget*> periods = {child(dialog.get(), "periodFrom"),
                                           child(dialog.get(), "periodTo")};
    const std::vector<QWidget*> ranges = {child(dialog.get(), "nLimite"), child(dialog.get(), "customerFrom"),
                                          child(dialog.get(), "customerTo"),
                                          child(dialog.get(), "supplierFrom"),
                                          child(dialog.get(), "supplierTo")};
    const auto all = [](const std::vector<QWidget*>& ws, bool on) {
        return std::all_of(ws.begin(), ws.end(), [on](QWidget* w) { return w->isEnabled() == on; });
    };
    // At the start Saldos is ticked and Recapitulativos is not. The period choices are therefore
    // on, while the limit and the customer and supplier ranges are off.
    EXPECT_TRUE(all(periods, true));
    EXPECT_TRUE(all(ranges, false));

    // Unticking Saldos clears its setting and turns off both period choices; ticking
    // Recapitulativos turns on the five range controls.
    QTest::mouseClick(saldos, Qt::LeftButton);
    EXPECT_FALSE(state.settings.lSaldos);
    EXPECT_TRUE(all(periods, false));
    QTest::mouseClick(recap, Qt::LeftButton);
    EXPECT_TRUE(state.settings.lRecap);
    EXPECT_TRUE(all(ranges, true));
    QTest::mouseClick(recap, Qt::LeftButton);
    QTest::mouseClick(saldos, Qt::LeftButton);
    EXPECT_TRUE(all(periods, true));
    EXPECT_TRUE(all(ranges, false));

    // Page changes keep the choices and the enabling.
    dialog->showPage(1);
    dialog->showPage(2);
    EXPECT_TRUE(saldos->isChecked());
    EXPECT_TRUE(all(periods, true));
}

TEST_F(WizardDialogTest, IvaAnexoAndImobilizadoCanNeverBeTicked) {
    open();
    dialog->showPage(2);
    for (const char* name : {"lIva", "lAnexo", "lImob"}) {
        auto* box = child<QCheckBox>(dialog.get(), name);
        EXPECT_FALSE(box->isEnabled()) << name;
        // The boxes are disabled, so neither a click nor Space can tick them.
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_FALSE(box->isChecked()) << name;
    }
    // Ticking the other boxes enables none of them.
    QTest::mouseClick(child<QCheckBox>(dialog.get(), "lRecap"), Qt::LeftButton);
    dialog->showPage(3);
    dialog->showPage(2);
    for (const char* name : {"lIva", "lAnexo", "lImob"})
        EXPECT_FALSE(child<QCheckBox>(dialog.get(), name)->isEnabled()) << name;
    EXPECT_FALSE(state.settings.lIva || state.settings.lAnexo || state.settings.lImob);
}

TEST_F(WizardDialogTest, PageTwoControlsStartFromTheSettings) {
    open();
    dialog->showPage(2);
    const struct {
        const char* name;
        QString text;
    } checks[] = {{"lFirma", "Dados da Empresa"},
                  {"lContas", "Plano de contas"},
                  {"lSaldos", "Saldos"},
                  {"lRecap", "Recapitulativos"},
                  {"lIva", "I.V.A."},
                  {"lAnexo", "Anexo J"},
                  {"lImob", "Imobilizado"}};
    for (const auto& c : checks)
        EXPECT_EQ(child<QCheckBox>(dialog.get(), c.name)->text(), c.text);
    auto* from = child<QComboBox>(dialog.get(), "periodFrom");
    auto* to = child<QComboBox>(dialog.get(), "periodTo");
    // The period list has 15 entries; the first box starts on Abertura and the second on
    // Encerramento.
    ASSERT_EQ(from->count(), 15);
    EXPECT_EQ(from->currentText(), QStringLiteral("Abertura"));
    EXPECT_EQ(to->currentText(), QStringLiteral("Encerramento"));
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "cPasta")->text(), QString());
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "nLimite")->text(), QStringLiteral("0"));

    to->setCurrentIndex(3);
    // The stored period is the index plus one, so index 3 gives 4.
    EXPECT_EQ(state.settings.nPerAte, 4);
    QTest::mouseClick(child<QCheckBox>(dialog.get(), "lRecap"), Qt::LeftButton);
    auto* customer = child<QLineEdit>(dialog.get(), "customerFrom");
    customer->setFocus();
    // The field takes digits only, so the letters are dropped.
    QTest::keyClicks(customer, "12ab34");
    EXPECT_EQ(state.settings.cCliDe, "1234"); // the picture lets digits only
}

TEST_F(WizardDialogTest, FolderPickerFillsTheFieldAndTheProfile) {
    open();
    dialog->showPage(2);
    // sandbox.drive('E') is the folder the program sees as drive E:, so the field shows
    // E:\Quadros.
    std::filesystem::create_directories(sandbox.drive('E') / "Quadros");
    kit.answerFolder((sandbox.drive('E') / "Quadros").string());
    click("folderPicker");
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "cPasta")->text(), QStringLiteral("E:\\Quadros"));
    // The profile is kept in CP1252, so the expected text is converted before the search.
    const std::string ini = test::readFile(sandbox.work() / "DyxWin.ini");
    EXPECT_NE(ini.find(utf8ToCp1252("[Exportação - ATD]\r\nPasta destino................=E:\\Quadros\r\n")),
              std::string::npos)
        << ini;
}

TEST_F(WizardDialogTest, LimitIsSavedWhenLeftAfterAnEdit) {
    open();
    dialog->showPage(2);
    QTest::mouseClick(child<QCheckBox>(dialog.get(), "lRecap"), Qt::LeftButton);
    auto* limit = child<QLineEdit>(dialog.get(), "nLimite");
    limit->setFocus();
    // Processing events lets the field take focus before the typing starts.
    QCoreApplication::processEvents();
    QTest::keyClicks(limit, "25000");
    EXPECT_EQ(limit->text(), QStringLiteral("25000")); // the first key replaced the 0
    // The flag stays set while the field is being edited. Leaving the field saves the value to the
    // settings and the profile and clears the flag.
    EXPECT_TRUE(state.settings.lLimiteEdited);
    child<QLineEdit>(dialog.get(), "customerFrom")->setFocus();
    EXPECT_FALSE(state.settings.lLimiteEdited);
    EXPECT_EQ(state.settings.nLimite, 25000);
    const std::string ini = test::readFile(sandbox.work() / "DyxWin.ini");
    EXPECT_NE(ini.find(utf8ToCp1252("Valor limite (mínimo)........=25000")), std::string::npos) << ini;
}

TEST_F(WizardDialogTest, HelpButtonsStartTheLauncherOrSayWhatIsMissing) {
    open();
    click("firmsHelp");
    // The sandbox's work folder appears to the program as C:\DYX, so the box names the missing
    // launcher there and nothing is started.
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].text, "O programa de ajuda C:\\DYX\\Lib\\RunApp.exe não foi encontrado !");
    EXPECT_TRUE(kit.eventsOf("start").empty());

    sandbox.write(sandbox.work() / "Lib" / "RunApp.exe", "launcher");
    sandbox.write(sandbox.work() / "Lib" / "Atd.hlp", "help");
    // Once both files exist, each help button starts the help viewer on its own page number: 1 for
    // the firms page and 3 for the contact page.
    click("firmsHelp");
    dialog->showPage(2);
    click("contactHelp");
    const auto starts = kit.eventsOf("start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"WinHlp32.exe", "-N1", "C:\\DYX\\Lib\\Atd.hlp"}));
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{"WinHlp32.exe", "-N3", "C:\\DYX\\Lib\\Atd.hlp"}));
    // After the click, focus is not left on the help button.
    EXPECT_FALSE(child<QAbstractButton>(dialog.get(), "contactHelp")->hasFocus());
    EXPECT_EQ(child<QAbstractButton>(dialog.get(), "firmsHelp")->toolTip(),
              QStringLiteral("Ajuda e instruções\n (também com F1)"));
}

TEST_F(WizardDialogTest, SairEndsTheWizardFromEitherPage) {
    for (const char* button : {"firmsExit", "contactExit"}) {
        // Each exit button gets a fresh dialog, and the contact page's button needs page two shown
        // first.
        open();
        if (std::string(button) == "contactExit")
            dialog->showPage(2);
        EXPECT_EQ(child<QAbstractButton>(dialog.get(), button)->toolTip(),
                  QStringLiteral("Sair do módulo de exportação"));
        click(button);
        EXPECT_FALSE(dialog->isVisible()) << button;
        // Sair hides the dialog and rejects it.
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        dialog.reset();
    }
    EXPECT_GT(Select("FIRMAS"), 0); // the firm table stays open
}

TEST_F(WizardDialogTest, EveryControlHasANameForItsReader) {
    open();
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Only buttons, line edits and combo boxes are checked, and widgets inside a combo box or
        // an item view are skipped.
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QComboBox*>(w))
            continue;
        // The parts the kit's own controls are made of speak for themselves.
        if (qobject_cast<QComboBox*>(w->parentWidget()) ||
            qobject_cast<QAbstractItemView*>(w->parentWidget()))
            continue;
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
}

TEST_F(WizardDialogTest, Screenshots) {
    // Pictures of the two main pages, for a person to look at.
    QString folder = qEnvironmentVariable("DYX_TEST_WORK");
    // Pictures go to DYX_TEST_WORK, or to a folder under the temporary directory when that is
    // unset; the test only checks that they were saved.
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/dyx-screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    open();
    QTest::keyClick(grid(), Qt::Key_Up);
    EXPECT_TRUE(dialog->grab().save(QDir(folder).filePath(QStringLiteral("wizard_page1.png"))));
    dialog->showPage(2);
    // Recapitulativos is ticked so the second picture shows the range controls turned on.
    QTest::mouseClick(child<QCheckBox>(dialog.get(), "lRecap"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(QDir(folder).filePath(QStringLiteral("wizard_page2.png"))));
}

// -- The job from opening to closing

class QuadrosPessoalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Closes the tables and resets the engine settings, the error handler and the help file
        // and topic, so nothing left by an earlier test reaches the job.
        dbCloseAll();
        tables::engineSettings() = tables::EngineSettings{};
        setErrorHandler(nullptr);
        SETHELPFILE("");
        HELPSETTOPIC("");
    }
    void TearDown() override { dbCloseAll(); }

    test::Sandbox sandbox;
    test::ScriptedKit kit;
};

TEST_F(QuadrosPessoalTest, WithoutTheFirmTableNoWindowShows) {
    bool shown = false;
    // Without a firm table the callback never runs, and a single message box names the missing
    // file.
    runQuadrosPessoal([&](WizardState&) { shown = true; });
    EXPECT_FALSE(shown);
    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].text, "O ficheiro FIRM não foi encontrado !");
}

TEST_F(QuadrosPessoalTest, ShowsTheDialogWithTheExportsHelpAndLeavesTheTableOpen) {
    test::makeFirmTable({{"0001", "Alfa"}});
    std::string helpFile, topic;
    // The callback runs after the job has set the exports help file and topic, with the firm table
    // current under the alias FIRMAS.
    runQuadrosPessoal([&](WizardState& state) {
        helpFile = GETHELPFILE();
        topic = GETHELPTOPIC();
        EXPECT_EQ(Alias(), "FIRMAS");
        EXPECT_EQ(state.records.r00.R00_CAPP.substr(0, 7), "QuorDyx");
        HELPSETTOPIC("Outro");
    });
    EXPECT_EQ(helpFile, "C:\\DYX\\Lib\\ATD.hlp");
    EXPECT_EQ(topic, "Apresentação");
    // After the callback the topic reads "Apresentação" again, not the "Outro" the callback set.
    // The table also stays open, and the kit saw at least one refresh.
    EXPECT_EQ(GETHELPTOPIC(), "Apresentação");
    EXPECT_GT(Select("FIRMAS"), 0);
    EXPECT_GT(kit.refreshes, 0);
}

} // namespace
} // namespace dyx
