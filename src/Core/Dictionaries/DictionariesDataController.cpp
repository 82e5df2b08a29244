/*
 * Turns the stored dictionary records into live models, opens the enabled offline ones in the
 * engine and writes the list back when it changes. The constructor does the synchronous half: it
 * matches records with models, adopts them, fills m_all and m_active and works out a plan.
 * StartEngineAsync then carries out that plan on the pool and returns to mark the models as
 * loaded. Later edits arrive as collection or property notifications and end in
 * SaveActiveDictionaries. Metadata is refreshed from two sources: the engine's own description for
 * imported dictionaries, and gateway entries for installed catalogue ones.
 */
#include "Core/Dictionaries/DictionariesDataController.h"

#include "Core/Dictionaries/DictionariesList.h"
#include "Core/Dictionaries/DictionaryDownloads.h"
#include "Core/Dictionaries/DictionaryStore.h"
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Helpers/NetworkFailure.h"
#include "Helpers/PackageHelper.h"
#include "Helpers/TempFileCleaner.h"
#include "Platform/AppHandles.h"
#include "Platform/SettingsContainer.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/Downloads/LexiwandServerDownload.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>

namespace Lexiwand::Core::Dictionaries {

using namespace Models;
using Platform::Task;
using Utils::CrashReporting::CrashReports;
using Utils::CrashReporting::CrashScope;
using Utils::Gateway::CatalogDictionaryEntry;

namespace {

// Failures of this identifier are expected on machines that once had it and are not reported.
const QString kUnreportedIdentifier = QStringLiteral("OxfordAdvancedLearnersDictionaryMarch2023");

// The result is never empty, so callers may dereference it: an empty tag, or one that
// Platform::Language rejects with ArgumentError, falls through to "und".
std::optional<Platform::Language> LanguageOrUnd(const QString& tag) {
    try {
        if (!tag.isEmpty()) return Platform::Language(tag);
    } catch (const Platform::ArgumentError&) {
    }
    return Platform::Language(QStringLiteral("und"));
}

// Makes a language that was never set compare equal to an explicit "und", so
// RefreshCustomDictionaryMetadata does not take that difference for a change.
QString TagOrUnd(const std::optional<Platform::Language>& language) {
    return language ? language->LanguageTag() : QStringLiteral("und");
}

void ReportWithIdentifier(const std::exception_ptr& error, const QString& identifier,
                          Platform::ReportLevel level = Platform::ReportLevel::Error) {
    CrashReports::CaptureException(error, [&](CrashScope& scope) {
        scope.SetExtra(QStringLiteral("dictionary_identifier"), identifier);
        // The scope's level is touched only when the caller asked for something other than Error.
        if (level != Platform::ReportLevel::Error) scope.SetLevel(level);
    });
}

// A real directory (not a link to one) and everything in it; links inside are removed, never
// followed.
bool IsRealDirectory(const QFileInfo& info) { return info.isDir() && !info.isSymLink(); }

// A failure is caught here and reported at the informational level, so the sweeps and the opening
// that follow in the same pool job still run.
void DeletePortableFolder(const QString& localFolder) {
    const QFileInfo portable(QDir(localFolder).filePath(QStringLiteral("portable")));
    try {
        if (IsRealDirectory(portable) && !QDir(portable.filePath()).removeRecursively())
            throw Platform::IoError(QStringLiteral("Could not delete '%1'.").arg(portable.filePath()));
    } catch (...) {
        CrashReports::CaptureException(std::current_exception(),
                                       [](CrashScope& scope) { scope.SetLevel(Platform::ReportLevel::Info); });
    }
}

// Deletes folders of "content" that no listed dictionary names (ignoring case, so that a folder
// is kept rather than lost when only the case differs).
void SweepOrphanedFolders(const QString& localFolder, const QSet<QString>& knownFolded) {
    const QDir content(QDir(localFolder).filePath(QStringLiteral("content")));
    if (!content.exists()) return;
    // The entries are a snapshot taken before the first deletion, so removing folders does not
    // disturb the loop.
    const auto entries = content.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // The set must already be case-folded: a folder "MyDict" is kept because its folded name
        // "mydict" is looked up among folded identifiers.
        if (!IsRealDirectory(entry) || knownFolded.contains(entry.fileName().toCaseFolded())) continue;
        // The try block sits inside the loop so that one folder that cannot be deleted is reported
        // and the rest are still swept.
        try {
            if (!QDir(entry.filePath()).removeRecursively())
                throw Platform::IoError(QStringLiteral("Could not delete '%1'.").arg(entry.filePath()));
        } catch (...) {
            ReportWithIdentifier(std::current_exception(), entry.fileName());
        }
    }
}

}  // namespace

