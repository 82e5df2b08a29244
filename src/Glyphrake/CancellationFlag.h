#pragma once
// A cancellation token for callers without one of their own (tools, tests, benchmarks).
// All members are thread-safe.

#include "Glyphrake/ICancellation.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Glyphrake {

class CancellationFlag final : public ICancellation {
public:
    CancellationFlag();
    // Sets the flag, then runs the registered callbacks in registration order; later calls do nothing.
    void Cancel();

    bool IsCancellationRequested() const override;
    Registration Register(std::function<void()> callback) const override;

private:
    struct State {
        std::mutex mutex;
        std::atomic<bool> canceled{false};
        uint64_t nextId = 1;
        std::map<uint64_t, std::function<void()>> callbacks;
    };
    std::shared_ptr<State> m_state;
};

}  // namespace Glyphrake
