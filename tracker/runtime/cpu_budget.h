#pragma once

#include <sched.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// How many cores this process may use and how a run of many videos shares them.
namespace kestrin {

// The cores this process may use, the one count every thread rule starts from: the CPUs it
// may run on (sched_getaffinity; the machine's count when that cannot be read), and no more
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

// The CPUs the calling thread may run on, from the one it runs on now, in order, wrapping
// round.
std::vector<int> allowedCpusFromHere();

// The CPUs the decoder threads of each of the plan's workers keep to, chosen from `allowed`
// (as allowedCpusFromHere gives them): worker k takes the k-th run of threadsPerVideo CPUs,
// so no two workers share one. Empty sets (no limit) when the plan uses as many cores as there
// are allowed CPUs or more: holding the decoders then only costs time.
std::vector<std::vector<int>> decoderCpus(const ThreadPlan& plan, const std::vector<int>& allowed);

// While it lives, threads that the calling thread starts may run only on `cpus` (those of them
// the calling thread may run on; none: no limit); the calling thread keeps that limit too until
// the end of the scope. For libraries that start threads of their own by the machine's CPU
// count, such as the video decoder.
class NewThreadsOnCpus {
public:
    explicit NewThreadsOnCpus(const std::vector<int>& cpus);
    ~NewThreadsOnCpus();
    NewThreadsOnCpus(const NewThreadsOnCpus&) = delete;
    NewThreadsOnCpus& operator=(const NewThreadsOnCpus&) = delete;

private:
    cpu_set_t before_;     // the calling thread's CPUs
    bool changed_ = false; // whether they were narrowed and must be given back
};

} // namespace kestrin
