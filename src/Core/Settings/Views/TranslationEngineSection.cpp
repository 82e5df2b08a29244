/*
 * Drives the choice of translation engine with coroutines started by the box and the delete
 * button. The stored setting is the truth: the box is set back to it after a refusal or failure,
 * and the delete button is recomputed from it. The coroutines hold the section through a QPointer
 * and test it again after an await before touching a member, because the widget can be destroyed
 * while a dialog, download or unload is pending. m_busy covers the time in which a model is being
 * obtained.
 */
#include "Core/Settings/Views/TranslationEngineSection.h"

#include "Core/Settings/SettingsController.h"
#include "Core/Settings/Views/DownloadRow.h"
#include "Core/Settings/Views/SettingsDialogs.h"
#include "Core/Settings/Views/SettingsObservable.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/StringFormat.h"
#include "Utils/TranslateGemma/TranslateGemmaService.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Core::Settings::Views {

using Utils::TranslateGemma::TranslateGemmaModel;
using Utils::TranslateGemma::Models::TranslateGemmaSupport;
using Utils::TranslateGemma::Models::TranslationEngine;

namespace {
// A function-local static, so every section shares one downloader; an empty std::function tests
// false and selects the section's own download.
TranslationEngineSection::ModelDownloader& SharedModelDownloader() {
    static TranslationEngineSection::ModelDownloader downloader;
    return downloader;
}
bool IsLocal(int engine) { return engine == 1 || engine == 2; }
}  // namespace

void TranslationEngineSection::SetModelDownloader(ModelDownloader downloader) { SharedModelDownloader() = std::move(downloader); }

TranslationEngineSection::TranslationEngineSection(SettingsController& settings, Utils::TranslateGemma::TranslateGemmaService& service,
                                                   QWidget* parent)
    : QWidget(parent), m_settings(settings), m_service(service), m_box(new QComboBox),
      m_delete(new QPushButton(SettingsText("Settings_TranslationEngine_Delete", "Delete model"))), m_progress(new DownloadRow) {
    m_box->setObjectName(QStringLiteral("TranslationEngineComboBox"));
    m_delete->setObjectName(QStringLiteral("DeleteGemmaModelButton"));
    // The row number is stored as the engine number and cast to TranslationEngine, so the order of
    // these three items must not change.
    m_box->addItem(SettingsText("TranslationEngine_LexiwandAI/Content", "Lexiwand AI (online)"));
    m_box->addItem(SettingsText("TranslationEngine_TranslateGemmaCpu/Content", "Local model on the processor"));
    m_box->addItem(SettingsText("TranslationEngine_TranslateGemmaGpu/Content", "Local model on the graphics card"));
    auto* row = new QHBoxLayout;
    row->addWidget(m_box, 1);
    row->addWidget(m_delete);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(m_progress);
    // Hidden until UpdateGemmaModelState has asked the service whether there is a model to delete.
    m_delete->hide();
    // Only a choice the user made counts; the box's own updates do not.
    connect(m_box, &QComboBox::activated, this, [this](int selected) {
        Platform::FireAndForget(ChangeEngineAsync(this, selected), QStringLiteral("TranslationEngineComboBox_DropDownClosed"));
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        Platform::FireAndForget(DeleteModelAsync(this), QStringLiteral("DeleteGemmaModelButton_Click"));
    });
}

void TranslationEngineSection::SetUpTranslatorPanel() {
    if (m_prepared) return;
    m_prepared = true;
    ShowStoredEngine();
    UpdateGemmaModelState();
}

void TranslationEngineSection::ShowStoredEngine() {
    // Programmatic changes do not emit activated, so ChangeEngineAsync is not started here; the
    // blocker also silences currentIndexChanged for outside listeners.
    const QSignalBlocker quiet(m_box);
    m_box->setCurrentIndex(m_settings.TranslationEngine());
}

void TranslationEngineSection::UpdateGemmaModelState() {
    const auto model = m_service.ModelFor(TranslationEngine(m_settings.TranslationEngine()));
    // Reads both the stored engine and m_busy, so it has to be called again after either changes.
    // The model may be null and is tested first.
    m_delete->setVisible(model && model->IsInstalled() && !m_busy);
}

// Uses no member after the await, so the section may disappear during the unload; callers test
// their own pointer before going on.
Platform::Task<void> TranslationEngineSection::ReleaseWeightsAsync(int engine) {
    if (IsLocal(engine)) co_await m_service.TranslatorFor(TranslationEngine(engine))->UnloadAsync();
}

Platform::Task<bool> TranslationEngineSection::GetModelAsync(std::shared_ptr<TranslateGemmaModel> model) {
    // An installed downloader takes over completely, including the check for a model that is
    // already there; the section's progress row is not used.
    if (const ModelDownloader& shared = SharedModelDownloader()) co_return co_await shared(model, {});
    if (model->IsInstalled()) co_return true;
    QPointer<TranslationEngineSection> self(this);
    const Platform::CancellationToken token = m_progress->Begin(SettingsText("TranslateGemmaDownload_Downloading", "Downloading the translation model…"));
    // The exception is kept for later because co_await is not allowed inside a catch handler, and
    // reporting it awaits a dialog. A cancellation leaves this null and so ends without a message.
    std::exception_ptr failure;
    try {
        co_await model->DownloadAsync(
            [self](const Helpers::TransferProgress& progress) {
                // Reported on the download's thread.
                QMetaObject::invokeMethod(qApp, [self, progress] {
                    if (self) self->m_progress->SetProgress(progress.BytesReceived, progress.TotalBytes);
                }, Qt::QueuedConnection);
            },
            token);
    } catch (const Platform::OperationCanceled&) {
    } catch (...) {
        failure = std::current_exception();
    }
    // The progress row is a child of the section, so it must not be touched once the section is
    // gone.
    if (!self) co_return false;
    self->m_progress->End();
    if (failure) {
        Platform::CrashReporting::CaptureException(failure, QStringLiteral("TranslationEngine.Download"));
        co_await ShowMessageAsync(self, SettingsText("TranslateGemmaDownload_Failed", "The translation model could not be downloaded"),
                                  DownloadFailureText(failure),
                                  SettingsText("Settings_Dialog_Close", "Close"));
    }
    // The answer comes from the model's state on disk, not from how the download ended. Only the
    // model, held by this coroutine, is used here, so the section may have vanished during the
    // dialog.
    co_return model->IsInstalled();
}

