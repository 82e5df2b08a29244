/*
 * Runs actions and coroutines behind an optional predicate. ExecuteAsync checks that gate and
 * picks a cancellation source; Run then counts itself in and out of the shared RunState and
 * announces both changes. A run reaches its command only through a QPointer, so it can finish
 * after the command is gone.
 */
#include "Platform/RelayCommand.h"

namespace Lexiwand::Platform {

RelayCommand::RelayCommand(std::function<void()> execute, std::function<bool()> canExecute, QObject* parent)
    : QObject(parent), m_execute(std::move(execute)), m_canExecute(std::move(canExecute)) {}

void RelayCommand::Execute() {
    if (CanExecute()) m_execute();
}

struct AsyncRelayCommand::RunState {
    Body execute;
    int running = 0;
    std::shared_ptr<CancellationTokenSource> cancellation;
};

AsyncRelayCommand::AsyncRelayCommand(Body execute, std::function<bool()> canExecute, bool allowConcurrentExecutions,
                                     QObject* parent)
    : QObject(parent), m_canExecute(std::move(canExecute)), m_allowConcurrent(allowConcurrentExecutions),
      m_state(std::make_shared<RunState>()) {
    m_state->execute = std::move(execute);
}

AsyncRelayCommand::~AsyncRelayCommand() {
    if (m_state->cancellation) m_state->cancellation->Cancel();
}

bool AsyncRelayCommand::IsRunning() const { return m_state->running > 0; }

bool AsyncRelayCommand::CanExecute() const {
    if (!m_allowConcurrent && IsRunning()) return false;
    return !m_canExecute || m_canExecute();
}

Task<void> AsyncRelayCommand::ExecuteAsync() {
    // A refused call still hands back a task, so callers can await it without checking first.
    if (!CanExecute()) return []() -> Task<void> { co_return; }();
    auto& cancellation = m_state->cancellation;
    // Overlapping runs share one source, so Cancel() reaches them together. Once cancelled it is
    // replaced, or the next run would start out cancelled.
    if (!cancellation || cancellation->IsCancellationRequested())
        cancellation = std::make_shared<CancellationTokenSource>();
    return Run(m_state, this, cancellation);
}

// Static and passed its arguments by value, so the coroutine owns what it needs after a
// suspension.
Task<void> AsyncRelayCommand::Run(std::shared_ptr<RunState> state, QPointer<AsyncRelayCommand> command,
                                  std::shared_ptr<CancellationTokenSource> source) {
    auto announce = [&command] {
        if (!command) return;
        emit command->IsRunningChanged();
        emit command->CanExecuteChanged();
    };
    ++state->running;
    announce();
    // Held back until the count is down and announced; otherwise a failed run would leave the
    // command looking busy.
    std::exception_ptr failure;
    try {
        // The body lives in the shared state, so a lambda coroutine's captures outlive the command.
        co_await state->execute(source->Token());
    } catch (...) {
        failure = std::current_exception();
    }
    --state->running;
    announce();
    if (failure) std::rethrow_exception(failure);
}

void AsyncRelayCommand::Execute() { FireAndForget(ExecuteAsync(), QStringLiteral("AsyncRelayCommand")); }

void AsyncRelayCommand::Cancel() {
    if (m_state->cancellation) m_state->cancellation->Cancel();
}

}  // namespace Lexiwand::Platform
