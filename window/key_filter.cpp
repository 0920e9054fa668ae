#include "window/key_filter.h"

#include "window/flight_keys.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace {

// The widget that takes the keys sent to widget: a completer's list of proposals hands them to its entry.
QWidget* key_taker(QWidget* widget) {
    while (widget->focusProxy())
        widget = widget->focusProxy();
    return widget;
}

bool is_text_entry(const QWidget* widget) {
    if (auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    // An editable combo box (the port entry) keeps the focus itself and hands the keys to its line edit.
    if (auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

bool is_return_key(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool is_arrow_key(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// Where a key already means something: typing in a text field, moving a slider (a parameter being set) with
// the arrows, the menu bar's own keys.
bool takes_the_key_itself(const QWidget* taker, int key) {
    return is_text_entry(taker) || qobject_cast<const QMenuBar*>(taker) ||
           (is_arrow_key(key) && qobject_cast<const QAbstractSlider*>(taker));
}

} // namespace

// A time stamp of 0 is no time at all: events made up inside the program carry it.
bool KeyPresses::is_physical_press(int key, quint64 timestamp, bool auto_repeat) const {
    return !auto_repeat && (timestamp == 0 || last_release.value(key) != timestamp);
}

void KeyPresses::released(int key, quint64 timestamp) {
    last_release.insert(key, timestamp);
}

KeyFilter::KeyFilter(QWidget* main_window, std::function<void()> on_space_press, QObject* parent)
    : QObject(parent), main_window(main_window), on_space_press(std::move(on_space_press)) {
    connect(qApp, &QApplication::focusChanged, this, &KeyFilter::keep_focus_in_window);
}

void KeyFilter::set_flight_keys(std::function<bool()> may_fly) {
    flight_buttons.clear();
    for (const FlightKey& flight_key : flight_keys())
        flight_buttons.insert(flight_key.key, flight_key.button_key);
    keys_may_fly = std::move(may_fly);
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::EnabledChange && focus_lent_by && watched == focus_lent_by)
        give_focus_back(focus_lent_by);
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease)
        presses.released(key->key(), key->timestamp());
    if (key->key() == Qt::Key_Space)
        return filter_space_key(widget, key);
    if (is_return_key(key->key()))
        return press_focused_button(widget, key);
    if (const auto button_key = flight_buttons.constFind(key->key()); button_key != flight_buttons.cend())
        return press_flight_button(widget, key, *button_key);
    return false;
}

bool KeyFilter::filter_space_key(QWidget* widget, QKeyEvent* key) {
    const bool press = key->type() == QEvent::KeyPress;
    if (press && continues_key_journey(widget, key))
        return true; // it counted where it began
    QWidget* taker = key_taker(widget);
    const bool text_entry = is_text_entry(taker);
    if (text_entry && taker->window() != main_window)
        return false;
    if (press && !key->isAutoRepeat())
        on_space_press();
    return !text_entry;
}

// A key press that the widget with the focus leaves unused (Ctrl+Space in an entry) goes on to its parent, then
// to the parent's parent, and this filter sees it at each of them: the same event, one level up every time.
bool KeyFilter::continues_key_journey(QWidget* widget, const QKeyEvent* key) {
    const bool continues = key == last_key_stop.event && key->timestamp() == last_key_stop.timestamp &&
                           last_key_stop.widget && last_key_stop.widget->parentWidget() == widget;
    if (!last_key_stop.event)
        QTimer::singleShot(0, this, [this] { last_key_stop = {}; }); // the journey has ended by then
    last_key_stop = {key, key->timestamp(), widget};
    return continues;
}

// The space key being the stop, Return and Enter press the focused button of the main window. Boxes and
// dialogs keep their own rule for them.
bool KeyFilter::press_focused_button(QWidget* widget, QKeyEvent* key) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button || button->window() != main_window)
        return false;
    if (key->type() == QEvent::KeyPress && is_physical_press(key))
        button->click();
    return true;
}

// A flight key that may not fly goes on as an ordinary key (an arrow moves through the list box in Coding
// mode). One that may is used up even when it presses nothing: a held key's repeats, a disabled button.
// The focus decides, not the widget the key has reached: an arrow that an entry leaves unused travels on
// to the entry's parents.
bool KeyFilter::press_flight_button(QWidget* widget, const QKeyEvent* key, const QString& button_key) {
    if (key->type() != QEvent::KeyPress || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QWidget* focus = QApplication::focusWidget();
    QWidget* taker = focus ? key_taker(focus) : widget;
    const bool in_main_window = widget->window() == main_window && taker->window() == main_window;
    if (!in_main_window || takes_the_key_itself(taker, key->key()) || !keys_may_fly())
        return false;
    if (is_physical_press(key))
        emit flight_key_pressed(button_key);
    return true;
}

bool KeyFilter::is_physical_press(const QKeyEvent* key) const {
    return presses.is_physical_press(key->key(), key->timestamp(), key->isAutoRepeat());
}

// Qt hands the focus of a widget being disabled on to the next one in the Tab order: the log, an entry. The
// window takes it instead.
void KeyFilter::keep_focus_in_window(QWidget* old_focus, QWidget* new_focus) {
    if (!old_focus || old_focus->isEnabled() || old_focus->window() != main_window || new_focus == main_window)
        return;
    if (new_focus && new_focus->window() != main_window)
        return;
    focus_lent_by = qobject_cast<QAbstractButton*>(old_focus);
    main_window->setFocus(Qt::OtherFocusReason);
}

// Enabled again, the button takes its focus back from the window, unless the operator has put it elsewhere.
void KeyFilter::give_focus_back(QAbstractButton* button) {
    if (!button->isEnabled())
        return; // being disabled: the window has just taken the focus
    focus_lent_by = nullptr;
    if (main_window->focusWidget() == main_window)
        button->setFocus(Qt::OtherFocusReason);
}
