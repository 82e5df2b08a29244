/*
 * Passes package details through from Platform::PackageInfo, looking up the three folder paths
 * once and formatting the version on demand. The paths stay fixed for the life of the process, but
 * the two writable folders are ensured again on each request.
 */
#include "Helpers/PackageHelper.h"

#include <mutex>

namespace Lexiwand::Helpers {

namespace {
struct Cached {
    std::once_flag once;
    QString installed, local, temporary;
};
Cached& Paths() {
    static Cached cached;
    // Threads that arrive together wait for the first to fill all three paths. If a lookup throws,
    // the flag stays unset and the next call tries again.
    std::call_once(cached.once, [] {
        cached.installed = Platform::PackageInfo::InstalledPath();
        cached.local = Platform::PackageInfo::LocalFolderPath();
        cached.temporary = Platform::PackageInfo::TemporaryFolderPath();
    });
    return cached;
}
}  // namespace

QString PackageHelper::Publisher() { return Platform::PackageInfo::Publisher(); }

Platform::PackageVersion PackageHelper::PackageVersion() { return Platform::PackageInfo::Version(); }

QString PackageHelper::Get4digitVersion() {
    const auto v = PackageVersion();
    return QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Build).arg(v.Revision);
}

QString PackageHelper::Get3digitVersion() {
    const auto v = PackageVersion();
    return QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Build);
}

QString PackageHelper::InstalledPath() { return Paths().installed; }

QString PackageHelper::LocalFolderPath() {
    const QString& path = Paths().local;
    // Kept outside the cached part on purpose of timing: a folder deleted while the program runs
    // is dealt with at the next call.
    Platform::PackageInfo::EnsureFolder(path, false);
    return path;
}

QString PackageHelper::TemporaryFolderPath() {
    const QString& path = Paths().temporary;
    Platform::PackageInfo::EnsureFolder(path, true);
    return path;
}

}  // namespace Lexiwand::Helpers
