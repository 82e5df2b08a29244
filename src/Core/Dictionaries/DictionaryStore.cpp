/*
 * Turns the stored dictionary list into records and back, and rebuilds the records from older
 * settings when no usable file is there. LoadOrMigrate drives the reading: it hands the file's
 * bytes to Parse or, when the file is absent, runs BuildFromLegacySettings and saves the outcome;
 * on failure it steps down to a rebuilt list and then to two fixed records. On the way out, models
 * pass through ToRecord and Serialize into an atomic file write. Parse and the legacy route both
 * test identifiers with IsUsableIdentifier and keep the first of equal ones.
 */
#include "Core/Dictionaries/DictionaryStore.h"

#include "Core/Dictionaries/Engine/PathGuard.h"
#include "Helpers/AtomicFile.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/SettingsContainer.h"
#include "Platform/WriteFailureNotice.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/Gateway/JsonFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <climits>

namespace Lexiwand::Core::Dictionaries {

using nlohmann::ordered_json;
using Utils::CrashReporting::CrashReports;
using Utils::CrashReporting::CrashScope;
using Utils::Gateway::CatalogDictionaryEntry;
using namespace Utils::Gateway::JsonFields;

namespace {

const QString kFileName = QStringLiteral("dictionaries.json");
const QString kLegacyCustomFileName = QStringLiteral("imported_dictionaries.json");

// An absent text becomes JSON null, not "", so "not set" and "set to empty" stay apart in the
// file.
ordered_json OptionalText(const std::optional<QString>& text) {
    return text ? ordered_json(Utf8(*text)) : ordered_json(nullptr);
}

// ordered_json keeps keys in the order they are assigned, so moving a line changes the layout of
// the file. The key names must match those that CustomFromJson reads.
ordered_json CustomToJson(const CustomDictionaryMetadata& custom) {
    ordered_json json;
    json["Identifier"] = Utf8(custom.Identifier);
    json["Name"] = OptionalText(custom.Name);
    json["Description"] = OptionalText(custom.Description);
    json["LangFromTag"] = OptionalText(custom.LangFromTag);
    json["LangToTag"] = OptionalText(custom.LangToTag);
    json["WordCount"] = custom.WordCount;
    json["ArchiveSizeMB"] = custom.ArchiveSizeMB;
    json["TotalSizeMB"] = custom.TotalSizeMB;
    json["Source"] = OptionalText(custom.Source);
    return json;
}

// Serves two inputs: the "Custom" object of a record in Parse and the items of the legacy import
// list. Renaming a key here affects the reading of both files. The identifier is taken unchecked;
// Parse and BuildFromLegacySettings test it afterwards.
CustomDictionaryMetadata CustomFromJson(const nlohmann::json& json) {
    CustomDictionaryMetadata custom;
    custom.Identifier = String(json, "Identifier");
    custom.Name = OptionalString(json, "Name");
    custom.Description = OptionalString(json, "Description");
    custom.LangFromTag = OptionalString(json, "LangFromTag");
    custom.LangToTag = OptionalString(json, "LangToTag");
    custom.WordCount = Int32(json, "WordCount");
    custom.ArchiveSizeMB = Double(json, "ArchiveSizeMB");
    custom.TotalSizeMB = Double(json, "TotalSizeMB");
    custom.Source = OptionalString(json, "Source");
    return custom;
}

// The characters a browser would treat specially, escaped like the non-ASCII ones. They occur
// only inside strings in our output (keys and punctuation never contain them).
QString EscapeHtmlSensitive(const std::string& json) {
    QString text;
    text.reserve(qsizetype(json.size()));
    for (char c : json) {
        switch (c) {
        case '<': text += QStringLiteral("\\u003C"); break;
        case '>': text += QStringLiteral("\\u003E"); break;
        case '&': text += QStringLiteral("\\u0026"); break;
        case '\'': text += QStringLiteral("\\u0027"); break;
        case '+': text += QStringLiteral("\\u002B"); break;
        case '`': text += QStringLiteral("\\u0060"); break;
        default: text += QLatin1Char(c);  // ASCII only: non-ASCII is escaped already
        }
    }
    return text;
}

void ReportDropped(const QString& what) {
    CrashReports::CaptureMessage(QStringLiteral("dictionaries.json: ") + what, Platform::ReportLevel::Warning);
}

// Meant for catch blocks, which pass std::current_exception(). The stage ("load", "migrate",
// "save" or "legacy") becomes a tag that tells which step failed.
void ReportFailure(const std::exception_ptr& error, const QString& stage) {
    CrashReports::CaptureException(error, [&](CrashScope& scope) { scope.SetTag(QStringLiteral("dictionary_list"), stage); });
}

// Reads a comma-separated setting into a list of distinct ids in stored order: "a,,b,a" gives a,
// b. Parts are not trimmed, so a space next to a comma stays in the id.
std::vector<QString> SplitIds(const Platform::SettingsContainer& settings, const QString& key, const QString& fallback) {
    const auto stored = settings.TryGetValue(key);
    // A value of another type counts as missing and gives the fallback. A stored empty string does
    // not: it gives an empty list.
    const QString* text = stored ? std::get_if<QString>(&*stored) : nullptr;
    const QString value = text ? *text : fallback;
    std::vector<QString> ids;
    for (const QString& part : value.split(u',', Qt::SkipEmptyParts)) {
        QString id = part;
        // Two older ids are mapped to the ones DefaultRecords uses. This comes before the
        // duplicate check, so a setting that holds both the old and the new id yields one entry.
        if (id == QLatin1String("Deepl")) id = QStringLiteral("Translator");
        if (id == QLatin1String("OpenAI")) id = QStringLiteral("Lexinook");
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

bool Contains(const std::vector<QString>& ids, const QString& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The last resort of LoadOrMigrate: it reads neither file nor settings, so bad data on disk cannot
// make it fail.
std::vector<DictionaryRecord> DefaultRecords() {
    return {{QStringLiteral("Translator"), true, true, std::nullopt, std::nullopt},
            {QStringLiteral("Lexinook"), true, true, std::nullopt, std::nullopt}};
}

// A file that cannot be opened throws instead of returning empty bytes, so callers can tell it
// from an empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    return file.readAll();
}

// Moves a damaged list aside so that the next save does not replace the user's only copy.
void KeepAside(const QString& path) {
    const QString aside = path + QStringLiteral(".corrupt");
    // QFile::rename refuses to replace an existing file, so an earlier aside copy has to go first.
    // Only the latest damaged file is kept. If there is none to remove, the false result does not
    // matter.
    QFile::remove(aside);
    if (!QFile::rename(path, aside))
        ReportDropped(QStringLiteral("could not keep the damaged list aside as '%1'").arg(aside));
}

}  // namespace

QString DictionaryStore::FilePath(const QString& localFolder) { return QDir(localFolder).filePath(kFileName); }

// The length is taken in UTF-8 bytes because NAME_MAX counts bytes, not characters: with a limit
// of 255, a name of 128 two-byte letters is 256 bytes long and is refused.
bool DictionaryStore::IsUsableIdentifier(const QString& identifier) {
    return Engine::PathGuard::IsSingleSegment(identifier) && identifier.toUtf8().size() <= NAME_MAX;
}

DictionaryStore::LoadResult DictionaryStore::LoadOrMigrate(const QString& localFolder,
                                                           const Platform::SettingsContainer& legacySettings) {
    const QString path = FilePath(localFolder);
    // Taken before the try because the handler needs it too: a file that was there is moved aside,
    // while after a failed migration there is nothing to move.
    const bool exists = QFileInfo::exists(path);
    try {
        if (exists) return {Parse(ReadAll(path)), true};
        auto records = BuildFromLegacySettings(localFolder, legacySettings);
        // Save reports its own write errors and does not pass them on, so the migrated records are
        // returned even if the file could not be written.
        Save(localFolder, records);
        return {std::move(records), true};
    } catch (...) {
        ReportFailure(std::current_exception(), QStringLiteral("load"));
        if (exists) KeepAside(path);
    }
    try {
        // Reached only after a failure, hence false. Nothing is written here; the rebuilt list
        // gets to disk with a caller's next save.
        return {BuildFromLegacySettings(localFolder, legacySettings), false};
    } catch (...) {
        ReportFailure(std::current_exception(), QStringLiteral("migrate"));
    }
    return {DefaultRecords(), false};
}

// Fills at most one of Custom and Catalog. A dictionary that is neither custom nor offline with a
// download address keeps just its identifier and the two flags.
DictionaryRecord DictionaryStore::ToRecord(const Models::Dictionary& dictionary) {
    const auto& meta = dictionary.Metadata();
    // A missing language is stored as "und", the standard tag for an undetermined language, so the
    // tag fields are filled either way.
    auto tag = [](const std::optional<Platform::Language>& language) {
        return language ? language->LanguageTag() : QStringLiteral("und");
    };
    DictionaryRecord record{dictionary.Identifier(), dictionary.IsEnabled(), dictionary.IsReady(), std::nullopt, std::nullopt};
    if (dictionary.IsCustom()) {
        // Initialised by position, so the values must follow the field order of
        // CustomDictionaryMetadata. Several neighbours share a type, and a swap could compile
        // unnoticed. An empty import source is stored as absent.
        record.Custom = CustomDictionaryMetadata{dictionary.Identifier(), meta.StoredName,    meta.StoredDescription,
                                                 tag(meta.LangFrom),      tag(meta.LangTo),   meta.WordCount,
                                                 meta.ArchiveSizeMB,      meta.TotalSizeMB,
                                                 meta.ImportSource.isEmpty() ? std::nullopt : std::optional(meta.ImportSource)};
    } else if (dictionary.Kind() == Models::DictionaryKind::Offline && !meta.DownloadURL.isEmpty()) {
        CatalogDictionaryEntry entry;
        entry.Identifier = dictionary.Identifier();
        entry.LangFrom = tag(meta.LangFrom);
        entry.LangTo = tag(meta.LangTo);
        entry.Name = meta.StoredName;
        entry.Description = meta.StoredDescription;
        entry.WordCount = meta.WordCount;
        entry.DownloadURL = meta.DownloadURL;
        entry.ArchiveSizeMB = meta.ArchiveSizeMB;
        entry.TotalSizeMB = meta.TotalSizeMB;
        entry.License = meta.License;
        entry.LicenseURL = meta.LicenseURL;
        entry.SourceURL = meta.SourceURL;
        entry.Attribution = meta.Attribution;
        entry.Format = meta.Format;
        entry.MinAppVersion = meta.MinAppVersion;
        record.Catalog = std::move(entry);
    }
    return record;
}

void DictionaryStore::Save(const QString& localFolder, const std::vector<Models::DictionaryPtr>& dictionaries) {
    std::vector<DictionaryRecord> records;
    // A pending import is left out of the file, so an import that is cut short leaves no record
    // behind for the next start.
    for (const auto& dictionary : dictionaries)
        if (!dictionary->IsPendingImport()) records.push_back(ToRecord(*dictionary));
    Save(localFolder, records);
}

void DictionaryStore::Save(const QString& localFolder, const std::vector<DictionaryRecord>& records) {
    try {
        // Serialize runs inside the try as well, so an error while building the text is handled
        // like a failed write: the user gets a notice, a report is sent and the caller goes on.
        Helpers::AtomicFile::WriteAllText(FilePath(localFolder), Serialize(records));
    } catch (...) {
        Platform::WriteFailureNotice::Report(std::current_exception(),
                                             Platform::LocalizedText("App_WriteFailed_DictionaryList", "the dictionary list"));
        ReportFailure(std::current_exception(), QStringLiteral("save"));
    }
}

QString DictionaryStore::Serialize(const std::vector<DictionaryRecord>& records) {
    ordered_json array = ordered_json::array();
    for (const auto& record : records) {
        ordered_json json;
        json["Identifier"] = Utf8(record.Identifier);
        json["IsEnabled"] = record.IsEnabled;
        json["IsReady"] = record.IsReady;
        json["Custom"] = record.Custom ? CustomToJson(*record.Custom) : ordered_json(nullptr);
        json["Catalog"] = record.Catalog ? record.Catalog->ToJson() : ordered_json(nullptr);
        array.push_back(std::move(json));
    }
    // The third argument makes dump escape non-ASCII characters, which EscapeHtmlSensitive relies
    // on because it copies byte by byte. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw and lose the whole save.
    return EscapeHtmlSensitive(array.dump(2, ' ', true, nlohmann::json::error_handler_t::replace));
}

std::vector<DictionaryRecord> DictionaryStore::Parse(const QByteArray& json) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json.begin(), json.end());
    } catch (const nlohmann::json::exception& e) {
        throw Platform::InvalidData(QStringLiteral("dictionaries.json is not valid JSON: ") + QString::fromUtf8(e.what()));
    }
    // Without these two checks the loop would accept the wrong shape: a null document iterates as
    // empty and an object as its values, and the damaged file would pass as a list that was read.
    if (document.is_null()) throw Platform::InvalidData(QStringLiteral("dictionaries.json deserialized to null."));
    if (!document.is_array()) throw Platform::InvalidData(QStringLiteral("dictionaries.json does not hold a list."));

