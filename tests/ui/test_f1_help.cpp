/*
 * Sends F1 and then 'a' to a shown line edit: the help callback must run once and the text must
 * become "a".
 */
#include "ui/f1_help.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace dyx::ui;

TEST(F1Help, F1InAnyFieldCallsHelpOnceAndOtherKeysPass) {
    int calls = 0;
    installF1Help([&] { ++calls; });
    QLineEdit field;
    field.show();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&field, &f1);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&field, &a);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(field.text(), "a");
    // The installed callback refers to the local counter, so an empty one is installed before the
    // counter goes out of scope.
    installF1Help({});
}
