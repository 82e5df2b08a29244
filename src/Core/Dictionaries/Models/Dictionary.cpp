/*
 * Holds the observable state of one dictionary, derives its display texts and keeps the engine's
 * open or closed state in line with it. Setters notify when a value really changes and also
 * announce the properties computed from it. SyncEngineLoadedState queues steps one behind the
 * other; a step reads the wanted state when it runs and opens or closes on a difference. Progress
 * is posted back to the context in which the sink was created. Lookups of offline dictionaries go
 * straight to the source, those of other kinds pass through a memory cache first.
 */
#include "Core/Dictionaries/Models/Dictionary.h"

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Models/AppVersionRequirement.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/PackageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/ResumeContext.h"
#include "Platform/StringFormat.h"
#include "Utils/CrashReporting/CrashReports.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Lexiwand::Core::Dictionaries::Models {

using Lookups::Models::DictionaryDataPtr;
using Platform::Task;
using Utils::CrashReporting::CrashReports;
using Utils::CrashReporting::CrashScope;

namespace {
QString Resource(const QString& key) { return Platform::AppHandles::ResourceLoader().GetString(key); }

// Progress may be -1 before the first report, which the clamp shows as 0; 42.6 is shown as 43. The
// number is formatted for the current locale before it goes into the resource text.
QString ProgressText(const QString& key, float progress) {
    const float clamped = std::clamp(progress, 0.0f, 100.0f);
    return Platform::Format(Resource(key), QLocale().toString(std::round(clamped), 'f', 0));
}
}  // namespace

Dictionary::~Dictionary() = default;

// Can be null, so code that waits has to ask again afterwards, as SyncEngineLoadedStateAsync does.
DictionariesDataController* Dictionary::Controller() const { return m_controller.data(); }

void Dictionary::AttachController(DictionariesDataController* controller) { m_controller = controller; }

// Settings given to this model take precedence over the shared instance.
Settings::SettingsController& Dictionary::SettingsOrDefault() const {
    return m_settings ? *m_settings : Settings::SettingsController::Instance();
}

// ---- derived texts ----

QString Dictionary::ResourceOrStored(const QString& suffix, const QString& stored) const {
    // The key joins a fixed prefix, the identifier and the suffix: identifier "abc" with "_Name"
    // looks up "Dictionaries_abc_Name". A resource text wins over the stored one.
    const QString text = Resource(QStringLiteral("Dictionaries_") + m_identifier + suffix);
    return text.isEmpty() ? stored : text;
}

namespace {
// "WordNet 3.0 (En-En)", "Mueller (en-ru)": the name already ends with its language pair.
bool NamesItsLanguages(const QString& name) {
    // Looks at the end of the name for two codes of 2 or 3 letters in parentheses. "(en-ru)"
    // matches; "(2nd edition)" and "(English-Russian)" do not, so such names still get their
    // languages appended.
    static const QRegularExpression kPair(QStringLiteral("\\(\\s*[A-Za-z]{2,3}\\s*(-|\u2013|\u2192|->|>)\\s*[A-Za-z]{2,3}\\s*\\)\\s*$"));
    return kPair.match(name).hasMatch();
}

// "und" (undetermined, as every import without language data has) is no language to show: ICU would
// name it "Unknown language" and a name would read "Mueller (Unknown language)".
bool IsKnown(const std::optional<Platform::Language>& language) {
    return language && language->LanguageTag().compare(u"und", Qt::CaseInsensitive) != 0;
}
}  // namespace

// The language pair is appended when both languages are known and the name does not end with a
// pair already. A stored "Synonyms" becomes "Synonyms (English → German)", or "Synonyms (English)"
// when both display names are the same.
QString Dictionary::Name() const {
    QString name = ResourceOrStored(QStringLiteral("_Name"), m_metadata.StoredName);
    if (!IsKnown(m_metadata.LangFrom) || !IsKnown(m_metadata.LangTo) || NamesItsLanguages(name)) return name;
    const QString from = m_metadata.LangFrom->DisplayName();
    const QString to = m_metadata.LangTo->DisplayName();
    if (from == to) return name + QStringLiteral(" (") + from + u')';
    return name + QStringLiteral(" (") + from + QStringLiteral(" \u2192 ") + to + u')';
}

// Uses the stored name as it is, without the language pair that Name() appends.
QString Dictionary::LookupTitle() const { return ResourceOrStored(QStringLiteral("_LookupTitle"), m_metadata.StoredName); }

