/*
 * Covers one showing of a heap-allocated dialog, from an already cancelled token to its deferred
 * deletion.
 */
#include "Core/Settings/Downloads/DialogSupport.h"

#include "Components/DialogHost.h"
#include "Platform/ResumeContext.h"

#include <QDialog>
#include <QPointer>

namespace Lexiwand::Core::Settings::Downloads {

Platform::Task<int> ShowAndDeleteAsync(QDialog* dialog, Platform::CancellationToken token) {
    QPointer<QDialog> guard(dialog);
    if (token.IsCancellationRequested()) {
        dialog->deleteLater();
        co_return QDialog::Rejected;
    }
    const Platform::ResumeContext ui = Platform::ResumeContext::Current();
    // Cancellation may come from another thread, so the reject is posted to the context captured
    // above; the guard skips a dialog that is already gone.
    auto registration = token.Register([ui, guard] {
        ui.Post([guard] {
            if (guard) guard->reject();
        });
    });
    const int code = co_await Components::DialogHost::ShowAsync(dialog);
    if (guard) guard->deleteLater();
    co_return code;
}

}  // namespace Lexiwand::Core::Settings::Downloads
