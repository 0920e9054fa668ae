/*
 * Turns one button press into everything the caller needs: the command text, the seconds to wait,
 * the descriptions and the timer flag. The branches run from special to general and the first
 * match wins, so "hover" becomes a pause even when is_move is set.
 */
#include "commands/composition.h"

#include "commands/queue_item.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString describe_action(const QString& action, const TextTable& d) {
    // Line breaks in a table text become spaces, so the description stays on one line.
    QString text = d.contains(action) ? d.value(action) : action.toUpper();
    return text.replace(u'\n', u' ');
}

// The controller receives 60 % of the lever value for "up", truncated toward zero.
qint64 up_lever_value(int p) {
    // Widened before multiplying, so a large p cannot overflow; 33 gives 99 / 5 = 19.
    return static_cast<qint64>(p) * 3 / 5;
}

} // namespace

Composition compose_command(const QString& action, bool is_move, double delay, int p, int t, const TextTable& d) {
    Composition c;
    c.btn_disp = describe_action(action, d);
    c.log_desc = c.btn_disp;

    if (action == u"hover") {
        c.cmd = internal_delay_cmd;
        c.wait = t / 1000.0;
        c.log_desc = c.btn_disp + u" ("_s + QString::number(t) + u"ms)"_s;
        c.show_timer = true;
    } else if (is_move) {
        // The scaled lever goes into both the command and log_desc, so the list shows the value
        // that is sent.
        const qint64 lever = action == u"up" ? up_lever_value(p) : p;
        c.cmd = action + u' ' + QString::number(lever) + u' ' + QString::number(t);
        c.wait = t / 1000.0;
        c.log_desc = c.btn_disp + u" ("_s + QString::number(lever) + u", "_s + QString::number(t) + u"ms)"_s;
        c.show_timer = true;
    } else if (action == u"start" || action.contains(u"speed")) {
        c.cmd = action;
        c.wait = 0.5;
    } else if (action == u"mapping_start") {
        c.cmd = action;
        c.wait = 3.0;
    } else if (action == u"headless" || action == u"battery?" || action == u"funled" || action == u"gyroreset") {
        c.cmd = action;
        c.wait = 1.0;
    } else {
        c.cmd = action;
        // The only branch that uses delay, with a floor: 0.5 waits 1.5 s, 3 waits 3 s. Takeoff
        // ignores it.
        c.wait = action == u"takeoff" ? 7.0 : std::max(1.5, delay);
        c.show_timer = action == u"takeoff" || action == u"land";
    }
    return c;
}
