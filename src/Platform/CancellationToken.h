#pragma once
// Cooperative cancellation: a CancellationTokenSource cancels; the CancellationTokens it hands out
// observe. Sources can be linked to other tokens and can cancel themselves after a timeout.
// All members are thread-safe.

#include "Platform/Clock.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Lexiwand::Platform {

namespace detail {
struct CancellationState;
}

// Unregisters a callback when destroyed or disposed. A callback already running is not waited for:
// whatever it captures must keep itself alive (capture shared state, not references).
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, uint64_t id)
        : m_state(std::move(state)), m_id(id) {}
    CancellationRegistration(CancellationRegistration&& other) noexcept { *this = std::move(other); }
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration() { Dispose(); }
    void Dispose();

private:
    std::weak_ptr<detail::CancellationState> m_state;
    uint64_t m_id = 0;
};

class CancellationToken {
public:
    // The token that is never cancelled (CancellationToken::None).
    CancellationToken() = default;
    static CancellationToken None() { return {}; }

    bool IsCancellationRequested() const;
    bool CanBeCanceled() const { return m_state != nullptr; }
    // Throws OperationCanceled when cancellation was requested.
    void ThrowIfCancellationRequested() const;
    // Runs fn once when the token is cancelled, on the cancelling thread; runs it at once, on this
    // thread, when the token is already cancelled. A token that can never be cancelled ignores fn.
    [[nodiscard]] CancellationRegistration Register(std::function<void()> fn) const;

    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<detail::CancellationState> m_state;
};

class CancellationTokenSource {
public:
    CancellationTokenSource();
    // Cancels itself `delay` after construction, as told by `clock`.
    explicit CancellationTokenSource(Duration delay, IClock& clock = IClock::System());
    CancellationTokenSource(CancellationTokenSource&&) noexcept = default;
    CancellationTokenSource& operator=(CancellationTokenSource&&) noexcept;
    CancellationTokenSource(const CancellationTokenSource&) = delete;
    CancellationTokenSource& operator=(const CancellationTokenSource&) = delete;
    // Destruction releases the links and the timer; it does not cancel.
    ~CancellationTokenSource();

    // A source that is cancelled when any of `tokens` is (or at once when one already is).
    static CancellationTokenSource CreateLinkedTokenSource(std::initializer_list<CancellationToken> tokens);
    static CancellationTokenSource CreateLinkedTokenSource(const std::vector<CancellationToken>& tokens);

    CancellationToken Token() const { return CancellationToken(m_state); }
    bool IsCancellationRequested() const;
    // Runs the registered callbacks on this thread, in registration order; later calls do nothing.
    // A callback that throws does not stop the others; the first failure is rethrown afterwards.
    void Cancel();
    // (Re)starts the timeout; replaces an earlier one.
    void CancelAfter(Duration delay, IClock& clock = IClock::System());
    // Releases links and timer, as destruction does. The token stays valid.
    void Dispose();

private:
    std::shared_ptr<detail::CancellationState> m_state;
};

}  // namespace Lexiwand::Platform
