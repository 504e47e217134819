#include "executor.h"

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
        std::swap(error, error_);
    }
    if (error)
        std::rethrow_exception(error);
}

void TaskGroup::join() {
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    threads_.clear();
}

} // namespace kestrin::common
