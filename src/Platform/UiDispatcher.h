#pragma once
// Posts calls to the UI thread's event loop with a priority (the dispatcher queue of the program).

#include <QObject>
#include <functional>

namespace Lexiwand::Platform {

enum class DispatcherPriority { Low, Normal, High };

class UiDispatcher : public QObject {
public:
    // Must be created on the UI thread; posts go to the thread it lives on.
    explicit UiDispatcher(QObject* parent = nullptr);
    // Queues fn; higher priorities run before queued lower ones. Safe from any thread. Returns false
    // when the dispatcher is shutting down (fn is then dropped).
    bool Post(std::function<void()> fn, DispatcherPriority priority = DispatcherPriority::Normal);
    bool HasThreadAccess() const;

protected:
    bool event(QEvent* event) override;
};

}  // namespace Lexiwand::Platform
