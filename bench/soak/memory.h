#pragma once

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

// Memory figures of this process: the resident set from /proc and the bytes the heap has
// handed out and not taken back (a leak grows the second one cycle after cycle).
namespace soak {

struct Memory {
    long residentKiB = 0;
    long heapInUseKiB = 0;
};

inline Memory memoryNow() {
    malloc_trim(0);
    Memory m;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            m.residentKiB = std::stol(line.substr(6));
    m.heapInUseKiB = static_cast<long>(mallinfo2().uordblks / 1024);
    return m;
}

inline void print(const char* moment, int cycle, const Memory& m) {
    std::printf("%-6s cycle %4d  resident %7ld KiB  heap in use %7ld KiB\n", moment, cycle,
                m.residentKiB, m.heapInUseKiB);
    std::fflush(stdout);
}

inline void printGrowth(const char* what, const Memory& start, const Memory& end, int cycles) {
    std::printf("%s: %d cycles, resident %+ld KiB, heap in use %+ld KiB (%+.1f KiB per cycle)\n",
                what, cycles, end.residentKiB - start.residentKiB,
                end.heapInUseKiB - start.heapInUseKiB,
                static_cast<double>(end.heapInUseKiB - start.heapInUseKiB) / cycles);
}

} // namespace soak
