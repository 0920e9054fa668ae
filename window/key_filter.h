#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

// The keys of the whole program. The space key is the emergency stop everywhere, whatever the modifiers:
// it presses no button, triggers no menu entry and does not wait for an open box; a text entry of the main
// window types the space as well, and a text field of a dialog (a file name being typed) only types it.
// Return and Enter press the focused button of the main window.
class KeyFilter : public QObject {
    Q_OBJECT

public:
    KeyFilter(QWidget* main_window, std::function<void()> on_space_press, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool filter_space_key(QWidget* widget, QKeyEvent* key);
    bool continues_key_journey(QWidget* widget, const QKeyEvent* key);
    bool press_focused_button(QWidget* widget, QKeyEvent* key);

    QWidget* main_window;
    std::function<void()> on_space_press;

    // Where the filter last saw a key press, to tell a press that travels on to the parents from a new one.
    struct KeyStop {
        const QKeyEvent* event = nullptr;
        quint64 timestamp = 0;
        QPointer<QWidget> widget;
    };
    KeyStop last_key_stop;
};
