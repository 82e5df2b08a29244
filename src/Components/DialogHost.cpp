#include "Components/DialogHost.h"

#include <QDialog>
#include <QPointer>

#include <coroutine>
#include <map>
#include <memory>

namespace Lexiwand::Components {

namespace {

// The window a dialog opens over: its own window when it is a panel inside one, else its
// parent's; null for a dialog without a parent.
const QObject* RootOf(const QDialog* dialog) {
    if (!dialog->isWindow()) return dialog->window();
    const QWidget* parent = dialog->parentWidget();
    return parent ? parent->window() : nullptr;
}

// One line per window, and one for the dialogs without a parent. Lines are kept for the life of
// the program (a destroyed window's line may still be awaited by the dialogs it took with it);
// a line that a new window happens to reuse is free by then.
Platform::AsyncSemaphore& LineOf(const QDialog* dialog) {
    static std::map<const QObject*, std::unique_ptr<Platform::AsyncSemaphore>> lines;
    auto& line = lines[RootOf(dialog)];
    if (!line) line = std::make_unique<Platform::AsyncSemaphore>(1);
    return *line;
}

int g_pending = 0;

// The end of one showing: the dialog's finished code, or Rejected when it was destroyed first.
struct Closing {
    std::coroutine_handle<> waiter;
    std::optional<int> result;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;

    void Complete(int code) {
        if (result) return;
        result = code;
        QObject::disconnect(finished);
        QObject::disconnect(destroyed);
        if (waiter) std::exchange(waiter, nullptr).resume();
    }
};

struct ClosingAwaiter {
    std::shared_ptr<Closing> closing;
    bool await_ready() const noexcept { return closing->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { closing->waiter = handle; }
    int await_resume() const { return *closing->result; }
};

}  // namespace

Platform::Task<int> DialogHost::ShowAsync(QDialog* dialog) {
    QPointer<QDialog> guard = dialog;
    ++g_pending;
    struct Pending {
        ~Pending() { --g_pending; }
    } pending;
    Platform::AsyncSemaphore& line = LineOf(dialog);
    co_await line.WaitAsync();
    Platform::SemaphoreLock slot(line);
    if (!guard) co_return QDialog::Rejected;
    co_return co_await OpenNowAsync(guard);
}

Platform::Task<int> DialogHost::OpenNowAsync(QDialog* dialog) {
    auto closing = std::make_shared<Closing>();
    closing->finished = QObject::connect(dialog, &QDialog::finished, dialog, [closing](int code) { closing->Complete(code); });
    closing->destroyed = QObject::connect(dialog, &QObject::destroyed, [closing] { closing->Complete(QDialog::Rejected); });
    dialog->open();
    co_return co_await ClosingAwaiter{closing};
}

bool DialogHost::IsBusy() {
    return g_pending > 0;
}

}  // namespace Lexiwand::Components