    std::vector<DictionaryRecord> records;
    QSet<QString> seen;
    for (const auto& item : document) {
        if (!item.is_object()) {
            ReportDropped(QStringLiteral("dropped an entry that is not a record"));
            continue;
        }
        DictionaryRecord record;
        record.Identifier = String(item, "Identifier");
        record.IsEnabled = Bool(item, "IsEnabled");
        record.IsReady = Bool(item, "IsReady");
        // Serialize writes null for absent metadata, so null, a missing key and a value that is
        // not an object all leave the field empty.
        if (auto it = item.find("Custom"); it != item.end() && it->is_object()) record.Custom = CustomFromJson(*it);
        if (auto it = item.find("Catalog"); it != item.end() && it->is_object())
            record.Catalog = CatalogDictionaryEntry::FromJson(*it);

        // Each identifier the record carries is tested, not just its own. An empty one in the
        // catalogue entry is accepted as "not given"; the custom metadata has no such exception.
        const bool usable = IsUsableIdentifier(record.Identifier) &&
                            (!record.Custom || IsUsableIdentifier(record.Custom->Identifier)) &&
                            (!record.Catalog || record.Catalog->Identifier.isEmpty() ||
                             IsUsableIdentifier(record.Catalog->Identifier));
        if (!usable) {
            ReportDropped(QStringLiteral("dropped a record whose identifier cannot name a folder"));
            continue;
        }
        // Comes after the usability test, so a dropped record does not claim its identifier: if
        // the first "x" has unusable metadata and the second is sound, the second is kept.
        if (seen.contains(record.Identifier)) {
            ReportDropped(QStringLiteral("dropped a repeated record of '%1'").arg(record.Identifier));
            continue;
        }
        seen.insert(record.Identifier);
        records.push_back(std::move(record));
    }
    return records;
}

