/*
 * Tests the right-click edit menu that installEditMenu adds to a QLineEdit. It covers the enabling
 * rules of editMenuState, the items and their order, and what each item does to the field and the
 * clipboard. It also covers the value editing began with, and the right-click path: a handler set
 * with setEditRightClick replaces the menu, and otherwise the menu opens above the click. Each
 * check builds a new menu with createEditMenu after changing the field. The clipboard is shared by
 * the whole application, so tests that depend on it set it first.
 */
#include "ui/edit_menu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace dyx::ui;

namespace {

/// The items of a menu in order, a separator as "-".
std::vector<QString> itemTexts(const QMenu& menu) {
    std::vector<QString> texts;
    for (const QAction* action : menu.actions())
        texts.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

/// The enabled items, separators left out.
std::vector<QString> enabledItems(const QMenu& menu) {
    std::vector<QString> texts;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator() && action->isEnabled())
            texts.push_back(action->text());
    return texts;
}

// Matches the whole item text exactly; gives nullptr when no item has it.
QAction* item(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Owns the menu createEditMenu returns; a temporary one lasts to the end of its statement, so a
// menu whose action is triggered later is kept in a variable.
std::unique_ptr<QMenu> menuOf(QLineEdit& field) {
    return std::unique_ptr<QMenu>(createEditMenu(&field));
}

// The key code is the upper-case code point, which equals Qt's key value for letters, while the
// event text keeps the real character, so "xyz" goes in lower case.
void type(QWidget& w, const QString& text) {
    for (const QChar c : text) {
        const auto key = static_cast<int>(c.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&w, &press);
        QCoreApplication::sendEvent(&w, &release);
    }
}

// A null string clears the clipboard, leaving Paste disabled; any other string, even an empty one,
// is set as text.
void setClipboard(const QString& text) {
    if (text.isNull())
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setText(text);
}

using Items = std::vector<QString>;

} // namespace

TEST(EditMenuState, EnablingRules) {
    // unchanged means the text still equals the value editing began with. Per the table: Select
    // all is always on, Copy needs a selection, Cut and Erase need a selection in an editable
    // field, Paste needs clipboard text in an editable field, and Undo needs a changed editable
    // field.
    struct Case {
        bool readOnly, selection, clipboard, unchanged;
        EditMenuState expected; // undo, cut, copy, paste, erase, select all
    };
    const std::vector<Case> cases = {
        {true, true, true, true, {false, false, true, false, false, true}},
        {true, true, true, false, {false, false, true, false, false, true}},
        {true, false, true, false, {false, false, false, false, false, true}},
        {false, false, false, true, {false, false, false, false, false, true}},
        {false, false, true, true, {false, false, false, true, false, true}},
        {false, true, false, true, {false, true, true, false, true, true}},
        {false, true, true, false, {true, true, true, true, true, true}},
        {false, false, false, false, {true, false, false, false, false, true}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(editMenuState(c.readOnly, c.selection, c.clipboard, c.unchanged), c.expected)
            << "case " << i;
    }
}

TEST(EditMenu, ItemsInOrder) {
    QLineEdit field("texto");
    installEditMenu(&field);
    const auto menu = menuOf(field);
    EXPECT_EQ(itemTexts(*menu),
              (Items{"Desfazer", "-", "Cortar", "Copiar", "Colar", "Apagar", "-", "Seleccionar tudo"}));
}

TEST(EditMenu, ReadOnlyFieldOffersOnlyCopyAndSelectAll) {
    setClipboard("colado");
    QLineEdit field("só leitura");
    installEditMenu(&field);
    field.setReadOnly(true);
    field.setText("mudou"); // even a changed text cannot be undone in a read-only field
    field.setSelection(0, 3);
    // With a selection only Copy joins Select all; Undo, Cut, Paste and Erase stay off because the
    // field is read-only.
    EXPECT_EQ(enabledItems(*menuOf(field)), (Items{"Copiar", "Seleccionar tudo"}));
    field.deselect();
    EXPECT_EQ(enabledItems(*menuOf(field)), (Items{"Seleccionar tudo"}));
}

TEST(EditMenu, UndoRestoresTheValueEditingBeganWith) {
    setClipboard(QString());
    QLineEdit field("Lisboa");
    installEditMenu(&field);
    EXPECT_FALSE(item(*menuOf(field), "Desfazer")->isEnabled());

    // end(false) moves the cursor to the end without selecting, so the typed text is appended.
    field.end(false);
    type(field, "xyz");
    ASSERT_EQ(field.text(), "Lisboaxyz");
    auto menu = menuOf(field);
    QAction* undo = item(*menu, "Desfazer");
    ASSERT_TRUE(undo->isEnabled());
    // Undo returns to the start value, removing all three typed characters at once.
    undo->trigger();
    EXPECT_EQ(field.text(), "Lisboa");
    EXPECT_FALSE(item(*menuOf(field), "Desfazer")->isEnabled());

    // Typing back the same text is no change.
    field.setText("Porto");
    EXPECT_TRUE(item(*menuOf(field), "Desfazer")->isEnabled());
    // Undo is off again because the text equals the start value, though it changed twice on the
    // way.
    field.setText("Lisboa");
    EXPECT_FALSE(item(*menuOf(field), "Desfazer")->isEnabled());
}

TEST(EditMenu, EditingBeginsWhenTheFieldGainsTheFocus) {
    QLineEdit field("antes");
    installEditMenu(&field);
    field.setText("depois"); // the dialog reloads the field while it is elsewhere
    // A focus-in by tab starts a new edit with the current text as its start value.
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &tabbedIn);
    EXPECT_EQ(editStartValue(&field), "depois");

    // Back from a pop-up (the menu itself) the edit goes on.
    field.setText("colado");
    // PopupFocusReason keeps the start value, since the menu's own pop-up takes the focus and
    // gives it back mid-edit.
    QFocusEvent backFromPopup(QEvent::FocusIn, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(&field, &backFromPopup);
    EXPECT_EQ(editStartValue(&field), "depois");
}

TEST(EditMenu, PasteFollowsTheClipboard) {
    QLineEdit field("ab");
    installEditMenu(&field);
    setClipboard(QString());
    EXPECT_FALSE(item(*menuOf(field), "Colar")->isEnabled());
    setClipboard("XY");
    auto menu = menuOf(field);
    QAction* paste = item(*menu, "Colar");
    ASSERT_TRUE(paste->isEnabled());
    // The cursor sits between a and b, so pasting XY there gives aXYb.
    field.setCursorPosition(1);
    paste->trigger();
    EXPECT_EQ(field.text(), "aXYb");
}

TEST(EditMenu, CutDeleteAndSelectAllActOnTheField) {
    setClipboard(QString());
    QLineEdit field("um dois três");
    installEditMenu(&field);

    // setSelection takes a start and a length: 0, 3 selects "um ", which Cut removes and puts on
    // the clipboard.
    field.setSelection(0, 3);
    item(*menuOf(field), "Cortar")->trigger();
    EXPECT_EQ(field.text(), "dois três");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "um ");

    // In "dois três", start 4 and length 5 cover " três", leaving "dois".
    field.setSelection(4, 5);
    item(*menuOf(field), "Apagar")->trigger();
    EXPECT_EQ(field.text(), "dois");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "um "); // deleting leaves the clipboard alone

