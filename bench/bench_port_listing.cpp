// Two costs of the port entry and the practice controller:
//
//   port listing      how long listing the system's ports holds the window's thread: the window lists them
//                     again every time it comes back to the front while not connected
//   practice answer   from writing a command to the practice controller until its answer has been read
//                     through the link (the controller answers after its deliberate delay)
//
// Usage: bench_port_listing [runs]   (default 50)

#include "bench/build_info.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"
#include "practice/practice_device.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print_figures(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-16s median %7.2f ms   max %7.2f ms   (%zu runs)\n", what, ms[ms.size() / 2], ms.back(), ms.size());
}

std::vector<double> port_listing(int runs) {
    std::vector<double> ms;
    qsizetype ports = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        ports = list_serial_ports().size();
        ms.push_back(ms_since(start));
    }
    std::printf("ports found: %lld\n", static_cast<long long>(ports));
    return ms;
}

std::vector<double> practice_answers(int runs) {
    OpenError error;
    const auto link = SerialLink::open(practice_port_name, 9600, 1s, &error, practice_device_factory());
    if (!link) {
        std::fprintf(stderr, "practice controller: %s\n", qPrintable(error.text));
        std::exit(1);
    }
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QEventLoop loop;
        const auto start = Clock::now();
        link->write_line("battery?");
        link->read_answer([&](const ReadResult&) { loop.quit(); });
        loop.exec();
        ms.push_back(ms_since(start));
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    print_build_line();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    print_figures("port listing", port_listing(runs));
    print_figures("practice answer", practice_answers(runs));
    std::printf("(the practice controller's own delay: %lld ms)\n",
                static_cast<long long>(PracticeDevice::answer_delay.count()));
    return 0;
}
