#pragma once
// A crash by a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) cannot build a report
// safely: the handler only writes a tiny record ("signal-<pid>.crash": signal number, time,
// release) with async-signal-safe calls and lets the signal end the process as it would have.
// The next run turns the records into fatal events.

#include <QString>

namespace Lexiwand::Utils::CrashReporting {

class CrashReporter;

class FatalSignalHandler {
public:
    // Installs the handler for the whole process (and an alternate stack for the calling thread,
    // so a stack overflow still gets its record). Call once, from the main thread.
    static void Install(const QString& folder, const QString& release);
    // Captures one fatal event per record in `folder` and deletes the records; returns how many.
    static int ImportRecords(const QString& folder, CrashReporter& reporter);
};

}  // namespace Lexiwand::Utils::CrashReporting
