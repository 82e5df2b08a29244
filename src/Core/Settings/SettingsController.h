#pragma once
// The one settings object of the program: a typed property per setting key, each read from the
// "ApplicationSettings" container once and then cached, each change stored at once and announced
// through PropertyChanged with the key's name.
//
// Reads: a missing key gives its default (DefaultSettings); a value of the wrong kind gives the
// key's fallback; doubles are clamped to their ranges (the stored value stays as it is until the
// next write). Legacy keys are migrated on the first read of their new key.
// Writes: a value equal to the cached one does nothing. Otherwise the cache is updated, the
// language keys empty the shared memory cache, PropertyChanged is raised, and then the value is
// stored. Failures of the container propagate to the caller of a getter or setter.
// Threads: every member is safe from any thread. PropertyChanged handlers run synchronously on the
// setter's thread, before the setter returns and before the value reaches the container, with no
// lock held; handlers that touch widgets must post to the UI thread.
// Values written by another process are not picked up while the program runs.

#include "Core/Settings/SettingsRules.h"
#include "OCR/Models/OcrLanguage.h"
#include "Platform/Event.h"
#include "Platform/Language.h"
#include "Platform/SettingValue.h"
#include "Platform/SettingsContainer.h"

#include <QString>
#include <mutex>
#include <optional>

namespace Lexiwand::Core::Settings {

class SettingsController {
public:
    // container: where the settings live; ocrLanguages: the OCR languages SelectedOCRLanguage is
    // resolved against (must hold "en-US").
    SettingsController(Platform::SettingsContainer& container, OCR::Models::OcrLanguageList ocrLanguages);
    SettingsController(const SettingsController&) = delete;
    SettingsController& operator=(const SettingsController&) = delete;

    // The process-wide settings object over SettingsContainer::Local("ApplicationSettings"),
    // created on first use; never destroyed.
    static SettingsController& Instance();

    // Raised with the changed key's name (or "KeyboardShortcutReadableString").
    Platform::Event<QString>& PropertyChanged() { return m_propertyChanged; }
    // Raises PropertyChanged on the calling thread.
    void NotifyPropertyChanged(const QString& propertyName);

    double SavedWordsListPaneFraction() const;  // 0.1 to 0.9
    void SetSavedWordsListPaneFraction(double value);
    int32_t SavedWordsSort() const;  // 0 date, 1 frequency
    void SetSavedWordsSort(int32_t value);
    double LookupContentZoomFactor() const;  // 0.5 to 3.0
    void SetLookupContentZoomFactor(double value);
    double LookupContentWidth() const;  // 300 to 3000
    void SetLookupContentWidth(double value);
    double LookupContentMaxHeight() const;  // 150 to 3000
    void SetLookupContentMaxHeight(double value);
    bool SkipOnboarding() const;
    void SetSkipOnboarding(bool value);

    // {"modifiers": registration flags, "key": virtual key}; a new empty composite when the stored
    // value is not a composite. A new composite counts as a change even with equal members.
    Platform::CompositePtr LookupKeyboardShortcut() const;
    void SetLookupKeyboardShortcut(const Platform::CompositePtr& value);
    // {"modifiers", "mouseButton"}; null when the stored value is not a composite (read again on
    // every call while null).
    Platform::CompositePtr LookupMouseHotkey() const;
    void SetLookupMouseHotkey(const Platform::CompositePtr& value);
    // The gamepad combination text; "" = none.
    QString LookupGamepadHotkey() const;
    void SetLookupGamepadHotkey(const QString& value);
    bool GamepadOverlayNavigation() const;
    void SetGamepadOverlayNavigation(bool value);

    // Never null. Stored as the language's tag.
    OCR::Models::OcrLanguagePtr SelectedOCRLanguage() const;
    // Throws ArgumentError for null.
    void SetSelectedOCRLanguage(const OCR::Models::OcrLanguagePtr& value);
    Platform::Language SelectedTranslateToLanguage() const;
    void SetSelectedTranslateToLanguage(const Platform::Language& value);
    bool TranslatorHideTranslations() const;
    void SetTranslatorHideTranslations(bool value);
    Platform::Language QXDefinitionLanguage() const;
    void SetQXDefinitionLanguage(const Platform::Language& value);
    bool LexinookHideTranslations() const;
    void SetLexinookHideTranslations(bool value);
    bool LexinookAutoplayAudio() const;
    void SetLexinookAutoplayAudio(bool value);
    Platform::Language SelectedLexinookTranslationLanguage() const;
    void SetSelectedLexinookTranslationLanguage(const Platform::Language& value);
    bool SaveWordsByDefault() const;
    void SetSaveWordsByDefault(bool value);
    int32_t LexiwandMode() const;  // an AppMode value
    void SetLexiwandMode(int32_t value);
    int32_t TranslationEngine() const;  // 0 online, 1 local model on the processor, 2 on the GPU
    void SetTranslationEngine(int32_t value);

