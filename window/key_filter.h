#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

// The keys of the whole program. The space key is the emergency stop everywhere, whatever the modifiers:
// it presses no button, triggers no menu entry and does not wait for an open box; a text entry of the main
// window types the space as well, and a text field of a dialog (a file name being typed) only types it.
// Return and Enter press the focused button of the main window. The flight keys press their buttons while
// they may fly: not in a text field, a dialog or the menu bar, not with a modifier, once per press; the
// arrows stay with a slider that has the focus.
class KeyFilter : public QObject {
    Q_OBJECT

public:
    KeyFilter(QWidget* main_window, std::function<void()> on_space_press, QObject* parent = nullptr);

    // buttons: the button each flight key presses; may_fly: whether the flight keys act now.
    void set_flight_keys(QHash<int, QAbstractButton*> buttons, std::function<bool()> may_fly);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool filter_space_key(QWidget* widget, QKeyEvent* key);
    bool continues_key_journey(QWidget* widget, const QKeyEvent* key);
    bool press_focused_button(QWidget* widget, QKeyEvent* key);
    bool press_flight_button(QWidget* widget, const QKeyEvent* key, QAbstractButton* button);

    QWidget* main_window;
    std::function<void()> on_space_press;
    QHash<int, QAbstractButton*> flight_buttons;
    std::function<bool()> keys_may_fly;

    // Where the filter last saw a key press, to tell a press that travels on to the parents from a new one.
    struct KeyStop {
        const QKeyEvent* event = nullptr;
        quint64 timestamp = 0;
        QPointer<QWidget> widget;
    };
    KeyStop last_key_stop;
};
