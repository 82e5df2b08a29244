#pragma once
// The package's identity and folders on this desktop: installed folder (read-only data), local data
// folder ($XDG_DATA_HOME/Lexiwand) and a private temporary folder ($XDG_CACHE_HOME/Lexiwand/Temp).

#include <QString>
#include <array>
#include <cstdint>

namespace Lexiwand::Platform {

struct PackageVersion {
    uint16_t Major = 0, Minor = 0, Build = 0, Revision = 0;
};

class PackageInfo {
public:
    static QString Publisher();
    static PackageVersion Version();
    // LEXIWAND_INSTALLED_PATH when set; else <program>/../share/lexiwand when it exists; else the
    // build tree's staged folder. No trailing separator.
    static QString InstalledPath();
    // Not created here; PackageHelper creates them on read.
    static QString LocalFolderPath();
    static QString TemporaryFolderPath();
    // Creates the folder (and parents) when missing and restricts the temporary folder to the
    // owner. Throws IoError naming the folder when it cannot be created.
    static void EnsureFolder(const QString& path, bool privateToOwner);
};

}  // namespace Lexiwand::Platform
