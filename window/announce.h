#pragma once

#include <QString>

class QWidget;

// What a screen reader says for a widget and the changes it announces.

// The widget's accessible name; listeners hear of it only when it changes (a label's text that ticks, the
// countdown, speaks through its name at the moments chosen, not at every tick).
void set_spoken_name(QWidget* widget, const QString& name);
void set_spoken_description(QWidget* widget, const QString& description);

// Something the operator must hear now, said at the widget where it happened: the text becomes the widget's
// description and an alert goes out for it.
void announce(QWidget* widget, const QString& text);
