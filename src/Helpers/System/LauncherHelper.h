#pragma once
// Opens folders, files and web addresses in the user's default applications (xdg-open through
// QDesktopServices). Only local paths and http/https addresses are opened. UI thread.

#include <QString>
#include <QUrl>

namespace Lexiwand::Helpers::System {

class LauncherHelper {
public:
    // The folder in the file manager; false when it does not exist or nothing could open it.
    static bool OpenFolder(const QString& path);
    // The file in its default application; false when it does not exist or nothing could open it.
    static bool OpenFile(const QString& path);
    // An http or https address in the browser; false for any other scheme.
    static bool OpenWebAddress(const QUrl& address);
};

}  // namespace Lexiwand::Helpers::System
