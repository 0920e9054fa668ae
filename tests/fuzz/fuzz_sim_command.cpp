// The simulated drone's command parser, fed a stream the way the simulator frames the line: commands end
// at CR, line feeds are dropped, a command is cut at its first max_command_bytes bytes. The first byte
// chooses strict mode. Whatever comes, the drone's state stays possible and every answer is one line.
#include "tests/fuzz/fuzz_check.h"
#include "tools/sim/controller_simulator.h"
#include "practice/drone_model.h"

#include <cmath>

namespace {

void check_state(const DroneState& s, const QString& command) {
    fuzz_check(s.height >= 0 && std::isfinite(s.height), "the height is finite and not below ground", command);
    fuzz_check(std::isfinite(s.x) && std::isfinite(s.y), "the position is finite", command);
    fuzz_check(s.heading >= 0 && s.heading < 360, "the heading is within 0..360", command);
    fuzz_check(s.speed_step >= 1 && s.speed_step <= 3, "the speed step is 1, 2 or 3", command);
    fuzz_check(s.led_index >= 0 && s.led_index < DroneModel::led_patterns, "the LED pattern exists", command);
    fuzz_check(!s.airborne || s.motors_on, "a flying drone has its motors on", command);
    fuzz_check(s.battery >= 0 && s.battery <= 100, "the battery is a percentage", command);
}

void fly(DroneModel& model, const QString& command) {
    const DroneState before = model.state();
    const std::optional<QString> answer = model.apply(command);
    check_state(model.state(), command);
    if (command == QLatin1String("emergency")) {
        fuzz_check(!answer && !model.state().motors_on, "emergency stops the motors unanswered", command);
        return;
    }
    fuzz_check(answer.has_value(), "every command but emergency is answered", command);
    fuzz_check(!answer->contains(u'\r') && !answer->contains(u'\n'), "an answer is one line", *answer);
    if (*answer != sim_answer_good)
        fuzz_check(model.state() == before, "a refused command changes nothing", command + " -> " + *answer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    DroneModel model(data[0] % 2 == 1, 100);
    QByteArray line;
    qsizetype line_bytes = 0;
    for (std::size_t i = 1; i < size; ++i) {
        const char byte = static_cast<char>(data[i]);
        if (byte == '\n')
            continue;
        if (byte != '\r') {
            if (line.size() < ControllerSimulator::max_command_bytes)
                line += byte;
            ++line_bytes;
            continue;
        }
        const QString command = QString::fromUtf8(line);
        const bool too_long = line_bytes > ControllerSimulator::max_command_bytes;
        line.clear();
        line_bytes = 0;
        if (!command.isEmpty())
            fly(model, too_long ? command + QStringLiteral("…") : command);
    }
    model.advance(std::chrono::milliseconds(data[0] * 1000));
    check_state(model.state(), QStringLiteral("(time passes)"));
    return 0;
}