DictionariesDataController::DictionariesDataController() : DictionariesDataController(Options{}) {}

// Members are initialised in the order the class declares them, so m_localFolder must stay
// declared ahead of m_engineService, whose initialiser reads it. The engine start comes last in
// the body because its plan is computed from the finished collections.
DictionariesDataController::DictionariesDataController(Options options)
    : m_localFolder(options.LocalFolder.isEmpty() ? Helpers::PackageHelper::LocalFolderPath() : options.LocalFolder),
      m_settings(options.Settings),
      m_stems(options.Stems ? options.Stems : &Segmentation::Hunspell::HunspellEngineService::Instance()),
      m_engineService(std::make_shared<DictionaryEngineService>(m_localFolder, options.OpenParallelism)),
      m_temporaryFolder(options.TemporaryFolder.isEmpty() ? Helpers::PackageHelper::TemporaryFolderPath()
                                                          : options.TemporaryFolder),
      m_downloader(options.Downloader) {
    Platform::SettingsContainer& legacy = options.LegacySettings
                                              ? *options.LegacySettings
                                              : Platform::SettingsContainer::Local(QStringLiteral("ApplicationSettings"));
    const auto loaded = DictionaryStore::LoadOrMigrate(m_localFolder, legacy);
    BuildCollections(loaded.Records);

    EngineStartPlan plan;
    bool anyReadyOffline = false;
    for (const auto& dictionary : m_active) {
        // Recorded before the filter below, so the folder of a disabled or half-installed
        // dictionary is also protected from the sweep.
        plan.KnownIdentifiersFolded.insert(dictionary->Identifier().toCaseFolded());
        if (dictionary->Kind() != DictionaryKind::Offline || !dictionary->IsReady()) continue;
        anyReadyOffline = true;
        if (dictionary->IsEnabled()) plan.ToOpen.push_back(dictionary);
    }
    // The sweep deletes whatever is not in KnownIdentifiersFolded, so it must not run on a list
    // that could not be read: the set would be incomplete and installed content would go. It also
    // needs one ready offline dictionary in the list; a disabled one counts.
    plan.Sweep = loaded.Succeeded && anyReadyOffline;
    plan.SweepTemporary = loaded.Succeeded;
    // Walks m_all rather than m_active, so a download that belongs to a dictionary outside the
    // user's list is kept as well. A URL that FileNameFor refuses with ArgumentError adds no name.
    for (const auto& dictionary : m_all) {
        if (dictionary->IsReady() || dictionary->DownloadURL().isEmpty()) continue;
        try {
            plan.WantedDownloads.insert(DictionaryDownloads::FileNameFor(dictionary->DownloadURL()));
        } catch (const Platform::ArgumentError&) {
        }
    }
    // Shared because several parties wait for the same start: each import awaits it, and
    // EngineStarted hands out copies.
    m_engineStarted = Platform::SharedTask<void>(StartEngineAsync(std::move(plan)));
}

DictionariesDataController::~DictionariesDataController() = default;

DictionariesDataController& DictionariesDataController::Instance() {
    static auto* instance = new DictionariesDataController();  // lives as long as the process
    return *instance;
}

// Searches m_all, not the user's list. A catalogue model that ForgetDictionary marked deleted
// stays in m_all and can be returned, so check IsDeleted before treating the result as listed.
DictionaryPtr DictionariesDataController::FindDictionary(const QString& identifier) const {
    for (const auto& dictionary : m_all)
        if (dictionary->Identifier() == identifier) return dictionary;
    return nullptr;
}

// ---- building the collections ----

