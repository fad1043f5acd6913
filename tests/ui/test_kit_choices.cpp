// The Qt kit's list choice, and its file dialog given a filter list written the Windows way.
#include "support/kit.h"
#include "tests/common/modal_catcher.h"
#include "ui/qt_kit.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

using namespace dyx;

namespace {

using test::whenShown;

// Installs the fixture's kit before each test; the kit lives as long as the fixture does.
class KitChoices : public ::testing::Test {
protected:
    void SetUp() override { installKit(&kit); }
    ui::QtKit kit;
};

// The window rect is top, left, bottom, right in pixels, so {282, 318, 486, 705} gives x 318, y
// 282 and a 387 by 204 window. The control places are top, left, width, height in units that are
// doubled on screen, so the list's {32, 3, 188, 55} becomes QRect(6, 64, 376, 110).
ListChoiceRequest folders() {
    ListChoiceRequest r;
    r.caption = "Seleccione a pasta";
    r.text = "Primeira linha.\r\n\r\nSegunda:";
    r.textPlace = {3, 4, 188, 28};
    r.items = {"C:\\Um", "C:\\Dois", "C:\\Tres"};
    r.list = {32, 3, 188, 55};
    r.button = {"O&k", {89, 88, 20, 10}, false};
    r.rect = {282, 318, 486, 705};
    return r;
}

} // namespace

TEST_F(KitChoices, ListChoiceTakesTheSelectedEntryWithItsButtonOrNoneWhenClosed) {
    struct Case {
        const char* name;
        std::function<void(QDialog*, QListWidget*, QPushButton*)> act;
        int expected;
    };
    // The list opens on row 0. Ok answers the current row, while closing or rejecting the dialog
    // answers -1.
    const Case cases[] = {
        {"first entry, as it opens", [](QDialog*, QListWidget*, QPushButton* ok) { ok->click(); }, 0},
        {"another entry",
         [](QDialog*, QListWidget* list, QPushButton* ok) {
             list->setCurrentRow(2);
             ok->click();
         },
         2},
        {"closed", [](QDialog* dlg, QListWidget*, QPushButton*) { dlg->close(); }, -1},
        {"escape", [](QDialog* dlg, QListWidget*, QPushButton*) { dlg->reject(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whenShown("listChoice", [&](QDialog* dlg) {
            auto* list = dlg->findChild<QListWidget*>(QStringLiteral("choiceList"));
            auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("okButton"));
            ASSERT_NE(list, nullptr);
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(list->currentRow(), 0);
            c.act(dlg, list, ok);
        });
        EXPECT_EQ(kit.chooseFromList(folders()), c.expected);
    }
}

TEST_F(KitChoices, ListChoiceShowsItsTextsAtTwiceTheirUnitsWithoutHelpButton) {
    whenShown("listChoice", [](QDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Seleccione a pasta"));
        EXPECT_EQ(dlg->geometry(), QRect(318, 282, 387, 204));
        EXPECT_FALSE(dlg->windowFlags() & Qt::WindowContextHelpButtonHint);
        auto* text = dlg->findChild<QLabel*>(QStringLiteral("listText"));
        ASSERT_NE(text, nullptr);
        // The CRLF pairs in the text become plain line feeds.
        EXPECT_EQ(text->text(), QStringLiteral("Primeira linha.\n\nSegunda:"));
        EXPECT_EQ(text->geometry(), QRect(8, 6, 376, 56));
        auto* list = dlg->findChild<QListWidget*>(QStringLiteral("choiceList"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->geometry(), QRect(6, 64, 376, 110));
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        EXPECT_EQ(items, (QStringList{"C:\\Um", "C:\\Dois", "C:\\Tres"}));
        auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("okButton"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("O&k"));
        EXPECT_EQ(ok->accessibleName(), QStringLiteral("Ok"));
        EXPECT_EQ(ok->geometry(), QRect(176, 178, 40, 20));
    });
    kit.chooseFromList(folders());
}

TEST_F(KitChoices, FileFiltersWrittenTheWindowsWayBecomeDescriptionsWithAnyCasePatterns) {
    struct Case {
        const char* filter;
        QStringList expected;
        bool detailsHidden;
    };
    // A filter containing | is read as description and pattern pairs, with a trailing | ending the
    // list. Each letter of a pattern becomes a two-case bracket, *.* becomes *, and patterns split
    // by ; are joined with spaces, with the details hidden. A filter with no | is used as it
    // stands.
    const Case cases[] = {
        {"Localizar o ficheiro DYX6.DBF | DYX6.DBF | Todos os ficheiros | *.*|",
         {"Localizar o ficheiro DYX6.DBF ([dD][yY][xX]6.[dD][bB][fF])", "Todos os ficheiros (*)"},
         true},
        {"Tabelas|*.dbf;*.cdx|", {"Tabelas (*.[dD][bB][fF] *.[cC][dD][xX])"}, true},
        {"Tabelas (*.dbf)", {"Tabelas (*.dbf)"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        whenShown("filePicker", [&](QDialog* box) {
            auto* files = box->findChild<QFileDialog*>();
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(files->nameFilters(), c.expected);
            EXPECT_EQ(files->testOption(QFileDialog::HideNameFilterDetails), c.detailsHidden);
        });
        // The handler picks no file, so an empty path is expected back.
        EXPECT_EQ(kit.chooseFile(FileRequest{"Ficheiro", c.filter, ""}), "");
    }
}
