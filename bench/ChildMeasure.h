#pragma once
// Times work in a child process of its own, so that its peak memory can be read apart from
// the benchmark's own (which holds the values the tables were built from).

#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct Measure {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs `work` in a child process; its time from start to end, its peak memory, and whether it
// returned 0.
inline Measure inChild(const std::function<int()>& work) {
    std::fflush(nullptr);
    ::sync(); // the writes of the work before must not slow this one down
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
        _exit(work());
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Measure measure;
    measure.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.peakKb = usage.ru_maxrss;
    measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measure;
}
