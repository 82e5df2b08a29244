/*
 * Finds the SHA-256 digest that the Kiwi library must match, trying the environment first and the
 * JSON file second. Nothing is cached between calls, and a missing value comes back as an empty
 * string, not as an exception.
 */
#include "Core/Segmentation/Korean/KiwiLibraryConfig.h"

#include "Helpers/PackageHelper.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace Lexiwand::Core::Segmentation::Korean {

KiwiLibraryConfig KiwiLibraryConfig::Load() { return Load(DefaultFile(), QProcessEnvironment::systemEnvironment()); }

QString KiwiLibraryConfig::DefaultFile() { return Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/kiwi.json"); }

KiwiLibraryConfig KiwiLibraryConfig::Load(const QString& file, const QProcessEnvironment& environment) {
    KiwiLibraryConfig config;
    // Trimming comes before the emptiness test, so a variable holding only spaces counts as unset
    // and the file is consulted.
    config.LibrarySha256 = environment.value(QString::fromLatin1(kVariable)).trimmed();
    if (!config.LibrarySha256.isEmpty()) return config;
    QFile input(file);
    // At most 64 KiB are read; a file that is longer, malformed or not a JSON object parses to an
    // empty object, so the digest stays empty.
    if (input.open(QIODevice::ReadOnly))
        config.LibrarySha256 = QJsonDocument::fromJson(input.read(64 * 1024)).object().value(QLatin1String(kKey)).toString().trimmed();
    return config;
}

QString KiwiLibraryConfig::MissingMessage() {
    return QStringLiteral("No SHA-256 digest of the Kiwi library is configured: set %1 or \"%2\" in %3.")
        .arg(QString::fromLatin1(kVariable), QString::fromLatin1(kKey), DefaultFile());
}

}  // namespace Lexiwand::Core::Segmentation::Korean
