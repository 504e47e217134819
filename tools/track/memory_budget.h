#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kestrin::batch {

// The bytes that the videos analysed at the same time may hold together. A video whose frames
// do not fit beside those of the running ones waits for them; one that exceeds the whole budget
// is refused. So a run starts fewer videos at once rather than running out of memory.
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t capacity) : capacity_(capacity) {}

    // False, at once, when `bytes` exceed the whole budget; else waits until they fit and
    // takes them.
    bool acquire(std::uint64_t bytes);
    void release(std::uint64_t bytes);

    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t peak() const; // the most bytes held at once so far

private:
    const std::uint64_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t held_ = 0;
    std::uint64_t peak_ = 0;
};

// Bytes held for one video while it is analysed and saved.
class HeldMemory {
public:
    HeldMemory(MemoryBudget& budget, std::uint64_t bytes) : budget_(&budget), bytes_(bytes) {}
    ~HeldMemory() { budget_->release(bytes_); }
    HeldMemory(const HeldMemory&) = delete;
    HeldMemory& operator=(const HeldMemory&) = delete;

private:
    MemoryBudget* budget_;
    std::uint64_t bytes_;
};

// --memory-budget: a byte count with an optional K, M, G or T (powers of 1024), or a
// percentage of `available` ("80%"). Nothing for any other text, zero or a percentage without
// a known amount available.
std::optional<std::uint64_t> parseMemoryBudget(const std::string& text,
                                               std::optional<std::uint64_t> available);

} // namespace kestrin::batch
