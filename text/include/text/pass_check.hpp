#pragma once
// Long passes over a text (a decode, a quote, a parse) that a program which
// is stopping cuts short instead of waiting for their end. Each such pass
// calls between_steps() after every pass_step bytes; on a thread that
// installed a check, that calls the check, which ends the pass by throwing.

#include <cstddef>

namespace text {

inline constexpr std::size_t pass_step = std::size_t{1} << 20;

// Calls this thread's check, if any.
void between_steps();

// Counts the bytes a pass has gone through and steps between them.
class PassSteps {
public:
    void went(std::size_t bytes) {
        count_ += bytes;
        if (count_ < pass_step) return;
        count_ = 0;
        between_steps();
    }

private:
    std::size_t count_ = 0;
};

// While one lives, between_steps() on this thread calls `check`.
class PassCheck {
public:
    explicit PassCheck(void (*check)());
    ~PassCheck();
    PassCheck(const PassCheck&) = delete;
    PassCheck& operator=(const PassCheck&) = delete;

private:
    void (*previous_)();
};

}  // namespace text
