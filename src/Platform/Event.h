#pragma once
// A multicast event: handlers subscribe from any thread and are called synchronously on the
// raising thread, in subscription order, outside any lock (a handler may subscribe, unsubscribe or
// raise again). A raise works on a snapshot: a handler removed while a raise runs on another thread
// may still be called once by that raise.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Lexiwand::Platform {

template <typename... Args>
class Event {
    using Handler = std::function<void(const Args&...)>;
    struct State {
        std::mutex mutex;
        uint64_t nextId = 1;
        std::vector<std::pair<uint64_t, std::shared_ptr<const Handler>>> handlers;
    };

public:
    // Ends its handler's subscription when destroyed or reset; may outlive the event.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                Reset();
                m_state = std::move(other.m_state);
                m_id = std::exchange(other.m_id, 0);
            }
            return *this;
        }
        ~Subscription() { Reset(); }
        void Reset() {
            if (auto state = m_state.lock()) {
                std::lock_guard lock(state->mutex);
                std::erase_if(state->handlers, [this](const auto& entry) { return entry.first == m_id; });
            }
            m_state.reset();
            m_id = 0;
        }

    private:
        friend class Event;
        std::weak_ptr<State> m_state;
        uint64_t m_id = 0;
    };

    [[nodiscard]] Subscription Subscribe(Handler handler) {
        std::lock_guard lock(m_state->mutex);
        Subscription subscription;
        subscription.m_state = m_state;
        subscription.m_id = m_state->nextId++;
        m_state->handlers.emplace_back(subscription.m_id, std::make_shared<const Handler>(std::move(handler)));
        return subscription;
    }

    bool HasHandlers() const {
        std::lock_guard lock(m_state->mutex);
        return !m_state->handlers.empty();
    }

    void Raise(const Args&... args) const {
        std::vector<std::shared_ptr<const Handler>> snapshot;
        {
            std::lock_guard lock(m_state->mutex);
            snapshot.reserve(m_state->handlers.size());
            for (const auto& entry : m_state->handlers) snapshot.push_back(entry.second);
        }
        for (const auto& handler : snapshot) (*handler)(args...);
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace Lexiwand::Platform
