#pragma once

#include <sched.h>

#include <cstddef>
#include <optional>
#include <string>

// How many cores a run of kestrin-track may use and how it shares them among its videos.
namespace kestrin::batch {

// The cores this process may use: the CPUs it may run on (sched_getaffinity), and no more
// than the scheduler granted a task (`slurmCpusPerTask`, the text of SLURM_CPUS_PER_TASK,
// when it is a positive number). At least 1.
unsigned usableCores(const std::optional<std::string>& slurmCpusPerTask);
// The same with the process's own SLURM_CPUS_PER_TASK.
unsigned usableCores();

struct ThreadPlan {
    unsigned workers = 1;         // videos analysed at the same time
    unsigned threadsPerVideo = 1; // threads of one video's analysis, its decoder's included
};

// Shares `cores` among `videos`: as many videos at once as there are cores (at most one per
// video), each with an equal share of whole cores, at least one. `threadsPerVideo` > 0 fixes
// the threads of one video instead, and the cores then run cores / threadsPerVideo videos at
// once (at least one, so one video may take more than `cores`).
ThreadPlan planThreads(unsigned cores, unsigned threadsPerVideo, std::size_t videos);

// While it lives, threads that the calling thread starts may run on `cpus` of the CPUs it
// may run on (those from the one it runs on now, in order, wrapping round), and not on the
// others; the calling thread keeps that limit too until the end of the scope. For libraries
// that start threads of their own by the machine's CPU count, such as the video decoder.
class NewThreadsOnCpus {
public:
    explicit NewThreadsOnCpus(unsigned cpus);
    ~NewThreadsOnCpus();
    NewThreadsOnCpus(const NewThreadsOnCpus&) = delete;
    NewThreadsOnCpus& operator=(const NewThreadsOnCpus&) = delete;

private:
    cpu_set_t before_;     // the calling thread's CPUs
    bool changed_ = false; // whether they were narrowed and must be given back
};

} // namespace kestrin::batch
