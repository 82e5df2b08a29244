#pragma once
// What the engine needs of a cancellation token: a flag it polls between steps, and a callback it
// registers while a model runs so that the run can be told to stop. The program adapts its own
// token to this interface; CancellationFlag is a ready-made implementation.

#include <functional>
#include <utility>

namespace Glyphrake {

class ICancellation {
public:
    // Unregisters its callback when destroyed. Owns nothing else.
    class Registration {
    public:
        Registration() = default;
        explicit Registration(std::function<void()> unregister) : m_unregister(std::move(unregister)) {}
        Registration(Registration&& other) noexcept : m_unregister(std::exchange(other.m_unregister, nullptr)) {}
        Registration& operator=(Registration&& other) noexcept {
            if (this != &other) {
                Reset();
                m_unregister = std::exchange(other.m_unregister, nullptr);
            }
            return *this;
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { Reset(); }
        void Reset() {
            if (auto fn = std::exchange(m_unregister, nullptr)) fn();
        }

    private:
        std::function<void()> m_unregister;
    };

    virtual ~ICancellation() = default;

    // Thread-safe.
    virtual bool IsCancellationRequested() const = 0;
    // Runs `callback` once when cancellation is requested (on the cancelling thread), or at once on
    // this thread when it already is. The engine's callbacks only set a flag and keep their own state
    // alive, so an implementation need not wait for a running callback when unregistering.
    virtual Registration Register(std::function<void()> callback) const = 0;

    // Throws OperationCanceledError when cancellation was requested.
    void ThrowIfCancellationRequested() const;

    // A token that is never cancelled.
    static const ICancellation& None();
};

}  // namespace Glyphrake