    QString ExportPath() const;
    void SetExportPath(const QString& value);
    bool ExportIncludeWordAudios() const;
    void SetExportIncludeWordAudios(bool value);
    bool ExportIncludeReverseCards() const;
    void SetExportIncludeReverseCards(bool value);
    int32_t ExportScreenshotMode() const;  // 0 whole, 1 sentence, 2 none
    void SetExportScreenshotMode(int32_t value);
    bool AnkiSyncWordAudios() const;
    void SetAnkiSyncWordAudios(bool value);
    bool AnkiSyncReverseCards() const;
    void SetAnkiSyncReverseCards(bool value);
    int32_t AnkiSyncScreenshotMode() const;
    void SetAnkiSyncScreenshotMode(int32_t value);
    // Opaque texts of the Anki sync.
    QString AnkiSyncLastSyncedAt() const;
    void SetAnkiSyncLastSyncedAt(const QString& value);
    QString AnkiSyncedOptions() const;
    void SetAnkiSyncedOptions(const QString& value);
    bool AnkiSyncToAnkiWeb() const;
    void SetAnkiSyncToAnkiWeb(bool value);
    int32_t AnkiConnectPort() const;
    void SetAnkiConnectPort(int32_t value);
    int32_t StarRating() const;  // -1 = not rated
    void SetStarRating(int32_t value);

    // The keyboard shortcut's readable text in round brackets: "(Alt+Q)"; "()" without one. Not
    // stored in the container.
    QString KeyboardShortcutReadableString() const;
    // Keeps the text (without brackets); raises PropertyChanged when it changed.
    void SetKeyboardShortcutReadableString(const QString& text);

    // The program's version as "major.minor.build"; never changes.
    QString Version3Digit() const;

private:
    template <typename T, typename Loader, typename Usable>
    T ReadOnce(std::optional<T>& slot, Loader&& load, Usable&& usable) const;
    template <typename T, typename Loader>
    T ReadOnce(std::optional<T>& slot, Loader&& load) const;
    template <typename T>
    T ReadScalar(std::optional<T>& slot, const QString& key, T fallback) const;
    double ReadDouble(std::optional<double>& slot, const QString& key, SettingsRules::Range range) const;
    Platform::Language ReadLanguage(std::optional<Platform::Language>& slot, const QString& key,
                                    const QString& fallbackTag,
                                    void (SettingsController::*migrate)() const = nullptr) const;

    // Updates the cache; false when it already held an equal value.
    template <typename T, typename Equal>
    bool Assign(std::optional<T>& slot, const T& value, Equal&& equal);
    // Stores the value unless a later write replaced it in the cache meanwhile.
    template <typename T, typename Equal>
    // Also removes `legacyKey`, the key's predecessor, once the value is stored.
    void StoreIfCurrent(const std::optional<T>& slot, const T& value, Equal&& equal, const QString& key,
                        const Platform::SettingValue& stored, const QString& legacyKey = {});
    template <typename T>
    void WriteScalar(std::optional<T>& slot, const QString& key, T value, const QString& legacyKey = {});
    void WriteLanguage(std::optional<Platform::Language>& slot, const QString& key, const Platform::Language& value,
                       const QString& legacyKey = {});
    void WriteComposite(std::optional<Platform::CompositePtr>& slot, const QString& key,
                        const Platform::CompositePtr& value, const QString& legacyKey = {});

    std::optional<Platform::SettingValue> LoadStored(const QString& key) const;
    // Moves a legacy key of kind T to its new key when it is stored as a T.
    template <typename T>
    void MigrateLegacy(const QString& legacyKey, const QString& newKey) const;
    void MigrateLegacyMouseHotkey() const;
    void MigrateLegacyTranslateToLanguage() const;

    Platform::SettingsContainer& m_container;
    const OCR::Models::OcrLanguageList m_ocrLanguages;
    Platform::Event<QString> m_propertyChanged;

    // Serialises first reads (with their migrations) and stores, so that the container always ends
    // with the cached value.
    mutable std::mutex m_storeMutex;
    // Guards the caches; never held while calling out.
    mutable std::mutex m_cacheMutex;

    mutable std::optional<double> m_savedWordsListPaneFraction, m_lookupContentZoomFactor, m_lookupContentWidth,
        m_lookupContentMaxHeight;
    mutable std::optional<int32_t> m_savedWordsSort, m_lexiwandMode, m_translationEngine, m_exportScreenshotMode,
        m_ankiSyncScreenshotMode, m_ankiConnectPort, m_starRating;
    mutable std::optional<bool> m_skipOnboarding, m_gamepadOverlayNavigation, m_translatorHideTranslations,
        m_lexinookHideTranslations, m_lexinookAutoplayAudio, m_saveWordsByDefault, m_exportIncludeWordAudios,
        m_exportIncludeReverseCards, m_ankiSyncWordAudios, m_ankiSyncReverseCards, m_ankiSyncToAnkiWeb;
    mutable std::optional<QString> m_lookupGamepadHotkey, m_exportPath, m_ankiSyncLastSyncedAt, m_ankiSyncedOptions;
    mutable std::optional<Platform::Language> m_selectedTranslateToLanguage, m_qxDefinitionLanguage,
        m_selectedLexinookTranslationLanguage;
    mutable std::optional<OCR::Models::OcrLanguagePtr> m_selectedOcrLanguage;
    // Null pointers are never cached: a null composite means "read again".
    mutable std::optional<Platform::CompositePtr> m_lookupKeyboardShortcut, m_lookupMouseHotkey;
    mutable std::optional<QString> m_keyboardShortcutReadableString;
};

}  // namespace Lexiwand::Core::Settings
