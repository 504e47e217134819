/*
 * Runs work on threads and shares a limited amount between them. The first exception to escape a
 * thread is stored under the group's mutex, and wait() rethrows it after joining. Takers of the
 * amount block on a condition variable until enough is given back.
 */
#include "executor.h"

#include <algorithm>

namespace kestrin::common {

TaskGroup::~TaskGroup() {
    join();
}

void TaskGroup::run(std::function<void()> work) {
    threads_.emplace_back([this, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!error_)
                error_ = std::current_exception();
        }
    });
}

void TaskGroup::wait() {
    join();
    std::exception_ptr error;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Leaves error_ empty, so that a reused group does not rethrow an old error.
        std::swap(error, error_);
    }
    if (error)
        std::rethrow_exception(error);
}

void runOnWorkers(unsigned workers, const std::function<void(unsigned)>& work) {
    TaskGroup group;
    // The reference to `work` stays valid: even when work(0) throws, the group's destructor joins
    // first.
    for (unsigned w = 1; w < workers; ++w)
        group.run([&work, w] { work(w); });
    work(0);
    group.wait();
}

void TaskGroup::join() {
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    threads_.clear();
}

bool SharedAmount::take(std::uint64_t amount) {
    if (amount > whole_)
        return false;
    std::unique_lock<std::mutex> lock(mutex_);
    given_.wait(lock, [&] { return held_ + amount <= whole_; });
    held_ += amount;
    peak_ = std::max(peak_, held_);
    return true;
}

void SharedAmount::give(std::uint64_t amount) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ -= std::min(amount, held_);
    }
    // Wakes all, since waiters differ: with 3 free, one wanting 5 must not absorb the wake-up of
    // one wanting 2.
    given_.notify_all();
}

std::uint64_t SharedAmount::peak() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

std::uint64_t SharedAmount::held() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

} // namespace kestrin::common
