#pragma once
// The process-wide owner of the user's dictionary list: loads "dictionaries.json" (or migrates an
// older installation), builds the models into two observable collections, opens the enabled
// offline dictionaries in the background, keeps the engine in step with each model's enabled
// state, builds the catalogue tree and saves the list on every change.
//
// Threads: a UI-thread object. Construct it, read its collections and call every member on the UI
// thread. The engine start runs on worker threads and comes back to the constructing thread to
// mark the opened models loaded, then refreshes imported metadata there, before EngineStarted
// completes; lookups and engine steps wait for EngineStarted, so none reads an engine that is
// still opening. When the constructing thread runs no event loop, those last steps run on the
// worker that finished the opening.
// Ownership: the controller owns its engine service and the models (shared); models keep a
// non-owning pointer back that the controller clears when it goes. Destroy the controller only
// after EngineStarted has completed.
// Failures: nothing here throws to the caller; failures are sent to crash reporting and end in a
// model's LastError where the user should see them.

#include "Core/Dictionaries/DictionaryEngineService.h"
#include "Core/Dictionaries/DictionaryRecord.h"
#include "Core/Dictionaries/Models/Dictionary.h"
#include "Core/Dictionaries/Models/RootFolder.h"
#include "Helpers/ObservableCollectionEx.h"
#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/CatalogDictionaryEntry.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Lexiwand::Platform {
class SettingsContainer;
}
namespace Lexiwand::Core::Segmentation::Hunspell {
class HunspellEngineService;
}
namespace Lexiwand::Utils::Downloads {
class ILexiwandServerDownload;
}

namespace Lexiwand::Core::Dictionaries {

class DictionariesDataController : public QObject {
    Q_OBJECT
public:
    using DictionaryCollection = Helpers::ObservableCollectionEx<Models::DictionaryPtr>;

    struct Options {
        QString LocalFolder;                                 // empty: the program's local data folder
        Platform::SettingsContainer* LegacySettings = nullptr;  // null: the "ApplicationSettings" container
        Settings::SettingsController* Settings = nullptr;       // null: the process-wide settings
        Segmentation::Hunspell::HunspellEngineService* Stems = nullptr;  // null: the process-wide service
        int OpenParallelism = DictionaryEngineService::kDefaultOpenParallelism;
        Utils::Downloads::ILexiwandServerDownload* Downloader = nullptr;  // null: the vendor's file servers
        QString TemporaryFolder;  // downloads and import scratch folders; empty: the program's
    };

    DictionariesDataController();
    explicit DictionariesDataController(Options options);
    ~DictionariesDataController() override;

    // The single controller of the program, created on first use (on the UI thread).
    static DictionariesDataController& Instance();

    // The user's list in its stored order (the order of card entries). Moving, adding or removing
    // items saves the list.
    DictionaryCollection& ActiveDictionaries() { return m_active; }
    // Every model the controller knows: the built-ins, the stored ones, catalogue additions.
    DictionaryCollection& AllDictionaries() { return m_all; }
    // Completes (never fails) once the enabled offline dictionaries were opened and marked loaded.
    Platform::SharedTask<void> EngineStarted() const { return m_engineStarted; }
    DictionaryEngineService& EngineService() { return *m_engineService; }
    std::shared_ptr<DictionaryEngineService> EngineServicePtr() const { return m_engineService; }
    Segmentation::Hunspell::HunspellEngineService& Stems() const { return *m_stems; }
    const QString& LocalFolder() const { return m_localFolder; }
    const QString& TemporaryFolder() const { return m_temporaryFolder; }
    Utils::Downloads::ILexiwandServerDownload& Downloader();

    // The first model of AllDictionaries with this identifier (ordinal), or null.
    Models::DictionaryPtr FindDictionary(const QString& identifier) const;

