/*
 * Resolves the package's folders from environment variables, with fixed fallbacks, and creates
 * folders on request. The path getters create nothing; EnsureFolder does that and turns the
 * system's reason for a failure into an IoError.
 */
#include "Platform/PackageInfo.h"

#include "Platform/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace Lexiwand::Platform {

namespace {
// A relative value counts as unset, since its meaning would change with the working directory.
// With home /home/u and no XDG_CACHE_HOME, the cache folder is /home/u/.cache.
QString XdgFolder(const char* variable, const char* fallbackUnderHome) {
    QString value = qEnvironmentVariable(variable);
    if (value.isEmpty() || !QDir::isAbsolutePath(value)) value = QDir::homePath() + QLatin1String(fallbackUnderHome);
    return QDir::cleanPath(value);
}
}  // namespace

QString PackageInfo::Publisher() { return QStringLiteral(LEXIWAND_PUBLISHER); }

PackageVersion PackageInfo::Version() {
    return {LEXIWAND_VERSION_MAJOR, LEXIWAND_VERSION_MINOR, LEXIWAND_VERSION_BUILD, LEXIWAND_VERSION_REVISION};
}

QString PackageInfo::InstalledPath() {
    QString overridden = qEnvironmentVariable("LEXIWAND_INSTALLED_PATH");
    if (!overridden.isEmpty()) return QDir::cleanPath(overridden);
    // applicationDirPath() needs the application object; before one exists the staged folder is
    // the answer.
    if (QCoreApplication::instance()) {
        QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/lexiwand"));
        if (QFileInfo(installed).isDir()) return installed;
    }
    return QDir::cleanPath(QStringLiteral(LEXIWAND_STAGE_DIR));
}

QString PackageInfo::LocalFolderPath() { return XdgFolder("XDG_DATA_HOME", "/.local/share") + QStringLiteral("/Lexiwand"); }

QString PackageInfo::TemporaryFolderPath() {
    return XdgFolder("XDG_CACHE_HOME", "/.cache") + QStringLiteral("/Lexiwand/Temp");
}

namespace {
// Creates `path` and its missing parents; the system's reason when one cannot be made.
QString MakeFolders(const QString& path) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QString prefix;
    // Parents come first: /a/b/c is made as /a, then /a/b, then /a/b/c.
    for (const QString& segment : absolute.split(u'/', Qt::SkipEmptyParts)) {
        prefix += u'/' + segment;
        if (::mkdir(QFile::encodeName(prefix).constData(), 0755) == 0 || errno == EEXIST) continue;
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    // mkdir also reports EEXIST when a plain file has the name, so the loop can end without a
    // folder there.
    return QFileInfo(absolute).isDir() ? QString() : QString::fromLocal8Bit(std::strerror(ENOTDIR));
}
}  // namespace

void PackageInfo::EnsureFolder(const QString& path, bool privateToOwner) {
    // The reason goes into the message: a read-only or full home is the user's to mend.
    if (const QString reason = MakeFolders(path); !reason.isEmpty())
        throw IoError(QStringLiteral("Cannot create the folder '%1': %2.").arg(path, reason));
    // mkdir does not touch the mode of an existing folder, so it is set on each call. This covers
    // the last folder only, not its parents.
    if (privateToOwner && ::chmod(QFile::encodeName(path).constData(), 0700) != 0)
        throw IoError(QStringLiteral("Cannot restrict the folder '%1' to its owner: %2.")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

}  // namespace Lexiwand::Platform