    item(*menuOf(field), "Seleccionar tudo")->trigger();
    EXPECT_EQ(field.selectedText(), "dois");
}

// A shown, active window with two fields; the other field takes the focus first, so each right
// click has to move it to field_. Events are processed after showing and after setFocus so
// activation and focus have settled.
class EditMenuRightClick : public ::testing::Test {
protected:
    void SetUp() override {
        window_.setObjectName("window");
        auto* layout = new QVBoxLayout(&window_);
        other_ = new QLineEdit("outro", &window_);
        field_ = new QLineEdit("Lisboa", &window_);
        layout->addWidget(other_);
        layout->addWidget(field_);
        window_.setGeometry(200, 200, 300, 120);
        window_.show();
        window_.activateWindow();
        QCoreApplication::processEvents();
        other_->setFocus();
        QCoreApplication::processEvents();
        installEditMenu(field_);
    }

    /// What a right click put on the screen, seen while it was up.
    struct Shown {
        bool menu = false;
        QString name;
        QPoint at;
        Items enabled;
        bool fieldFocused = false;
        int selectionStart = -1;
    };

    /// Right-clicks the field; a menu that comes up is noted and closed, so a wrong menu
    /// fails the test instead of waiting for a user.
    Shown rightClick(QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        Shown shown;
        // Looks on each pass of the event loop: giving the field the focus runs the loop
        // once before the menu exists.
        QTimer watch;
        // A zero-interval timer fires on each pass of the event loop; the first visible QMenu
        // among the top-level widgets is recorded, the timer stopped so nothing overwrites it, and
        // the menu closed.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* popup = qobject_cast<QMenu*>(w);
                if (popup == nullptr || !popup->isVisible())
                    continue;
                watch.stop();
                shown = {true,
                         popup->objectName(),
                         popup->pos(),
                         enabledItems(*popup),
                         QApplication::focusWidget() == field_,
                         field_->selectionStart()};
                popup->close();
            }
        });
        watch.start(0);
        // The event carries the click both relative to the field and in screen coordinates; the
        // processEvents after it gives the watch a pass in case the menu came up without blocking.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, field_->mapToGlobal(at), keys);
        QCoreApplication::sendEvent(field_, &event);
        QCoreApplication::processEvents();
        // menu stays false when nothing appeared, which is how a handler that replaced the menu
        // shows up.
        return shown;
    }

    QWidget window_;
    QLineEdit* other_ = nullptr;
    QLineEdit* field_ = nullptr;
};

