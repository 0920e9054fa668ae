/*
 * Gives widgets their accessible texts and passes news to screen readers. announce() marks the
 * widget itself and then calls tell(), which hands the text to the news line of the widget's
 * window. That line gathers texts until a zero timer fires, then says them through one new hidden
 * child, which the factory here gives the notification role.
 */
#include "window/announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Enough for a reader that falls behind by a few announcements.
constexpr qsizetype lines_kept = 8;

class SaidLine : public QWidget {
public:
    using QWidget::QWidget;
};

// Null for other objects leaves them to Qt's other factories.
QAccessibleInterface* news_line_face(const QString&, QObject* object) {
    auto* line = dynamic_cast<SaidLine*>(object);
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
    setObjectName(u"news"_s);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    show();
}

// The name must match the one the constructor sets, or each call would add another line.
NewsLine* NewsLine::of(QWidget* window) {
    if (auto* line = window->findChild<NewsLine*>(u"news"_s, Qt::FindDirectChildrenOnly))
        return line;
    return new NewsLine(window);
}

void NewsLine::tell(const QString& text) {
    if (text.isEmpty())
        return;
    // Only the first text of a batch starts the timer; say_gathered() empties the list, so the
    // next text starts it anew.
    if (gathered.isEmpty())
        QTimer::singleShot(0, this, &NewsLine::say_gathered);
    gathered.append(text);
}

// A notification is presented when it shows. The line says so itself and stays hidden: shown, it would tell the
// bus a second time, and be said twice.
void NewsLine::say_gathered() {
    auto* line = new SaidLine(this);
    line->setObjectName(u"news_line"_s);
    line->setFocusPolicy(Qt::NoFocus);
    line->setGeometry(0, 0, 0, 0);
    // Set before the event goes out, since the name is what gets read: "Saved" and "Landed" become
    // "Saved. Landed".
    line->setAccessibleName(gathered.join(u". "_s));
    gathered.clear();
    lines.append(line);
    // The ninth line pushes out the oldest.
    if (lines.size() > lines_kept)
        delete lines.takeFirst();
    line->hide();
    QAccessibleEvent shown(line, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
