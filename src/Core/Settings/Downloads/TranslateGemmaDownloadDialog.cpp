/*
 * Fills in the model-specific half of the shared download dialog: its texts, the free-space test
 * made before an attempt, the attempt itself and what a cancel deletes. ShowAsync is the way in;
 * it skips the dialog for a missing or installed model and otherwise waits for it to end. The
 * model, held by shared_ptr, is what the dialog, the running transfer and the discard function
 * have in common. Progress goes from a download thread through a post to the UI thread into
 * ShowProgress, which sets the bar, text and speed.
 */
#include "Core/Settings/Downloads/TranslateGemmaDownloadDialog.h"

#include "Core/Settings/Downloads/DialogSupport.h"
#include "Helpers/NetworkFailure.h"
#include "Platform/AppHandles.h"
#include "Platform/ResumeContext.h"
#include "Platform/StringFormat.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/TranslateGemma/TranslateGemmaModel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>

namespace Lexiwand::Core::Settings::Downloads {

using Helpers::TransferProgress;
using Helpers::TransferStage;
using Platform::LocalizedText;
using Utils::TranslateGemma::TranslateGemmaModel;

namespace {

// The volume that holds `folder` (or would, once made): its mount point and the bytes available
// to this user (statvfs's f_bavail).
QStorageInfo VolumeOf(const QString& folder) {
    // Before a first download the folder may not exist, so parents are tried until one does: when
    // only /data exists, /data/models/x ends at /data. The root test ends the loop when nothing is
    // found.
    QFileInfo existing(QDir::cleanPath(folder));
    while (!existing.exists() && !existing.isRoot()) existing = QFileInfo(existing.path());
    return QStorageInfo(existing.absoluteFilePath());
}

// A text in the local model's resources: "<key>_Cpu" or "<key>_Gpu".
QString VariantText(const TranslateGemmaModel& model, const char* key, const char* fallback) {
    return LocalizedText(QString::fromLatin1(key) + u'_' + model.Variant().ResourceSuffix, fallback);
}

}  // namespace

// The model must not be null, because the body reads its variant at once; ShowAsync tests for that
// first.
TranslateGemmaDownloadDialog::TranslateGemmaDownloadDialog(std::shared_ptr<TranslateGemmaModel> model, QWidget* parent)
    : ModelDownloadDialog(parent), m_model(std::move(model)) {
    setObjectName(QStringLiteral("TranslateGemmaDownloadDialog"));
    // Selects only the built-in fallback wording; any suffix other than "Gpu" gets the
    // processor's.
    const bool gpu = m_model->Variant().ResourceSuffix == u"Gpu";
    Texts texts;
    texts.Title = VariantText(*m_model, "TranslateGemmaDownload_Title",
                              gpu ? "Download the translation model for the graphics card"
                                  : "Download the translation model for the processor");
    // Both figures are read once, here, so the body keeps the amount that was to go when the
    // dialog was built.
    texts.Body = Platform::Format(
        LocalizedText("TranslateGemmaDownload_Body",
                      "Screen translations are then made on this computer. {0} files are downloaded ({1} to go)."),
        m_model->Variant().Files.size(), TranslateGemmaModel::FormatBytes(m_model->BytesToGo()));
    texts.Warning = VariantText(*m_model, "TranslateGemmaDownload_Warning",
                                gpu ? "Translating on the graphics card needs at least 6 GB of video memory."
                                    : "Translating on the processor is slow and keeps it busy while it translates.");
    texts.Hint = VariantText(*m_model, "TranslateGemmaDownload_Hint",
                             "You can delete the model again in Settings at any time.");
    texts.Primary = LocalizedText("TranslateGemmaDownload_Primary", "Download");
    texts.Close = LocalizedText("TranslateGemmaDownload_Cancel", "Cancel");
    // The two buttons share a caption but not an effect: closing keeps the partial files, the
    // panel's button discards them.
    texts.CancelDownload = texts.Close;
    SetTexts(texts);
}

std::optional<QString> TranslateGemmaDownloadDialog::CheckBeforeStart() {
    const QStorageInfo volume = VolumeOf(m_model->FolderPath());
    // A volume that cannot be examined does not block the download. With 3 GiB to go, 4 GiB must
    // be available, and exactly 4 GiB is enough.
    if (!volume.isValid() || volume.bytesAvailable() >= m_model->BytesToGo() + kReserveBytes) return std::nullopt;
    return Platform::Format(LocalizedText("TranslateGemmaDownload_NoSpace",
                                          "There is not enough free space on {0}. Free some space and try again."),
                            volume.rootPath());
}

void TranslateGemmaDownloadDialog::ShowProgress(const TransferProgress& progress) {
    // A total of zero gives an indeterminate bar and avoids the division. The casts come first
    // because 50 / 200 in integers would be 0 instead of 0.25.
    SetFraction(progress.TotalBytes > 0 ? std::optional<double>(double(progress.BytesReceived) / double(progress.TotalBytes))
                                        : std::nullopt);
    if (progress.Stage == TransferStage::Connecting) {
        SetProgressText(LocalizedText("TranslateGemmaDownload_Connecting", "Connecting…"));
    } else if (progress.Stage == TransferStage::Retrying) {
        SetProgressText(LocalizedText("TranslateGemmaDownload_Retrying", "The connection was interrupted. Retrying…"));
    } else {
        SetProgressText(Platform::Format(LocalizedText("TranslateGemmaDownload_Progress", "{0} of {1}"),
                                         TranslateGemmaModel::FormatBytes(progress.BytesReceived),
                                         TranslateGemmaModel::FormatBytes(progress.TotalBytes)));
    }
    // Without a measured speed the label is emptied, so an old figure does not linger while
    // connecting or retrying.
    SetSpeedText(progress.BytesPerSecond > 0
                     ? Platform::Format(LocalizedText("TranslateGemmaDownload_Speed", "{0}/s"),
                                        TranslateGemmaModel::FormatBytes(progress.BytesPerSecond))
                     : QString());
}

Platform::Task<void> TranslateGemmaDownloadDialog::DownloadAsync(Platform::CancellationToken token) {
    QPointer<TranslateGemmaDownloadDialog> self(this);
    // Taken here, on the UI thread, because the callback runs on threads that have no way back to
    // it.
    const Platform::ResumeContext ui = Platform::ResumeContext::Current();
    // Reports come from the download threads; each is shown on the UI thread.
    auto progress = [ui, self](const TransferProgress& report) {
        ui.Post([self, report] {
            // Tested on delivery, not when posting: by then the dialog may be gone or the attempt
            // over, and a late report must not touch either.
            if (self && self->IsDownloading()) self->ShowProgress(report);
        });
    };
    // The coroutine keeps its own reference, since the dialog and its m_model may be destroyed
    // while the transfer is awaited.
    const std::shared_ptr<TranslateGemmaModel> model = m_model;
    co_await model->DownloadAsync(progress, token);
}

std::function<void()> TranslateGemmaDownloadDialog::Discarder() const {
    // Captures the model instead of the dialog, which may be gone by the time a pool thread runs
    // this.
    return [model = m_model] { model->Delete(); };
}

QString TranslateGemmaDownloadDialog::FailedText(const QString& message) const {
    return Platform::Format(LocalizedText("TranslateGemmaDownload_Failed", "The download failed: {0}"), message);
}

void TranslateGemmaDownloadDialog::Report(const std::exception_ptr& failure) const {
    // A lost connection is still reported, but only at Info level; other failures keep the level
    // they come with.
    const bool connection = Helpers::NetworkFailure::IsConnectionFailure(failure);
    Utils::CrashReporting::CrashReports::CaptureException(
        failure, [connection, id = m_model->Variant().Id](Utils::CrashReporting::CrashScope& scope) {
            scope.SetTag(QStringLiteral("component"), QStringLiteral("TranslateGemmaDownload"));
            scope.SetTag(QStringLiteral("gemma_variant"), id);
            if (connection) scope.SetLevel(Platform::ReportLevel::Info);
        });
}

Platform::Task<bool> TranslateGemmaDownloadDialog::ShowAsync(QWidget* parent, std::shared_ptr<TranslateGemmaModel> model,
                                                             Platform::CancellationToken token) {
    if (!model) co_return false;
    if (model->IsInstalled()) co_return true;
    auto* dialog = new TranslateGemmaDownloadDialog(model, parent ? parent : QApplication::activeWindow());
    QPointer<TranslateGemmaDownloadDialog> guard(dialog);
    co_await ShowAndDeleteAsync(dialog, token);
    // The raw pointer may dangle after the wait, so the result is read through the guard; a
    // vanished dialog counts as not succeeded.
    const bool succeeded = guard && guard->Succeeded();
    co_return succeeded && model->IsInstalled();
}

}  // namespace Lexiwand::Core::Settings::Downloads
