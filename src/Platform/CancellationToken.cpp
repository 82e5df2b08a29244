/*
 * Implements cancellation around one shared state that sources and tokens own together, while
 * registrations, links and timers hold it weakly. Register adds a callback to the state's map, and
 * Cancel takes the whole map and runs it. The state's mutex guards the map, the links and the
 * timer, but callbacks and calls into other objects happen after it is released, since they may
 * lock it again.
 */
#include "Platform/CancellationToken.h"

#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <atomic>
#include <map>
#include <mutex>

namespace Lexiwand::Platform {

namespace detail {
struct CancellationState : std::enable_shared_from_this<CancellationState> {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    uint64_t nextId = 1;
    std::map<uint64_t, std::function<void()>> callbacks;
    // Keeping these alive keeps the links alive: destroying one unregisters it from its parent.
    std::vector<CancellationRegistration> links;  // registrations on the parents of a linked source
    ScheduledCallPtr timer;

    void Cancel() {
        std::map<uint64_t, std::function<void()>> toRun;
        {
            std::lock_guard lock(mutex);
            // The flag changes under the same lock that Register checks it under. A callback is
            // therefore either in the map before the swap or sees the flag and runs at once, so
            // none is lost.
            if (cancelled.exchange(true)) return;
            toRun.swap(callbacks);
        }
        std::exception_ptr first;
        // Ids only grow and the map is sorted by them, which gives registration order.
        for (auto& [id, fn] : toRun) {
            try {
                fn();
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
    }

    // Moves the links and timer out under the lock and lets go of them outside it, because
    // unregistering a link locks the parent's mutex. A second call finds both empty.
    void Release() {
        std::vector<CancellationRegistration> oldLinks;
        ScheduledCallPtr oldTimer;
        {
            std::lock_guard lock(mutex);
            oldLinks.swap(links);
            oldTimer.swap(timer);
        }
        if (oldTimer) oldTimer->Cancel();
        // oldLinks unregister themselves here, outside the lock.
    }
};
}  // namespace detail

using detail::CancellationState;

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
        // The callback held so far is unregistered first; otherwise it would stay in its map with
        // nothing left to remove it.
        Dispose();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CancellationRegistration::Dispose() {
    if (auto state = m_state.lock()) {
        std::lock_guard lock(state->mutex);
        // Finds nothing once Cancel has taken the map, so disposing at that point no longer holds
        // the callback back.
        state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}

bool CancellationToken::IsCancellationRequested() const {
    return m_state && m_state->cancelled.load(std::memory_order_acquire);
}

void CancellationToken::ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceled(QStringLiteral("The operation was canceled."));
}

CancellationRegistration CancellationToken::Register(std::function<void()> fn) const {
    if (!m_state) return {};
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled.load()) {
            uint64_t id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(fn));
            return CancellationRegistration(m_state, id);
        }
    }
    // Runs without the lock, so fn may itself register on or cancel the same state.
    fn();
    return {};
}

CancellationTokenSource::CancellationTokenSource() : m_state(std::make_shared<CancellationState>()) {}

CancellationTokenSource::CancellationTokenSource(Duration delay, IClock& clock) : CancellationTokenSource() {
    CancelAfter(delay, clock);
}

CancellationTokenSource& CancellationTokenSource::operator=(CancellationTokenSource&& other) noexcept {
    if (this != &other) {
        if (m_state) m_state->Release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

CancellationTokenSource::~CancellationTokenSource() {
    // A moved-from source has no state, hence the null check here and in the other members.
    if (m_state) m_state->Release();
}

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(std::initializer_list<CancellationToken> tokens) {
    return CreateLinkedTokenSource(std::vector<CancellationToken>(tokens));
}

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(const std::vector<CancellationToken>& tokens) {
    CancellationTokenSource source;
    // Weak, so that a long-lived parent token does not keep the state of a finished linked source
    // alive through its callback.
    std::weak_ptr<CancellationState> weak = source.m_state;
    for (const auto& token : tokens) {
        // Register may run the lambda at once when the token is already cancelled, and Cancel then
        // locks the new source's mutex. That is why the lock is taken only afterwards.
        auto registration = token.Register([weak] {
            if (auto state = weak.lock()) state->Cancel();
        });
        std::lock_guard lock(source.m_state->mutex);
        source.m_state->links.push_back(std::move(registration));
    }
    return source;
}

bool CancellationTokenSource::IsCancellationRequested() const {
    return m_state && m_state->cancelled.load(std::memory_order_acquire);
}

void CancellationTokenSource::Cancel() {
    if (m_state) m_state->Cancel();
}

void CancellationTokenSource::CancelAfter(Duration delay, IClock& clock) {
    if (!m_state) return;
    std::weak_ptr<CancellationState> weak = m_state;
    auto timer = clock.Schedule(delay, [weak] {
        if (auto state = weak.lock()) {
            try {
                state->Cancel();
            } catch (...) {
                // The cancel happened; a failing callback is reported, not thrown on the timer thread.
                CrashReporting::CaptureException(std::current_exception(), QStringLiteral("CancellationTokenSource.CancelAfter"));
            }
        }
    });
    ScheduledCallPtr old;
    {
        std::lock_guard lock(m_state->mutex);
        // The new timer is in place before the old one is stopped. After a call with 5 seconds and
        // then one with 10, the timeout counts 10 from the second call, unless the first had
        // already fired.
        old = std::exchange(m_state->timer, timer);
    }
    if (old) old->Cancel();
}

void CancellationTokenSource::Dispose() {
    if (m_state) m_state->Release();
}

}  // namespace Lexiwand::Platform
