#include "Platform/ResumeContext.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>

namespace Lexiwand::Platform {

// The receiver posts go to, shared with every context captured on its thread. Once it is gone
// (thread unregistered, application destroyed) posts run in place instead.
struct ResumeContext::Target {
    std::mutex mutex;
    QObject* receiver = nullptr;

    // Posts under the lock, so the receiver cannot be deleted between the check and the post.
    bool TryPost(std::function<void()>& fn) {
        std::lock_guard lock(mutex);
        if (!receiver) return false;
        QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
        return true;
    }
    QObject* Detach() {
        std::lock_guard lock(mutex);
        return std::exchange(receiver, nullptr);
    }
};

namespace {
// A registered thread's target; the receiver lives on that thread. A thread that ends without
// unregistering is unregistered as it ends.
struct Registration {
    std::shared_ptr<ResumeContext::Target> target;
    ~Registration() { Release(); }
    void Release() {
        if (!target) return;
        auto released = std::move(target);
        // From here on posts run in place; what is already queued is delivered now, so no
        // suspended coroutine is dropped with the receiver.
        QObject* receiver = released->Detach();
        QCoreApplication::sendPostedEvents(receiver);
        delete receiver;
    }
};
thread_local Registration t_registration;

// The application thread's target: its receiver is a child of the application object, so it goes
// when the event loop can no longer deliver anything. Only the application thread gets here.
std::shared_ptr<ResumeContext::Target> ApplicationTarget(QCoreApplication* app) {
    static std::shared_ptr<ResumeContext::Target> target;
    static QCoreApplication* owner = nullptr;
    if (!target || owner != app) {
        auto fresh = std::make_shared<ResumeContext::Target>();
        fresh->receiver = new QObject(app);
        QObject::connect(fresh->receiver, &QObject::destroyed, [weak = std::weak_ptr(fresh)] {
            if (auto live = weak.lock()) live->Detach();
        });
        target = std::move(fresh);
        owner = app;
    }
    return target;
}
}  // namespace

ResumeContext ResumeContext::Current() {
    ResumeContext context;
    if (t_registration.target) {
        context.m_target = t_registration.target;
        return context;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app && !QCoreApplication::closingDown() && app->thread() == QThread::currentThread())
        context.m_target = ApplicationTarget(app);
    return context;
}

void ResumeContext::Post(std::function<void()> fn) const {
    if (m_target && m_target->TryPost(fn)) return;
    fn();
}

bool ResumeContext::IsInline() const {
    if (!m_target) return true;
    std::lock_guard lock(m_target->mutex);
    return m_target->receiver == nullptr;
}

void ResumeContext::RegisterCurrentThread() {
    if (t_registration.target) return;
    auto target = std::make_shared<Target>();
    target->receiver = new QObject;
    t_registration.target = std::move(target);
}

void ResumeContext::UnregisterCurrentThread() { t_registration.Release(); }

}  // namespace Lexiwand::Platform
