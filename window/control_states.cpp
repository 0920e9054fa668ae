#include "window/control_states.h"

ControlStates control_states(const ControlInputs& in) {
    ControlStates states;
    states.emergency = true;
    states.connection = !in.connected || in.idle;
    if (in.rehearsing) {
        // The list being rehearsed stays as it is, and the real drone waits for the rehearsal's end.
        states.rehearse = true;
        return states;
    }
    states.command_controls = in.enabled;
    // While a run or an RC-mode command is under way the run and clear buttons keep what they had.
    states.run = in.idle ? in.connected && in.coding_mode && in.has_lines : in.run_enabled;
    states.clear = in.idle ? in.coding_mode : in.clear_enabled;
    // A rehearsal needs no drone: a teacher checks a list before the controller is even plugged in.
    states.rehearse = in.idle && in.coding_mode && in.has_lines;
    return states;
}