// The active ids give the order, the muted ids clear IsEnabled and the ready ids set IsReady. With
// active "Translator,x", muted "x" and ready "Translator", Translator comes out enabled and ready,
// x disabled and not ready. Imported dictionaries missing from the active list follow at the end.
std::vector<DictionaryRecord> DictionaryStore::BuildFromLegacySettings(const QString& localFolder,
                                                                       const Platform::SettingsContainer& legacySettings) {
    const auto active = SplitIds(legacySettings, QStringLiteral("ActiveDictionaryIds"), QStringLiteral("Translator,Lexinook"));
    const auto muted = SplitIds(legacySettings, QStringLiteral("MutedDictionaryIds"), QString());
    const auto ready = SplitIds(legacySettings, QStringLiteral("ReadyDictionaryIds"), QStringLiteral("Translator,Lexinook"));
    const auto customs = LoadLegacyCustomDictionaries(localFolder);

    std::vector<DictionaryRecord> records;
    QSet<QString> seen;
    auto add = [&](const QString& id, std::optional<CustomDictionaryMetadata> custom) {
        if (!IsUsableIdentifier(id) || (custom && !IsUsableIdentifier(custom->Identifier)) || seen.contains(id)) {
            ReportDropped(QStringLiteral("dropped a legacy entry whose identifier cannot name a folder"));
            return;
        }
        // SplitIds already removes repeats from the active ids; this set also catches an
        // identifier that occurs twice in the imported list.
        seen.insert(id);
        records.push_back({id, !Contains(muted, id), Contains(ready, id), std::move(custom), std::nullopt});
    };
    for (const QString& id : active) {
        std::optional<CustomDictionaryMetadata> custom;
        for (const auto& candidate : customs)
            if (candidate.Identifier == id) {
                custom = candidate;
                break;
            }
        add(id, std::move(custom));
    }
    // These are imports that the active setting does not mention. They are added rather than lost,
    // and are enabled unless muted.
    for (const auto& custom : customs)
        if (!Contains(active, custom.Identifier)) add(custom.Identifier, custom);
    return records;
}

