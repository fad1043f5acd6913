// The error dialog on the screen: where its controls stand, what it shows, and which
// button it reports.
#include "core/runtime_error.h"
#include "errors/error_sys.h"
#include "errors/program_end.h"
#include "export/firm_table.h"
#include "tables/rdd.h"
#include "tests/common/modal_catcher.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"
#include "ui/error_dialog.h"
#include "ui/qt_kit.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace dyx;
namespace fs = std::filesystem;

namespace {

// Object name that test::whenShown uses to find the error dialog once it is on screen.
constexpr const char* kDialog = "errorDialog";

// A request as the handler would build it, with three buttons. Places are in dialog units as {row,
// col, width, height}, and each one appears on screen at twice its value. The "&" in "A&B.DBF" is
// there to check that the message is shown as plain text and not taken as a mnemonic.
ErrorDialogRequest request() {
    ErrorDialogRequest r;
    r.caption = "Erro no programa";
    r.width = 300;
    r.height = 250;
    r.message = "Erro DBFCDX/1011  Erro de escrita: A&B.DBF\r\n";
    r.stack = {"   NET_USE(120)", "   main(31)"};
    r.list = {33, 3, 145, 78};
    r.buttons = {{"&Sair", {110, 60, 30, 12}, true},
                 {"&Retentar", {110, 13, 30, 12}, false},
                 {"&Defeito", {110, 108, 30, 12}, false}};
    return r;
}

// Read against the expected corner below, this desktop is 1024 pixels across and 768 down.
const Rect kDesktop{0, 0, 768, 1024};

TEST(ErrorDialogGui, ControlsStandAtTwiceTheirUnitsAndTheFirstRoutineIsSelected) {
    test::whenShown(kDialog, [](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Erro no programa"));
        EXPECT_EQ(dlg->size(), QSize(300, 250));
        // (1024 - 300) / 2 = 362 across and (768 - 250) / 2 = 259 down.
        EXPECT_EQ(dlg->frameGeometry().topLeft(), QPoint(362, 259)) << "centred on the desktop";
        auto* list = dlg->findChild<QListWidget*>(QStringLiteral("stackList"));
        ASSERT_NE(list, nullptr);
        // The list's {33, 3, 145, 78} doubled: col 3 gives x 6, row 33 gives y 66, then width 290
        // and height 156.
        EXPECT_EQ(list->geometry(), QRect(6, 66, 290, 156));
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("   main(31)"));
        auto* message = dlg->findChild<QLabel*>(QStringLiteral("errorMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->geometry(), QRect(44, 6, 252, 44));
        EXPECT_EQ(message->textFormat(), Qt::PlainText) << "an & in the message is shown as it is";
        EXPECT_TRUE(message->text().contains(QStringLiteral("A&B.DBF")));
        auto* stackLabel = dlg->findChild<QLabel*>(QStringLiteral("stackLabel"));
        ASSERT_NE(stackLabel, nullptr);
        EXPECT_EQ(stackLabel->pos(), QPoint(12, 48));
        // With the list as its buddy, the label's mnemonic moves focus to the list.
        EXPECT_EQ(stackLabel->buddy(), list);
        EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("logNote"))->pos(), QPoint(154, 48));
        // Button places doubled from the request, all on row 110 (y 220): Sair at col 60 (x 120),
        // Retentar at col 13 (x 26), Defeito at col 108 (x 216). The index in each name is the
        // button's place in request.buttons, not its position left to right.
        const std::pair<const char*, QRect> buttons[] = {{"errorButton0", QRect(120, 220, 60, 24)},
                                                         {"errorButton1", QRect(26, 220, 60, 24)},
                                                         {"errorButton2", QRect(216, 220, 60, 24)}};
        for (const auto& [name, rect] : buttons) {
            auto* b = dlg->findChild<QPushButton*>(QLatin1String(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_EQ(b->geometry(), rect) << name;
        }
        auto* sair = dlg->findChild<QPushButton*>(QStringLiteral("errorButton0"));
        EXPECT_TRUE(sair->isDefault());
        EXPECT_EQ(sair->text(), QStringLiteral("&Sair"));
        // The accessible name drops the "&" that marks the mnemonic.
        EXPECT_EQ(sair->accessibleName(), QStringLiteral("Sair"));
    });
    // The callback presses nothing, so the run gives no button index.
    EXPECT_EQ(ui::runErrorDialog(request(), kDesktop), -1) << "closed without a button";
}

// A click on each button gives back its index in request.buttons. Return presses the default
// button (Sair, 0), and Escape closes the dialog with -1, the same as closing it without a button.
TEST(ErrorDialogGui, EachButtonReportsItsIndexAndEnterPressesTheDefault) {
    for (int i = 0; i < 3; ++i) {
        test::whenShown(kDialog, [i](QWidget* dlg) {
            dlg->findChild<QPushButton*>(QStringLiteral("errorButton%1").arg(i))->click();
        });
        EXPECT_EQ(ui::runErrorDialog(request(), kDesktop), i);
    }
    test::whenShown(kDialog, [](QWidget* dlg) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dlg, &enter);
    });
    EXPECT_EQ(ui::runErrorDialog(request(), kDesktop), 0);
    test::whenShown(kDialog, [](QWidget* dlg) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dlg, &escape);
    });
    EXPECT_EQ(ui::runErrorDialog(request(), kDesktop), -1);
}