Platform::Task<void> TranslationEngineSection::ChangeEngineAsync(QPointer<TranslationEngineSection> self, int selected) {
    // Bound before the first await; the settings outlive the section, whereas self may become
    // null.
    SettingsController& settings = self->m_settings;
    const int previous = settings.TranslationEngine();
    // The box already shows the new row when this runs, so a choice refused while busy has to be
    // undone visibly.
    if (selected == previous || self->m_busy) {
        self->ShowStoredEngine();
        co_return;
    }
    if (!IsLocal(selected)) {
        // Stored before the unload, so that UpdateGemmaModelState afterwards judges the new
        // engine.
        settings.SetTranslationEngine(selected);
        co_await self->ReleaseWeightsAsync(previous);
        if (self) self->UpdateGemmaModelState();
        co_return;
    }
    // Checked before m_busy is set, so a refusal has only the box to restore, which happens before
    // the dialog is awaited.
    const TranslateGemmaSupport support = self->m_service.CheckSupport(TranslationEngine(selected));
    if (support != TranslateGemmaSupport::Supported) {
        self->ShowStoredEngine();
        QString content;
        if (support == TranslateGemmaSupport::NoAvx2) content = SettingsText("TranslateGemma_Unsupported_NoAvx2", "The processor lacks AVX2.");
        else if (support == TranslateGemmaSupport::NoGpu) content = SettingsText("TranslateGemma_Unsupported_NoGpu", "No graphics card was found.");
        else
            content = Platform::Format(SettingsText("TranslateGemma_Unsupported_VideoMemory", "The graphics card has too little video memory ({0})."),
                                       TranslateGemmaModel::FormatBytes(self->m_service.Hardware().VideoMemoryBytes()));
        co_await ShowMessageAsync(self, SettingsText("TranslateGemma_Unsupported_Title", "This model cannot run on this computer"), content,
                                  SettingsText("TranslateGemmaDownload_Cancel", "Cancel"));
        co_return;
    }
    // Set before UpdateGemmaModelState, which then hides the delete button, so that no model can
    // be deleted from here during a download.
    self->m_busy = true;
    self->m_box->setEnabled(false);
    self->UpdateGemmaModelState();
    const bool ok = co_await self->GetModelAsync(self->m_service.ModelFor(TranslationEngine(selected)));
    if (!self) co_return;
    self->m_busy = false;
    self->m_box->setEnabled(true);
    // Going from 1 to 2, success stores 2 and then unloads the weights of 1; failure stores 1
    // again and leaves its weights loaded, as that engine stays in use.
    settings.SetTranslationEngine(ok ? selected : previous);
    self->ShowStoredEngine();
    if (ok) co_await self->ReleaseWeightsAsync(previous);
    if (self) self->UpdateGemmaModelState();
}

Platform::Task<void> TranslationEngineSection::DeleteModelAsync(QPointer<TranslationEngineSection> self) {
    // Read once before the dialog, so the model that is unloaded and deleted is the one named in
    // the question.
    const int engine = self->m_settings.TranslationEngine();
    const auto model = self->m_service.ModelFor(TranslationEngine(engine));
    if (!model) co_return;
    const QString name = engine == 1 ? SettingsText("TranslationEngine_TranslateGemmaCpu/Content", "Local model on the processor")
                                     : SettingsText("TranslationEngine_TranslateGemmaGpu/Content", "Local model on the graphics card");
    const QString title = SettingsText("TranslateGemma_DeleteConfirm_Title", "Delete the translation model?");
    const bool confirmed = co_await ConfirmAsync(
        self, title,
        Platform::Format(SettingsText("TranslateGemma_DeleteConfirm_Body", "{0} takes {1} on disk. Download it again to use it."), name,
                         TranslateGemmaModel::FormatBytes(model->DiskUsageBytes())),
        SettingsText("TranslateGemma_DeleteConfirm_Primary", "Delete"), SettingsText("TranslateGemmaDownload_Cancel", "Cancel"), true);
    if (!self || !confirmed) co_return;
    // No file of the model may stay open while it is deleted.
    co_await self->m_service.TranslatorFor(TranslationEngine(engine))->UnloadAsync();
    // The lambda owns a share of the model, which therefore survives the section while files are
    // removed off the UI thread.
    const bool deleted = co_await Platform::RunOnPool([model] { return model->Delete(); });
    if (!self) co_return;
    if (deleted) {
        // Falls back to the online engine only after a complete deletion; otherwise the engine
        // stays stored and the button is recomputed from what is left.
        self->m_settings.SetTranslationEngine(0);
        self->ShowStoredEngine();
        self->UpdateGemmaModelState();
        co_return;
    }
    co_await ShowMessageAsync(self, title, SettingsText("TranslateGemma_DeleteFailed", "The model files could not be deleted completely."),
                              SettingsText("TranslateGemmaDownload_Cancel", "Cancel"));
    if (self) self->UpdateGemmaModelState();
}

}  // namespace Lexiwand::Core::Settings::Views
