#pragma once

#include <csignal>

namespace tw::split {

// While it lives, Ctrl-C (SIGINT), SIGTERM and SIGHUP do not end the process: the first one is
// recorded, and the run that asks caught() stops at its next pause and rolls back, as closing
// the window does in the wizard. A second signal of the same kind ends the process at once
// (what is left then, a lock file and a copy, the next run recognises and removes).
class Interruption {
  public:
    Interruption();
    ~Interruption(); // the handlers that were there before come back
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The first signal caught, or 0.
    int caught() const;

  private:
    struct sigaction previous_[3]{};
};

} // namespace tw::split
