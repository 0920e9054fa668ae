#pragma once

// What the control-state rule looks at.
struct ControlInputs {
    bool enabled = false; // what the caller asks for the command controls
    bool connected = false;
    bool coding_mode = false;
    bool has_lines = true;      // the command list holds a command to run
    bool idle = true;           // no run in progress and no RC-mode command in flight
    bool run_enabled = false;   // the run button's state now (kept while not idle)
    bool clear_enabled = false; // the clear button's state now (kept while not idle)
    bool rehearsing = false;    // a rehearsal flies the list on its own practice drone
};

struct ControlStates {
    bool command_controls = false; // command buttons, sliders and entries
    bool emergency = true;
    bool run = false;
    bool clear = false;
    bool rehearse = false;  // the rehearse button, also in its stop role
    bool connection = true; // the connect button: Disconnect waits while a command or a run is under way

    bool operator==(const ControlStates&) const = default;
};

// The one rule that enables and disables the controls.
ControlStates control_states(const ControlInputs& in);