DictionaryPtr DictionariesDataController::CreatePlaceholderDictionary(const QString& identifier) const {
    auto dictionary = std::make_shared<OfflineDictionary>(identifier);
    // Adopt sets this again later, but the content folder is measured below, before the model is
    // adopted.
    dictionary->SetLocalFolder(m_localFolder);
    auto& meta = dictionary->Metadata();
    meta.StoredName = identifier;
    meta.StoredDescription = QStringLiteral("");
    meta.LangFrom = Platform::Language(QStringLiteral("und"));
    meta.LangTo = Platform::Language(QStringLiteral("und"));
    const QString folder = dictionary->ContentFolderPath();
    if (IsRealDirectory(QFileInfo(folder))) {
        // Adds up file sizes in 64 bits. Without the FollowSymlinks flag the iterator does not
        // enter linked directories, and linked files are skipped in the loop, so only content
        // stored in the folder counts.
        qint64 bytes = 0;
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            if (!files.fileInfo().isSymLink()) bytes += files.fileInfo().size();
        }
        // Bytes to mebibytes: 5242880 bytes give 5.0. Without a content folder the size is left
        // unset here.
        meta.TotalSizeMB = double(bytes) / 1048576.0;
    }
    return dictionary;
}

// Tries the sources in a fixed order: a model already in `all`, the record's catalogue entry, its
// custom metadata, then a placeholder. A new model is appended to `all`, so a second record with
// the same identifier finds the first one's model instead of creating a twin.
DictionaryPtr DictionariesDataController::BuildModel(const DictionaryRecord& record, std::vector<DictionaryPtr>& all) const {
    for (const auto& dictionary : all)
        if (dictionary->Identifier() == record.Identifier) return dictionary;
    DictionaryPtr model;
    if (record.Catalog) model = DictionariesList::CreateFromCatalogEntry(*record.Catalog);
    if (!model && record.Custom) {
        const auto& custom = *record.Custom;
        model = std::make_shared<OfflineDictionary>(custom.Identifier);
        auto& meta = model->Metadata();
        meta.StoredName = custom.Name.value_or(QString());
        meta.StoredDescription = custom.Description.value_or(QString());
        meta.LangFrom = LanguageOrUnd(custom.LangFromTag.value_or(QString()));
        meta.LangTo = LanguageOrUnd(custom.LangToTag.value_or(QString()));
        meta.WordCount = custom.WordCount;
        meta.ArchiveSizeMB = custom.ArchiveSizeMB;
        meta.TotalSizeMB = custom.TotalSizeMB;
        meta.ImportSource = custom.Source.value_or(QString());
        model->SetIsCustom(true);
    }
    if (!model) {
        // Without metadata a record is worth keeping only if its files are installed. Otherwise
        // null makes BuildCollections drop it, so it is missing from the next save and its folder
        // is no longer known to the sweep.
        if (!record.IsReady) return nullptr;
        model = CreatePlaceholderDictionary(record.Identifier);
    }
    all.push_back(model);
    return model;
}

void DictionariesDataController::BuildCollections(const std::vector<DictionaryRecord>& records) {
    std::vector<DictionaryPtr> all = DictionariesList::GetList(m_settings);
    std::vector<DictionaryPtr> active;
    for (const auto& record : records) {
        const DictionaryPtr model = BuildModel(record, all);
        // For duplicate records the first one wins: if "abc" is stored enabled and then again
        // disabled, the second resolves to the same model and is skipped before its flags are
        // applied, so "abc" stays enabled.
        if (!model || std::find(active.begin(), active.end(), model) != active.end()) continue;
        // Only offline models take their readiness from the record; other kinds keep the value
        // they were built with.
        if (model->Kind() == DictionaryKind::Offline) model->SetIsReady(record.IsReady);
        model->SetIsEnabled(record.IsEnabled);
        active.push_back(model);
    }
    // Adopting connects the change handler, so it must follow the flag setting above. Done
    // earlier, a changed IsEnabled would run SaveActiveDictionaries while m_active is still empty
    // and overwrite the stored list.
    for (const auto& dictionary : all) Adopt(dictionary);
    m_all.AddRange(all);
    m_active.AddRange(active);
    // Connected after the ranges were added, so that filling the collection does not rewrite the
    // file that was just read.
    m_active.SubscribeCollectionChanged([this](const auto&) { SaveActiveDictionaries(); });

    const QString interrupted =
        Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("DictionaryInfo_ErrorDictionaryInstallationInterrupted"));
    // A listed dictionary that is not ready at load time is taken for an installation that was cut
    // short. Setting the error and the reinstall flag causes no save, as OnModelPropertyChanged
    // ignores both.
    for (const auto& dictionary : m_active) {
        if (dictionary->IsReady()) continue;
        dictionary->SetLastError(interrupted);
        dictionary->SetCanReinstall(true);
    }
}

