/*
 * Checks each target first, then hands it to QDesktopServices as a URL.
 */
#include "Helpers/System/LauncherHelper.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace Lexiwand::Helpers::System {

bool LauncherHelper::OpenFolder(const QString& path) {
    if (!QFileInfo(path).isDir()) return false;
    // Made absolute because a relative path would give a URL without the current folder.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool LauncherHelper::OpenFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool LauncherHelper::OpenWebAddress(const QUrl& address) {
    if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")) return false;
    return QDesktopServices::openUrl(address);
}

}  // namespace Lexiwand::Helpers::System
