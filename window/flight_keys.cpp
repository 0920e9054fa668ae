#include "window/flight_keys.h"

#include <qnamespace.h>

using namespace Qt::StringLiterals;

const QList<FlightKey>& flight_keys() {
    static const QList<FlightKey> keys = {
        {Qt::Key_Up, u"forward"_s, u"↑"_s},  {Qt::Key_Down, u"back"_s, u"↓"_s}, {Qt::Key_Left, u"left"_s, u"←"_s},
        {Qt::Key_Right, u"right"_s, u"→"_s}, {Qt::Key_W, u"up"_s, u"W"_s},      {Qt::Key_S, u"down"_s, u"S"_s},
        {Qt::Key_A, u"ccw"_s, u"A"_s},       {Qt::Key_D, u"cw"_s, u"D"_s},      {Qt::Key_T, u"takeoff"_s, u"T"_s},
        {Qt::Key_L, u"land"_s, u"L"_s},      {Qt::Key_H, u"hover"_s, u"H"_s},
    };
    return keys;
}

QString flight_keys_help(const TextTable& d) {
    QStringList lines{d[u"keys_intro"_s]};
    for (const FlightKey& key : flight_keys())
        lines.append(key.name + u"   "_s + d[key.button_key]);
    lines.append(QString());
    lines.append(d[u"keys_stop"_s]);
    return lines.join(u'\n');
}
