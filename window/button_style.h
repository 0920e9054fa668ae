#pragma once

#include <QString>

class QPushButton;

// A button's colours and relief. They are kept as properties of the button ("background", "foreground",
// "relief", "border"), from which its style sheet is built, so they can also be read back.
void set_button_look(QPushButton* button, const QString& background, const QString& foreground = {},
                     const QString& relief = {}, int border = 0);
void set_button_background(QPushButton* button, const QString& background);
void set_button_colors(QPushButton* button, const QString& background, const QString& foreground);
void set_button_relief(QPushButton* button, const QString& relief);
// How the button looks while it is off, where the grey label of the other buttons would not read on its colour
// ("disabled_background", "disabled_foreground").
void set_button_disabled_colors(QPushButton* button, const QString& background, const QString& foreground);
// A held button ("held") looks off and its presses do nothing, yet it stays on and keeps the keyboard focus: the
// button just pressed, while the command it sent flies, so that a screen reader stays on it.
void set_button_held(QPushButton* button, bool held);
bool button_is_held(const QPushButton* button);
