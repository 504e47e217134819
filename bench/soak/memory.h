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

// Runs `cycle(i)` for i = 0 .. cycles - 1 and prints the memory after the first cycle, every
// 50 cycles and at the end, with the growth overall and from cycle 50 on (once the toolkit's
// caches are filled). False when a cycle fails.
template <typename Cycle> bool measureCycles(const char* what, int cycles, Cycle cycle) {
    if (!cycle(0))
        return false;
    const Memory start = memoryNow();
    Memory warm = start;
    print("start", 1, start);
    for (int i = 1; i < cycles; ++i) {
        if (!cycle(i)) {
            std::fprintf(stderr, "cycle %d failed\n", i + 1);
            return false;
        }
        if ((i + 1) % 50 == 0)
            print("", i + 1, memoryNow());
        if (i + 1 == 50)
            warm = memoryNow();
    }
    const Memory end = memoryNow();
    print("end", cycles, end);
    printGrowth(what, start, end, cycles - 1);
    if (cycles > 50)
        printGrowth("  from cycle 50 on", warm, end, cycles - 50);
    return true;
}

} // namespace soak
