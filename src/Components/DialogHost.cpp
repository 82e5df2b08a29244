#include "Components/DialogHost.h"

#include <QDialog>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace Lexiwand::Components {

namespace {

Platform::AsyncSemaphore& Line() {
    static Platform::AsyncSemaphore line(1);
    return line;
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
    co_await Line().WaitAsync();
    Platform::SemaphoreLock slot(Line());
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
