#pragma once
// Where a suspended coroutine continues: on the thread that suspended it when that thread runs a
// Qt event loop (the UI thread, QThreads), otherwise inline on the completing thread (pool threads).

#include <QPointer>
#include <QObject>
#include <coroutine>
#include <functional>

namespace Lexiwand::Platform {

class ResumeContext {
public:
    // The context of the calling thread.
    static ResumeContext Current();
    // Runs fn in this context: posted to the captured thread, or inline when there is none (or its
    // thread has ended).
    void Post(std::function<void()> fn) const;
    void Resume(std::coroutine_handle<> handle) const {
        Post([handle] { handle.resume(); });
    }
    bool IsInline() const { return m_target.isNull(); }

private:
    QPointer<QObject> m_target;
};

}  // namespace Lexiwand::Platform
