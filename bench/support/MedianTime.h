#pragma once
// The median time of repeated runs of a piece of work, for benchmarks that time by hand.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace Lexiwand::Bench {

// Median of `runs` timings of `body`, in milliseconds.
inline double MedianMs(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        body();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace Lexiwand::Bench
