#include "Platform/RelayCommand.h"

namespace Lexiwand::Platform {

RelayCommand::RelayCommand(std::function<void()> execute, std::function<bool()> canExecute, QObject* parent)
    : QObject(parent), m_execute(std::move(execute)), m_canExecute(std::move(canExecute)) {}

void RelayCommand::Execute() {
    if (CanExecute()) m_execute();
}

AsyncRelayCommand::AsyncRelayCommand(Body execute, std::function<bool()> canExecute, bool allowConcurrentExecutions,
                                     QObject* parent)
    : QObject(parent), m_execute(std::move(execute)), m_canExecute(std::move(canExecute)),
      m_allowConcurrent(allowConcurrentExecutions) {}

bool AsyncRelayCommand::CanExecute() const {
    if (!m_allowConcurrent && IsRunning()) return false;
    return !m_canExecute || m_canExecute();
}

Task<void> AsyncRelayCommand::ExecuteAsync() {
    if (!CanExecute()) return []() -> Task<void> { co_return; }();
    if (!m_cancellation || m_cancellation->IsCancellationRequested())
        m_cancellation = std::make_shared<CancellationTokenSource>();
    return Run(m_cancellation);
}

Task<void> AsyncRelayCommand::Run(std::shared_ptr<CancellationTokenSource> source) {
    ++m_running;
    emit IsRunningChanged();
    emit CanExecuteChanged();
    std::exception_ptr failure;
    try {
        co_await m_execute(source->Token());
    } catch (...) {
        failure = std::current_exception();
    }
    --m_running;
    emit IsRunningChanged();
    emit CanExecuteChanged();
    if (failure) std::rethrow_exception(failure);
}

void AsyncRelayCommand::Execute() { FireAndForget(ExecuteAsync(), QStringLiteral("AsyncRelayCommand")); }

void AsyncRelayCommand::Cancel() {
    if (m_cancellation) m_cancellation->Cancel();
}

}  // namespace Lexiwand::Platform
