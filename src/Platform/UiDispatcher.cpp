/*
 * Carries a callable to the thread this object lives on by wrapping it in a custom Qt event. Post
 * queues the event with a mapped priority, and that thread's event loop later hands it to event,
 * which runs the callable.
 */
#include "Platform/UiDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace Lexiwand::Platform {

namespace {
const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CallEvent : public QEvent {
public:
    explicit CallEvent(std::function<void()> fn) : QEvent(kCallEvent), m_fn(std::move(fn)) {}
    void Run() { m_fn(); }

private:
    std::function<void()> m_fn;
};

int QtPriority(DispatcherPriority priority) {
    switch (priority) {
        case DispatcherPriority::High: return Qt::HighEventPriority;
        case DispatcherPriority::Low: return Qt::LowEventPriority;
        default: return Qt::NormalEventPriority;
    }
}
}  // namespace

UiDispatcher::UiDispatcher(QObject* parent) : QObject(parent) {}

bool UiDispatcher::Post(std::function<void()> fn, DispatcherPriority priority) {
    if (!QCoreApplication::instance() || QCoreApplication::closingDown()) return false;
    // The event queue takes ownership of the event and deletes it after delivery, so it must be on
    // the heap and not be touched after this line.
    QCoreApplication::postEvent(this, new CallEvent(std::move(fn)), QtPriority(priority));
    return true;
}

bool UiDispatcher::HasThreadAccess() const { return thread() == QThread::currentThread(); }

bool UiDispatcher::event(QEvent* event) {
    // The type check is what makes the downcast below valid.
    if (event->type() == kCallEvent) {
        static_cast<CallEvent*>(event)->Run();
        return true;
    }
    return QObject::event(event);
}

}  // namespace Lexiwand::Platform
