/*
 * Maps a catalogue entry to and from a JSON object, field by field. Both directions must spell the
 * fifteen keys alike: a key renamed on one side only comes back as its default after a round trip,
 * without an error.
 */
#include "Utils/Gateway/CatalogDictionaryEntry.h"

#include "Utils/Gateway/JsonFields.h"

namespace Lexiwand::Utils::Gateway {

using namespace JsonFields;

// The order of these assignments is the order in the output, because ordered_json keeps insertion
// order where plain json would sort the keys. Moving a line therefore changes the written text.
nlohmann::ordered_json CatalogDictionaryEntry::ToJson() const {
    nlohmann::ordered_json json;
    json["identifier"] = Utf8(Identifier);
    json["lang_from"] = Utf8(LangFrom);
    json["lang_to"] = Utf8(LangTo);
    json["name"] = Utf8(Name);
    json["description"] = Utf8(Description);
    json["word_count"] = WordCount;
    json["download_url"] = Utf8(DownloadURL);
    json["archive_size_mb"] = ArchiveSizeMB;
    json["total_size_mb"] = TotalSizeMB;
    json["license"] = Utf8(License);
    json["license_url"] = Utf8(LicenseURL);
    json["source_url"] = Utf8(SourceURL);
    json["attribution"] = Utf8(Attribution);
    json["format"] = Utf8(Format);
    json["min_app_version"] = Utf8(MinAppVersion);
    return json;
}

// Starts from a default entry and fills the fields independently, so one bad value costs its own
// field and not the whole entry.
CatalogDictionaryEntry CatalogDictionaryEntry::FromJson(const nlohmann::json& json) {
    CatalogDictionaryEntry entry;
    entry.Identifier = String(json, "identifier");
    entry.LangFrom = String(json, "lang_from");
    entry.LangTo = String(json, "lang_to");
    entry.Name = String(json, "name");
    entry.Description = String(json, "description");
    entry.WordCount = Int32(json, "word_count");
    entry.DownloadURL = String(json, "download_url");
    entry.ArchiveSizeMB = Double(json, "archive_size_mb");
    entry.TotalSizeMB = Double(json, "total_size_mb");
    entry.License = String(json, "license");
    entry.LicenseURL = String(json, "license_url");
    entry.SourceURL = String(json, "source_url");
    entry.Attribution = String(json, "attribution");
    entry.Format = String(json, "format");
    entry.MinAppVersion = String(json, "min_app_version");
    return entry;
}

}  // namespace Lexiwand::Utils::Gateway
