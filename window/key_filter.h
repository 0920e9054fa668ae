#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

// Tells a key's physical press from the presses the window system makes up while the key is held down: they
// come marked as repeats or, from some X servers, as a release and a press with the same time stamp.
class KeyPresses {
public:
    // False for a press that only repeats the key held down.
    bool is_physical_press(int key, quint64 timestamp, bool auto_repeat) const;
    void released(int key, quint64 timestamp);

private:
    QHash<int, quint64> last_release; // key -> time stamp of its last release
};

// The keys of the whole program. The space key is the emergency stop everywhere, whatever the modifiers:
// it presses no button, triggers no menu entry and does not wait for an open box; a text entry of the main
// window types the space as well, and a text field of a dialog (a file name being typed) only types it.
// Return and Enter press the focused button of the main window. The flight keys press their buttons while
// they may fly: not in a text field, a dialog or the menu bar, not with a modifier; the arrows stay with a
// slider that has the focus. These keys press a button once per physical press, however long they are held.
//
// A widget of the main window that is disabled while it has the focus leaves it to the window, where the
// flight keys fly, not to the next widget in the Tab order; a button gets it back once enabled again, unless
// the operator has put the focus elsewhere meanwhile.
class KeyFilter : public QObject {
    Q_OBJECT

public:
    KeyFilter(QWidget* main_window, std::function<void()> on_space_press, QObject* parent = nullptr);

    // The flight keys (flight_keys()) act while may_fly says so: flight_key_pressed tells which button to press.
    void set_flight_keys(std::function<bool()> may_fly);

signals:
    // A flight key's physical press while the keys may fly: button_key is the text key of its button's label.
    void flight_key_pressed(const QString& button_key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool filter_space_key(QWidget* widget, QKeyEvent* key);
    bool continues_key_journey(QWidget* widget, const QKeyEvent* key);
    bool press_focused_button(QWidget* widget, QKeyEvent* key);
    bool press_flight_button(QWidget* widget, const QKeyEvent* key, const QString& button_key);
    bool is_physical_press(const QKeyEvent* key) const;
    void keep_focus_in_window(QWidget* old_focus, QWidget* new_focus);
    void give_focus_back(QAbstractButton* button);

    QWidget* main_window;
    std::function<void()> on_space_press;
    QHash<int, QString> flight_buttons; // key -> the text key of the button it presses
    std::function<bool()> keys_may_fly;

    // Where the filter last saw a key press, to tell a press that travels on to the parents from a new one.
    struct KeyStop {
        const QKeyEvent* event = nullptr;
        quint64 timestamp = 0;
        QPointer<QWidget> widget;
    };
    KeyStop last_key_stop;
    KeyPresses presses;
    QPointer<QAbstractButton> focus_lent_by; // the disabled button whose focus the window holds
};
