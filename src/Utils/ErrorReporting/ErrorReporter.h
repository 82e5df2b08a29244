#pragma once
// How the start-up path and the application object record failures and tell the user: handled
// failures go to crash reporting with a mechanism tag; a fatal one is flushed for up to 3 seconds,
// shown, and ends the process. Every operation may be called from any thread and never throws;
// dialogs are shown on the UI thread only (see ErrorDialogs). The built-in texts are English,
// Russian or Chinese by the UI language.

#include "Utils/ErrorReporting/ErrorDialogs.h"

#include <QString>
#include <exception>
#include <functional>

namespace Lexiwand::Utils::ErrorReporting {

class ErrorReporter {
public:
    // The exit status of a fatal report.
    static constexpr int FatalExitCode = 70;

    // Records a handled failure (tags "Mechanism" = mechanism, "Fatal" = "False").
    static void Report(const std::exception_ptr& error, const QString& mechanism);
    // Records it, then shows `title` and `message` (localised by the caller) with the error icon.
    static void ReportAndShow(const std::exception_ptr& error, const QString& mechanism, const QString& title,
                              const QString& message);
    // Records the failure as unhandled ("Application.UnhandledException", with `source` when not
    // null), waits up to 3 seconds for it to be sent, restores the cursors, shows the fatal-error
    // dialog until it is closed and ends the process with FatalExitCode through _exit (no exit
    // handlers, no second crash report). Never returns, whatever fails on the way.
    [[noreturn]] static void ReportFatal(const std::exception_ptr& error, const QString& source = {});
    // Records a failed start-up as fatal ("Startup.Failed"; without an exception an
    // InvalidOperation "Startup ended before OnLaunched completed.") and shows the start-up failure
    // dialog. Returns when it is closed; the caller then ends.
    static void ReportStartupFailure(const std::exception_ptr& error = nullptr);
    static void ShowAlreadyRunning();
    static void ShowCloseBeforeElevating();
    // The program's installed files are missing (error icon).
    static void ShowNotInstalled();
    // A message box captioned "Lexiwand" with `title` as its main text and one OK button.
    static void Show(const QString& title, const QString& message, bool isError);
    // Sends one event: tags "Mechanism" and "Fatal"; a fatal one is unhandled, carries `source`
    // and is flushed for up to 3 seconds before this returns.
    static void Capture(const std::exception_ptr& error, const QString& mechanism, bool fatal,
                        const QString& source = {});

    // Puts the system cursors back before the fatal dialog (wired to the cursor helper at launch).
    static void SetCursorRestorer(std::function<void()> restore);
};

}  // namespace Lexiwand::Utils::ErrorReporting