TEST_F(EditMenuRightClick, OwnHandlerReplacesTheMenu) {
    ASSERT_TRUE(window_.isActiveWindow()) << "the offscreen platform did not activate the window";
    struct Call {
        int row, column;
        Qt::KeyboardModifiers keys;
    };
    std::vector<Call> calls;
    // The click at x 12, y 5 arrives as row 5, column 12, with the modifier keys passed through.
    setEditRightClick(field_, [&](int row, int column, Qt::KeyboardModifiers keys) {
        calls.push_back({row, column, keys});
    });
    const Shown shown = rightClick({12, 5}, Qt::ShiftModifier);
    EXPECT_FALSE(shown.menu);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].row, 5);
    EXPECT_EQ(calls[0].column, 12);
    EXPECT_EQ(calls[0].keys, Qt::ShiftModifier);
    EXPECT_TRUE(field_->hasFocus()); // the click gave the field the focus first

    // An empty function removes the handler; the count staying at 1 shows it is not called again.
    setEditRightClick(field_, {}); // without a handler the menu is back
    EXPECT_TRUE(rightClick({12, 5}).menu);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(EditMenuRightClick, MenuOpensSixtyPixelsAboveTheClick) {
    ASSERT_TRUE(window_.isActiveWindow()) << "the offscreen platform did not activate the window";
    setClipboard(QString());
    field_->setSelection(1, 3);
    const Shown shown = rightClick({30, 15});
    ASSERT_TRUE(shown.menu);
    EXPECT_EQ(shown.name, "editMenu");
    // The menu's top-left is the click moved 60 pixels up: (30, 15) in the field becomes (30,
    // -45), then mapped to the screen.
    EXPECT_EQ(shown.at, field_->mapToGlobal(QPoint(30, 15 - 60)));
    // Undo is off because the text is unchanged, and Paste is off because the clipboard is clear.
    EXPECT_EQ(shown.enabled, (Items{"Cortar", "Copiar", "Apagar", "Seleccionar tudo"}));
    EXPECT_TRUE(shown.fieldFocused);
    EXPECT_EQ(shown.selectionStart, 1); // the selection the click was on survives the focus change
}
