#pragma once
// The observable model of one dictionary as the user sees it: identity and display names,
// languages, catalogue or import metadata, lifecycle flags and progress, the last error, and the
// one lookup operation of every kind (GetDataAsync). The kinds are OfflineDictionary,
// TranslatorDictionary and LexinookDictionary.
//
// Ownership: models are always held by std::shared_ptr (the controller's collections, cards).
// Threads: a UI-thread object. Properties are read and written on the UI thread; progress sinks
// post their reports to the thread that created them. GetDataAsync is meant for the UI thread; it
// reads the model's identity and flags (and, offline, its controller's list) only before its first
// suspension and nothing UI-owned after it, so tools and tests may also await it from a worker or
// a plain thread while the list is not being changed.
// Notifications: a setter raises PropertyChanged with the property's name (and the derived names
// listed at each setter) only when the value really changes; floats compare by value and two NaN
// count as equal.

#include "Core/Dictionaries/Engine/ScanProgress.h"
#include "Lookups/Models/DictionaryData.h"
#include "Platform/CancellationToken.h"
#include "Platform/Language.h"
#include "Platform/MemoryCache.h"
#include "Platform/ObservableObject.h"
#include "Platform/Tasks.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace Lexiwand::Utils::CrashReporting {
class CrashScope;
}
namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Core::Dictionaries {
class DictionariesDataController;
}

namespace Lexiwand::Core::Dictionaries::Models {

enum class DictionaryKind { Offline, Translator, Lexinook };

// The metadata fields that the catalogue, an import or the engine supply. The controller rewrites
// them in place and then calls RaiseMetadataChanged.
struct DictionaryMetadata {
    QString StoredName;
    QString StoredDescription;
    QString DownloadURL;  // "" for imported and built-in dictionaries
    std::optional<Platform::Language> LangFrom;
    std::optional<Platform::Language> LangTo;
    QString License;
    QString LicenseURL;
    QString SourceURL;
    QString Attribution;
    QString Format;
    QString MinAppVersion;
    double ArchiveSizeMB = 0;
    double TotalSizeMB = 0;
    int32_t WordCount = 0;
    QString ImportSource;  // imported ones: the archive's file name and the folder inside it; else ""
};

class Dictionary : public Platform::ObservableObject, public std::enable_shared_from_this<Dictionary> {
    Q_OBJECT
public:
    static constexpr auto kCacheLifetime = std::chrono::minutes(30);

    ~Dictionary() override;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    virtual DictionaryKind Kind() const = 0;

    // ---- identity and metadata ----
    const QString& Identifier() const { return m_identifier; }
    void SetIdentifier(const QString& identifier) { m_identifier = identifier; }
    const DictionaryMetadata& Metadata() const { return m_metadata; }
    DictionaryMetadata& Metadata() { return m_metadata; }
    const QString& DownloadURL() const { return m_metadata.DownloadURL; }
    const std::optional<Platform::Language>& LangFrom() const { return m_metadata.LangFrom; }
    const std::optional<Platform::Language>& LangTo() const { return m_metadata.LangTo; }
    const QString& License() const { return m_metadata.License; }
    const QString& LicenseURL() const { return m_metadata.LicenseURL; }
    const QString& SourceURL() const { return m_metadata.SourceURL; }
    const QString& Attribution() const { return m_metadata.Attribution; }
    const QString& Format() const { return m_metadata.Format; }
    const QString& MinAppVersion() const { return m_metadata.MinAppVersion; }
    double ArchiveSizeMB() const { return m_metadata.ArchiveSizeMB; }
    double TotalSizeMB() const { return m_metadata.TotalSizeMB; }
    int32_t WordCount() const { return m_metadata.WordCount; }