QString Dictionary::Description() const {
    return ResourceOrStored(QStringLiteral("_Description"), m_metadata.StoredDescription);
}

QString Dictionary::WordCountText() const { return Platform::GroupedNumber(qlonglong(m_metadata.WordCount)); }

bool Dictionary::RequiresNewerApp() const {
    return AppVersionRequirement::IsAbove(m_metadata.MinAppVersion, Helpers::PackageHelper::PackageVersion());
}

QString Dictionary::RequiresNewerAppNotice() const {
    return Platform::Format(Resource(QStringLiteral("DictionaryInfo_RequiresNewerApp")), m_metadata.MinAppVersion);
}

QString Dictionary::ContentFolderPath() const {
    // A folder set on this model replaces the program's local folder; the dictionary then lies in
    // "content/" plus its identifier below it.
    const QString local = m_localFolder.isEmpty() ? Helpers::PackageHelper::LocalFolderPath() : m_localFolder;
    return QDir(local).filePath(QStringLiteral("content/") + m_identifier);
}

// Indexing takes precedence over unarchiving, and the download value is the fallback when neither
// flag is set. The -1 that a new progress sink stores is raised to 0 here.
float Dictionary::BusyProgress() const {
    if (m_isIndexing) return std::max(m_indexingProgress, 0.0f);
    if (m_isUnarchiving) return std::max(m_unarchivingProgress, 0.0f);
    return m_downloadProgress;
}

QString Dictionary::UnarchivingProgressText() const {
    return ProgressText(QStringLiteral("DictionaryInfo_InfoBar_UnarchivingWithProgress"), m_unarchivingProgress);
}

QString Dictionary::IndexingProgressText() const {
    return ProgressText(QStringLiteral("DictionaryInfo_InfoBar_IndexingWithProgress"), m_indexingProgress);
}

// ---- observable state ----

bool Dictionary::SetFloat(float& field, float value) {
    // NaN is not equal to itself, so without the second test storing NaN over NaN would count as a
    // change and notify again each time.
    if (field == value || (std::isnan(field) && std::isnan(value))) return false;
    field = value;
    return true;
}

void Dictionary::SetIsEnabled(bool value) { SetProperty(m_isEnabled, value, QStringLiteral("IsEnabled")); }
void Dictionary::SetIsReady(bool value) { SetProperty(m_isReady, value, QStringLiteral("IsReady")); }
void Dictionary::SetIsInstalled(bool value) { SetProperty(m_isInstalled, value, QStringLiteral("IsInstalled")); }
void Dictionary::SetIsNotBusy(bool value) { SetProperty(m_isNotBusy, value, QStringLiteral("IsNotBusy")); }
void Dictionary::SetIsDownloading(bool value) { SetProperty(m_isDownloading, value, QStringLiteral("IsDownloading")); }
void Dictionary::SetLastError(std::optional<QString> value) {
    SetProperty(m_lastError, std::move(value), QStringLiteral("LastError"));
}

void Dictionary::SetIsUnarchiving(bool value) {
    if (!SetProperty(m_isUnarchiving, value, QStringLiteral("IsUnarchiving"))) return;
    // BusyProgress picks its source by this flag, so turning the flag on or off changes its value
    // even when no progress number moved. It has to be announced here together with the other
    // derived properties.
    for (const char* name : {"IsBusyIndeterminate", "BusyProgress", "IsUnarchivingWithProgress", "IsUnarchivingWithoutProgress"})
        OnPropertyChanged(QString::fromLatin1(name));
}

void Dictionary::SetIsIndexing(bool value) {
    if (!SetProperty(m_isIndexing, value, QStringLiteral("IsIndexing"))) return;
    for (const char* name : {"IsBusyIndeterminate", "BusyProgress", "IsIndexingWithProgress", "IsIndexingWithoutProgress"})
        OnPropertyChanged(QString::fromLatin1(name));
}

void Dictionary::SetDownloadProgress(float value) {
    if (!SetFloat(m_downloadProgress, value)) return;
    OnPropertyChanged(QStringLiteral("DownloadProgress"));
    // BusyProgress falls back to the download value, so it is announced with it.
    OnPropertyChanged(QStringLiteral("BusyProgress"));
}

