#pragma once

#include "i18n/language_table.h"

#include <QList>
#include <QString>

// A key that flies in RC mode: it presses one button of the control pad.
struct FlightKey {
    int key;            // Qt::Key
    QString button_key; // the text key of the button's label, "forward"
    QString name;       // the key as printed on the keyboard, "↑"
};

// The arrows fly forward, back, left and right; W and S up and down; A and D turn; T takes off, L lands and
// H hovers.
const QList<FlightKey>& flight_keys();

// The key as a screen reader should say it in the language of d: the arrows in words ("Up arrow"), letters as
// they are.
QString spoken_key_name(const FlightKey& key, const TextTable& d);

// A button's spoken name with its key: "Up, key W".
QString spoken_with_key(const TextTable& d, const QString& button, const QString& key);

// The keys and what they press, in the language of d, as rich text: a table of two columns between the
// introduction and the emergency stop's line; for Help.
QString flight_keys_help(const TextTable& d);
