#include "window/key_filter.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool is_text_entry(QObject* object) {
    if (auto* line = qobject_cast<QLineEdit*>(object))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(object))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(object))
        return !plain->isReadOnly();
    return qobject_cast<QAbstractSpinBox*>(object) != nullptr;
}

} // namespace

KeyFilter::KeyFilter(std::function<void()> on_space_press, QObject* parent)
    : QObject(parent), on_space_press(std::move(on_space_press)) {}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space)
        return false;
    const bool text_entry = is_text_entry(watched);
    if (type == QEvent::KeyPress && !key->isAutoRepeat())
        on_space_press();
    return !text_entry;
}
