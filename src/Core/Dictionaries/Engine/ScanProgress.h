#pragma once
// Progress of a reader's opening scan, as fractions 0.0 to 1.0 reported to an optional callback.

#include <cstdint>
#include <functional>
#include <utility>

namespace Lexiwand::Core::Dictionaries::Engine {

// Receives fractions from 0.0 to 1.0 on the thread that opens the dictionary. May be empty.
using ProgressCallback = std::function<void(double)>;

// Reports only when the whole percent changes, so a receiver sees at most 101 reports per scan.
// Used by one thread.
class ScanProgress {
public:
    ScanProgress(ProgressCallback progress, int64_t total) : m_progress(std::move(progress)), m_total(total) {}

    // position is in the unit of total (bytes, characters or items). Does nothing without a receiver
    // or when total is not positive.
    void Report(int64_t position);

private:
    ProgressCallback m_progress;
    int64_t m_total;
    int32_t m_last = -1;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
