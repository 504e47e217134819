/*
 * Works out from the CPU affinity and SLURM_CPUS_PER_TASK how many cores the process has, splits
 * them into videos at once and threads per video, and can narrow the calling thread's CPU set for
 * a scope. Failures fall back instead of being reported: an unreadable affinity counts as one
 * core, and a grant that does not parse leaves the affinity count as it is.
 */
#include "cpu_budget.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kestrin::batch {
namespace {

std::optional<unsigned> positiveNumber(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul takes a minus sign and wraps the value, hence the look at the first character: "8"
    // gives 8, while "8x", "0" and "-8" give nothing.
    if (*end != '\0' || errno != 0 || value == 0 || value > UINT_MAX || text[0] == '-')
        return std::nullopt;
    return static_cast<unsigned>(value);
}

unsigned affinityCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

} // namespace

unsigned usableCores(const std::optional<std::string>& slurmCpusPerTask) {
    const unsigned cores = affinityCount();
    const std::optional<unsigned> granted =
        slurmCpusPerTask ? positiveNumber(*slurmCpusPerTask) : std::nullopt;
    return granted ? std::min(cores, *granted) : cores;
}

unsigned usableCores() {
    const char* granted = std::getenv("SLURM_CPUS_PER_TASK");
    return usableCores(granted ? std::optional<std::string>(granted) : std::nullopt);
}

ThreadPlan planThreads(unsigned cores, unsigned threadsPerVideo, std::size_t videos) {
    cores = std::max(1u, cores);
    const unsigned videoCount = static_cast<unsigned>(std::clamp<std::size_t>(videos, 1, UINT_MAX));
    ThreadPlan plan;
    if (threadsPerVideo > 0) {
        plan.threadsPerVideo = threadsPerVideo;
        plan.workers = std::min(videoCount, std::max(1u, cores / threadsPerVideo));
    } else {
        // 8 cores and 3 videos give 3 workers with 8 / 3 = 2 threads each; the 2 cores left over
        // are not shared out.
        plan.workers = std::min(videoCount, cores);
        plan.threadsPerVideo = std::max(1u, cores / plan.workers);
    }
    return plan;
}

NewThreadsOnCpus::NewThreadsOnCpus(unsigned cpus) {
    CPU_ZERO(&before_);
    if (pthread_getaffinity_np(pthread_self(), sizeof(before_), &before_) != 0)
        return;
    if (cpus == 0 || static_cast<int>(cpus) >= CPU_COUNT(&before_))
        return;
    const int current = std::max(0, sched_getcpu());
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    unsigned taken = 0;
    // With CPUs 0 to 3 allowed, the thread on 3 and `cpus` at 2, this takes 3, then wraps round to
    // 0.
    for (int step = 0; step < CPU_SETSIZE && taken < cpus; ++step) {
        const int cpu = (current + step) % CPU_SETSIZE;
        if (CPU_ISSET(cpu, &before_)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    changed_ = pthread_setaffinity_np(pthread_self(), sizeof(chosen), &chosen) == 0;
}

NewThreadsOnCpus::~NewThreadsOnCpus() {
    if (changed_)
        pthread_setaffinity_np(pthread_self(), sizeof(before_), &before_);
}

} // namespace kestrin::batch
