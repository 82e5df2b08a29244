/*
 * Runs a settings controller over a settings container and a counting file system, and pins down
 * what reads return and what writes store and announce. The cases put raw values into the
 * container, read them through typed getters, then compare the result with the container, the
 * number of file writes and the list of change events. The controller caches what it has read, so
 * the state before a step matters: a value placed behind its back is seen after a restart or when
 * nothing is cached yet. Taking the events also clears them, so an event list covers what happened
 * since the previous take.
 */
#include "SettingsTestFixture.h"

#include "Core/Settings/GlobalSettings.h"
#include "Core/Settings/SettingsRules.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"

#include <cmath>
#include <functional>

using namespace Lexiwand;
using namespace Lexiwand::Testing;
using Core::Settings::SettingsController;
using Platform::CompositePtr;
using Platform::Language;
using Platform::SettingValue;
using Platform::ValueAs;

namespace {
// Member names inside the composite values that hold a shortcut or a hotkey. They are part of the
// stored format, so a renamed member would no longer match what is already in a settings file.
const QString kModifiers = QStringLiteral("modifiers");
const QString kKey = QStringLiteral("key");
const QString kButton = QStringLiteral("mouseButton");
}  // namespace

// The getters run before the storage checks at the end, so a getter that saved its default while
// reading would be caught by the container's existence or by the write counter.
TEST_F(SettingsTest, AFreshInstallationReadsEveryDefaultAndWritesNothing) {
    SettingsController& s = *settings;
    EXPECT_EQ(s.SavedWordsListPaneFraction(), 0.5);
    EXPECT_EQ(s.SavedWordsSort(), 0);
    EXPECT_EQ(s.LookupContentZoomFactor(), 1.0);
    EXPECT_EQ(s.LookupContentWidth(), 580);
    EXPECT_EQ(s.LookupContentMaxHeight(), 480);
    EXPECT_FALSE(s.SkipOnboarding());
    // Both sides are dereferenced, so members are compared and not object identity. Modifiers 1
    // with key 81 is what the readable text further down shows as (Alt+Q).
    EXPECT_EQ(*s.LookupKeyboardShortcut(), *Composite({{kModifiers, 1}, {kKey, 81}}));
    EXPECT_EQ(*s.LookupMouseHotkey(), *Composite({{kModifiers, 0}, {kButton, QStringLiteral("")}}));
    EXPECT_EQ(s.LookupGamepadHotkey(), QStringLiteral(""));
    EXPECT_TRUE(s.GamepadOverlayNavigation());
    EXPECT_EQ(s.SelectedOCRLanguage()->LanguageTag(), QStringLiteral("en-US"));
    EXPECT_EQ(s.SelectedTranslateToLanguage().LanguageTag(), QStringLiteral("en-US"));
    EXPECT_FALSE(s.TranslatorHideTranslations());
    EXPECT_EQ(s.QXDefinitionLanguage().LanguageTag(), QStringLiteral("en-US"));
    EXPECT_FALSE(s.LexinookHideTranslations());
    EXPECT_FALSE(s.LexinookAutoplayAudio());
    EXPECT_EQ(s.SelectedLexinookTranslationLanguage().LanguageTag(), QStringLiteral("ru-RU"));
    EXPECT_TRUE(s.SaveWordsByDefault());
    EXPECT_EQ(s.LexiwandMode(), 1);
    EXPECT_EQ(s.TranslationEngine(), 0);
    EXPECT_EQ(s.ExportPath(), QStringLiteral(""));
    EXPECT_TRUE(s.ExportIncludeWordAudios());
    EXPECT_FALSE(s.ExportIncludeReverseCards());
    EXPECT_EQ(s.ExportScreenshotMode(), 0);
    EXPECT_TRUE(s.AnkiSyncWordAudios());
    EXPECT_FALSE(s.AnkiSyncReverseCards());
    EXPECT_EQ(s.AnkiSyncScreenshotMode(), 0);
    EXPECT_EQ(s.AnkiSyncLastSyncedAt(), QStringLiteral(""));
    EXPECT_EQ(s.AnkiSyncedOptions(), QStringLiteral(""));
    EXPECT_FALSE(s.AnkiSyncToAnkiWeb());
    EXPECT_EQ(s.AnkiConnectPort(), 8765);
    EXPECT_EQ(s.StarRating(), -1);
    EXPECT_EQ(s.KeyboardShortcutReadableString(), QStringLiteral("(Alt+Q)"));
    // The text depends on the build, so the test asks for no particular value.
    EXPECT_FALSE(s.Version3Digit().isEmpty());
    EXPECT_FALSE(container->Exists());
    EXPECT_EQ(fileSystem.writes, 0);
    EXPECT_TRUE(TakeEvents().isEmpty());
}