// Call it once per model: a second call would connect the handler again, and each change would
// then save twice. AddFromCatalog checks m_all first for this.
void DictionariesDataController::Adopt(const DictionaryPtr& dictionary) {
    dictionary->AttachController(this);
    dictionary->SetLocalFolder(m_localFolder);
    SubscribeModel(dictionary);
}

void DictionariesDataController::SubscribeModel(const DictionaryPtr& dictionary) {
    // The lambda holds a raw pointer because a shared one, stored in the model's own connection,
    // would keep the model alive for good. Qt drops the connection when either the model or the
    // controller is destroyed.
    Dictionary* raw = dictionary.get();
    connect(raw, &Platform::ObservableObject::PropertyChanged, this,
            [this, raw](const QString& property) { OnModelPropertyChanged(raw, property); });
}

// Only these two properties lead to a save. Code that rewrites metadata has to call
// SaveActiveDictionaries itself, as the two refresh methods below do.
void DictionariesDataController::OnModelPropertyChanged(Dictionary* dictionary, const QString& property) {
    if (property == QLatin1String("IsEnabled")) {
        SaveActiveDictionaries();
        dictionary->SyncEngineLoadedState();
    } else if (property == QLatin1String("IsReady")) {
        SaveActiveDictionaries();
    }
}

void DictionariesDataController::SaveActiveDictionaries() { DictionaryStore::Save(m_localFolder, m_active.Items()); }

// The flag is set first, so handlers of the collection change already see a deleted model. Leaving
// m_active triggers the save. A catalogue model stays in m_all, ready to be added again; deleting
// the files is left to the caller.
void DictionariesDataController::ForgetDictionary(const DictionaryPtr& dictionary) {
    dictionary->SetIsDeleted(true);
    m_active.Remove(dictionary);
    if (dictionary->IsCustom()) m_all.Remove(dictionary);
}

// ---- engine start ----

Task<void> DictionariesDataController::StartEngineAsync(EngineStartPlan plan) {
    // The pool job gets copies of strings and sets and a shared engine, and so touches neither the
    // controller nor a model. `self` becomes null if the controller is destroyed during the wait.
    QPointer<DictionariesDataController> self(this);
    auto engine = m_engineService;
    const QString localFolder = m_localFolder;
    QStringList identifiers;
    for (const auto& dictionary : plan.ToOpen) identifiers.append(dictionary->Identifier());

    // All blocking work in one trip to the pool, so that the start comes back exactly once.
    auto failures = co_await Platform::RunOnPool(
        [engine, localFolder, identifiers, sweep = plan.Sweep, known = plan.KnownIdentifiersFolded,
         sweepTemporary = plan.SweepTemporary, temporaryFolder = m_temporaryFolder, wanted = plan.WantedDownloads] {
            // The clean-up shares the job with the opening, so whoever awaits EngineStarted also
            // waits for the sweeps and can write new folders afterwards.
            DeletePortableFolder(localFolder);
            if (sweepTemporary) DictionaryDownloads::SweepLeftovers(temporaryFolder, wanted, Helpers::TempFileCleaner::ProcessStart());
            if (sweep) SweepOrphanedFolders(localFolder, known);
            std::vector<DictionaryEngineService::OpenFailure> failures;
            try {
                failures = engine->OpenAll(identifiers);
            } catch (...) {
                // If the opening throws as a whole, the failure list stays empty and the start
                // goes on. The loaded flags set later come from IsOpen, not from this list, so
                // they still match the engine.
                CrashReports::CaptureException(std::current_exception());
            }
            return failures;
        });
    for (const auto& failure : failures)
        if (failure.Identifier != kUnreportedIdentifier) ReportWithIdentifier(failure.Error, failure.Identifier);

    // Back on the constructing thread (when it runs a loop): the models are its objects.
    for (const auto& dictionary : plan.ToOpen) dictionary->SetIsLoaded(engine->IsOpen(dictionary->Identifier()));
    if (self) self->RefreshCustomDictionaryMetadata();
}

