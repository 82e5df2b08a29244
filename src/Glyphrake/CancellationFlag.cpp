/*
 * Keeps the flag and its callbacks in one shared state whose mutex settles races between Cancel
 * and Register: a callback is either in the map when Cancel takes it, or Register runs it at once.
 */
#include "Glyphrake/CancellationFlag.h"

#include "Glyphrake/Exceptions.h"

#include <vector>

namespace Glyphrake {

namespace {

class NeverCanceled final : public ICancellation {
public:
    bool IsCancellationRequested() const override { return false; }
    Registration Register(std::function<void()>) const override { return {}; }
};

}  // namespace

void ICancellation::ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceledError();
}

const ICancellation& ICancellation::None() {
    static const NeverCanceled none;
    return none;
}

CancellationFlag::CancellationFlag() : m_state(std::make_shared<State>()) {}

void CancellationFlag::Cancel() {
    std::map<uint64_t, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->canceled.exchange(true)) return;
        callbacks.swap(m_state->callbacks);
    }
    // Runs without the lock, because a callback that registers or unregisters takes the same mutex
    // and would deadlock. The map is ordered by rising id, which gives the registration order.
    for (auto& [id, callback] : callbacks) callback();
}

bool CancellationFlag::IsCancellationRequested() const { return m_state->canceled.load(); }

ICancellation::Registration CancellationFlag::Register(std::function<void()> callback) const {
    uint64_t id = 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->canceled.load()) {
            id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
        }
    }
    // Ids start at 1, so 0 means the flag was already set and nothing was stored.
    if (id == 0) {
        callback();
        return {};
    }
    // The weak pointer lets a registration outlive the flag.
    std::weak_ptr<State> weak = m_state;
    return Registration([weak, id] {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->callbacks.erase(id);
        }
    });
}

}  // namespace Glyphrake
