#pragma once
// The dialog that fetches one variant of the local translation model: what and how much will be
// fetched, a variant's warning and hint, a free-space check that keeps 1 GiB in reserve, progress
// with speed and retry state, a cancel that deletes the variant's folder, and errors that stay
// visible for a retry (see ModelDownloadDialog). The caller learns only whether the model is
// installed afterwards.
//
// UI thread only.

#include "Core/Settings/Downloads/ModelDownloadDialog.h"
#include "Helpers/TransferProgress.h"

#include <QString>

#include <memory>

namespace Lexiwand::Utils::TranslateGemma {
class TranslateGemmaModel;
}

namespace Lexiwand::Core::Settings::Downloads {

class TranslateGemmaDownloadDialog : public ModelDownloadDialog {
    Q_OBJECT
public:
    // Kept free on the model's volume beyond the bytes still to fetch.
    static constexpr int64_t kReserveBytes = int64_t(1) << 30;

    explicit TranslateGemmaDownloadDialog(std::shared_ptr<Utils::TranslateGemma::TranslateGemmaModel> model,
                                          QWidget* parent = nullptr);

    // True when the model is installed after the dialog; true at once, showing nothing, when it
    // already is; false without a model. Shown through DialogHost over `parent` (the active
    // window when null). `token` closes the dialog, keeping what was fetched.
    static Platform::Task<bool> ShowAsync(QWidget* parent, std::shared_ptr<Utils::TranslateGemma::TranslateGemmaModel> model,
                                          Platform::CancellationToken token = {});

    // Shows one progress report (UI thread).
    void ShowProgress(const Helpers::TransferProgress& progress);

protected:
    std::optional<QString> CheckBeforeStart() override;
    Platform::Task<void> DownloadAsync(Platform::CancellationToken token) override;
    std::function<void()> Discarder() const override;
    QString FailedText(const QString& message) const override;
    void Report(const std::exception_ptr& failure) const override;

private:
    std::shared_ptr<Utils::TranslateGemma::TranslateGemmaModel> m_model;
};

}  // namespace Lexiwand::Core::Settings::Downloads
