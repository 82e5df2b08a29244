/*
 * Runs posted jobs in order on one dedicated thread and passes finished coroutines to another
 * thread. The queue is shared state under one mutex, and the thread holds its own reference to it,
 * so a detached thread can still use it.
 */
#include "Utils/TranslateGemma/GenerationThread.h"

#include "Platform/AlternateSignalStack.h"

#include <QThreadPool>

#include <pthread.h>

namespace Lexiwand::Utils::TranslateGemma {

GenerationThread::GenerationThread(QString name) : m_thread([queue = m_queue, name] { Run(queue, name); }) {}

GenerationThread::~GenerationThread() {
    {
        std::lock_guard lock(m_queue->Mutex);
        m_queue->Stopping = true;
    }
    m_queue->Wake.notify_all();
    // A thread cannot join itself, so the destructor detaches when it runs inside a job.
    if (m_thread.get_id() == std::this_thread::get_id()) m_thread.detach();
    else if (m_thread.joinable()) m_thread.join();
}

void GenerationThread::Post(std::function<void()> job) {
    {
        std::lock_guard lock(m_queue->Mutex);
        m_queue->Jobs.push_back(std::move(job));
    }
    m_queue->Wake.notify_one();
}

void GenerationThread::Run(std::shared_ptr<Queue> queue, QString name) {
    // Linux limits thread names to 15 bytes plus the terminator.
    pthread_setname_np(pthread_self(), name.left(15).toUtf8().constData());
    Platform::AlternateSignalStack::EnsureForCurrentThread();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(queue->Mutex);
            queue->Wake.wait(lock, [&] { return queue->Stopping || !queue->Jobs.empty(); });
            // Stopping alone does not end the loop; jobs still queued run first.
            if (queue->Jobs.empty()) return;
            job = std::move(queue->Jobs.front());
            queue->Jobs.pop_front();
        }
        // Runs without the lock, so a job may post another.
        job();
    }
}

void GenerationThread::ResumeElsewhere(const Platform::ResumeContext& context, std::coroutine_handle<> handle) {
    if (context.IsInline()) QThreadPool::globalInstance()->start([handle] { handle.resume(); });
    else context.Resume(handle);
}

}  // namespace Lexiwand::Utils::TranslateGemma