void DictionariesDataController::RefreshCustomDictionaryMetadata() {
    const auto described = m_engineService->Describe();
    if (described.empty()) return;
    bool changed = false;
    for (const auto& dictionary : m_all) {
        // Covers imported dictionaries and offline ones without a download URL, such as
        // placeholders. Models with a URL get their metadata from the catalogue instead.
        const bool refreshable = dictionary->IsCustom() ||
                                 (dictionary->Kind() == DictionaryKind::Offline && dictionary->DownloadURL().isEmpty());
        if (!refreshable) continue;
        auto found = std::find_if(described.begin(), described.end(),
                                  [&](const EngineDictionary& d) { return d.Identifier == dictionary->Identifier(); });
        // A description without a name is ignored, so it cannot blank the stored name.
        if (found == described.end() || found->Name.isEmpty()) continue;
        auto& meta = dictionary->Metadata();
        const auto from = LanguageOrUnd(found->LangFrom);
        const auto to = LanguageOrUnd(found->LangTo);
        const QString description = found->Description.isEmpty() ? meta.StoredDescription : found->Description;
        // All six fields are compared first, so a start that finds nothing new raises no
        // notification and writes no file.
        if (meta.StoredName == found->Name && TagOrUnd(meta.LangFrom) == from->LanguageTag() &&
            TagOrUnd(meta.LangTo) == to->LanguageTag() && meta.StoredDescription == description &&
            meta.WordCount == found->WordCount && meta.Format == found->Format)
            continue;
        meta.StoredName = found->Name;
        meta.LangFrom = from;
        meta.LangTo = to;
        meta.StoredDescription = description;
        meta.WordCount = found->WordCount;
        meta.Format = found->Format;
        dictionary->RaiseMetadataChanged();
        changed = true;
    }
    if (changed) SaveActiveDictionaries();
}

// ---- catalogue ----

Task<DictionariesDataController::CatalogTree> DictionariesDataController::FetchCatalogTreeAsync(
    Platform::CancellationToken token) {
    QPointer<DictionariesDataController> self(this);
    CatalogTree answer;
    try {
        auto api = Utils::Gateway::GatewayAPIService::EnsureAPI();
        auto response = co_await api->GetDictionaryCatalog(token);
        if (!response) throw Platform::InvalidData(QStringLiteral("Catalog response was empty."));
        // With the controller gone there are no models to update; the answer then has neither
        // folders nor a failure reason.
        if (!self) co_return answer;
        UpdateInstalledMetadata(response->Dictionaries);
        answer.Folders = DictionariesList::BuildCatalogTree(response->Dictionaries);
        co_return answer;
    } catch (const Platform::GatewayNotConfigured&) {
        answer.Failure = CatalogFailure::NotConfigured;
    } catch (...) {
        const auto error = std::current_exception();
        // Two separate questions: IsConnectionFailure picks the reason given to the caller, while
        // IsExpected decides whether the error is reported. The empty response thrown above passes
        // through the same checks.
        answer.Failure = Helpers::NetworkFailure::IsConnectionFailure(error) ? CatalogFailure::Connection : CatalogFailure::Other;
        if (!Helpers::NetworkFailure::IsExpected(error)) CrashReports::CaptureException(error);
    }
    co_return answer;
}

void DictionariesDataController::UpdateInstalledMetadata(const std::vector<CatalogDictionaryEntry>& entries) {
    bool matched = false;
    for (const auto& dictionary : m_active) {
        if (dictionary->Kind() != DictionaryKind::Offline || dictionary->IsCustom()) continue;
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const auto& e) { return e.Identifier == dictionary->Identifier(); });
        if (entry == entries.end()) continue;
        auto& meta = dictionary->Metadata();
        // The source language alone decides for both fields. With "und" stored and an entry of
        // "en" to "de", both are filled in; with "fr" stored, this step leaves both as they are.
        if (!meta.LangFrom || meta.LangFrom->LanguageTag() == QLatin1String("und")) {
            meta.LangFrom = LanguageOrUnd(entry->LangFrom);
            meta.LangTo = LanguageOrUnd(entry->LangTo);
        }
        DictionariesList::ApplyCatalogEntry(meta, *entry);
        dictionary->RaiseMetadataChanged();
        matched = true;
    }
    // Metadata changes do not save by themselves, so one save after the loop covers all matched
    // dictionaries.
    if (matched) SaveActiveDictionaries();
}

}  // namespace Lexiwand::Core::Dictionaries
