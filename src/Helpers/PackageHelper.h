#pragma once
// Where the program's folders are, who published it and which version it is. Every data path of
// the program is built from these folders.

#include "Platform/PackageInfo.h"

#include <QString>

namespace Lexiwand::Helpers {

class PackageHelper {
public:
    static QString Publisher();
    static Platform::PackageVersion PackageVersion();
    // "Major.Minor.Build.Revision", e.g. 2.4.1.0: the version the gateway and saved cards see.
    static QString Get4digitVersion();
    // "Major.Minor.Build", e.g. 2.4.1: shown on the settings page.
    static QString Get3digitVersion();
    // Read-only data shipped with the program; no trailing separator.
    static QString InstalledPath();
    // Everything the program stores; exists when the call returns (recreated if deleted).
    static QString LocalFolderPath();
    // Short-lived files, private to the user; exists when the call returns.
    static QString TemporaryFolderPath();
};

}  // namespace Lexiwand::Helpers
