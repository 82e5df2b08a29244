#pragma once
// The dialog that fetches the word-analyzer pack of one language (the Japanese dictionary, the
// Chinese segmenter or the Korean analyzer) from the configured file servers, with its size, the
// connecting, retrying, progress and unpacking states, a cancel that discards the pack, and
// errors that stay visible for a retry (see ModelDownloadDialog). No free-space check is made:
// a full disk ends the attempt with its error, and a retry resumes once space is freed.
//
// UI thread only. The pack (an analyzer's model) and the downloader must outlive the dialog; the
// analyzers' models live as long as the process.

#include "Core/Segmentation/DictionaryInstallProgress.h"
#include "Core/Settings/Downloads/ModelDownloadDialog.h"

#include <QString>

#include <functional>
#include <memory>

namespace Lexiwand::Core::Segmentation {
class AnalyzerModel;
}
namespace Lexiwand::Utils::Downloads {
class ILexiwandServerDownload;
}

namespace Lexiwand::Core::Settings::Downloads {

class AnalyzerModelDownloadDialog : public ModelDownloadDialog {
    Q_OBJECT
public:
    // Empty `downloader`: the process's file-server downloader.
    AnalyzerModelDownloadDialog(const Segmentation::AnalyzerModel& pack, const QString& languageName,
                                std::shared_ptr<Utils::Downloads::ILexiwandServerDownload> downloader = {},
                                QWidget* parent = nullptr);

    // True when the pack is installed after the dialog; true at once, showing nothing, when it
    // already is. Shown through DialogHost over `parent`. `token` closes the dialog (cancelling
    // a running download without discarding it).
    static Platform::Task<bool> ShowAsync(QWidget* parent, const Segmentation::AnalyzerModel& pack, QString languageName,
                                          Platform::CancellationToken token = {},
                                          std::shared_ptr<Utils::Downloads::ILexiwandServerDownload> downloader = {});

    // What a language picker calls before it stores an OCR language ("ja-JP"): true when the
    // language needs no pack or its pack is installed (after the dialog when it was missing).
    // The dialog opens over the active window and is named with the language's plain display name.
    static Platform::Task<bool> EnsurePackAsync(QString languageTag, Platform::CancellationToken token);

    // The approximate size shown in the body, by kind of pack.
    static int64_t ApproximatePackBytes(const Segmentation::AnalyzerModel& pack);
    // The progress text for one report: the stage, the whole percent or the bytes received.
    static QString ProgressTextFor(const Segmentation::DictionaryInstallProgress& progress);
    // The plain display name of a language tag's language, without region ("Japanese").
    static QString PlainNameOf(const QString& languageTag);

    // Shows one progress report (UI thread).
    void ShowProgress(const Segmentation::DictionaryInstallProgress& progress);

protected:
    Platform::Task<void> DownloadAsync(Platform::CancellationToken token) override;
    std::function<void()> Discarder() const override;
    QString FailedText(const QString& message) const override;
    void Report(const std::exception_ptr& failure) const override;

private:
    const Segmentation::AnalyzerModel& m_pack;
    std::shared_ptr<Utils::Downloads::ILexiwandServerDownload> m_downloader;
};

}  // namespace Lexiwand::Core::Settings::Downloads
