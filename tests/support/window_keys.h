#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Shows the window and gives the focus to the named widget, so keys go where the window system sends them.
inline void focus(QWidget* window, QWidget* target) {
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    target->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
}

// A key pressed and let go as the window system delivers it: into the window, which hands it to the focus.
inline void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), key, modifiers);
}
