/*
 * Present picks the way a dialog is shown: text on standard error, ShowHere directly on the UI
 * thread, or a queued call to ShowHere from another thread. In the last case a shared Handoff
 * carries the progress back to the blocked caller. A presenter set by SetPresenter takes
 * precedence over the window check.
 */
#include "Utils/ErrorReporting/ErrorDialogs.h"
#include "Platform/PlainText.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace Lexiwand::Utils::ErrorReporting {

namespace {
// Limits only the wait for the UI thread to start on the dialog, not the time the user takes to
// close it.
constexpr auto kUiThreadPickUp = std::chrono::seconds(10);

std::mutex g_mutex;
DialogPresenter g_presenter;

DialogPresenter CurrentPresenter() {
    // The copy lets the presenter run without the lock, so it may itself call SetPresenter.
    std::lock_guard lock(g_mutex);
    return g_presenter;
}

bool CanShowWindows() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QMessageBox* MakeBox(const ErrorDialog& dialog) {
    auto* box = new QMessageBox(dialog.IsError ? QMessageBox::Critical : QMessageBox::Warning,
                                QStringLiteral("Lexiwand"), dialog.Title, QMessageBox::Ok);
    Platform::SetPlainInformativeText(*box, dialog.Message);
    // The box has no parent and no other owner, so it must not be used once it has closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

// On the UI thread. `onClosed` runs when the dialog is gone (at once for a recorder or stderr).
void ShowHere(const ErrorDialog& dialog, bool waitForClose, std::function<void()> onClosed) {
    if (DialogPresenter presenter = CurrentPresenter()) {
        presenter(dialog);
        onClosed();
        return;
    }
    if (!CanShowWindows()) {
        ErrorDialogs::WriteToStandardError(dialog);
        onClosed();
        return;
    }
    QMessageBox* box = MakeBox(dialog);
    const bool loopRunning = QThread::currentThread()->loopLevel() > 0;
    if (loopRunning && !waitForClose) {
        // onClosed is copied into the connection because ShowHere returns while the box is still
        // open.
        QObject::connect(box, &QDialog::finished, box, [onClosed] { onClosed(); });
        box->open();
        return;
    }
    // Before the event loop runs this is the only loop; during it, only a fatal report (which
    // must not return) gets here.
    box->exec();
    onClosed();
}

// Shared between a waiting thread and the UI thread's queued call.
struct Handoff {
    // Guards the three flags, which only go from false to true. started and abandoned are never
    // both set.
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool closed = false;
    bool abandoned = false;
};
}  // namespace

void ErrorDialogs::SetPresenter(DialogPresenter presenter) {
    std::lock_guard lock(g_mutex);
    g_presenter = std::move(presenter);
}

void ErrorDialogs::WriteToStandardError(const ErrorDialog& dialog) {
    const QByteArray text = (dialog.Title + QStringLiteral("\n\n") + dialog.Message + QLatin1Char('\n')).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

void ErrorDialogs::Present(const ErrorDialog& dialog, bool waitForClose) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || (!CurrentPresenter() && !CanShowWindows())) {
        WriteToStandardError(dialog);
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        ShowHere(dialog, waitForClose, [] {});
        return;
    }
    // Shared ownership, because a caller that gives up returns while the queued call may still be
    // pending.
    auto handoff = std::make_shared<Handoff>();
    QMetaObject::invokeMethod(
        app,
        [handoff, dialog] {
            {
                std::lock_guard lock(handoff->mutex);
                // The caller has already written the text to standard error, so showing the box
                // now would report it twice.
                if (handoff->abandoned) return;
                handoff->started = true;
            }
            handoff->changed.notify_all();
            // Passing false avoids a nested loop on the UI thread; the caller waits for closed
            // instead.
            ShowHere(dialog, false, [handoff] {
                {
                    std::lock_guard lock(handoff->mutex);
                    handoff->closed = true;
                }
                handoff->changed.notify_all();
            });
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handoff->mutex);
    // The flags change under the same mutex, so one side wins: a pick-up after 9 seconds sets
    // started and the wait goes on, while one after 11 finds abandoned set.
    if (!handoff->changed.wait_for(lock, kUiThreadPickUp, [&] { return handoff->started; })) {
        handoff->abandoned = true;
        lock.unlock();
        WriteToStandardError(dialog);
        return;
    }
    handoff->changed.wait(lock, [&] { return handoff->closed; });
}

}  // namespace Lexiwand::Utils::ErrorReporting