    // ---- derived texts (computed on read) ----
    // The localised name (or the stored one), with " (source → target)" or " (language)" when both
    // languages are known, in the UI language.
    QString Name() const;
    QString LookupTitle() const;
    QString Description() const;
    QString WordCountText() const;
    bool RequiresNewerApp() const;
    QString RequiresNewerAppNotice() const;
    bool HasLicenseInfo() const { return !m_metadata.License.isEmpty(); }
    bool CanDelete() const { return m_metadata.TotalSizeMB > 0 || m_isCustom; }
    // <local data>/content/<Identifier>.
    QString ContentFolderPath() const;
    bool IsUnarchivingWithProgress() const { return m_isUnarchiving && m_unarchivingProgress >= 0; }
    bool IsUnarchivingWithoutProgress() const { return m_isUnarchiving && m_unarchivingProgress < 0; }
    bool IsIndexingWithProgress() const { return m_isIndexing && m_indexingProgress >= 0; }
    bool IsIndexingWithoutProgress() const { return m_isIndexing && m_indexingProgress < 0; }
    bool IsBusyIndeterminate() const { return IsUnarchivingWithoutProgress() || IsIndexingWithoutProgress(); }
    float BusyProgress() const;
    QString UnarchivingProgressText() const;
    QString IndexingProgressText() const;
    bool IsAiPowered() const { return Kind() != DictionaryKind::Offline; }
    bool InternetRequired() const { return Kind() != DictionaryKind::Offline; }
    bool IsDefinitionDictionary() const { return Kind() == DictionaryKind::Lexinook; }
    bool IsTranslationDictionary() const { return Kind() == DictionaryKind::Translator; }

    // ---- observable state ----
    bool IsEnabled() const { return m_isEnabled; }
    void SetIsEnabled(bool value);
    bool IsReady() const { return m_isReady; }
    void SetIsReady(bool value);
    bool IsInstalled() const { return m_isInstalled; }
    void SetIsInstalled(bool value);
    bool IsNotBusy() const { return m_isNotBusy; }
    void SetIsNotBusy(bool value);
    bool IsDownloading() const { return m_isDownloading; }
    void SetIsDownloading(bool value);
    bool IsUnarchiving() const { return m_isUnarchiving; }
    void SetIsUnarchiving(bool value);
    bool IsIndexing() const { return m_isIndexing; }
    void SetIsIndexing(bool value);
    float DownloadProgress() const { return m_downloadProgress; }
    void SetDownloadProgress(float value);
    // Negative means unknown.
    float UnarchivingProgress() const { return m_unarchivingProgress; }
    void SetUnarchivingProgress(float value);
    float IndexingProgress() const { return m_indexingProgress; }
    void SetIndexingProgress(float value);
    const std::optional<QString>& LastError() const { return m_lastError; }
    void SetLastError(std::optional<QString> value);

    // ---- plain state ----
    bool IsLoaded() const { return m_isLoaded; }
    void SetIsLoaded(bool value) { m_isLoaded = value; }
    bool IsDeleted() const { return m_isDeleted; }
    void SetIsDeleted(bool value) { m_isDeleted = value; }
    bool IsCustom() const { return m_isCustom; }
    void SetIsCustom(bool value) { m_isCustom = value; }
    bool IsPendingImport() const { return m_isPendingImport; }
    void SetIsPendingImport(bool value) { m_isPendingImport = value; }
    bool CanReinstall() const { return m_canReinstall; }
    void SetCanReinstall(bool value) { m_canReinstall = value; }
    // Tail of this dictionary's queue of engine open and close steps.
    const Platform::SharedTask<void>& EngineSyncTask() const { return m_engineSyncTask; }

    // Raises PropertyChanged for every name derived from the metadata, after the controller
    // rewrote it.
    void RaiseMetadataChanged();

    // Receivers of fractions 0..1 from any thread: set the progress to unknown at once, then post
    // each report (× 100) to the creating thread, where it is ignored unless that stage still runs.
    Engine::ProgressCallback CreateUnarchivingProgressSink();
    Engine::ProgressCallback CreateIndexingProgressSink();

    // Tags a crash report with the stage ("dictionary_stage") and this dictionary.
    void DescribeDictionary(Utils::CrashReporting::CrashScope& scope, const QString& stage) const;

    // Queues one step that opens or closes this offline dictionary in the engine so that its loaded
    // state follows IsEnabled && IsReady && !IsDeleted as they are when the step runs. Steps run one
    // after the other. Does nothing for other kinds, a dictionary that is not ready, or one without
    // a controller. Never fails: an opening failure ends in LastError.
    void SyncEngineLoadedState();

    // ---- installation and removal ----
    // Downloads the catalogue archive (DownloadURL), unpacks it into ContentFolderPath and opens
    // it. Never fails: a failure ends in LastError; a deletion meanwhile ends it silently.
    Platform::Task<void> InstallAsync();
    // Replaces ContentFolderPath with the archive's content; one retry after deleting the folder.
    Platform::Task<void> UnarchiveAsync(QString archivePath);
    // Unpacks the archive into the folder on the calling thread (a worker).
    static void ExtractWithProgress(const QString& archivePath, const QString& destination,
                                    Engine::ProgressCallback progress, Platform::CancellationToken token = {});
    // Catalogue dictionaries: delete and install again; imported ones: open again.
    Platform::Task<void> Reinstall();
    // Stops a running installation, waits until it has stopped, then DeleteFilesAsync.
    Platform::Task<bool> DeleteAsync();
    // Closes the dictionary in the engine and removes its folder; false on a failure.
    Platform::Task<bool> DeleteFilesAsync();

