/*
 * Resolves five settings one at a time, the process environment first and a JSON file second, so
 * one source may supply some of them and the other the rest. A file that cannot be opened or
 * parsed leaves an empty object, and each lookup in it then gives an empty string.
 */
#include "Utils/CrashReporting/CrashReportingConfig.h"

#include "Platform/PackageInfo.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace Lexiwand::Utils::CrashReporting {

CrashReportingConfig CrashReportingConfig::Load() {
    return Load(DefaultFile(), QProcessEnvironment::systemEnvironment());
}

QString CrashReportingConfig::DefaultFile() {
    return Platform::PackageInfo::LocalFolderPath() + QStringLiteral("/crash-reporting.json");
}

CrashReportingConfig CrashReportingConfig::Load(const QString& file, const QProcessEnvironment& environment) {
    QJsonObject json;
    QFile input(file);
    if (input.open(QIODevice::ReadOnly)) json = QJsonDocument::fromJson(input.read(64 * 1024)).object();
    // A variable that is set but blank after trimming falls through to the file, so the
    // environment cannot blank out a value that the file holds.
    const auto value = [&](const char* variable, const char* key) {
        const QString fromEnvironment = environment.value(QString::fromLatin1(variable)).trimmed();
        return fromEnvironment.isEmpty() ? json.value(QLatin1String(key)).toString().trimmed() : fromEnvironment;
    };
    CrashReportingConfig config;
    config.Dsn = value("LEXIWAND_CRASH_DSN", "Dsn");
    config.StorePublisher = value("LEXIWAND_STORE_PUBLISHER", "StorePublisher");
    config.SigningSubject = value("LEXIWAND_SIGNING_SUBJECT", "SigningSubject");
    config.SupportAddress = value("LEXIWAND_SUPPORT_ADDRESS", "SupportAddress");
    config.SupportAddressRu = value("LEXIWAND_SUPPORT_ADDRESS_RU", "SupportAddressRu");
    return config;
}

}  // namespace Lexiwand::Utils::CrashReporting
