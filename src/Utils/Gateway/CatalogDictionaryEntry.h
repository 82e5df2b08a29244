#pragma once
// One dictionary of the vendor's catalogue, as the gateway sends it and as the dictionary list file
// stores it (snake_case keys). A plain value; every text is "" when the source has none.

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace Lexiwand::Utils::Gateway {

class CatalogDictionaryEntry {
public:
    QString Identifier;
    QString LangFrom;  // language tag
    QString LangTo;    // language tag
    QString Name;
    QString Description;
    int32_t WordCount = 0;
    QString DownloadURL;
    double ArchiveSizeMB = 0;
    double TotalSizeMB = 0;
    QString License;
    QString LicenseURL;
    QString SourceURL;
    QString Attribution;
    QString Format;
    QString MinAppVersion;

    // Keys in the order above ("identifier", "lang_from", …, "min_app_version").
    nlohmann::ordered_json ToJson() const;
    // Tolerant: a missing, null or mistyped key leaves its default; a non-object gives the defaults.
    static CatalogDictionaryEntry FromJson(const nlohmann::json& json);

    friend bool operator==(const CatalogDictionaryEntry&, const CatalogDictionaryEntry&) = default;
};

}  // namespace Lexiwand::Utils::Gateway
