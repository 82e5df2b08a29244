#pragma once
// Shows the error reporter's message boxes: only ever on the UI thread, without a nested event loop
// where the caller need not wait, and as text on standard error when no window can be shown (no
// QApplication, or the offscreen/minimal platform as in tests).

#include <QString>
#include <functional>

namespace Lexiwand::Utils::ErrorReporting {

struct ErrorDialog {
    QString Title;    // the main instruction; the window caption is always "Lexiwand"
    QString Message;
    bool IsError = true;  // error icon, otherwise the warning icon
};

// Replaces the message box (tests record dialogs instead). Runs on the UI thread; the dialog
// counts as closed when it returns.
using DialogPresenter = std::function<void(const ErrorDialog&)>;

class ErrorDialogs {
public:
    // Null restores the message box. Thread-safe.
    static void SetPresenter(DialogPresenter presenter);

    // Shows `dialog`. From the UI thread with a running event loop and `waitForClose` false it
    // opens the box and returns at once; otherwise it returns when the dialog is closed. From
    // another thread it queues the dialog to the UI thread and blocks until it is closed; when the
    // UI thread does not take it within 10 seconds, or there is no UI thread, the text goes to
    // standard error instead.
    static void Present(const ErrorDialog& dialog, bool waitForClose);

    static void WriteToStandardError(const ErrorDialog& dialog);
};

}  // namespace Lexiwand::Utils::ErrorReporting
