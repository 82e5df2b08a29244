#pragma once
// Chooses the language of the screen text (the setting "SelectedOCRLanguage"). Japanese, Chinese
// and Korean need their analyzer's language pack: the picker gets the pack before it stores such a
// language, and returns to the stored language when that fails or is cancelled. While the chosen
// language has a pack, a button downloads it (when missing) or deletes it (when installed; the
// OCR language then falls back to en-US). A language whose installed recognition model cannot read
// it is shown as not recognised and cannot be chosen (a stored one stays shown as it is). Follows
// changes of the setting made anywhere.
// Used by the settings page; onboarding can place it too. UI thread only; the settings and the
// analyzers must outlive the control.

#include "Components/BindingTable.h"
#include "OCR/Models/OcrLanguage.h"
#include "OCR/Models/OcrLanguageChoice.h"
#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QComboBox;
class QPushButton;

namespace Lexiwand::Core::Segmentation {
class IWordAnalyzer;
}
namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::Settings::Views {

class DownloadRow;
class SettingsObservable;

class OcrLanguagePicker : public QWidget {
public:
    // The analyzer for a short code ("ja", "zh", "ko"), or null.
    using AnalyzerLookup = std::function<Segmentation::IWordAnalyzer*(const QString& shortCode)>;
    // Gets the pack of `languageTag`'s analyzer; true when it is installed afterwards. Shows its
    // own progress and errors. Cancelling `token` ends it with false.
    using PackDownloader = std::function<Platform::Task<bool>(QString languageTag, Platform::CancellationToken token)>;
    // Whether the installed recognition model reads a language; asked once per entry, on the UI
    // thread, at construction. Null: every language is read.
    using RecognitionCheck = std::function<bool(const OCR::Models::OcrLanguage& language)>;

    OcrLanguagePicker(SettingsController& settings, OCR::Models::OcrLanguageList languages, AnalyzerLookup analyzerFor,
                      RecognitionCheck readsLanguage = {}, QWidget* parent = nullptr);
    ~OcrLanguagePicker() override;

    // The process-wide way every picker gets a pack (the analyzer-pack download dialog installs
    // itself here). Empty (the default): the pack is downloaded in place through
    // AnalyzerModel::DownloadAsync, shown by the picker's own progress line.
    static void SetPackDownloader(PackDownloader downloader);

    QComboBox* LanguagesComboBox() const { return m_box; }
    QPushButton* DownloadButton() const { return m_download; }
    QPushButton* DeleteButton() const { return m_delete; }
    DownloadRow* Progress() const { return m_progress; }
    // The entry of a language: the same tag, else the first with the same short code; -1 for none.
    int RowFor(const OCR::Models::OcrLanguagePtr& language) const;
    // Whether the entry's language can be chosen: its installed model reads it.
    bool IsRecognised(int row) const { return row >= 0 && row < m_recognised.size() && m_recognised[row]; }

    void SyncSelectionFromSettings();
    void UpdatePackButtons();

private:
    Segmentation::IWordAnalyzer* AnalyzerOf(const OCR::Models::OcrLanguagePtr& language) const;
    void OnSelectionChanged(int row);
    Platform::Task<bool> GetPackAsync(OCR::Models::OcrLanguagePtr language);
    static Platform::Task<void> ChooseAsync(QPointer<OcrLanguagePicker> self, OCR::Models::OcrLanguagePtr language);
    static Platform::Task<void> DownloadAsync(QPointer<OcrLanguagePicker> self);
    static Platform::Task<void> DeleteAsync(QPointer<OcrLanguagePicker> self);

    SettingsController& m_settings;
    QList<OCR::Models::OcrLanguageChoice> m_entries;
    QList<bool> m_recognised;  // per entry
    AnalyzerLookup m_analyzerFor;
    QComboBox* m_box;
    QPushButton* m_download;
    QPushButton* m_delete;
    DownloadRow* m_progress;
    SettingsObservable* m_source;
    Components::BindingTable m_bindings;
};

// The language's name without region in the UI language ("Japanese"), for dialogs.
QString PlainNameOf(const OCR::Models::OcrLanguage& language);

}  // namespace Lexiwand::Core::Settings::Views
