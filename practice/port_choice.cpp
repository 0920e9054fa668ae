/*
 * Recognises the practice name; an empty factory stands for a serial port.
 */
#include "practice/port_choice.h"

#include "practice/practice_device.h"

PortChoice choose_port(const QString& port_name, PracticeDroneWatch* watch) {
    if (!is_practice_port_name(port_name))
        return {};
    return {practice_device_factory(watch), true};
}
