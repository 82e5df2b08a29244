// The controller's additions and removals: catalogue installs, removal and the import of a user's
// archive with its placeholder.

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Import/CustomDictionaryImportService.h"
#include "Core/Dictionaries/Import/NoDictionariesInArchiveException.h"
#include "Helpers/Archives/ArchiveErrors.h"
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/Downloads/LexiwandServerDownload.h"

#include <QFileInfo>
#include <QUuid>

namespace Lexiwand::Core::Dictionaries {

using namespace Models;
using Platform::Task;
using Utils::CrashReporting::CrashReports;

namespace {

// A missing tag, an empty one and one that Platform::Language rejects all end as "und", so the
// result always holds a value.
std::optional<Platform::Language> LanguageOrUnd(const std::optional<QString>& tag) {
    try {
        if (tag && !tag->isEmpty()) return Platform::Language(*tag);
    } catch (const Platform::ArgumentError&) {
    }
    return Platform::Language(QStringLiteral("und"));
}

// An imported model that is being unpacked or indexed: languages unknown, enabled, busy.
DictionaryPtr NewImportedModel(const QString& identifier, const QString& name) {
    auto model = std::make_shared<OfflineDictionary>(identifier);
    auto& meta = model->Metadata();
    meta.StoredName = name;
    meta.LangFrom = Platform::Language(QStringLiteral("und"));
    meta.LangTo = Platform::Language(QStringLiteral("und"));
    model->SetIsCustom(true);
    model->SetIsEnabled(true);
    // Each way out of an import has to set this back to true; IsIdle relies on it to tell settled
    // models from forgotten ones.
    model->SetIsNotBusy(false);
    return model;
}

// A whole import that failed: an unreadable archive is reported at the informational level; an
// archive without dictionaries and a missing volume are the user's to mend and are not reported.
void ReportImportFailure(const std::exception_ptr& failure, const QString& archiveName) {
    Platform::ReportLevel level = Platform::ReportLevel::Error;
    // The type behind an exception_ptr can only be found by rethrowing it, so the catch clauses do
    // the sorting; any type not named keeps the Error level.
    try {
        std::rethrow_exception(failure);
    } catch (const Import::NoDictionariesInArchiveException&) {
        return;
    } catch (const Helpers::Archives::IncompleteArchiveSetException&) {
        return;
    } catch (const Helpers::Archives::UnreadableArchiveException&) {
        level = Platform::ReportLevel::Info;
    } catch (...) {
    }
    CrashReports::CaptureException(failure, [&](Utils::CrashReporting::CrashScope& scope) {
        scope.SetLevel(level);
        scope.SetExtra(QStringLiteral("archive_name"), archiveName);
    });
}

// All three flags must agree. During an import, a model that is not idle has received neither a
// result nor a failure yet.
bool IsIdle(const DictionaryPtr& dictionary) {
    return dictionary->IsNotBusy() && !dictionary->IsUnarchiving() && !dictionary->IsIndexing();
}

}  // namespace

Utils::Downloads::ILexiwandServerDownload& DictionariesDataController::Downloader() {
    // Created on first use and then kept in m_ownDownloader; a downloader passed in through
    // Options is used as it is and not owned.
    if (!m_downloader) {
        m_ownDownloader = std::make_unique<Utils::Downloads::LexiwandServerDownload>();
        m_downloader = m_ownDownloader.get();
    }
    return *m_downloader;
}

Task<void> DictionariesDataController::AddFromCatalog(DictionaryPtr dictionary) {
    QPointer<DictionariesDataController> self(this);
    // The catalogue hands back the model of a dictionary removed earlier in this session: it is known
    // (and subscribed) already, and its files may still be on their way out.
    if (m_all.IndexOf(dictionary) < 0) {
        Adopt(dictionary);
        m_all.Add(dictionary);
    }
    dictionary->SetIsDeleted(false);
    if (m_active.IndexOf(dictionary) < 0) m_active.Add(dictionary);
    if (const auto removal = m_removals.find(dictionary.get()); removal != m_removals.end()) {
        // Copied out of the map because the clean-up started by Remove may erase the entry while
        // this coroutine is suspended. Without the wait, the old deletion could remove files that
        // the new installation has just written.
        const Platform::SharedTask<void> pending = removal->second;
        co_await pending;
        if (!self) co_return;
    }
    co_await dictionary->InstallAsync();
}

bool DictionariesDataController::Remove(const DictionaryPtr& dictionary) {
    if (m_active.IndexOf(dictionary) < 0) return false;
    ForgetDictionary(dictionary);
    // The model is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the end of this statement.
    Platform::SharedTask<void> removal([](DictionaryPtr d) -> Task<void> { co_await d->DeleteAsync(); }(dictionary));
    m_removals[dictionary.get()] = removal;
    QPointer<DictionariesDataController> self(this);
    Platform::FireAndForget(
        [](QPointer<DictionariesDataController> self, const Dictionary* key, Platform::SharedTask<void> task) -> Task<void> {
            co_await task;
            if (!self) co_return;
            // Erases only its own entry. If the dictionary was added and removed again in the
            // meantime, the map already holds the second deletion, which a later installation must
            // still wait for.
            if (const auto it = self->m_removals.find(key); it != self->m_removals.end() && it->second == task)
                self->m_removals.erase(it);
        }(self, dictionary.get(), removal),
        QStringLiteral("DictionariesDataController.Remove"));
    return true;
}

DictionaryPtr DictionariesDataController::AddPendingImportDictionary(const QString& archiveName) {
    // The random part keeps the placeholders of several waiting imports apart until each takes a
    // real identifier.
    auto placeholder = NewImportedModel(QStringLiteral("custom_pending_") + QUuid::createUuid().toString(QUuid::Id128),
                                        archiveName);
    placeholder->SetIsUnarchiving(true);
    // Set before the model enters m_active, because that Add triggers a save and a placeholder
    // must not be stored.
    placeholder->SetIsPendingImport(true);
    Adopt(placeholder);
    m_all.Add(placeholder);
    m_active.Add(placeholder);
    return placeholder;
}

void DictionariesDataController::ClaimPendingDictionary(const DictionaryPtr& placeholder, const QString& identifier,
                                                        const QString& name) {
    // Renames the model in place, so the card that showed the unpacking goes on to show the
    // indexing. It stays busy throughout, and nothing here triggers a save.
    placeholder->SetIdentifier(identifier);
    placeholder->Metadata().StoredName = name;
    placeholder->SetIsPendingImport(false);
    placeholder->RaiseMetadataChanged();
    placeholder->SetIsUnarchiving(false);
    placeholder->SetIsIndexing(true);
}

DictionaryPtr DictionariesDataController::AddInProgressDictionary(const QString& identifier, const QString& name) {
    if (auto existing = FindDictionary(identifier)) return existing;
    auto model = NewImportedModel(identifier, name);
    model->SetIsIndexing(true);
    Adopt(model);
    m_all.Add(model);
    m_active.Add(model);
    return model;
}

// Finds a claimed placeholder too, since claiming gave it the real identifier. Clearing the flags
// makes the model idle, so the closing passes of the import leave this more specific message
// alone.
void DictionariesDataController::MarkImportFailed(const QString& identifier, const QString& message) {
    for (const auto& model : m_active) {
        if (model->Identifier() != identifier) continue;
        if (model->IsDeleted()) return;
        model->SetIsIndexing(false);
        model->SetIsNotBusy(true);
        model->SetLastError(message);
        return;
    }
}

// The placeholder is added before the turn is awaited, so a queued import is visible at once.
// `models` collects the models this import works on, and `claimed` tells whether the placeholder
// has been used or dropped.
Task<int> DictionariesDataController::ImportCustomDictionaryAsync(QString archivePath) {
    QPointer<DictionariesDataController> self(this);
    const DictionaryPtr placeholder = AddPendingImportDictionary(QFileInfo(archivePath).fileName());
    bool claimed = false;
    std::vector<DictionaryPtr> models;
    auto findModel = [&models](const QString& identifier) -> DictionaryPtr {
        for (const auto& model : models)
            if (model->Identifier() == identifier) return model;
        return nullptr;
    };

    Import::CustomDictionaryImportService::Callbacks callbacks;
    // Example with a placeholder P and folders A, B and C, where only A was imported before. If A
    // starts first, its model is reused and P is forgotten, then B and C get new models. If B
    // starts first, it takes over P, and A and C follow with their own.
    callbacks.Started = [&](const QString& identifier, const QString& folderName) {
        DictionaryPtr existing = FindDictionary(identifier);
        if (existing && existing != placeholder && !existing->IsDeleted()) {
            existing->SetIsLoaded(false);
            // This change is saved at once. If the program ends during the import, the next start
            // finds the record not ready and shows it as interrupted.
            existing->SetIsReady(false);
            existing->SetLastError(std::nullopt);
            existing->SetIsNotBusy(false);
            existing->SetIsIndexing(true);
            if (!claimed) {
                claimed = true;
                ForgetDictionary(placeholder);
            }
            models.push_back(existing);
            return;
        }
        if (!claimed) {
            claimed = true;
            ClaimPendingDictionary(placeholder, identifier, folderName);
            models.push_back(placeholder);
        } else {
            models.push_back(AddInProgressDictionary(identifier, folderName));
        }
    };
    callbacks.Failed = [&](const QString& identifier, const QString& message) { MarkImportFailed(identifier, message); };
    callbacks.IsTaken = [&](const QString& identifier, const QString& source) {
        // The first live model whose identifier matches, ignoring case, decides. One imported from
        // the same source gives false, so it is replaced; a catalogue dictionary or an import from
        // another source gives true.
        for (const auto& model : m_all) {
            if (model == placeholder || model->IsDeleted() ||
                model->Identifier().compare(identifier, Qt::CaseInsensitive) != 0)
                continue;
            // An earlier import of this very folder is replaced; anything else keeps its identifier.
            return !(model->IsCustom() && model->Metadata().ImportSource == source);
        }
        return false;
    };
    callbacks.ExtractionProgress = placeholder->CreateUnarchivingProgressSink();
    // An identifier this import has not started gets an empty callback, that is, no progress
    // display.
    callbacks.IndexingProgress = [&](const QString& identifier) -> Engine::ProgressCallback {
        auto model = findModel(identifier);
        return model ? model->CreateIndexingProgressSink() : Engine::ProgressCallback{};
    };

    std::vector<Import::ImportedDictionaryResult> results;
    std::exception_ptr failure;
    // Imports run one after another: two at once would both pick the same free identifier.
    const std::shared_ptr<Platform::AsyncSemaphore> gate = m_importGate;
    co_await gate->WaitAsync();
    const Platform::SemaphoreLock turn(*gate);  // the coroutine holds `gate`, so it outlives the lock
    if (!self) co_return 0;
    try {
        // The engine start sweeps unknown folders out of "content": nothing is written before it is done.
        co_await m_engineStarted;
        Import::CustomDictionaryImportService service(m_engineService, m_temporaryFolder);
        results = co_await service.ImportFromArchiveAsync(archivePath, callbacks);
    } catch (...) {
        // Stored rather than handled here, because the check that the controller still exists must
        // come before any model is touched.
        failure = std::current_exception();
    }
    if (!self) co_return 0;

    auto deleteRemoved = [&] {
        // A model removed while the import ran had its files deleted then, but the import may have
        // written more since, so they are deleted again.
        for (const auto& model : models)
            if (model->IsDeleted())
                Platform::FireAndForget([](DictionaryPtr d) -> Task<void> { co_await d->DeleteAsync(); }(model),
                                        QStringLiteral("DictionariesDataController.ImportCustomDictionaryAsync"));
    };

    if (failure) {
        ReportImportFailure(failure, QFileInfo(archivePath).fileName());
        QString message;
        try {
            std::rethrow_exception(failure);
        } catch (const Platform::Exception& error) {
            message = error.Message();
        } catch (const std::exception& error) {
            message = QString::fromLocal8Bit(error.what());
        }
        // The placeholder is already marked deleted when an existing dictionary took its place or
        // the user removed it; otherwise it carries the message for the whole archive.
        if (!placeholder->IsDeleted()) {
            placeholder->SetIsUnarchiving(false);
            placeholder->SetIsIndexing(false);
            placeholder->SetIsNotBusy(true);
            placeholder->SetLastError(message);
        }
        for (const auto& model : models) {
            // Idle models were settled by MarkImportFailed and keep their own message; the
            // placeholder was dealt with above.
            if (model->IsDeleted() || IsIdle(model) || model == placeholder) continue;
            model->SetIsUnarchiving(false);
            model->SetIsIndexing(false);
            model->SetIsNotBusy(true);
            model->SetLastError(DictionaryEngineService::DescribeLoadFailure(failure));
        }
        deleteRemoved();
        std::rethrow_exception(failure);
    }
    deleteRemoved();

    int imported = 0;
    for (const auto& result : results) {
        const QString& identifier = result.Metadata.Identifier;
        DictionaryPtr model = findModel(identifier);
        // Removed by the user during the import: it is neither revived nor counted, so three
        // results with one removed answer 2.
        if (model && model->IsDeleted()) continue;
        if (!model) model = FindDictionary(identifier);
        if (!model) {
            model = std::make_shared<OfflineDictionary>(identifier);
            model->SetIsCustom(true);
            model->SetIsEnabled(true);
            Adopt(model);
            m_all.Add(model);
        }
        // A re-import keeps the user's switch: a muted dictionary stays muted (and is closed again
        // below, as the import opened it).
        auto& meta = model->Metadata();
        // A dictionary without a name of its own is shown under its identifier.
        meta.StoredName = result.Metadata.Name.value_or(identifier);
        meta.StoredDescription = result.Metadata.Description.value_or(QString());
        meta.LangFrom = LanguageOrUnd(result.Metadata.LangFromTag);
        meta.LangTo = LanguageOrUnd(result.Metadata.LangToTag);
        meta.WordCount = result.WordCount;
        meta.ArchiveSizeMB = result.Metadata.ArchiveSizeMB;
        meta.TotalSizeMB = result.Metadata.TotalSizeMB;
        meta.ImportSource = result.Metadata.Source.value_or(QString());
        model->SetIsCustom(true);
        model->RaiseMetadataChanged();
        // The import left the dictionary open, so the flag is set to match. SyncEngineLoadedState
        // runs only after the loaded and ready flags have their final values.
        model->SetIsLoaded(true);
        model->SetIsUnarchiving(false);
        model->SetIsIndexing(false);
        model->SetIsNotBusy(true);
        model->SetIsReady(true);
        model->SyncEngineLoadedState();
        // A model created in this loop is so far only in m_all. It joins the list here, with its
        // metadata and flags complete, because the Add saves the list.
        if (m_active.IndexOf(model) < 0) m_active.Add(model);
        ++imported;
    }
    // A placeholder that found nothing to claim leaves the list.
    if (!claimed && !placeholder->IsDeleted()) ForgetDictionary(placeholder);
    // Catches models that were started but got neither a result nor a failure, which would
    // otherwise look busy until the program ends.
    for (const auto& model : models) {
        if (model->IsDeleted() || IsIdle(model)) continue;
        const auto error = std::make_exception_ptr(Platform::InvalidOperation(
            QStringLiteral("Import of '") + model->Identifier() + QStringLiteral("' ended without a result or an error.")));
        model->SetIsUnarchiving(false);
        model->SetIsIndexing(false);
        model->SetIsNotBusy(true);
        model->SetLastError(DictionaryEngineService::DescribeLoadFailure(error));
        CrashReports::CaptureException(error);
    }
    // Covers changes that save nothing themselves, such as new metadata on a model that was
    // already ready and listed.
    SaveActiveDictionaries();
    co_return imported;
}

}  // namespace Lexiwand::Core::Dictionaries