// Every label shows its whole text inside the dialog.
void expectEveryTextFits(QWidget* dlg) {
    for (QLabel* label : dlg->findChildren<QLabel*>()) {
        const QRect place = label->geometry();
        const int needed =
            label->wordWrap() ? label->heightForWidth(place.width()) : label->sizeHint().height();
        EXPECT_LE(needed, place.height()) << label->objectName().toStdString() << ": lines cut at the bottom";
        if (!label->wordWrap()) {
            EXPECT_GE(place.width(), label->sizeHint().width()) << label->objectName().toStdString();
        }
        EXPECT_TRUE(dlg->rect().contains(place))
            << label->objectName().toStdString() << " passes the dialog's edge";
    }
    for (QWidget* w : dlg->findChildren<QWidget*>())
        if (w->parentWidget() == dlg) {
            EXPECT_TRUE(dlg->rect().contains(w->geometry())) << w->objectName().toStdString();
        }
}

// Thrown by the program end installed below, so that pressing Sair unwinds back into the test
// instead of ending the test process.
struct ProgramEnded {};

TEST(ErrorDialogGui, ADamagedFirmIndexIsReportedByItsProgramNameAndEveryTextFits) {
    test::Sandbox box;
    ui::QtKit kit;
    installKit(&kit);
    setErrorHandler(ERRORDIALOG);
    setProgramEnd([](int) { throw ProgramEnded{}; });
    fs::create_directories(box.work() / "Dbfs");
    writeFirmTable("Dbfs\\FIRM.DBF", FirmTableWidths{},
                   [] { appendFirm({.codi = "00001", .nome = "Alfa"}); });
    fs::resize_file(box.work() / "Dbfs" / "FIRM.CDX", 100); // its header cut short

    QString shown;
    test::whenShown(kDialog, [&](QDialog* dlg) {
        shown = dlg->findChild<QLabel*>(QStringLiteral("errorMessage"))->text();
        expectEveryTextFits(dlg);
        // Pressing Sair ends the program, which here throws ProgramEnded out of dbUseArea.
        dlg->findChild<QPushButton*>(QStringLiteral("errorButton0"))->click(); // &Sair
    });
    EXPECT_THROW(dbUseArea(true, "", "Dbfs\\FIRM", "FIRM"), ProgramEnded);
    EXPECT_TRUE(shown.contains(QStringLiteral("C:\\DYX\\DBFS\\FIRM.CDX"), Qt::CaseInsensitive))
        << shown.toStdString();
    const std::string log = test::readFile(box.work() / "Error.log");
    EXPECT_NE(log.find("C:\\DYX\\"), std::string::npos);
    EXPECT_EQ(log.find(box.base().string()), std::string::npos) << "no folder of this machine in the report";
    dbCloseAll();
}

