/*
 * Turns a failed write into one message for the user. Report takes the installed notifier, claims
 * the shared told flag, builds the text and posts the call through the application's dispatcher. A
 * mutex guards the notifier, while the flag is atomic.
 */
#include "Platform/WriteFailureNotice.h"

#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/UiDispatcher.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Lexiwand::Platform {

namespace {
std::mutex g_mutex;
std::shared_ptr<const WriteFailureNotice::Notifier> g_notifier;
std::atomic<bool> g_told{false};
}  // namespace

void WriteFailureNotice::SetNotifier(Notifier notifier) {
    std::lock_guard lock(g_mutex);
    g_notifier = notifier ? std::make_shared<const Notifier>(std::move(notifier)) : nullptr;
}

QString WriteFailureNotice::Message(const std::exception_ptr& failure, const QString& what) {
    QString text = LocalizedText("App_WriteFailed", "Lexiwand could not save {0}: {1} It tries again at your next change.");
    QString reason = MessageOf(failure).trimmed();
    // A reason "Disk full" becomes "Disk full." because another sentence follows it in the text;
    // an empty reason stays empty.
    if (!reason.isEmpty() && !reason.endsWith(u'.')) reason += u'.';
    return text.replace(QStringLiteral("{0}"), what).replace(QStringLiteral("{1}"), reason);
}

void WriteFailureNotice::Report(const std::exception_ptr& failure, const QString& what) {
    std::shared_ptr<const Notifier> notifier;
    {
        std::lock_guard lock(g_mutex);
        notifier = g_notifier;
    }
    // The exchange lets one of several concurrent callers through. Without a notifier it is not
    // reached, so the flag stays unclaimed.
    if (!notifier || g_told.exchange(true)) return;
    const QString message = Message(failure, what);
    auto* dispatcher = AppHandles::AppDispatcherQueue();
    // A message that could not be queued gives the flag back, so a later failure can still be
    // told.
    if (!dispatcher || !dispatcher->Post([notifier, message] { (*notifier)(message); })) g_told = false;
}

bool WriteFailureNotice::WasTold() { return g_told; }

void WriteFailureNotice::ResetForTests() { g_told = false; }

}  // namespace Lexiwand::Platform
