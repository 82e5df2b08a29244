#pragma once
// Sets up crash reporting for the process: the reporter with its address, release, on-disk queue
// and event filter; the crash records of earlier runs; the fatal-signal handler; and, at launch,
// the distribution channel tag.

#include "Helpers/CommitCharge.h"

#include <QString>
#include <optional>

namespace Lexiwand::Utils::CrashReporting {

struct CrashEvent;

class SentryInitializer {
public:
    // First thing in main (not in the freeze helper); later calls do nothing. Works before the
    // QApplication exists: sending then starts when it is created, and stops when it is
    // destroyed. Never throws.
    static void Initialize();
    // The program version events carry ("2.4.1.0"); nothing when it is unknown.
    static std::optional<QString> ReadPackageVersion();
    // Sets the scope tag "distribution" from the publisher; a failure is reported, not thrown.
    static void SetPackageIdentity();

    // "msstore" when the publisher equals the store identity, "standalone" when it contains the
    // signing subject, "local" when it contains "CN=Local", otherwise "unknown". Empty
    // configuration values match nothing.
    static QString DistributionFor(const QString& publisher, const QString& storePublisher,
                                   const QString& signingSubject);
    // The filter every event passes before it is stored: drops an event whose failure is exactly
    // TaskCanceled, adds "commit_limit_mb" and "commit_available_mb", scrubs profile paths.
    static bool BeforeSend(CrashEvent& event);
    static bool BeforeSend(CrashEvent& event, const Helpers::CommitCharge& charge);
    // Where events wait to be sent: "$XDG_CACHE_HOME/Lexiwand/CrashReports", outside the folders
    // that the program sweeps.
    static QString CacheFolder();
};

}  // namespace Lexiwand::Utils::CrashReporting
