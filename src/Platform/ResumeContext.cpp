#include "Platform/ResumeContext.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <memory>

namespace Lexiwand::Platform {

ResumeContext ResumeContext::Current() {
    ResumeContext context;
    QThread* thread = QThread::currentThread();
    if (!thread || !QAbstractEventDispatcher::instance(thread)) return context;
    // One receiver per thread, living (and dying) with it.
    thread_local std::unique_ptr<QObject> receiver;
    if (!receiver) receiver = std::make_unique<QObject>();
    context.m_target = receiver.get();
    return context;
}

void ResumeContext::Post(std::function<void()> fn) const {
    QObject* target = m_target.data();
    if (!target) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

}  // namespace Lexiwand::Platform
