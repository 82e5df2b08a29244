#pragma once
// Tells the user when the program could not write their data (a deleted or read-only data folder, a
// full disk). The stores keep their in-memory state and write again on the next change; the user
// hears about it once per run, through the notifier the program installs (the tray's message), not
// only through a crash report. Thread-safe: Report may run on any thread; the notifier runs on the
// UI thread.

#include <QString>

#include <exception>
#include <functional>

namespace Lexiwand::Platform {

class WriteFailureNotice {
public:
    // Receives the user's text: "… could not save …: <the system's reason>".
    using Notifier = std::function<void(const QString& message)>;

    static void SetNotifier(Notifier notifier);
    // Records a failed write of `what` ("the dictionary list", "the saved word"); the first one of
    // the run is told.
    static void Report(const std::exception_ptr& failure, const QString& what);
    // The text the user is shown for a failure.
    static QString Message(const std::exception_ptr& failure, const QString& what);
    static bool WasTold();
    static void ResetForTests();
};

}  // namespace Lexiwand::Platform
