#pragma once
// Where screen translations are made (the setting "TranslationEngine"): the vendor's online AI (0),
// or the local model on the processor (1) or the graphics card (2). A local engine is stored only
// after the hardware check passed and its model is present (downloaded first when missing); a
// failed check, a failed or cancelled download leave the stored engine, and the box always ends
// showing it. Leaving a local engine releases its weights. A delete button removes the installed
// model of the stored engine (only that variant's folder) and falls back to the online AI.
// UI thread only; the settings and the service must outlive the control.

#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QPushButton;

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Utils::TranslateGemma {
class TranslateGemmaModel;
class TranslateGemmaService;
}

namespace Lexiwand::Core::Settings::Views {

class DownloadRow;

class TranslationEngineSection : public QWidget {
public:
    // Makes `model` present; true when it is installed afterwards. Shows its own progress and
    // errors; cancelling `token` ends it with false.
    using ModelDownloader = std::function<Platform::Task<bool>(std::shared_ptr<Utils::TranslateGemma::TranslateGemmaModel> model,
                                                               Platform::CancellationToken token)>;

    TranslationEngineSection(SettingsController& settings, Utils::TranslateGemma::TranslateGemmaService& service,
                             QWidget* parent = nullptr);

    // The process-wide way to get a model (the local-model download dialog installs itself here).
    // Empty (the default): an installed model answers true at once, a missing one is downloaded in
    // place with the section's own progress line.
    static void SetModelDownloader(ModelDownloader downloader);

    QComboBox* TranslationEngineComboBox() const { return m_box; }
    QPushButton* DeleteGemmaModelButton() const { return m_delete; }
    DownloadRow* Progress() const { return m_progress; }

    // Runs once; sets the box to the stored engine and the delete button to its model's state.
    void SetUpTranslatorPanel();
    void UpdateGemmaModelState();

private:
    Platform::Task<bool> GetModelAsync(std::shared_ptr<Utils::TranslateGemma::TranslateGemmaModel> model);
    static Platform::Task<void> ChangeEngineAsync(QPointer<TranslationEngineSection> self, int selected);
    static Platform::Task<void> DeleteModelAsync(QPointer<TranslationEngineSection> self);
    Platform::Task<void> ReleaseWeightsAsync(int engine);
    void ShowStoredEngine();

    SettingsController& m_settings;
    Utils::TranslateGemma::TranslateGemmaService& m_service;
    QComboBox* m_box;
    QPushButton* m_delete;
    DownloadRow* m_progress;
    bool m_prepared = false;
    bool m_busy = false;
};

}  // namespace Lexiwand::Core::Settings::Views