    // Why a catalogue fetch gave no tree.
    enum class CatalogFailure { None, NotConfigured, Connection, Other };
    struct CatalogTree {
        std::optional<std::vector<Models::RootFolderPtr>> Folders;  // nothing when the fetch failed
        CatalogFailure Failure = CatalogFailure::None;
    };
    // The catalogue as a tree, after refreshing installed catalogue dictionaries from it; no tree
    // when the gateway failed or is not configured, with the reason (unexpected failures are
    // reported).
    Platform::Task<CatalogTree> FetchCatalogTreeAsync(Platform::CancellationToken token = {});
    // Rewrites the metadata of listed catalogue dictionaries from fresh entries; saves once when any
    // matched.
    void UpdateInstalledMetadata(const std::vector<Utils::Gateway::CatalogDictionaryEntry>& entries);
    // Marks the model deleted and takes it out of the list (and out of AllDictionaries when it was
    // imported).
    void ForgetDictionary(const Models::DictionaryPtr& dictionary);
    // Adds a catalogue dictionary to both collections and installs it; the task never fails.
    Platform::Task<void> AddFromCatalog(Models::DictionaryPtr dictionary);
    // False when the list does not hold it; otherwise forgets it and deletes its files in the
    // background.
    bool Remove(const Models::DictionaryPtr& dictionary);
    // Imports the dictionaries of a user's archive (".7z", ".zip", ".rar" or a RAR volume) and
    // answers how many were imported. A placeholder shows the unpacking; failures of the whole
    // archive end in its LastError and are thrown to the caller.
    Platform::Task<int> ImportCustomDictionaryAsync(QString archivePath);
    // The import's placeholder: shown while the archive unpacks, never saved.
    Models::DictionaryPtr AddPendingImportDictionary(const QString& archiveName);
    // Turns the placeholder into the first dictionary found.
    void ClaimPendingDictionary(const Models::DictionaryPtr& placeholder, const QString& identifier, const QString& name);
    // The model of a further dictionary of the archive (an existing one with that identifier, or a new one).
    Models::DictionaryPtr AddInProgressDictionary(const QString& identifier, const QString& name);
    void MarkImportFailed(const QString& identifier, const QString& message);

    // Writes ActiveDictionaries to the list file.
    void SaveActiveDictionaries();

    // A ready offline model that has no stored metadata: named by its identifier, languages "und",
    // sized from its content folder.
    Models::DictionaryPtr CreatePlaceholderDictionary(const QString& identifier) const;

private:
    struct EngineStartPlan {
        QSet<QString> KnownIdentifiersFolded;  // case-folded
        std::vector<Models::DictionaryPtr> ToOpen;
        bool Sweep = false;
        bool SweepTemporary = false;    // the list was read: what it does not want can go
        QSet<QString> WantedDownloads;  // download names of catalogue dictionaries not installed
    };

    void BuildCollections(const std::vector<DictionaryRecord>& records);
    Models::DictionaryPtr BuildModel(const DictionaryRecord& record, std::vector<Models::DictionaryPtr>& all) const;
    void Adopt(const Models::DictionaryPtr& dictionary);
    void SubscribeModel(const Models::DictionaryPtr& dictionary);
    void OnModelPropertyChanged(Models::Dictionary* dictionary, const QString& property);
    Platform::Task<void> StartEngineAsync(EngineStartPlan plan);
    void RefreshCustomDictionaryMetadata();

    QString m_localFolder;
    Settings::SettingsController* m_settings;
    Segmentation::Hunspell::HunspellEngineService* m_stems;
    std::shared_ptr<DictionaryEngineService> m_engineService;
    DictionaryCollection m_all;
    DictionaryCollection m_active;
    Platform::SharedTask<void> m_engineStarted;
    QString m_temporaryFolder;
    // File deletions of removed models still under way: installing the same model again waits for them.
    std::map<const Models::Dictionary*, Platform::SharedTask<void>> m_removals;
    std::shared_ptr<Platform::AsyncSemaphore> m_importGate = std::make_shared<Platform::AsyncSemaphore>(1);
    Utils::Downloads::ILexiwandServerDownload* m_downloader;
    std::unique_ptr<Utils::Downloads::ILexiwandServerDownload> m_ownDownloader;
};

}  // namespace Lexiwand::Core::Dictionaries
