#pragma once

#include <chrono>
#include <cstdint>

namespace tw::split {

// Says when it is time to let the window catch up: at the first record of a pass, then about
// thirty times a second, whatever the number of records. Asking costs a counter increment, and
// a clock read every 64th time.
class Pacer {
  public:
    static constexpr auto interval = std::chrono::milliseconds(33);

    bool due() {
        if (calls_++ == 0)
            return true;
        if ((calls_ & 63u) != 0)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < interval)
            return false;
        last_ = now;
        return true;
    }

    // For a caller that asks once per batch or statement, not once per record: the clock is
    // read every time, so that rare calls are not held back by the counter.
    bool dueByClock() {
        if (calls_++ == 0)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < interval)
            return false;
        last_ = now;
        return true;
    }

  private:
    std::uint64_t calls_ = 0;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

} // namespace tw::split