    // ---- lookups ----
    // The answer of this dictionary for a word in its context, or null when it found nothing.
    // Offline dictionaries answer from the engine (never cached); online ones from the gateway,
    // cached for 30 minutes by BuildCacheKey (a failure is not cached and reaches the caller).
    // A cancellation is thrown as OperationCanceled.
    Platform::Task<Lookups::Models::DictionaryDataPtr> GetDataAsync(QString word, QString contextHtml,
                                                                     QString executableName, QString windowTitle,
                                                                     QString lookupId,
                                                                     Platform::CancellationToken token = {});
    // Identifier_word_<16 upper-case hex digits of the context's SHA-256>_executable; the online
    // kinds append their language settings.
    virtual QString BuildCacheKey(const QString& word, const QString& contextHtml, const QString& executableName) const;

    // ---- wiring ----
    // The controller that owns this model (offline lookups and engine steps go through it).
    void AttachController(DictionariesDataController* controller);
    DictionariesDataController* Controller() const;
    // The settings of the online kinds; null means SettingsController::Instance().
    void SetSettings(Settings::SettingsController* settings) { m_settings = settings; }
    Settings::SettingsController& SettingsOrDefault() const;
    // The answer cache of the online kinds; null means the application's shared cache.
    void SetCache(Platform::MemoryCache* cache) { m_cache = cache; }
    // The local data folder that holds "content"; empty means the program's local folder.
    void SetLocalFolder(const QString& folder) { m_localFolder = folder; }

protected:
    Dictionary() = default;

    virtual Platform::Task<Lookups::Models::DictionaryDataPtr> GetDataFromSourceAsync(
        QString word, QString contextHtml, QString executableName, QString windowTitle, QString lookupId,
        Platform::CancellationToken token) = 0;

private:
    Platform::Task<Lookups::Models::DictionaryDataPtr> GetCachedDataAsync(
        std::shared_ptr<Dictionary> self, QString word, QString contextHtml, QString executableName,
        QString windowTitle, QString lookupId, Platform::CancellationToken token);
    Platform::Task<void> SyncEngineLoadedStateAsync(std::shared_ptr<Dictionary> self,
                                                    Platform::SharedTask<void> previous);
    // Opens in the engine; a failure ends in LastError and is reported with `stage`.
    Platform::Task<void> OpenInEngineAsync(QString stage = QStringLiteral("enabling"));
    Platform::Task<void> RunInstallAsync(std::shared_ptr<Dictionary> self, Platform::CancellationToken token);
    void ResetBusyFlags();
    Platform::Task<void> CloseInEngineAsync();
    bool SetFloat(float& field, float value);
    QString ResourceOrStored(const QString& suffix, const QString& stored) const;
    Engine::ProgressCallback CreateProgressSink(bool indexing);

    QString m_identifier;
    DictionaryMetadata m_metadata;
    bool m_isEnabled = true;
    bool m_isReady = false;
    bool m_isLoaded = false;
    bool m_isDeleted = false;
    bool m_isCustom = false;
    bool m_isPendingImport = false;
    bool m_isInstalled = false;
    bool m_isNotBusy = true;
    bool m_isDownloading = false;
    bool m_isUnarchiving = false;
    bool m_isIndexing = false;
    float m_downloadProgress = 0;
    float m_unarchivingProgress = -1;
    float m_indexingProgress = -1;
    std::optional<QString> m_lastError;
    bool m_canReinstall = false;
    Platform::SharedTask<void> m_engineSyncTask;
    std::shared_ptr<Platform::CancellationTokenSource> m_workSource;
    Platform::SharedTask<void> m_installTask;
    QPointer<DictionariesDataController> m_controller;
    Settings::SettingsController* m_settings = nullptr;
    Platform::MemoryCache* m_cache = nullptr;
    QString m_localFolder;
};

using DictionaryPtr = std::shared_ptr<Dictionary>;

}  // namespace Lexiwand::Core::Dictionaries::Models
