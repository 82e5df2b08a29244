/*
 * Builds the process's crash reporter and ties it to the life of the Qt application. Initialize
 * loads the configuration, installs the reporter, tags the scope, imports the records of earlier
 * crashes and then installs the signal handler. Sending is started and stopped by routines that Qt
 * runs as the application object comes and goes. BeforeSend is handed to the reporter as its
 * filter: it may reject an event, and otherwise completes and scrubs it in place.
 */
#include "Utils/CrashReporting/SentryInitializer.h"

#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"
#include "Platform/PackageInfo.h"
#include "Utils/CrashReporting/CrashReportingConfig.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/CrashReporting/FatalSignalHandler.h"
#include "Utils/CrashReporting/SentryPathScrubber.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <mutex>

namespace Lexiwand::Utils::CrashReporting {

namespace {
// Qt's start-up and clean-up routines are plain function pointers without captures, so these two
// look the reporter up when they run.
void SendPendingOfCurrent() {
    if (auto reporter = CrashReports::Current()) reporter->SendPending();
}

void StopSendingOfCurrent() {
    if (auto reporter = CrashReports::Current()) reporter->StopSending();
}
}  // namespace

void SentryInitializer::Initialize() {
    static std::once_flag once;
    // The lambda lets no exception out: one that escaped would leave the flag unset, and the next
    // call would run the whole set-up again.
    std::call_once(once, [] {
        try {
            const CrashReportingConfig config = CrashReportingConfig::Load();
            CrashReporterOptions options;
            options.Dsn = config.Dsn;
            options.Release = ReadPackageVersion().value_or(QString());
            options.CacheFolder = CacheFolder();
            options.BeforeSend = [](CrashEvent& event) { return BeforeSend(event); };
            auto reporter = std::make_shared<CrashReporter>(options);
            CrashReports::Install(reporter);
            // The records of earlier crashes carry the distribution tag like every other event.
            SetPackageIdentity();
            // Records are imported before the handler that writes to the same folder is installed,
            // so those found here come from earlier crashes.
            FatalSignalHandler::ImportRecords(options.CacheFolder, *reporter);
            FatalSignalHandler::Install(options.CacheFolder, options.Release);
            if (!QCoreApplication::instance()) qAddPreRoutine(SendPendingOfCurrent);
            qAddPostRoutine(StopSendingOfCurrent);
        } catch (...) {
            qWarning().noquote() << "Crash reporting is off:" << Platform::MessageOf(std::current_exception());
        }
    });
}

std::optional<QString> SentryInitializer::ReadPackageVersion() {
    // Every build knows its version; there is no uninstalled state to report as "none" here.
    return Helpers::PackageHelper::Get4digitVersion();
}

void SentryInitializer::SetPackageIdentity() {
    try {
        const CrashReportingConfig config = CrashReportingConfig::Load();
        const QString distribution =
            DistributionFor(Helpers::PackageHelper::Publisher(), config.StorePublisher, config.SigningSubject);
        CrashReports::ConfigureScope(
            [&](CrashScope& scope) { scope.SetTag(QStringLiteral("distribution"), distribution); });
    } catch (...) {
        CrashReports::CaptureWithMechanism(std::current_exception(), QStringLiteral("Sentry.SetPackageIdentityFailed"),
                                           false);
    }
}

QString SentryInitializer::DistributionFor(const QString& publisher, const QString& storePublisher,
                                           const QString& signingSubject) {
    if (!storePublisher.isEmpty() && publisher == storePublisher) return QStringLiteral("msstore");
    // The first match wins, so the order matters. contains("") is true for every string; without
    // the isEmpty test an unset signing subject would label every remaining publisher
    // "standalone".
    if (!signingSubject.isEmpty() && publisher.contains(signingSubject)) return QStringLiteral("standalone");
    if (publisher.contains(QLatin1String("CN=Local"))) return QStringLiteral("local");
    return QStringLiteral("unknown");
}

bool SentryInitializer::BeforeSend(CrashEvent& event) { return BeforeSend(event, Helpers::CommitCharge::Read()); }

bool SentryInitializer::BeforeSend(CrashEvent& event, const Helpers::CommitCharge& charge) {
    bool cancelledTask = false;
    Platform::VisitException(event.Error, [&](const std::exception& error) {
        cancelledTask = Platform::IsExactly<Platform::TaskCanceled>(error);
    });
    // False tells the reporter to drop the event, so nothing below needs to run for it.
    if (cancelledTask) return false;
    // A native crash brings the figures of its own moment; the others get today's.
    if (!event.Extras.contains(QStringLiteral("commit_limit_mb"))) {
        // The shift by 20 turns bytes into MiB: 8589934592 becomes 8192.
        event.Extras.insert(QStringLiteral("commit_limit_mb"), static_cast<qint64>(charge.Limit >> 20));
        event.Extras.insert(QStringLiteral("commit_available_mb"), static_cast<qint64>(charge.Available >> 20));
    }
    SentryPathScrubber::Scrub(event);
    return true;
}

QString SentryInitializer::CacheFolder() {
    // path() drops the last component, so the folder sits beside the temporary one:
    // "/x/Lexiwand/Temp" gives "/x/Lexiwand/CrashReports".
    return QFileInfo(Platform::PackageInfo::TemporaryFolderPath()).path() + QStringLiteral("/CrashReports");
}

}  // namespace Lexiwand::Utils::CrashReporting