// Limits apply in both directions but with different effects: a read clamps the returned number
// and leaves the file alone, while a write clamps before it stores.
TEST_F(SettingsTest, DoublesAreClampedWhenReadAndWhenWritten) {
    struct Case {
        const char* key;
        double stored;
        double read;
        // A std::function can hold a pointer to a member function and takes the controller as its
        // first argument, which lets one table cover four getters.
        std::function<double(SettingsController&)> get;
    };
    // The stored and the returned value stand side by side: a fraction of 0.95 reads as 0.9 and
    // 0.01 as 0.1, a width of 100 reads as 300 and 1e6 as 3000. The last row lies within its range
    // and must come back unchanged, fraction included.
    const Case cases[] = {
        {"SavedWordsListPaneFraction", 0.95, 0.9, &SettingsController::SavedWordsListPaneFraction},
        {"SavedWordsListPaneFraction", 0.01, 0.1, &SettingsController::SavedWordsListPaneFraction},
        {"LookupContentZoomFactor", 0.2, 0.5, &SettingsController::LookupContentZoomFactor},
        {"LookupContentZoomFactor", 3.5, 3.0, &SettingsController::LookupContentZoomFactor},
        {"LookupContentWidth", 100, 300, &SettingsController::LookupContentWidth},
        {"LookupContentWidth", 1e6, 3000, &SettingsController::LookupContentWidth},
        {"LookupContentMaxHeight", 149.5, 150, &SettingsController::LookupContentMaxHeight},
        {"LookupContentMaxHeight", 2999.5, 2999.5, &SettingsController::LookupContentMaxHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        // Keys repeat in the table, so seeding has to make the next read go to the container
        // instead of a value cached by the previous row.
        Seed(QLatin1String(c.key), c.stored);
        EXPECT_EQ(c.get(*settings), c.read);
        EXPECT_EQ(ValueAs<double>(Stored(QLatin1String(c.key))), c.stored) << "the stored value stays until a write";
    }

    Restart();
    // Counted after the restart, so the seeding above does not enter into the comparison below.
    const int writes = fileSystem.writes;
    settings->SetLookupContentWidth(100);
    EXPECT_EQ(TakeEvents(), QStringList{QStringLiteral("LookupContentWidth")});
    EXPECT_EQ(ValueAs<double>(Stored(QStringLiteral("LookupContentWidth"))), 300.0);
    // 100 was stored as 300, so writing 300 now is an equal value: no event and no second write.
    // The comparison is therefore made with the clamped number, not with the argument of the
    // earlier call.
    settings->SetLookupContentWidth(300);
    EXPECT_TRUE(TakeEvents().isEmpty());
    EXPECT_EQ(fileSystem.writes, writes + 1);
    settings->SetLookupContentZoomFactor(9);
    EXPECT_EQ(settings->LookupContentZoomFactor(), 3.0);
}

// Integers, booleans and text need the exact stored kind, or the fallback is returned. Doubles are
// more lenient: they convert from an integer, a boolean or parsable text before the limits are
// applied.
TEST_F(SettingsTest, AValueOfTheWrongKindReadsAsTheFallback) {
    struct Case {
        const char* name;
        const char* key;
        // Holds any of the stored kinds, so a row can pair a key with a kind its getter does not
        // expect.
        SettingValue stored;
        std::function<void(SettingsController&)> check;
    };
    // An integer width of 200 is first converted to 200.0 and then raised to the minimum, so it
    // reads as 300 and not as the default 580. The text "tall" cannot be parsed and gives the
    // default 480. The port stored as 9000.0 is not narrowed to an integer and reads as 8765.
    const Case cases[] = {
        {"int as text", "SavedWordsSort", QStringLiteral("1"), [](auto& s) { EXPECT_EQ(s.SavedWordsSort(), 0); }},
        {"port as double", "AnkiConnectPort", 9000.0, [](auto& s) { EXPECT_EQ(s.AnkiConnectPort(), 8765); }},
        {"rating as bool", "StarRating", true, [](auto& s) { EXPECT_EQ(s.StarRating(), -1); }},
        {"bool as int", "SkipOnboarding", 1, [](auto& s) { EXPECT_FALSE(s.SkipOnboarding()); }},
        {"true-by-default bool as text", "GamepadOverlayNavigation", QStringLiteral("false"),
         [](auto& s) { EXPECT_TRUE(s.GamepadOverlayNavigation()); }},
        {"text as int", "LookupGamepadHotkey", 4096, [](auto& s) { EXPECT_EQ(s.LookupGamepadHotkey(), QStringLiteral("")); }},
        {"language as int", "SelectedLexinookTranslationLanguage", 7,
         [](auto& s) { EXPECT_EQ(s.SelectedLexinookTranslationLanguage().LanguageTag(), QStringLiteral("ru-RU")); }},
        {"language that is no tag", "QXDefinitionLanguage", QStringLiteral("not a tag"),
         [](auto& s) { EXPECT_EQ(s.QXDefinitionLanguage().LanguageTag(), QStringLiteral("en-US")); }},
        {"OCR language as bool", "SelectedOCRLanguage", true,
         [](auto& s) { EXPECT_EQ(s.SelectedOCRLanguage()->LanguageTag(), QStringLiteral("en-US")); }},
        {"shortcut as text", "LookupKeyboardShortcut", QStringLiteral("Alt+Q"),
         [](auto& s) {
             // A shortcut of the wrong kind becomes an empty composite, not the Alt+Q default that
             // a missing key gives, and the text built from it is an empty pair of brackets. A
             // mistyped mouse hotkey differs again and reads as null.
             EXPECT_TRUE(s.LookupKeyboardShortcut()->IsEmpty());
             EXPECT_EQ(s.KeyboardShortcutReadableString(), QStringLiteral("()"));
         }},
        {"mouse hotkey as int", "LookupMouseHotkey", 2, [](auto& s) { EXPECT_EQ(s.LookupMouseHotkey(), nullptr); }},
        {"double as int: converted", "LookupContentWidth", 200, [](auto& s) { EXPECT_EQ(s.LookupContentWidth(), 300); }},
        {"double as text: parsed", "LookupContentZoomFactor", QStringLiteral("2.5"),
         [](auto& s) { EXPECT_EQ(s.LookupContentZoomFactor(), 2.5); }},
        {"double as bool: one", "LookupContentZoomFactor", true, [](auto& s) { EXPECT_EQ(s.LookupContentZoomFactor(), 1.0); }},
        {"double as text that is no number: default", "LookupContentMaxHeight", QStringLiteral("tall"),
         [](auto& s) { EXPECT_EQ(s.LookupContentMaxHeight(), 480); }},
        {"double as composite: default", "SavedWordsListPaneFraction", Composite({{kKey, 1}}),
         [](auto& s) { EXPECT_EQ(s.SavedWordsListPaneFraction(), 0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seed(QLatin1String(c.key), c.stored);
        c.check(*settings);
        EXPECT_TRUE(Stored(QLatin1String(c.key))) << "the mistyped value is left in place";
    }
}

// A write passes two separate checks: the cached value decides whether an event is raised, and the
// stored value decides whether the file is written.
TEST_F(SettingsTest, WritesAnnounceFirstThenStoreAndSkipEqualValues) {
    Seed(QStringLiteral("SaveWordsByDefault"), false);
    const int writes = fileSystem.writes;
    // Before the first read the cache is empty: the write is announced but the file already holds it.
    settings->SetSaveWordsByDefault(false);
    EXPECT_EQ(TakeEvents(), QStringList{QStringLiteral("SaveWordsByDefault")});
    EXPECT_EQ(fileSystem.writes, writes);
    // The previous call filled the cache with false, so this one stops at the first check.
    settings->SetSaveWordsByDefault(false);
    EXPECT_TRUE(TakeEvents().isEmpty());
    // Reading caches the default, false. The write that follows equals it and stays silent,
    // although the key was not stored.
    EXPECT_FALSE(settings->LexinookAutoplayAudio());
    settings->SetLexinookAutoplayAudio(false);
    EXPECT_TRUE(TakeEvents().isEmpty());

    std::optional<SettingValue> storedDuringEvent;
    // The handler reads the container directly, because the question is what storage holds at the
    // moment of the event, not what the controller returns.
    auto probe = settings->PropertyChanged().Subscribe(
        [&](const QString& name) { storedDuringEvent = container->TryGetValue(name); });
    settings->SetExportPath(QStringLiteral("/home/user/export.apkg"));
    EXPECT_FALSE(storedDuringEvent) << "handlers run before the value is stored";
    EXPECT_EQ(ValueAs<QString>(Stored(QStringLiteral("ExportPath"))), QStringLiteral("/home/user/export.apkg"));
    settings->SetStarRating(5);
    // The first write leaves 5 in storage. During the second event the handler still finds 5, and
    // 4 is there once the setter has returned.
    settings->SetStarRating(4);
    EXPECT_EQ(ValueAs<int32_t>(storedDuringEvent), 5) << "a handler sees the old stored value";
    EXPECT_EQ(ValueAs<int32_t>(Stored(QStringLiteral("StarRating"))), 4);
    // Two changes of the same key give two entries: events are not merged.
    EXPECT_EQ(TakeEvents(), (QStringList{QStringLiteral("ExportPath"), QStringLiteral("StarRating"), QStringLiteral("StarRating")}));
}

// A cached translation belongs to the old language. It has to be gone before handlers run, or a
// handler that looks it up again would show the old text.
TEST_F(SettingsTest, LanguageChangesEmptyTheSharedMemoryCacheBeforeTheEvent) {
    auto& cache = Platform::AppHandles::MemoryCache();
    // Three states are needed: an unset value means the handler did not run, and comparing with
    // false fails in that case too.
    std::optional<bool> cachedDuringEvent;
    auto probe = settings->PropertyChanged().Subscribe(
        [&](const QString&) { cachedDuringEvent = cache.Get<QString>(QStringLiteral("translation")).has_value(); });

    cache.Set(QStringLiteral("translation"), QStringLiteral("Hallo"), std::chrono::minutes(10));
    settings->SetQXDefinitionLanguage(Language(QStringLiteral("de-de")));
    EXPECT_EQ(cachedDuringEvent, false);
    // The tag was passed as de-de and is stored in its normalised spelling, de-DE.
    EXPECT_EQ(ValueAs<QString>(Stored(QStringLiteral("QXDefinitionLanguage"))), QStringLiteral("de-DE"));

    // The change above emptied the cache, so it is filled again to show that the next two calls
    // leave it alone.
    cache.Set(QStringLiteral("translation"), QStringLiteral("Hallo"), std::chrono::minutes(10));
    settings->SetQXDefinitionLanguage(Language(QStringLiteral("DE-DE")));  // same tag: no change
    settings->SetSelectedOCRLanguage(settings->SelectedOCRLanguage());
    EXPECT_TRUE(cache.Get<QString>(QStringLiteral("translation")));

    // Both setters have the same signature, so one loop can call them through member pointers. The
    // entry is put back on each pass because the setter before has removed it.
    for (auto set : {&SettingsController::SetSelectedTranslateToLanguage,
                     &SettingsController::SetSelectedLexinookTranslationLanguage}) {
        cache.Set(QStringLiteral("translation"), QStringLiteral("Hallo"), std::chrono::minutes(10));
        (settings.get()->*set)(Language(QStringLiteral("ja-JP")));
        EXPECT_FALSE(cache.Get<QString>(QStringLiteral("translation")));
    }
    // The two calls that set an equal language add no entry here.
    EXPECT_EQ(TakeEvents(), (QStringList{QStringLiteral("QXDefinitionLanguage"), QStringLiteral("SelectedTranslateToLanguage"),
                                         QStringLiteral("SelectedLexinookTranslationLanguage")}));
    // After a restart the language must come from the file, which shows that the new tag was
    // stored and not just cached.
    Restart();
    EXPECT_EQ(settings->SelectedTranslateToLanguage().LanguageTag(), QStringLiteral("ja-JP"));
}

// Values are placed in the container directly, as an existing settings file would hold them,
// because the setters write the new keys.
TEST_F(SettingsTest, LegacyKeysMoveToTheirNewKeysOnce) {
    // Old and new key are both present with different values, 0 and 1. The old one must win.
    container->SetValue(QStringLiteral("AppMode"), 0);
    container->SetValue(QStringLiteral("LexiwandMode"), 1);
    container->SetValue(QStringLiteral("DeeplHideTranslations"), true);
    container->SetValue(QStringLiteral("SelectedDeeplTranslateToLanguage"), QStringLiteral("fr-FR"));
    container->SetValue(QStringLiteral("MouseHotkey"),
                        Composite({{QStringLiteral("modifier"), QStringLiteral("0x11")}, {kButton, QStringLiteral("Button4")}}));
    Restart();

    EXPECT_EQ(settings->LexiwandMode(), 0) << "the migrated value wins over the new key";
    EXPECT_TRUE(settings->TranslatorHideTranslations());
    EXPECT_EQ(settings->SelectedTranslateToLanguage().LanguageTag(), QStringLiteral("fr-FR"));
    // The old format named the modifier as text: "0x11" becomes the number 2 under the new member
    // name, and the button is carried over as it is.
    EXPECT_EQ(*settings->LookupMouseHotkey(), *Composite({{kModifiers, 2}, {kButton, QStringLiteral("Button4")}}));
    EXPECT_TRUE(TakeEvents().isEmpty()) << "migration raises no event";
    for (const char* legacy : {"AppMode", "DeeplHideTranslations", "SelectedDeeplTranslateToLanguage", "MouseHotkey"})
        EXPECT_FALSE(Stored(QLatin1String(legacy))) << legacy;

    // The old keys are gone by now, so this start has to find the moved values under their new
    // keys.
    Restart();
    EXPECT_EQ(settings->LexiwandMode(), 0);
    EXPECT_EQ(*settings->LookupMouseHotkey(), *Composite({{kModifiers, 2}, {kButton, QStringLiteral("Button4")}}));

    Seed(QStringLiteral("AppMode"), QStringLiteral("0"));  // not an int32: left alone
    EXPECT_EQ(settings->LexiwandMode(), 0);
    EXPECT_TRUE(Stored(QStringLiteral("AppMode")));

    // Written before it was ever read: the legacy value must not come back at the next start.
    Seed(QStringLiteral("AppMode"), 0);
    settings->SetLexiwandMode(1);
    container->SetValue(QStringLiteral("MouseHotkey"), Composite({{kButton, QStringLiteral("Button4")}}));
    settings->SetLookupMouseHotkey(Composite({{kModifiers, 4}, {kButton, QStringLiteral("Button5")}}));
    // Had a setter left the old keys behind, this start would bring back mode 0 and Button4 in
    // place of mode 1 and Button5.
    Restart();
    EXPECT_EQ(settings->LexiwandMode(), 1);
    EXPECT_EQ(*settings->LookupMouseHotkey(), *Composite({{kModifiers, 4}, {kButton, QStringLiteral("Button5")}}));
    EXPECT_FALSE(Stored(QStringLiteral("AppMode")));
    EXPECT_FALSE(Stored(QStringLiteral("MouseHotkey")));
}

// Exercises the conversion by itself, without a container or a controller.
TEST(SettingsRules, LegacyMouseHotkeyConversion) {
    using Core::Settings::SettingsRules::MigrateLegacyMouseHotkey;
    const QString modifier = QStringLiteral("modifier");
    struct Case {
        const char* name;
        SettingValue legacy;
        int32_t modifiers;
        const char* button;
    };
    // The text "0x10" gives 4, "0x11" gives 2 and "0x12" gives 1; other text gives 0. The number
    // 16 equals 0x10 but is not text, so it gives 0 as well, and a button that is not text becomes
    // empty.
    const Case cases[] = {
        {"shift", Composite({{modifier, QStringLiteral("0x10")}, {kButton, QStringLiteral("MiddleButton")}}), 4, "MiddleButton"},
        {"control", Composite({{modifier, QStringLiteral("0x11")}, {kButton, QStringLiteral("Button4")}}), 2, "Button4"},
        {"alt", Composite({{modifier, QStringLiteral("0x12")}, {kButton, QStringLiteral("Button5")}}), 1, "Button5"},
        {"other key", Composite({{modifier, QStringLiteral("0x5B")}, {kButton, QStringLiteral("Button5")}}), 0, "Button5"},
        {"modifier missing", Composite({{kButton, QStringLiteral("RightButton")}}), 0, "RightButton"},
        {"modifier not text", Composite({{modifier, 16}, {kButton, 3}}), 0, ""},
        {"not a composite", SettingValue(5), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dereferenced without a null check because a composite is expected for every row, even
        // when the old value is the plain number 5.
        EXPECT_EQ(*MigrateLegacyMouseHotkey(c.legacy),
                  *Composite({{kModifiers, c.modifiers}, {kButton, QString::fromLatin1(c.button)}}));
    }
}

// The result is an entry of the language list, so the tag has the list's spelling and not the
// stored one.
TEST_F(SettingsTest, TheStoredOcrLanguageResolvesByTagThenShortCodeThenEnglish) {
    struct Case {
        const char* stored;
        const char* resolved;
    };
    // EN-gb matches a tag regardless of case. No tag equals zh, so the short code decides and
    // zh-CN comes out. For xx-YY neither step finds an entry and en-US is used.
    const Case cases[] = {
        {"EN-gb", "en-GB"}, {"sr-latn-rs", "sr-LATN-RS"}, {"zh", "zh-CN"}, {"ZH-tw", "zh-TW"},
        {"pt", "pt-PT"},    {"xx-YY", "en-US"},           {"", "en-US"}, {"la", "la"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Seed(QStringLiteral("SelectedOCRLanguage"), QString::fromLatin1(c.stored));
        EXPECT_EQ(settings->SelectedOCRLanguage()->LanguageTag(), QLatin1String(c.resolved));
    }

    const auto languages = OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages();
    // The position depends on the order of the list; inserting an entry before it breaks this
    // test.
    settings->SetSelectedOCRLanguage(languages[30]);  // hr-HR
    EXPECT_EQ(ValueAs<QString>(Stored(QStringLiteral("SelectedOCRLanguage"))), QStringLiteral("hr-HR"));
    settings->SetSelectedOCRLanguage(OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()[30]);
    EXPECT_EQ(TakeEvents(), QStringList{QStringLiteral("SelectedOCRLanguage")}) << "the same tag is no change";
    // Null is refused here, whereas the mouse hotkey setter takes null as a request to remove its
    // key.
    EXPECT_THROW(settings->SetSelectedOCRLanguage(nullptr), Platform::ArgumentError);

    // Drops the first entry, en-US. The list still has en-GB, so the last fallback needs the exact
    // tag en-US and does not settle for another English entry.
    OCR::Models::OcrLanguageList withoutEnglish = languages.mid(1);
    SettingsController noEnglish(*container, withoutEnglish);
    container->SetValue(QStringLiteral("SelectedOCRLanguage"), QStringLiteral("xx"));
    // Building the controller with such a list succeeds; the failure comes when the language is
    // read.
    EXPECT_THROW(noEnglish.SelectedOCRLanguage(), Platform::InvalidOperation);
}

TEST_F(SettingsTest, KeyboardShortcutAndItsReadableText) {
    // The bit 0x4000 beside Ctrl (2) does not show up in the text, which is the same as for plain
    // 2.
    Seed(QStringLiteral("LookupKeyboardShortcut"), Composite({{kModifiers, 0x4002}, {kKey, 81}}));
    EXPECT_EQ(settings->KeyboardShortcutReadableString(), QStringLiteral("(Ctrl+Q)"));

    // A new composite is a change even with the same members; the text did not change.
    settings->SetLookupKeyboardShortcut(Composite({{kModifiers, 0x4002}, {kKey, 81}}));
    EXPECT_EQ(TakeEvents(), QStringList{QStringLiteral("LookupKeyboardShortcut")});

    const CompositePtr ctrlShiftK = Composite({{kModifiers, 6}, {kKey, 75}});
    settings->SetLookupKeyboardShortcut(ctrlShiftK);
    // The shortcut is announced before its text. The text event comes in addition because (Ctrl+Q)
    // turns into (Shift+Ctrl+K).
    EXPECT_EQ(TakeEvents(), (QStringList{QStringLiteral("LookupKeyboardShortcut"), QStringLiteral("KeyboardShortcutReadableString")}));
    // Modifiers 6 is Shift (4) plus Ctrl (2), and the text names Shift first.
    EXPECT_EQ(settings->KeyboardShortcutReadableString(), QStringLiteral("(Shift+Ctrl+K)"));
    settings->SetLookupKeyboardShortcut(ctrlShiftK);
    EXPECT_TRUE(TakeEvents().isEmpty()) << "the same object is no change";

    Restart();
    // The composite was loaded from storage, so the members are compared; comparing pointers would
    // fail.
    EXPECT_EQ(*settings->LookupKeyboardShortcut(), *ctrlShiftK);
    EXPECT_EQ(settings->KeyboardShortcutReadableString(), QStringLiteral("(Shift+Ctrl+K)"));

    // An empty composite is a stored value, so the Alt+Q default does not apply.
    Seed(QStringLiteral("LookupKeyboardShortcut"), Composite({}));
    EXPECT_EQ(settings->KeyboardShortcutReadableString(), QStringLiteral("()"));
    // The text can also be set by itself. The brackets are added for the caller, and no shortcut
    // event is raised.
    settings->SetKeyboardShortcutReadableString(QStringLiteral("Win+F1"));
    EXPECT_EQ(settings->KeyboardShortcutReadableString(), QStringLiteral("(Win+F1)"));
    EXPECT_EQ(TakeEvents(), QStringList{QStringLiteral("KeyboardShortcutReadableString")});
}

TEST_F(SettingsTest, AnUnusableMouseHotkeyIsReadAgainUntilOneIsStored) {
    Seed(QStringLiteral("LookupMouseHotkey"), QStringLiteral("MiddleButton"));
    EXPECT_EQ(settings->LookupMouseHotkey(), nullptr);
    // Written past the controller and without a restart, so the next read can succeed just if the
    // earlier null was not cached.
    container->SetValue(QStringLiteral("LookupMouseHotkey"), Composite({{kModifiers, 4}, {kButton, QStringLiteral("MiddleButton")}}));
    ASSERT_NE(settings->LookupMouseHotkey(), nullptr);

    const CompositePtr shiftRight = Composite({{kModifiers, 4}, {kButton, QStringLiteral("RightButton")}});
    settings->SetLookupMouseHotkey(shiftRight);
    // Compares pointers: the getter hands back the very object that was set.
    EXPECT_EQ(settings->LookupMouseHotkey(), shiftRight);
    settings->SetLookupMouseHotkey(nullptr);  // removes the key: the default comes back
    EXPECT_FALSE(Stored(QStringLiteral("LookupMouseHotkey")));
    EXPECT_EQ(*settings->LookupMouseHotkey(), *Composite({{kModifiers, 0}, {kButton, QStringLiteral("")}}));
    // One event for setting and one for removing. The direct write to the container raised none.
    EXPECT_EQ(TakeEvents(), (QStringList{QStringLiteral("LookupMouseHotkey"), QStringLiteral("LookupMouseHotkey")}));
}

// Here settings are reached by container name and key through static functions that return an
// empty result when there is neither a stored value nor a default.
TEST_F(SettingsTest, NamedContainerAccessFallsBackToTheDefaults) {
    using Core::Settings::GlobalSettings;
    const QString app = GlobalSettings::ApplicationSettings();
    EXPECT_FALSE(GlobalSettings::LoadSettingFromContainerStorage(QString(), QStringLiteral("AnkiConnectPort")));
    EXPECT_FALSE(GlobalSettings::LoadSettingFromContainerStorage(app, QString()));
    EXPECT_FALSE(GlobalSettings::LoadSettingFromContainerStorage(app, QStringLiteral("ActiveDictionaryIds")));
    // Nothing in this test stores the port, so 8765 comes from the defaults. The dictionary key
    // above has no default and gives nothing.
    EXPECT_EQ(ValueAs<int32_t>(GlobalSettings::LoadSettingFromContainerStorage(app, QStringLiteral("AnkiConnectPort"))), 8765);

    GlobalSettings::SaveSettingToContainerStorage(app, QStringLiteral("ActiveDictionaryIds"), QStringLiteral("a,b"));
    // An empty key must be accepted without an exception, and so must the removal of a key that
    // was not stored further down.
    GlobalSettings::SaveSettingToContainerStorage(app, QString(), QStringLiteral("ignored"));
    EXPECT_EQ(ValueAs<QString>(GlobalSettings::LoadSettingFromContainerStorage(app, QStringLiteral("ActiveDictionaryIds"))),
              QStringLiteral("a,b"));
    GlobalSettings::RemoveSettingFromContainerStorage(app, QStringLiteral("ActiveDictionaryIds"));
    GlobalSettings::RemoveSettingFromContainerStorage(app, QStringLiteral("NeverStored"));
    EXPECT_FALSE(GlobalSettings::LoadSettingFromContainerStorage(app, QStringLiteral("ActiveDictionaryIds")));

    SettingsController& instance = SettingsController::Instance();
    EXPECT_EQ(&instance, &SettingsController::Instance());
    EXPECT_EQ(instance.AnkiConnectPort(), 8765);
}