// A message too long for the usual 44-pixel label must make the dialog grow past its 250 pixels
// and still cut nothing. The plain request is checked again afterwards with the same fit test.
TEST(ErrorDialogGui, ALongMessageMakesTheDialogTallerAndNothingIsCut) {
    ErrorDialogRequest r = request();
    r.message = "Erro DBFCDX/1012  Ficheiro danificado (número de registos 4294967295 maior que o ficheiro): "
                "C:\\DYX\\DADOS\\EMPRESAS\\2026\\PESSOAL\\ARQUIVO\\FUNCIONARIOS_ANTIGOS.DBF\r\n";
    int height = 0;
    test::whenShown(kDialog, [&](QDialog* dlg) {
        height = dlg->height();
        expectEveryTextFits(dlg);
    });
    ui::runErrorDialog(r, kDesktop);
    EXPECT_GT(height, 250);
    test::whenShown(kDialog, [&](QDialog* dlg) { expectEveryTextFits(dlg); });
    ui::runErrorDialog(request(), kDesktop);
}

// Two shown windows share one caption, and the kit lists it once. "Escondida" is never shown, so
// it must not be listed.
TEST(ErrorDialogGui, TheKitListsTheCaptionsOfVisibleWindowsOnce) {
    ui::QtKit kit;
    QWidget a, b, c, hidden;
    a.setWindowTitle(QStringLiteral("Cópias de segurança"));
    b.setWindowTitle(QStringLiteral("Cópias de segurança"));
    c.setWindowTitle(QStringLiteral("QuorDyx"));
    hidden.setWindowTitle(QStringLiteral("Escondida"));
    a.show();
    b.show();
    c.show();
    const auto captions = kit.windowCaptions();
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "Cópias de segurança"), 1);
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "QuorDyx"), 1);
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "Escondida"), 0);
}

} // namespace

// Index 1 is Defeito, because both raised errors can default but cannot retry, so the buttons are
// Sair and Defeito. raiseError returns after Defeito, and the RuntimeError thrown next leaves the
// slot. Three clicks give three reports, with the logic_error's at index 1. So the first click
// gives exactly one report, and the RuntimeError that follows its Defeito brings no second dialog.
TEST(ErrorDialogGui, AnErrorInAButtonIsReportedAndTheProgramGoesOnAfterDefeito) {
    test::Sandbox box; // the report goes to its folder's Error.log
    test::ScriptedKit kit;
    setErrorHandler(ERRORDIALOG);
    QPushButton writes(QStringLiteral("Gravar")), fails(QStringLiteral("Falhar"));
    int after = 0;
    QObject::connect(&writes, &QPushButton::clicked, [] {
        ErrorRecord rec;
        rec.genCode = gencode::kWrite;
        rec.subsystem = "DBFCDX";
        rec.description = "Erro de escrita";
        rec.canDefault = true;
        raiseError(rec); // "&Defeito": the operation gives up
        throw RuntimeError(rec);
    });
    QObject::connect(&fails, &QPushButton::clicked, [] { throw std::logic_error("estado impossível"); });
    writes.show();
    fails.show();

    kit.answerErrorDialog(1); // &Defeito, beside &Sair
    QTest::mouseClick(&writes, Qt::LeftButton);
    kit.answerErrorDialog(1);
    QTest::mouseClick(&fails, Qt::LeftButton);
    // Still running: the next click is handled as any other.
    QObject::connect(&writes, &QPushButton::pressed, [&] { ++after; });
    kit.answerErrorDialog(1);
    QTest::mouseClick(&writes, Qt::LeftButton);
    EXPECT_EQ(after, 1);

    const auto reports = kit.eventsOf("errordialog");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[1].errorDialog.message.find("estado impossível"), std::string::npos);
    // Removes the handler, so tests that run later do not inherit it.
    setErrorHandler(nullptr);
}
