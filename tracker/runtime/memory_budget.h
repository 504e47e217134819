#pragma once

#include "executor.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrin {

// The bytes that the videos analysed at the same time may hold together. A video whose frames
// do not fit beside those of the running ones waits for them; one that exceeds the whole budget
// is refused. So a run starts fewer videos at once rather than running out of memory.
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t capacity) : bytes_(capacity) {}

    // False, at once, when `bytes` exceed the whole budget; else waits until they fit and
    // takes them.
    bool acquire(std::uint64_t bytes) { return bytes_.take(bytes); }
    void release(std::uint64_t bytes) { bytes_.give(bytes); }

    std::uint64_t capacity() const { return bytes_.whole(); }
    std::uint64_t peak() const { return bytes_.peak(); } // the most bytes held at once so far
    std::uint64_t held() const { return bytes_.held(); } // the bytes held now

private:
    common::SharedAmount bytes_;
};

// Bytes of a budget held for one analysis, from the constructor, which waits until they fit
// beside those already held, to the end of the guard. Bytes beyond the whole budget are never
// taken (holds() is then false), so a guard never waits for what cannot come.
class HeldMemory {
public:
    HeldMemory() = default; // holds nothing
    HeldMemory(MemoryBudget& budget, std::uint64_t bytes)
        : budget_(budget.acquire(bytes) ? &budget : nullptr), bytes_(bytes) {}
    ~HeldMemory() { release(); }
    HeldMemory(HeldMemory&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
        other.budget_ = nullptr;
    }
    HeldMemory& operator=(HeldMemory&& other) noexcept {
        if (this != &other) {
            release();
            budget_ = other.budget_;
            bytes_ = other.bytes_;
            other.budget_ = nullptr;
        }
        return *this;
    }
    HeldMemory(const HeldMemory&) = delete;
    HeldMemory& operator=(const HeldMemory&) = delete;

    bool holds() const { return budget_ != nullptr; }
    std::uint64_t bytes() const { return holds() ? bytes_ : 0; }

    // Gives back what is held beyond `bytes`; holding less already changes nothing.
    void shrinkTo(std::uint64_t bytes) {
        if (budget_ == nullptr || bytes >= bytes_)
            return;
        budget_->release(bytes_ - bytes);
        bytes_ = bytes;
    }

private:
    void release() {
        if (budget_ != nullptr)
            budget_->release(bytes_);
        budget_ = nullptr;
    }

    MemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
};

// --memory-budget: a byte count with an optional K, M, G or T (powers of 1024), or a
// percentage of `available` ("80%"). Nothing for any other text, zero or a percentage without
// a known amount available.
std::optional<std::uint64_t> parseMemoryBudget(const std::string& text,
                                               std::optional<std::uint64_t> available);

} // namespace kestrin
