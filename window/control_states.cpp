#include "window/control_states.h"

ControlStates control_states(const ControlInputs& in) {
    ControlStates states;
    states.command_controls = in.enabled;
    states.emergency = true;
    // While a run or an RC-mode command is under way the run and clear buttons keep what they had.
    states.run = in.idle ? in.connected && in.coding_mode && in.has_lines : in.run_enabled;
    states.clear = in.idle ? in.coding_mode : in.clear_enabled;
    return states;
}