std::vector<CustomDictionaryMetadata> DictionaryStore::LoadLegacyCustomDictionaries(const QString& localFolder) {
    const QString path = QDir(localFolder).filePath(kLegacyCustomFileName);
    if (!QFileInfo::exists(path)) return {};
    try {
        const QByteArray bytes = ReadAll(path);
        nlohmann::json document;
        try {
            document = nlohmann::json::parse(bytes.begin(), bytes.end());
        } catch (const nlohmann::json::exception& e) {
            throw Platform::InvalidData(QStringLiteral("imported_dictionaries.json is not valid JSON: ") +
                                        QString::fromUtf8(e.what()));
        }
        // Null means "no imports" here, whereas Parse treats a null document as damage.
        if (document.is_null()) return {};
        if (!document.is_array())
            throw Platform::InvalidData(QStringLiteral("imported_dictionaries.json does not hold a list."));
        std::vector<CustomDictionaryMetadata> customs;
        for (const auto& item : document)
            if (item.is_object()) customs.push_back(CustomFromJson(item));
        return customs;
    } catch (...) {
        // Failing here costs only the imported metadata: the caller gets an empty list and still
        // builds records from the settings. The legacy file itself is left as it is.
        ReportFailure(std::current_exception(), QStringLiteral("legacy"));
    }
    return {};
}

}  // namespace Lexiwand::Core::Dictionaries