void Dictionary::SetUnarchivingProgress(float value) {
    if (!SetFloat(m_unarchivingProgress, value)) return;
    for (const char* name : {"UnarchivingProgress", "IsBusyIndeterminate", "BusyProgress", "IsUnarchivingWithProgress",
                             "IsUnarchivingWithoutProgress", "UnarchivingProgressText"})
        OnPropertyChanged(QString::fromLatin1(name));
}

void Dictionary::SetIndexingProgress(float value) {
    if (!SetFloat(m_indexingProgress, value)) return;
    for (const char* name : {"IndexingProgress", "IsBusyIndeterminate", "BusyProgress", "IsIndexingWithProgress",
                             "IsIndexingWithoutProgress", "IndexingProgressText"})
        OnPropertyChanged(QString::fromLatin1(name));
}

// Announces the properties that depend on the metadata in one go. A property newly derived from
// m_metadata belongs in this list, or its observers keep the old value after the metadata is
// replaced.
void Dictionary::RaiseMetadataChanged() {
    for (const char* name : {"Name", "LookupTitle", "Description", "WordCount", "WordCountText", "TotalSizeMB",
                             "ArchiveSizeMB", "CanDelete", "License", "LicenseURL", "SourceURL", "Attribution", "Format",
                             "HasLicenseInfo", "MinAppVersion", "RequiresNewerApp", "RequiresNewerAppNotice"})
        OnPropertyChanged(QString::fromLatin1(name));
}

// Resets the matching progress to -1 and returns a callback that may be called from another
// thread. The resume context is captured here, so this has to be called where the model's
// properties are meant to change.
Engine::ProgressCallback Dictionary::CreateProgressSink(bool indexing) {
    if (indexing)
        SetIndexingProgress(-1);
    else
        SetUnarchivingProgress(-1);
    // A weak pointer: the sink does not keep the model alive. It is tested inside the posted
    // function, because the model may be destroyed between the post and its run.
    QPointer<Dictionary> self(this);
    const auto context = Platform::ResumeContext::Current();
    return [self, context, indexing](double fraction) {
        context.Post([self, indexing, fraction] {
            if (!self) return;
            // The engine reports a fraction, the properties hold percent: 0.425 becomes 42.5.
            const float percent = float(fraction * 100.0);
            // A report that arrives after the work has ended finds the flag cleared and is
            // dropped, so it cannot overwrite the final state.
            if (indexing && self->IsIndexing()) self->SetIndexingProgress(percent);
            if (!indexing && self->IsUnarchiving()) self->SetUnarchivingProgress(percent);
        });
    };
}

Engine::ProgressCallback Dictionary::CreateUnarchivingProgressSink() { return CreateProgressSink(false); }
Engine::ProgressCallback Dictionary::CreateIndexingProgressSink() { return CreateProgressSink(true); }

void Dictionary::DescribeDictionary(CrashScope& scope, const QString& stage) const {
    scope.SetTag(QStringLiteral("dictionary_stage"), stage);
    scope.SetExtra(QStringLiteral("dictionary_identifier"), m_identifier);
    scope.SetExtra(QStringLiteral("dictionary_is_custom"), m_isCustom);
}

// ---- engine synchronisation ----

void Dictionary::SyncEngineLoadedState() {
    if (Kind() != DictionaryKind::Offline || !m_isReady || !Controller()) return;
    auto self = weak_from_this().lock();
    if (!self) return;  // models live in shared_ptr; a stack copy in a test has no queue
    // The new step receives the task it has to wait for and then takes its place as the last one,
    // so quick successive calls run in order and do not overlap in the engine.
    m_engineSyncTask = Platform::SharedTask<void>(SyncEngineLoadedStateAsync(self, m_engineSyncTask));
}

// Holding self as a parameter keeps the model alive for as long as the step is suspended.
Task<void> Dictionary::SyncEngineLoadedStateAsync(std::shared_ptr<Dictionary> self, Platform::SharedTask<void> previous) {
    // Steps never fail, so the previous one only needs waiting for.
    if (previous.IsValid()) co_await previous;
    DictionariesDataController* controller = Controller();
    if (!controller) co_return;
    co_await controller->EngineStarted();
    // The controller may have gone away during the wait for the engine, and the open and close
    // steps below use it without a check.
    if (!Controller()) co_return;
    // Read after the waits, not when the step was queued. If the user switches on, off and on
    // again before the first step gets here, that step opens the dictionary and the other two find
    // nothing to do.
    const bool wanted = m_isEnabled && m_isReady && !m_isDeleted;
    if (wanted == m_isLoaded) co_return;
    if (wanted)
        co_await OpenInEngineAsync();
    else
        co_await CloseInEngineAsync();
}

