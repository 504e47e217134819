/*
 * Counts the usable cores, shares them among videos and limits threads to chosen CPUs. planThreads
 * sets the workers and their threads, decoderCpus cuts the list from allowedCpusFromHere into one
 * run per worker, and NewThreadsOnCpus applies such a run to the calling thread, whose new threads
 * inherit it. That guard must end on the thread that made it, since its destructor sets the
 * affinity of the thread it runs on.
 */
#include "cpu_budget.h"

#include "integer_text.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <thread>

namespace kestrin {
namespace {

std::optional<unsigned> positiveNumber(const std::string& text) {
    const std::optional<unsigned> value = common::parseInteger<unsigned>(text);
    // An empty value does not equal 0u, so unreadable text is returned as empty below.
    if (value == 0u)
        return std::nullopt;
    return value;
}

unsigned affinityCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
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
    // At least one video, so that workers is never 0 in the division below.
    const unsigned videoCount = static_cast<unsigned>(std::clamp<std::size_t>(videos, 1, UINT_MAX));
    ThreadPlan plan;
    if (threadsPerVideo > 0) {
        plan.threadsPerVideo = threadsPerVideo;
        plan.workers = std::min(videoCount, std::max(1u, cores / threadsPerVideo));
    } else {
        // Ten cores and four videos give four workers with two threads each; two cores are not
        // handed out.
        plan.workers = std::min(videoCount, cores);
        plan.threadsPerVideo = std::max(1u, cores / plan.workers);
    }
    return plan;
}

std::vector<int> allowedCpusFromHere() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (pthread_getaffinity_np(pthread_self(), sizeof(allowed), &allowed) != 0)
        return {};
    const int current = std::max(0, sched_getcpu());
    std::vector<int> cpus;
    for (int step = 0; step < CPU_SETSIZE; ++step) {
        const int cpu = (current + step) % CPU_SETSIZE;
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    }
    return cpus;
}

std::vector<std::vector<int>> decoderCpus(const ThreadPlan& plan, const std::vector<int>& allowed) {
    std::vector<std::vector<int>> sets(plan.workers);
    const std::size_t share = plan.threadsPerVideo;
    // This also keeps the slices within the list: with shares of 2, worker 1 takes entries 2 and
    // 3.
    if (std::size_t{plan.workers} * share >= allowed.size())
        return sets;
    for (std::size_t k = 0; k < sets.size(); ++k)
        sets[k].assign(allowed.begin() + static_cast<std::ptrdiff_t>(k * share),
                       allowed.begin() + static_cast<std::ptrdiff_t>((k + 1) * share));
    return sets;
}

NewThreadsOnCpus::NewThreadsOnCpus(const std::vector<int>& cpus) {
    CPU_ZERO(&before_);
    if (cpus.empty() || pthread_getaffinity_np(pthread_self(), sizeof(before_), &before_) != 0)
        return;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    // CPUs outside the thread's present set are skipped, so the guard can only narrow it.
    for (int cpu : cpus)
        if (cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &before_))
            CPU_SET(cpu, &chosen);
    if (CPU_COUNT(&chosen) == 0)
        return;
    changed_ = pthread_setaffinity_np(pthread_self(), sizeof(chosen), &chosen) == 0;
}

NewThreadsOnCpus::~NewThreadsOnCpus() {
    if (changed_)
        pthread_setaffinity_np(pthread_self(), sizeof(before_), &before_);
}

} // namespace kestrin
