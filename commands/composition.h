#pragma once

#include "i18n/language_table.h"

#include <QString>

// What a button press turns into.
struct Composition {
    QString cmd;             // the text sent to the controller, or INTERNAL_DELAY for a pause
    double wait = 0;         // seconds between sending and reading the answer
    bool show_timer = false; // whether RC mode counts the wait down on the big timer
    QString btn_disp;        // the description: the table's text for the action, else the action in capitals
    QString log_desc;        // the list line without its number
};

// Composes one press: action is the button's action text ("up", "off", "speed 2", "hover", ...), is_move
// marks the eight movements, delay is the button's declared delay, p the lever value, t the time in ms.
Composition compose_command(const QString& action, bool is_move, double delay, int p, int t, const TextTable& d);
