#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrin::common {

// The one way the programs run work in parallel (CONTRIBUTING.md, "Threads and process-wide
// state"). Every piece of work gets a thread of its own, started where run() or startTask() is
// called, so that it inherits the caller's CPUs and may block on the other pieces; nothing runs
// past its owner: the owner's destructor joins what it started.

// Work started together and waited for together, by the one thread that owns the group. run()
// starts a piece on a thread of its own; wait() joins every piece started so far and rethrows
// the first exception one of them let out (the others are dropped). The destructor joins too
// but drops a pending exception: call wait() where the error can be reported, and let the
// destructor join on the paths that are already leaving with an error. A group may be used
// again after wait().
class TaskGroup {
public:
    TaskGroup() = default;
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Throws std::system_error when no thread can be started; the pieces started before run on.
    void run(std::function<void()> work);
    void wait();
    // Joins every piece started so far and keeps a pending error for wait(): for owners that
    // must see their pieces end before they let go of what the pieces use.
    void join();

    // Pieces started and not yet joined.
    std::size_t size() const { return threads_.size(); }

private:
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::exception_ptr error_; // the first one let out, under mutex_
};

// Runs work(0) ... work(workers - 1) side by side, work(0) on the calling thread, and returns
// when all have ended; rethrows the first exception one of them let out.
void runOnWorkers(unsigned workers, const std::function<void(unsigned)>& work);

// Where startTask runs its work.
enum class Start {
    OnThread,      // on a thread of its own; std::system_error when none can be started
    OnThreadOrNow, // on a thread of its own, or at once on the calling thread when none starts
    WhenAsked,     // on the calling thread, in the first wait() or get()
};

template <class R> class Task;
template <class F> Task<std::invoke_result_t<std::decay_t<F>>> startTask(Start start, F&& work);

// One piece of work with a result. get() waits for it and returns its result or rethrows its
// exception (once); the destructor waits for work that was started and drops work that was
// put off (Start::WhenAsked) and never asked for.
template <class R> class Task {
public:
    Task() = default; // no work: valid() is false
    ~Task() { join(); }
    Task(Task&& other) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            join();
            deferred_ = std::move(other.deferred_);
            result_ = std::move(other.result_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Until get() took the result.
    bool valid() const { return result_.valid(); }

    void wait() {
        if (deferred_.valid()) {
            deferred_();
            deferred_ = {};
        }
        join();
    }

    R get() {
        wait();
        return result_.get();
    }

private:
    template <class F>
    friend Task<std::invoke_result_t<std::decay_t<F>>> startTask(Start start, F&& work);

    void join() {
        if (thread_.joinable())
            thread_.join();
    }

    std::packaged_task<R()> deferred_; // work put off until asked for
    std::future<R> result_;
    std::thread thread_;
};

template <class F> Task<std::invoke_result_t<std::decay_t<F>>> startTask(Start start, F&& work) {
    using R = std::invoke_result_t<std::decay_t<F>>;
    Task<R> task;
    if (start == Start::WhenAsked) {
        task.deferred_ = std::packaged_task<R()>(std::forward<F>(work));
        task.result_ = task.deferred_.get_future();
        return task;
    }
    // Shared with the thread, so that the job is still here to run when no thread starts.
    auto job = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    task.result_ = job->get_future();
    try {
        task.thread_ = std::thread([job] { (*job)(); });
    } catch (const std::system_error&) {
        if (start != Start::OnThreadOrNow)
            throw;
        (*job)();
    }
    return task;
}

// An amount that pieces of work running at once share (bytes of memory, say): take(n) waits
// until n fit beside what the others hold, give(n) hands them back. An amount larger than the
// whole is refused at once, so a piece never waits for what cannot come.
class SharedAmount {
public:
    explicit SharedAmount(std::uint64_t whole) : whole_(whole) {}
    SharedAmount(const SharedAmount&) = delete;
    SharedAmount& operator=(const SharedAmount&) = delete;

    // False, at once, when `amount` exceeds the whole; else waits until it fits and takes it.
    bool take(std::uint64_t amount);
    void give(std::uint64_t amount);

    std::uint64_t whole() const { return whole_; }
    std::uint64_t peak() const; // the most held at once so far
    std::uint64_t held() const; // what is held now

private:
    const std::uint64_t whole_;
    mutable std::mutex mutex_;
    std::condition_variable given_;
    std::uint64_t held_ = 0;
    std::uint64_t peak_ = 0;
};

} // namespace kestrin::common
