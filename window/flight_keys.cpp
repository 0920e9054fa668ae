/*
 * Keeps one table of keys and the buttons they press, from which the help text is built, while the
 * spoken names take single entries of it. The table holds text keys, not labels, so the language
 * is chosen by the TextTable given at each call.
 */
#include "window/flight_keys.h"

#include <qnamespace.h>

using namespace Qt::StringLiterals;

const QList<FlightKey>& flight_keys() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid; its order is that of the help's rows.
    static const QList<FlightKey> keys = {
        {Qt::Key_Up, u"forward"_s, u"↑"_s},  {Qt::Key_Down, u"back"_s, u"↓"_s}, {Qt::Key_Left, u"left"_s, u"←"_s},
        {Qt::Key_Right, u"right"_s, u"→"_s}, {Qt::Key_W, u"up"_s, u"W"_s},      {Qt::Key_S, u"down"_s, u"S"_s},
        {Qt::Key_A, u"ccw"_s, u"A"_s},       {Qt::Key_D, u"cw"_s, u"D"_s},      {Qt::Key_T, u"takeoff"_s, u"T"_s},
        {Qt::Key_L, u"land"_s, u"L"_s},      {Qt::Key_H, u"hover"_s, u"H"_s},
    };
    return keys;
}

QString spoken_key_name(const FlightKey& key, const TextTable& d) {
    switch (key.key) {
    case Qt::Key_Up:
        return d[u"a_k_up"_s];
    case Qt::Key_Down:
        return d[u"a_k_down"_s];
    case Qt::Key_Left:
        return d[u"a_k_left"_s];
    case Qt::Key_Right:
        return d[u"a_k_right"_s];
    // W is spoken as "W"; a key printed as a sign needs a case of its own.
    default:
        return key.name;
    }
}

QString spoken_with_key(const TextTable& d, const QString& button, const QString& key) {
    return d[u"a_key"_s].arg(button, key);
}

// A table, so that the buttons' names line up whatever the width of the keys' signs in the box's font.
QString flight_keys_help(const TextTable& d) {
    QString rows;
    for (const FlightKey& key : flight_keys())
        rows += u"<tr><td align=\"center\"><b>%1</b></td><td>%2</td></tr>"_s.arg(key.name.toHtmlEscaped(),
                                                                                 d[key.button_key].toHtmlEscaped());
    // Kept by hand: a button that gains a key in flight_keys() has to leave this list.
    QStringList keyless;
    for (const QString& button : {u"start"_s, u"stop"_s, u"headless"_s, u"battery"_s, u"led"_s, u"gyro"_s, u"bind"_s})
        keyless.append(d[button]);
    // The rows are markup already, with their texts escaped, so they alone go in unescaped.
    return u"<p>%1</p><table cellspacing=\"0\" cellpadding=\"3\">%2</table><p>%3</p><p>%4</p>"_s.arg(
        d[u"keys_intro"_s].toHtmlEscaped(), rows, d[u"keys_stop"_s].toHtmlEscaped(),
        d[u"keys_none"_s].arg(keyless.join(u", "_s)).toHtmlEscaped());
}
