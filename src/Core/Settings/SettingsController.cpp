/*
 * Keeps a typed copy of each setting in memory in front of a settings container. A read fills the
 * setting's slot on first use through ReadOnce; a write changes the slot with Assign, raises the
 * notification and then stores through StoreIfCurrent. m_storeMutex covers loading and storing,
 * m_cacheMutex covers the slots, and where both are needed the store mutex is taken first.
 * Notifications are raised with neither held, so a handler may read or write settings itself. The
 * public getters and setters mostly just name a slot, a key, a fallback or range, and a legacy
 * key.
 */
#include "Core/Settings/SettingsController.h"

#include "Core/Settings/DefaultSettings.h"
#include "Core/Settings/GlobalSettings.h"
#include "Core/Settings/SettingsRules.h"
#include "Helpers/PackageHelper.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"

namespace Lexiwand::Core::Settings {

using OCR::Models::OcrLanguagePtr;
using Platform::CompositePtr;
using Platform::Language;
using Platform::SettingValue;
using Platform::ValueAs;

namespace {
const auto kAlwaysUsable = [](const auto&) { return true; };
const auto kEqual = [](const auto& a, const auto& b) { return a == b; };
// Languages are compared by tag, the form in which they are stored, so two objects with one tag
// count as no change.
const auto kSameTag = [](const Language& a, const Language& b) { return a.LanguageTag() == b.LanguageTag(); };
}  // namespace

// Every key is its property's name.
#define LEXIWAND_KEY(name) QStringLiteral(#name)

SettingsController::SettingsController(Platform::SettingsContainer& container, OCR::Models::OcrLanguageList ocrLanguages)
    : m_container(container), m_ocrLanguages(std::move(ocrLanguages)) {}

SettingsController& SettingsController::Instance() {
    // Built once, on the first call, even when several threads arrive together. The OCR languages
    // are listed at that moment.
    static SettingsController instance(Platform::SettingsContainer::Local(GlobalSettings::ApplicationSettings()),
                                       OCR::Models::OcrLanguageHelper::AvailableOcrLanguages());
    return instance;
}

void SettingsController::NotifyPropertyChanged(const QString& propertyName) { m_propertyChanged.Raise(propertyName); }

// ---- reading ----

std::optional<SettingValue> SettingsController::LoadStored(const QString& key) const {
    return GlobalSettings::LoadSettingFromContainerStorage(m_container, key);
}

// Returns the slot's value, or loads it when the slot is empty or holds something `usable`
// rejects. The slot is tested three times: without the store lock for the common case, after
// waiting for it, and after loading. A loader runs with m_storeMutex held and must not call
// another getter, which could ask for the same mutex again.
template <typename T, typename Loader, typename Usable>
T SettingsController::ReadOnce(std::optional<T>& slot, Loader&& load, Usable&& usable) const {
    {
        std::lock_guard cache(m_cacheMutex);
        if (slot && usable(*slot)) return *slot;
    }
    // Lets one thread load at a time, so a migration inside a loader cannot interleave with
    // another load or a store. The cache lock is taken inside this one, as in StoreIfCurrent; the
    // reverse order could deadlock.
    std::lock_guard store(m_storeMutex);
    {
        std::lock_guard cache(m_cacheMutex);
        if (slot && usable(*slot)) return *slot;
    }
    // Loaded without the cache lock, so reads of settings already cached and changes to slots do
    // not wait for the container.
    T value = load();
    std::lock_guard cache(m_cacheMutex);
    // Another first read or a setter may have filled the cache while this one loaded.
    if (slot && usable(*slot)) return *slot;
    // An unusable value, such as a null hotkey, is returned but not cached, so the next read loads
    // again.
    if (usable(value)) slot = value;
    return value;
}

template <typename T, typename Loader>
T SettingsController::ReadOnce(std::optional<T>& slot, Loader&& load) const {
    return ReadOnce(slot, std::forward<Loader>(load), kAlwaysUsable);
}

template <typename T>
T SettingsController::ReadScalar(std::optional<T>& slot, const QString& key, T fallback) const {
    // The fallback serves two cases: neither the container nor the defaults have the key, or the
    // value found does not come out as a T. A stored value of the wrong type therefore gives this
    // fallback, not the key's default.
    return ReadOnce(slot, [&] { return ValueAs<T>(LoadStored(key)).value_or(fallback); });
}

double SettingsController::ReadDouble(std::optional<double>& slot, const QString& key,
                                      SettingsRules::Range range) const {
    return ReadOnce(slot, [&] {
        // Unlike in ReadScalar, a stored value that is no number gives the key's default, or 0 if
        // it has none. Clamping comes last, so a stored number outside the range is brought into
        // it as well.
        const double unconvertible = ValueAs<double>(DefaultSettings::TryGetValue(key)).value_or(0);
        return SettingsRules::Clamp(SettingsRules::ToDouble(LoadStored(key), unconvertible), range);
    });
}

Language SettingsController::ReadLanguage(std::optional<Language>& slot, const QString& key,
                                          const QString& fallbackTag, void (SettingsController::*migrate)() const) const {
    return ReadOnce(slot, [&] {
        // Must run before the load: otherwise the first read would miss the value under the old
        // key and cache the default for the rest of the run.
        if (migrate) (this->*migrate)();
        const QString tag = ValueAs<QString>(LoadStored(key)).value_or(fallbackTag);
        // A tag no language can be made of (a damaged file) reads as the fallback.
        return Language::IsWellFormed(tag) ? Language(tag) : Language(fallbackTag);
    });
}

template <typename T>
void SettingsController::MigrateLegacy(const QString& legacyKey, const QString& newKey) const {
    // Asks the container directly, because LoadStored could answer with a default and that would
    // then be written as if it had been stored. Saving precedes removing, so a failure in between
    // leaves the old value for another try. For example, AppMode 2 becomes LexiwandMode 2 and
    // AppMode disappears, after which this does nothing.
    if (auto legacy = ValueAs<T>(m_container.TryGetValue(legacyKey))) {
        GlobalSettings::SaveSettingToContainerStorage(m_container, newKey, *legacy);
        GlobalSettings::RemoveSettingFromContainerStorage(m_container, legacyKey);
    }
}

void SettingsController::MigrateLegacyMouseHotkey() const {
    const QString legacyKey = QStringLiteral("MouseHotkey");
    // Taken as a raw value instead of through MigrateLegacy, because the old form has to be
    // converted and not just moved to a new key.
    if (auto legacy = m_container.TryGetValue(legacyKey)) {
        GlobalSettings::SaveSettingToContainerStorage(m_container, LEXIWAND_KEY(LookupMouseHotkey),
                                                      SettingsRules::MigrateLegacyMouseHotkey(*legacy));
        GlobalSettings::RemoveSettingFromContainerStorage(m_container, legacyKey);
    }
}

// ---- writing ----

template <typename T, typename Equal>
bool SettingsController::Assign(std::optional<T>& slot, const T& value, Equal&& equal) {
    std::lock_guard cache(m_cacheMutex);
    // An empty slot counts as a change even if the container holds the same value, because nothing
    // is loaded here. A first write can thus raise a notification for a value that was already
    // stored.
    if (slot && equal(*slot, value)) return false;
    slot = value;
    return true;
}

template <typename T, typename Equal>
void SettingsController::StoreIfCurrent(const std::optional<T>& slot, const T& value, Equal&& equal,
                                        const QString& key, const SettingValue& stored, const QString& legacyKey) {
    // Keeps the container in step with the slot when writes overlap. Suppose one thread assigns 5
    // and another assigns 6 and stores it: the first then finds 6 in the slot and leaves, so 5
    // does not land on top of 6. The same happens when a notification handler sets the property
    // again.
    std::lock_guard store(m_storeMutex);
    {
        std::lock_guard cache(m_cacheMutex);
        if (!slot || !equal(*slot, value)) return;  // a later write stores its own value
    }
    GlobalSettings::SaveSettingToContainerStorage(m_container, key, stored);
    // A legacy value left behind (the key was written before it was ever read) would be migrated
    // over this one at the next start.
    if (!legacyKey.isEmpty()) GlobalSettings::RemoveSettingFromContainerStorage(m_container, legacyKey);
}

template <typename T>
void SettingsController::WriteScalar(std::optional<T>& slot, const QString& key, T value, const QString& legacyKey) {
    if (!Assign(slot, value, kEqual)) return;
    // Raised after the slot has changed, so a handler that calls the getter sees the new value,
    // and before storing, so it does not wait for the container.
    NotifyPropertyChanged(key);
    StoreIfCurrent(slot, value, kEqual, key, SettingValue(value), legacyKey);
}

void SettingsController::WriteLanguage(std::optional<Language>& slot, const QString& key, const Language& value,
                                       const QString& legacyKey) {
    // Choosing the current language again ends here and leaves the cached answers in place.
    if (!Assign(slot, value, kSameTag)) return;
    // Cached translations and dictionary answers belong to the old language.
    Platform::AppHandles::MemoryCache().Clear();
    // Comes after the clearing, so a handler that looks something up again cannot be given an
    // answer in the old language.
    NotifyPropertyChanged(key);
    StoreIfCurrent(slot, value, kSameTag, key, SettingValue(value.LanguageTag()), legacyKey);
}

void SettingsController::WriteComposite(std::optional<CompositePtr>& slot, const QString& key,
                                        const CompositePtr& value, const QString& legacyKey) {
    // A null composite is accepted and put in the slot, but the hotkey getters reject null as
    // unusable and will load from the container again.
    if (!Assign(slot, value, kEqual)) return;
    NotifyPropertyChanged(key);
    StoreIfCurrent(slot, value, kEqual, key, SettingValue(value), legacyKey);
}

// ---- numbers and booleans ----

double SettingsController::SavedWordsListPaneFraction() const {
    return ReadDouble(m_savedWordsListPaneFraction, LEXIWAND_KEY(SavedWordsListPaneFraction),
                      SettingsRules::kSavedWordsListPaneFraction);
}
void SettingsController::SetSavedWordsListPaneFraction(double value) {
    // Clamped before the comparison with the slot, so the slot holds what a later start would
    // read, and a second value beyond the same limit is no change and raises nothing.
    WriteScalar(m_savedWordsListPaneFraction, LEXIWAND_KEY(SavedWordsListPaneFraction),
                SettingsRules::Clamp(value, SettingsRules::kSavedWordsListPaneFraction));
}
double SettingsController::LookupContentZoomFactor() const {
    return ReadDouble(m_lookupContentZoomFactor, LEXIWAND_KEY(LookupContentZoomFactor),
                      SettingsRules::kLookupContentZoomFactor);
}
void SettingsController::SetLookupContentZoomFactor(double value) {
    WriteScalar(m_lookupContentZoomFactor, LEXIWAND_KEY(LookupContentZoomFactor),
                SettingsRules::Clamp(value, SettingsRules::kLookupContentZoomFactor));
}
double SettingsController::LookupContentWidth() const {
    return ReadDouble(m_lookupContentWidth, LEXIWAND_KEY(LookupContentWidth), SettingsRules::kLookupContentWidth);
}
void SettingsController::SetLookupContentWidth(double value) {
    WriteScalar(m_lookupContentWidth, LEXIWAND_KEY(LookupContentWidth),
                SettingsRules::Clamp(value, SettingsRules::kLookupContentWidth));
}
double SettingsController::LookupContentMaxHeight() const {
    return ReadDouble(m_lookupContentMaxHeight, LEXIWAND_KEY(LookupContentMaxHeight),
                      SettingsRules::kLookupContentMaxHeight);
}
void SettingsController::SetLookupContentMaxHeight(double value) {
    WriteScalar(m_lookupContentMaxHeight, LEXIWAND_KEY(LookupContentMaxHeight),
                SettingsRules::Clamp(value, SettingsRules::kLookupContentMaxHeight));
}

// Defines a getter and a setter whose key is the property's name, so renaming a property also
// abandons what was stored under the old name. Param is separate from Type so that strings are
// passed by reference but returned by value. Values are not checked against a range here.
#define LEXIWAND_SCALAR_SETTING(Type, Param, Name, member, fallback)                                            \
    Type SettingsController::Name() const { return ReadScalar<Type>(member, LEXIWAND_KEY(Name), fallback); } \
    void SettingsController::Set##Name(Param value) { WriteScalar<Type>(member, LEXIWAND_KEY(Name), value); }

LEXIWAND_SCALAR_SETTING(int32_t, int32_t, SavedWordsSort, m_savedWordsSort, 0)
LEXIWAND_SCALAR_SETTING(bool, bool, SkipOnboarding, m_skipOnboarding, false)
LEXIWAND_SCALAR_SETTING(bool, bool, GamepadOverlayNavigation, m_gamepadOverlayNavigation, true)
LEXIWAND_SCALAR_SETTING(bool, bool, LexinookHideTranslations, m_lexinookHideTranslations, false)
LEXIWAND_SCALAR_SETTING(bool, bool, LexinookAutoplayAudio, m_lexinookAutoplayAudio, false)
LEXIWAND_SCALAR_SETTING(bool, bool, SaveWordsByDefault, m_saveWordsByDefault, true)
LEXIWAND_SCALAR_SETTING(int32_t, int32_t, TranslationEngine, m_translationEngine, 0)
LEXIWAND_SCALAR_SETTING(bool, bool, ExportIncludeWordAudios, m_exportIncludeWordAudios, true)
LEXIWAND_SCALAR_SETTING(bool, bool, ExportIncludeReverseCards, m_exportIncludeReverseCards, false)
LEXIWAND_SCALAR_SETTING(int32_t, int32_t, ExportScreenshotMode, m_exportScreenshotMode, 0)
LEXIWAND_SCALAR_SETTING(bool, bool, AnkiSyncWordAudios, m_ankiSyncWordAudios, true)
LEXIWAND_SCALAR_SETTING(bool, bool, AnkiSyncReverseCards, m_ankiSyncReverseCards, false)
LEXIWAND_SCALAR_SETTING(int32_t, int32_t, AnkiSyncScreenshotMode, m_ankiSyncScreenshotMode, 0)
LEXIWAND_SCALAR_SETTING(bool, bool, AnkiSyncToAnkiWeb, m_ankiSyncToAnkiWeb, false)
LEXIWAND_SCALAR_SETTING(int32_t, int32_t, AnkiConnectPort, m_ankiConnectPort, 8765)
LEXIWAND_SCALAR_SETTING(int32_t, int32_t, StarRating, m_starRating, -1)
LEXIWAND_SCALAR_SETTING(QString, const QString&, LookupGamepadHotkey, m_lookupGamepadHotkey, QStringLiteral(""))
LEXIWAND_SCALAR_SETTING(QString, const QString&, ExportPath, m_exportPath, QStringLiteral(""))
LEXIWAND_SCALAR_SETTING(QString, const QString&, AnkiSyncLastSyncedAt, m_ankiSyncLastSyncedAt, QStringLiteral(""))
LEXIWAND_SCALAR_SETTING(QString, const QString&, AnkiSyncedOptions, m_ankiSyncedOptions, QStringLiteral(""))

#undef LEXIWAND_SCALAR_SETTING

// ---- keys with a legacy predecessor ----

int32_t SettingsController::LexiwandMode() const {
    // Not a plain ReadScalar, because the migration has to run inside the loader, under the store
    // lock and ahead of the load.
    return ReadOnce(m_lexiwandMode, [this] {
        MigrateLegacy<int32_t>(QStringLiteral("AppMode"), LEXIWAND_KEY(LexiwandMode));
        return ValueAs<int32_t>(LoadStored(LEXIWAND_KEY(LexiwandMode))).value_or(1);
    });
}
void SettingsController::SetLexiwandMode(int32_t value) {
    WriteScalar(m_lexiwandMode, LEXIWAND_KEY(LexiwandMode), value, QStringLiteral("AppMode"));
}

bool SettingsController::TranslatorHideTranslations() const {
    return ReadOnce(m_translatorHideTranslations, [this] {
        MigrateLegacy<bool>(QStringLiteral("DeeplHideTranslations"), LEXIWAND_KEY(TranslatorHideTranslations));
        return ValueAs<bool>(LoadStored(LEXIWAND_KEY(TranslatorHideTranslations))).value_or(false);
    });
}
void SettingsController::SetTranslatorHideTranslations(bool value) {
    WriteScalar(m_translatorHideTranslations, LEXIWAND_KEY(TranslatorHideTranslations), value,
                QStringLiteral("DeeplHideTranslations"));
}

// ---- languages ----

void SettingsController::MigrateLegacyTranslateToLanguage() const {
    // Gives ReadLanguage a member function without parameters to call; the type and the two keys
    // are fixed here.
    MigrateLegacy<QString>(QStringLiteral("SelectedDeeplTranslateToLanguage"), LEXIWAND_KEY(SelectedTranslateToLanguage));
}

Language SettingsController::SelectedTranslateToLanguage() const {
    return ReadLanguage(m_selectedTranslateToLanguage, LEXIWAND_KEY(SelectedTranslateToLanguage), QStringLiteral("en-US"),
                        &SettingsController::MigrateLegacyTranslateToLanguage);
}
void SettingsController::SetSelectedTranslateToLanguage(const Language& value) {
    WriteLanguage(m_selectedTranslateToLanguage, LEXIWAND_KEY(SelectedTranslateToLanguage), value,
                  QStringLiteral("SelectedDeeplTranslateToLanguage"));
}
Language SettingsController::QXDefinitionLanguage() const {
    return ReadLanguage(m_qxDefinitionLanguage, LEXIWAND_KEY(QXDefinitionLanguage), QStringLiteral("en-US"));
}
void SettingsController::SetQXDefinitionLanguage(const Language& value) {
    WriteLanguage(m_qxDefinitionLanguage, LEXIWAND_KEY(QXDefinitionLanguage), value);
}
Language SettingsController::SelectedLexinookTranslationLanguage() const {
    return ReadLanguage(m_selectedLexinookTranslationLanguage, LEXIWAND_KEY(SelectedLexinookTranslationLanguage),
                        QStringLiteral("ru-RU"));
}
void SettingsController::SetSelectedLexinookTranslationLanguage(const Language& value) {
    WriteLanguage(m_selectedLexinookTranslationLanguage, LEXIWAND_KEY(SelectedLexinookTranslationLanguage), value);
}

OcrLanguagePtr SettingsController::SelectedOCRLanguage() const {
    return ReadOnce(m_selectedOcrLanguage, [this] {
        // A missing tag is passed on as an empty string, and ResolveOcrLanguage chooses from the
        // list. The choice is cached but not written, so the stored tag stays as it was until a
        // language is set.
        const QString stored = ValueAs<QString>(LoadStored(LEXIWAND_KEY(SelectedOCRLanguage))).value_or(QString());
        return SettingsRules::ResolveOcrLanguage(stored, m_ocrLanguages);
    });
}
void SettingsController::SetSelectedOCRLanguage(const OcrLanguagePtr& value) {
    // Refused before the slot changes, since the comparison and the stored tag both dereference
    // the value.
    if (!value) throw Platform::ArgumentError(QStringLiteral("The OCR language must not be null."));
    const auto sameTag = [](const OcrLanguagePtr& a, const OcrLanguagePtr& b) {
        return a->LanguageTag() == b->LanguageTag();
    };
    if (!Assign(m_selectedOcrLanguage, value, sameTag)) return;
    NotifyPropertyChanged(LEXIWAND_KEY(SelectedOCRLanguage));
    StoreIfCurrent(m_selectedOcrLanguage, value, sameTag, LEXIWAND_KEY(SelectedOCRLanguage),
                   SettingValue(value->LanguageTag()));
}

// ---- hotkeys ----

CompositePtr SettingsController::LookupKeyboardShortcut() const {
    return ReadOnce(
        m_lookupKeyboardShortcut,
        [this] {
            // The first test covers a value that is absent or of another type, the second a null
            // pointer. Either way an empty composite takes its place and is cached, so callers
            // need no null check.
            if (auto stored = ValueAs<CompositePtr>(LoadStored(LEXIWAND_KEY(LookupKeyboardShortcut))); stored && *stored)
                return *stored;
            return CompositePtr(std::make_shared<const Platform::CompositeValue>());
        },
        [](const CompositePtr& composite) { return composite != nullptr; });
}
void SettingsController::SetLookupKeyboardShortcut(const CompositePtr& value) {
    // Has to come first, because the test below compares the slot with this value. Handlers of the
    // shortcut's own notification may still see the previous text; a second notification follows
    // when the text changes.
    WriteComposite(m_lookupKeyboardShortcut, LEXIWAND_KEY(LookupKeyboardShortcut), value);
    const auto text = SettingsRules::ShortcutText(value);
    if (!text) return;
    {
        std::lock_guard cache(m_cacheMutex);
        // A later write of the shortcut sets its own text; this one must not overwrite it.
        if (m_lookupKeyboardShortcut != value) return;
        if (m_keyboardShortcutReadableString == *text) return;
        m_keyboardShortcutReadableString = *text;
    }
    // Raised outside the lock, because a handler that reads the text needs m_cacheMutex.
    NotifyPropertyChanged(QStringLiteral("KeyboardShortcutReadableString"));
}

CompositePtr SettingsController::LookupMouseHotkey() const {
    return ReadOnce(
        m_lookupMouseHotkey,
        [this] {
            MigrateLegacyMouseHotkey();
            // Unlike the keyboard shortcut, this can return null when nothing is stored, and
            // callers must expect it. Null is not cached, so such reads go to the container each
            // time.
            return ValueAs<CompositePtr>(LoadStored(LEXIWAND_KEY(LookupMouseHotkey))).value_or(nullptr);
        },
        [](const CompositePtr& composite) { return composite != nullptr; });
}
void SettingsController::SetLookupMouseHotkey(const CompositePtr& value) {
    WriteComposite(m_lookupMouseHotkey, LEXIWAND_KEY(LookupMouseHotkey), value, QStringLiteral("MouseHotkey"));
}

QString SettingsController::KeyboardShortcutReadableString() const {
    QString text;
    {
        std::lock_guard cache(m_cacheMutex);
        // Copied so that the lock can be released before LookupKeyboardShortcut, which takes this
        // mutex itself. An empty text is treated as not yet computed.
        text = m_keyboardShortcutReadableString.value_or(QString());
    }
    if (text.isEmpty()) {
        const CompositePtr shortcut = LookupKeyboardShortcut();
        if (auto computed = SettingsRules::ShortcutText(shortcut)) {
            text = *computed;
            std::lock_guard cache(m_cacheMutex);
            // Keep a text a concurrent write of the shortcut set meanwhile.
            if (m_lookupKeyboardShortcut == shortcut && m_keyboardShortcutReadableString.value_or(QString()).isEmpty())
                m_keyboardShortcutReadableString = text;
        }
    }
    // The brackets are added only on return, never cached: a text of Ctrl+D gives (Ctrl+D), and no
    // text gives ().
    return QLatin1Char('(') + text + QLatin1Char(')');
}

// Changes only the cached text and stores nothing. The text is given without brackets, since the
// getter adds them; an empty one makes the next read compute it from the shortcut.
void SettingsController::SetKeyboardShortcutReadableString(const QString& text) {
    if (!Assign(m_keyboardShortcutReadableString, text, kEqual)) return;
    NotifyPropertyChanged(QStringLiteral("KeyboardShortcutReadableString"));
}

QString SettingsController::Version3Digit() const {
    // Asked for once, on the first call, and shared by all instances.
    static const QString version = Helpers::PackageHelper::Get3digitVersion();
    return version;
}

#undef LEXIWAND_KEY

}  // namespace Lexiwand::Core::Settings
