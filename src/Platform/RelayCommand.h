#pragma once
// Commands that views bind to: RelayCommand runs a function; AsyncRelayCommand runs a coroutine,
// is not executable while it runs (unless concurrent runs are allowed) and can be cancelled.
// UI-thread objects. A run outlives its command: destroying the command cancels the runs, which
// finish on their own without touching it.

#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace Lexiwand::Platform {

class RelayCommand : public QObject {
    Q_OBJECT
public:
    explicit RelayCommand(std::function<void()> execute, std::function<bool()> canExecute = {}, QObject* parent = nullptr);
    bool CanExecute() const { return !m_canExecute || m_canExecute(); }
    // Runs the action when CanExecute() holds.
    void Execute();
    void NotifyCanExecuteChanged() { emit CanExecuteChanged(); }

signals:
    void CanExecuteChanged();

private:
    std::function<void()> m_execute;
    std::function<bool()> m_canExecute;
};

class AsyncRelayCommand : public QObject {
    Q_OBJECT
public:
    using Body = std::function<Task<void>(CancellationToken)>;
    explicit AsyncRelayCommand(Body execute, std::function<bool()> canExecute = {}, bool allowConcurrentExecutions = false,
                               QObject* parent = nullptr);
    ~AsyncRelayCommand() override;
    bool CanExecute() const;
    bool IsRunning() const;
    // Starts a run when CanExecute() holds; the caller may await it (its failure reaches the caller).
    Task<void> ExecuteAsync();
    // Starts a run without waiting; a failure other than a cancellation goes to crash reporting.
    void Execute();
    // Requests cancellation of the running executions.
    void Cancel();
    void NotifyCanExecuteChanged() { emit CanExecuteChanged(); }

signals:
    void CanExecuteChanged();
    void IsRunningChanged();

private:
    // What a run needs after it suspends, owned jointly by the command and its runs.
    struct RunState;
    static Task<void> Run(std::shared_ptr<RunState> state, QPointer<AsyncRelayCommand> command,
                          std::shared_ptr<CancellationTokenSource> source);
    std::function<bool()> m_canExecute;
    bool m_allowConcurrent;
    std::shared_ptr<RunState> m_state;
};

}  // namespace Lexiwand::Platform
