#pragma once

#include <QString>
#include <QWidget>

// What a screen reader says for a widget and the changes it announces.

// The widget's accessible name; listeners hear of it only when it changes (a label's text that ticks, the
// countdown, speaks through its name at the moments chosen, not at every tick).
void set_spoken_name(QWidget* widget, const QString& name);
void set_spoken_description(QWidget* widget, const QString& description);

// Something the operator must hear now, while the focus stays where it is: the window's news line says it.
// Screen readers ignore name changes of what does not have the focus, and with Qt 6.4 on the accessibility bus
// an alert event is not passed on; Orca presents a notification that shows.
void tell(QWidget* widget, const QString& text);

// As tell(), said at the widget where it happened too: the text becomes the widget's description and an alert
// goes out for it, for the readers that follow those.
void announce(QWidget* widget, const QString& text);

// A window's news: each text told becomes a notification of its own ("news_line"), not drawn, not reached by
// Tab, that tells the readers it shows and then stays unchanged, since a reader that falls behind reads an object's
// name when it gets to the event, and passes over an object's earlier events. The texts told in one pass of the event
// loop are said together, one after the other, so that the later ones do not cut the earlier ones short (a reader
// interrupts itself for each new notification).
class NewsLine : public QWidget {
public:
    explicit NewsLine(QWidget* window);

    void tell(const QString& text);

    static NewsLine* of(QWidget* window);

private:
    void say_gathered();

    QStringList gathered;
    QList<QWidget*> lines; // the last ones said, the oldest first
};