// Handles its own errors instead of passing them on, which the queue of steps relies on. After a
// failure m_isLoaded stays false, so a later sync tries to open again.
Task<void> Dictionary::OpenInEngineAsync(QString stage) {
    // Fetched before the first suspension; the controller is not used after that.
    auto engine = Controller()->EngineServicePtr();
    SetLastError(std::nullopt);
    SetIsNotBusy(false);
    // Set before the open starts, because the progress sink ignores reports while this flag is
    // off.
    SetIsIndexing(true);
    std::exception_ptr failure;
    try {
        co_await engine->OpenAsync(m_identifier, CreateIndexingProgressSink());
        m_isLoaded = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        SetLastError(DictionaryEngineService::DescribeLoadFailure(failure));
        CrashReports::CaptureException(failure, [this, &stage](CrashScope& scope) { DescribeDictionary(scope, stage); });
    }
    // Reached after success and failure alike, so the model does not stay busy when opening fails.
    SetIsIndexing(false);
    SetIsNotBusy(true);
}

// Leaves LastError and the busy flags alone. If closing fails, m_isLoaded stays true and a later
// sync tries again; the error is reported at Info level.
Task<void> Dictionary::CloseInEngineAsync() {
    auto engine = Controller()->EngineServicePtr();
    try {
        co_await engine->CloseAsync(m_identifier);
        m_isLoaded = false;
    } catch (...) {
        CrashReports::CaptureException(std::current_exception(), [this](CrashScope& scope) {
            DescribeDictionary(scope, QStringLiteral("disabling"));
            scope.SetLevel(Platform::ReportLevel::Info);
        });
    }
}

// ---- lookups ----

QString Dictionary::BuildCacheKey(const QString& word, const QString& contextHtml, const QString& executableName) const {
    // The context can be long, so the key holds the first 8 bytes of its SHA-256 digest as 16 hex
    // digits. Window title and lookup id are not part of the key: lookups that differ just in
    // those share one answer.
    const QByteArray digest = QCryptographicHash::hash(contextHtml.toUtf8(), QCryptographicHash::Sha256);
    const QString hex = QString::fromLatin1(digest.left(8).toHex().toUpper());
    return m_identifier + u'_' + word + u'_' + hex + u'_' + executableName;
}

Task<DictionaryDataPtr> Dictionary::GetDataAsync(QString word, QString contextHtml, QString executableName,
                                                 QString windowTitle, QString lookupId, Platform::CancellationToken token) {
    // Keeps the model alive while the lookup is suspended.
    auto self = weak_from_this().lock();
    // Offline dictionaries bypass the memory cache and ask their source each time.
    if (Kind() == DictionaryKind::Offline)
        co_return co_await GetDataFromSourceAsync(std::move(word), std::move(contextHtml), std::move(executableName),
                                                  std::move(windowTitle), std::move(lookupId), token);
    co_return co_await GetCachedDataAsync(std::move(self), std::move(word), std::move(contextHtml),
                                          std::move(executableName), std::move(windowTitle), std::move(lookupId), token);
}

Task<DictionaryDataPtr> Dictionary::GetCachedDataAsync(std::shared_ptr<Dictionary>, QString word, QString contextHtml,
                                                       QString executableName, QString windowTitle, QString lookupId,
                                                       Platform::CancellationToken token) {
    // A cache given to this model takes precedence over the program's shared one.
    Platform::MemoryCache& cache = m_cache ? *m_cache : Platform::AppHandles::MemoryCache();
    // The key is built before the call below moves the strings away, and it is needed again
    // afterwards to store the answer.
    const QString key = BuildCacheKey(word, contextHtml, executableName);
    if (auto cached = cache.Get<DictionaryDataPtr>(key)) co_return *cached;
    DictionaryDataPtr answer = co_await GetDataFromSourceAsync(std::move(word), std::move(contextHtml),
                                                               std::move(executableName), std::move(windowTitle),
                                                               std::move(lookupId), token);
    // A null answer is not stored, so the next lookup asks the source again.
    if (answer) cache.Set(key, answer, kCacheLifetime);
    co_return answer;
}

}  // namespace Lexiwand::Core::Dictionaries::Models
