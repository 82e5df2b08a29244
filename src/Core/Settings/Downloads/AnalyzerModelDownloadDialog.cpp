/*
 * Fits the general model download dialog to one analyzer pack: it supplies the texts, the
 * transfer, the discard action and the failure report, while the base class runs the attempt and
 * the buttons. EnsurePackAsync turns a language tag into an analyzer and hands its model to
 * ShowAsync, which opens a dialog only when the pack is not installed. During a transfer, reports
 * pass through the lambda in DownloadAsync to ShowProgress, which updates the bar and the text.
 */
#include "Core/Settings/Downloads/AnalyzerModelDownloadDialog.h"

#include "Core/Segmentation/AnalyzerModel.h"
#include "Core/Segmentation/WordAnalyzers.h"
#include "Core/Settings/Downloads/DialogSupport.h"
#include "Helpers/NetworkFailure.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/Language.h"
#include "Platform/StringFormat.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/Downloads/LexiwandServerDownload.h"
#include "Utils/TranslateGemma/TranslateGemmaModel.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>

namespace Lexiwand::Core::Settings::Downloads {

using Platform::LocalizedText;
using Segmentation::AnalyzerModel;
using Segmentation::DictionaryInstallProgress;
using Utils::TranslateGemma::TranslateGemmaModel;

namespace {

// Upper-cases the first character only, for a name that opens a sentence: "japanese" becomes
// "Japanese". A surrogate pair is taken as a whole, since half of one has no upper case.
QString FirstUpper(const QString& text) {
    if (text.isEmpty()) return text;
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return QLocale().toUpper(text.left(first)) + text.mid(first);
}

}  // namespace

AnalyzerModelDownloadDialog::AnalyzerModelDownloadDialog(const AnalyzerModel& pack, const QString& languageName,
                                                         std::shared_ptr<Utils::Downloads::ILexiwandServerDownload> downloader,
                                                         QWidget* parent)
    : ModelDownloadDialog(parent),
      m_pack(pack),
      m_downloader(downloader ? std::move(downloader) : Utils::Downloads::LexiwandServerDownload::ProcessInstance()) {
    // Replaces the object name the base constructor has set.
    setObjectName(QStringLiteral("AnalyzerModelDownloadDialog"));
    // Warning and Hint stay unset, so SetTexts hides their rows.
    Texts texts;
    texts.Title = Platform::Format(LocalizedText("AnalyzerDownload_Title", "Download the {0} language pack"), languageName);
    texts.Body = Platform::Format(
        LocalizedText("AnalyzerDownload_Body",
                      "{0} words are split by a word analyzer whose pack is downloaded separately (about {1})."),
        FirstUpper(languageName), TranslateGemmaModel::FormatBytes(ApproximatePackBytes(pack)));
    texts.Primary = LocalizedText("AnalyzerDownload_Primary", "Download");
    texts.Close = LocalizedText("AnalyzerDownload_Cancel", "Cancel");
    texts.CancelDownload = LocalizedText("AnalyzerDownload_Cancel", "Cancel");
    SetTexts(texts);
}

int64_t AnalyzerModelDownloadDialog::ApproximatePackBytes(const AnalyzerModel& pack) {
    const QString kind = pack.FolderName();
    // The figures are whole mebibytes: 135 here, 15 for "chinese" and 210 for any other folder
    // name, so a new kind of pack needs its own branch.
    if (kind == u"kiwi") return 141'557'760;
    if (kind == u"chinese") return 15'728'640;
    return 220'200'960;
}

QString AnalyzerModelDownloadDialog::ProgressTextFor(const DictionaryInstallProgress& progress) {
    using Helpers::TransferStage;
    // Tested first so that unpacking wins over whatever stage and byte counts the report also
    // carries.
    if (progress.Unpacking) return LocalizedText("AnalyzerDownload_Unpacking", "Unpacking…");
    if (progress.Stage == TransferStage::Connecting) return LocalizedText("AnalyzerDownload_Connecting", "Connecting…");
    if (progress.Stage == TransferStage::Retrying)
        return LocalizedText("AnalyzerDownload_Retrying", "The connection was interrupted. Retrying…");
    // Without a known total there is no percentage, and the division below would be by zero.
    if (progress.TotalBytes <= 0) {
        return Platform::Format(LocalizedText("AnalyzerDownload_ProgressBytes", "{0} downloaded"),
                                TranslateGemmaModel::FormatBytes(progress.BytesReceived));
    }
    // Multiplying before the integer division keeps the percentage, and rounding down means 100
    // appears only when all bytes are in: 199 of 200 gives 99.
    return Platform::Format(LocalizedText("AnalyzerDownload_Progress", "{0} %"),
                            QLocale().toString(qint64(progress.BytesReceived * 100 / progress.TotalBytes)));
}

QString AnalyzerModelDownloadDialog::PlainNameOf(const QString& languageTag) {
    const QString code = languageTag.section(u'-', 0, 0);
    try {
        return Platform::Language(code).DisplayName();
    } catch (const Platform::ArgumentError&) {
        // A code that Language rejects is shown as the full tag, so the dialog still has a name to
        // use.
        return languageTag;
    }
}

// Once unpacking turns the Cancel button off, it stays off until SetRunning enables it for another
// attempt.
void AnalyzerModelDownloadDialog::ShowProgress(const DictionaryInstallProgress& progress) {
    if (progress.Unpacking) {
        SetFraction(std::nullopt);
        // Unpacking runs to its end; the pack is renamed into place only once it is whole.
        SetCancelEnabled(false);
    } else if (progress.TotalBytes <= 0) {
        SetFraction(std::nullopt);
    } else {
        SetFraction(double(progress.BytesReceived) / double(progress.TotalBytes));
    }
    SetProgressText(ProgressTextFor(progress));
}

Platform::Task<void> AnalyzerModelDownloadDialog::DownloadAsync(Platform::CancellationToken token) {
    QPointer<AnalyzerModelDownloadDialog> self(this);
    // The model reports on this (the UI) thread.
    auto progress = [self](const DictionaryInstallProgress& report) {
        // Drops reports that arrive after the dialog is gone or its attempt has ended.
        if (self && self->IsDownloading()) self->ShowProgress(report);
    };
    // The coroutine's own reference keeps the downloader alive if the dialog is destroyed during
    // the transfer.
    const std::shared_ptr<Utils::Downloads::ILexiwandServerDownload> downloader = m_downloader;
    co_await m_pack.DownloadAsync(*downloader, progress, token);
}

std::function<void()> AnalyzerModelDownloadDialog::Discarder() const {
    // Captures the pack and not the dialog, because StartAsync runs this on the pool, where the
    // dialog may already be gone.
    const AnalyzerModel* pack = &m_pack;
    return [pack] { pack->Delete(); };
}

QString AnalyzerModelDownloadDialog::FailedText(const QString& message) const {
    return Platform::Format(LocalizedText("AnalyzerDownload_Failed", "The download failed: {0}"), message);
}

void AnalyzerModelDownloadDialog::Report(const std::exception_ptr& failure) const {
    // A connection failure is still reported, but at Info level; other failures keep the default
    // level.
    const bool connection = Helpers::NetworkFailure::IsConnectionFailure(failure);
    Utils::CrashReporting::CrashReports::CaptureException(failure, [connection](Utils::CrashReporting::CrashScope& scope) {
        scope.SetTag(QStringLiteral("component"), QStringLiteral("AnalyzerDownload"));
        if (connection) scope.SetLevel(Platform::ReportLevel::Info);
    });
}

// The pack is held by reference across the wait, so it must outlive the coroutine; the name and
// the token are copies.
Platform::Task<bool> AnalyzerModelDownloadDialog::ShowAsync(QWidget* parent, const AnalyzerModel& pack, QString languageName,
                                                            Platform::CancellationToken token,
                                                            std::shared_ptr<Utils::Downloads::ILexiwandServerDownload> downloader) {
    if (pack.IsInstalled()) co_return true;
    auto* dialog = new AnalyzerModelDownloadDialog(pack, languageName, std::move(downloader), parent);
    QPointer<AnalyzerModelDownloadDialog> guard(dialog);
    co_await ShowAndDeleteAsync(dialog, token);
    const bool succeeded = guard && guard->Succeeded();
    // A successful dialog is not enough: the pack itself must also report that it is installed.
    co_return succeeded && pack.IsInstalled();
}

Platform::Task<bool> AnalyzerModelDownloadDialog::EnsurePackAsync(QString languageTag, Platform::CancellationToken token) {
    // ForLanguage matches bare codes, so "ja-JP" is cut to "ja" first. A language without an
    // analyzer, such as "en-US", needs no pack and counts as ready.
    Segmentation::IWordAnalyzer* analyzer = Segmentation::WordAnalyzers::ForLanguage(languageTag.section(u'-', 0, 0));
    if (!analyzer) co_return true;
    co_return co_await ShowAsync(QApplication::activeWindow(), analyzer->Model(), PlainNameOf(languageTag), token);
}

}  // namespace Lexiwand::Core::Settings::Downloads
