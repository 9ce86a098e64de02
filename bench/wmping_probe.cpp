// Watches how long another program's window leaves the X server waiting for
// an answer to _NET_WM_PING (see WmPingProbe.h), in spans its caller marks.
//
//     wmping_probe (--pid PID | --window WID) [--interval MS]
//
// Prints "ready window=<id>" once the window answers, then reads commands, one
// a line, from its input:
//     start            begins a span
//     report [LABEL]   prints "LABEL longest_stall_ms=<x> sent=<n> answered=<n>"
//                      for the span so far
// and ends at the end of its input. Exits with 1 when no such window answers.

#include "WmPingProbe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char *argv[])
{
    int64_t pid = 0;
    uint32_t window = 0;
    int interval = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--pid"))
            pid = std::strtoll(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--window"))
            window = uint32_t(std::strtoul(argv[i + 1], nullptr, 0));
        else if (!std::strcmp(argv[i], "--interval"))
            interval = std::atoi(argv[i + 1]);
    }
    if (!window && pid > 0) {
        // The program may still be starting: its window comes when it comes.
        for (int tries = 0; tries < 300 && !window; ++tries) {
            window = WmPingProbe::findWindowOfProcess(pid);
            if (!window)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!window) {
        std::fprintf(stderr, "usage: wmping_probe (--pid PID | --window WID) [--interval MS]: no window found\n");
        return 1;
    }
    WmPingProbe probe(window, interval);
    if (!probe.isValid()) {
        std::fprintf(stderr, "wmping_probe: window 0x%x does not answer _NET_WM_PING\n", window);
        return 1;
    }
    std::printf("ready window=0x%x\n", window);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "start") {
            probe.start();
        } else if (line.rfind("report", 0) == 0) {
            const WmPingProbe::Span span = probe.current();
            const std::string label = line.size() > 7 ? line.substr(7) : std::string("span");
            std::printf("%s longest_stall_ms=%.1f sent=%d answered=%d\n", label.c_str(), span.longestMs, span.sent,
                        span.answered);
            std::fflush(stdout);
        }
    }
    return 0;
}
