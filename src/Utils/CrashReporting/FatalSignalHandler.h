#pragma once
// A crash by a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) cannot build a report
// safely: the handler only writes a record ("signal-<pid>.crash", see SignalCrashRecord.h) with
// async-signal-safe calls: the signal, its code and fault address, the interrupted program
// counter, the stack's return addresses, the commit charge, and the loaded binaries with their
// build ids as they were at installation. Then the signal ends the process as it would have. The
// next run turns the records into native-crash events a developer can symbolise.

#include <QString>

namespace Lexiwand::Utils::CrashReporting {

class CrashReporter;

class FatalSignalHandler {
public:
    // Installs the handler for the whole process, and an alternate stack for the calling thread
    // (threads we start get their own), so a stack overflow still gets its record. Call once,
    // from the main thread, after the libraries the program links are loaded.
    static void Install(const QString& folder, const QString& release);
    // A call made first in the handler, before the record; it must be async-signal-safe. Null
    // for none.
    static void SetLastWords(void (*lastWords)());
    // Captures one fatal event per record in `folder` and deletes the records; returns how many.
    static int ImportRecords(const QString& folder, CrashReporter& reporter);
};

}  // namespace Lexiwand::Utils::CrashReporting
