#include "window/announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QAccessibleInterface* news_line_face(const QString&, QObject* object) {
    auto* line = dynamic_cast<NewsLine*>(object);
    return line ? new QAccessibleWidget(line, QAccessible::Notification) : nullptr;
}

void install_news_line_face() {
    static const bool installed = [] {
        QAccessible::installFactory(news_line_face);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void set_spoken_name(QWidget* widget, const QString& name) {
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void set_spoken_description(QWidget* widget, const QString& description) {
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

void tell(QWidget* widget, const QString& text) {
    NewsLine::of(widget->window())->tell(text);
}

void announce(QWidget* widget, const QString& text) {
    widget->setAccessibleDescription(text);
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    tell(widget, text);
}

NewsLine::NewsLine(QWidget* window) : QWidget(window) {
    install_news_line_face();
    setObjectName(u"news_line"_s);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    show();
}

NewsLine* NewsLine::of(QWidget* window) {
    if (auto* line = window->findChild<NewsLine*>(u"news_line"_s, Qt::FindDirectChildrenOnly))
        return line;
    return new NewsLine(window);
}

void NewsLine::tell(const QString& text) {
    if (text.isEmpty())
        return;
    if (gathered.isEmpty())
        QTimer::singleShot(0, this, &NewsLine::say_gathered);
    gathered.append(text);
}

// A notification is presented when it shows; the line stays shown, so it says it has shown again.
void NewsLine::say_gathered() {
    QString text = gathered.join(u". "_s);
    gathered.clear();
    setAccessibleName(text);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
