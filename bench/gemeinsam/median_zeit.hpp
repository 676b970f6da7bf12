#pragma once
// Median wall time of a few runs of a measured step.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace kavoskop::bench {

// Median in ms of `runden` runs of f, after one untimed run when
// `aufwaermen`; -1 when a run reports failure (f returns false).
inline double medianMs(int runden, bool aufwaermen, const std::function<bool()>& f) {
    if (aufwaermen && !f()) return -1;
    std::vector<double> t;
    for (int i = 0; i < runden; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const bool gut = f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!gut) return -1;
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace kavoskop::bench
