#pragma once

#include "link/port_device.h"

#include <QString>

class PracticeDroneWatch;

// What a port name opens: the practice controller for its name, the serial port of that name otherwise.
struct PortChoice {
    PortDeviceFactory make_device; // none: the serial port
    bool practice = false;
};

// The choice for a port name, as the window and keldro-fly make it. A practice controller hands its drone over to
// watch, when there is one; the watch must outlive the link.
PortChoice choose_port(const QString& port_name, PracticeDroneWatch* watch = nullptr);
