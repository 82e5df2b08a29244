/*
 * Sends failures to crash reporting and then tells the user, in that order, so the record does not
 * depend on the dialog. Capture and Show swallow exceptions, so a failing report does not become a
 * new error for the caller. ReportFatal is the one path that does not return: the first caller
 * captures, restores the cursors, shows the dialog and ends the process, while later callers are
 * held in WaitForFirstFatalReport.
 */
#include "Utils/ErrorReporting/ErrorReporter.h"

#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/StringFormat.h"
#include "Utils/CrashReporting/CrashReportingConfig.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/CrashReporting/ExceptionTypeName.h"
#include "Utils/ErrorReporting/ErrorTexts.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace Lexiwand::Utils::ErrorReporting {

namespace {
using CrashReporting::CrashReports;

std::mutex g_cursorMutex;
std::function<void()> g_restoreCursors;
std::atomic<bool> g_fatalStarted{false};
// Holds the id of no thread until ReportFatal sets it, so another thread that reads it too early
// sees a mismatch and waits.
std::atomic<std::thread::id> g_fatalThread{};

struct FailureText {
    QString TypeName;
    QString Message;
};

FailureText Describe(const std::exception_ptr& error) {
    FailureText text;
    Platform::VisitException(error, [&](const std::exception& e) {
        text.TypeName = CrashReporting::ShortTypeName(e);
        text.Message = Platform::MessageOf(e);
    });
    return text;
}

DialogText FatalDialog(const std::exception_ptr& error, const QString& source) {
    const FailureText failure = Describe(error);
    // The built-in text is made first, so a dialog exists even if loading or formatting the
    // resource strings throws.
    DialogText dialog = ErrorTexts::Fatal(ErrorTexts::CurrentLanguage(), failure.TypeName, failure.Message, source);
    try {
        const Platform::ResourceLoader& strings = Platform::AppHandles::ResourceLoader();
        const QString title = strings.GetString(QStringLiteral("FatalError_Title"));
        const QString format = strings.GetString(QStringLiteral("FatalError_Message"));
        // Title and message are replaced together or not at all, which avoids mixing two sources
        // in one dialog.
        if (!title.isEmpty() && !format.isEmpty())
            dialog = {title, Platform::Format(format, failure.TypeName, failure.Message, source)};
    } catch (...) {
        // The built-in texts stay.
    }
    return dialog;
}

void RestoreCursors() {
    std::function<void()> restore;
    {
        std::lock_guard lock(g_cursorMutex);
        // Copied so that the callback runs unlocked; calling SetCursorRestorer from inside it
        // would otherwise deadlock.
        restore = g_restoreCursors;
    }
    if (restore) restore();
}

// A second fatal report while the first runs: the first one ends the process.
[[noreturn]] void WaitForFirstFatalReport() {
    // The fatal report itself failed on its own thread. Waiting would block the very thread that
    // has to end the process, so it exits here.
    if (g_fatalThread.load() == std::this_thread::get_id()) ::_exit(ErrorReporter::FatalExitCode);
    // pause returns after a handled signal, hence the loop. The first report's _exit ends this
    // thread too.
    for (;;) ::pause();
}
}  // namespace

void ErrorReporter::Capture(const std::exception_ptr& error, const QString& mechanism, bool fatal,
                            const QString& source) {
    try {
        CrashReports::CaptureWithMechanism(error, mechanism, fatal, source);
    } catch (...) {
    }
}

void ErrorReporter::Report(const std::exception_ptr& error, const QString& mechanism) {
    Capture(error, mechanism, false);
}

void ErrorReporter::ReportAndShow(const std::exception_ptr& error, const QString& mechanism, const QString& title,
                                  const QString& message) {
    Capture(error, mechanism, false);
    Show(title, message, true);
}

void ErrorReporter::ReportFatal(const std::exception_ptr& error, const QString& source) {
    // exchange returns the old value, so exactly one caller sees false and goes on, even when
    // several threads fail at once.
    if (g_fatalStarted.exchange(true)) WaitForFirstFatalReport();
    g_fatalThread = std::this_thread::get_id();
    try {
        Capture(error, QStringLiteral("Application.UnhandledException"), true, source);
        const DialogText text = FatalDialog(error, source);
        // Has its own try so that a throwing cursor callback does not skip the dialog.
        try {
            RestoreCursors();
        } catch (...) {
        }
        // Waits for the close, because the _exit that follows would take an open box down with it.
        ErrorDialogs::Present({text.Title, text.Message, true}, true);
    } catch (...) {
    }
    ::_exit(FatalExitCode);
}

void ErrorReporter::ReportStartupFailure(const std::exception_ptr& error) {
    try {
        QString detail;
        std::exception_ptr reported = error;
        if (error) {
            const FailureText failure = Describe(error);
            detail = failure.TypeName + QStringLiteral(": ") + failure.Message;
        } else {
            // With no exception to report, one is made so that the capture still has a type and a
            // message; detail stays empty for the dialog.
            reported = std::make_exception_ptr(
                Platform::InvalidOperation(QStringLiteral("Startup ended before OnLaunched completed.")));
        }
        Capture(reported, QStringLiteral("Startup.Failed"), true);
        const TextLanguage language = ErrorTexts::CurrentLanguage();
        const auto config = CrashReporting::CrashReportingConfig::Load();
        // The Russian address needs both a Russian interface and a configured value; an empty one
        // falls back to the general address.
        const QString address = language == TextLanguage::Russian && !config.SupportAddressRu.isEmpty()
                                    ? config.SupportAddressRu
                                    : config.SupportAddress;
        const DialogText text = ErrorTexts::StartupFailure(language, detail, address);
        Show(text.Title, text.Message, true);
    } catch (...) {
    }
}

void ErrorReporter::ShowAlreadyRunning() {
    const DialogText text = ErrorTexts::AlreadyRunning(ErrorTexts::CurrentLanguage());
    Show(text.Title, text.Message, false);
}

void ErrorReporter::ShowCloseBeforeElevating() {
    const DialogText text = ErrorTexts::CloseBeforeElevating(ErrorTexts::CurrentLanguage());
    Show(text.Title, text.Message, false);
}

void ErrorReporter::ShowNotInstalled() {
    const DialogText text = ErrorTexts::NotInstalled(ErrorTexts::CurrentLanguage());
    Show(text.Title, text.Message, true);
}

void ErrorReporter::Show(const QString& title, const QString& message, bool isError) {
    try {
        // Without waiting, this returns at once only on the UI thread with a running event loop.
        // During startup, before that loop runs, it blocks until the box is closed.
        ErrorDialogs::Present({title, message, isError}, false);
    } catch (...) {
    }
}

void ErrorReporter::SetCursorRestorer(std::function<void()> restore) {
    std::lock_guard lock(g_cursorMutex);
    // An empty function removes the callback, since RestoreCursors tests it before the call.
    g_restoreCursors = std::move(restore);
}

}  // namespace Lexiwand::Utils::ErrorReporting
