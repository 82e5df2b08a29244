// The first-run walk-through on the offscreen platform over a private settings file: the step
// navigation of the window, the mode and languages steps (a Japanese, Chinese or Korean language is
// never stored without its pack), the hotkey step with its warning and trigger caps, the sample
// sentences, the tray tip's placement and the mode previews' files.

#include "Components/Hotkeys/MouseHotkeyBox.h"
#include "Components/Hotkeys/MouseHotkeyViewModel.h"
#include "Core/Input/Hotkeys/KeyboardHotkey.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Core/Input/Hotkeys/MouseHotkey.h"
#include "Core/Settings/AppMode.h"
#include "Core/Settings/FakePackAnalyzer.h"
#include "Core/Settings/SettingsTestFixture.h"
#include "Core/Settings/Views/DownloadRow.h"
#include "Core/Settings/Views/ModePreviewPicture.h"
#include "Core/Settings/Views/OcrLanguagePicker.h"
#include "Core/Settings/Views/TranslateToLanguagePicker.h"
#include "Helpers/PackageHelper.h"
#include "Helpers/System/AppModeArt.h"
#include "Onboarding/Logic/OnboardingState.h"
#include "Onboarding/Logic/SampleTexts.h"
#include "Onboarding/Logic/TriggerDescription.h"
#include "Onboarding/Views/HotkeyStepPage.h"
#include "Onboarding/Views/LanguagesStepPage.h"
#include "Onboarding/Views/ModeStepPage.h"
#include "Onboarding/Views/TriggerKeysControl.h"
#include "Onboarding/Views/TryItStepPage.h"
#include "Onboarding/Windows/OnboardingWindow.h"
#include "Onboarding/Windows/TrayTipWindow.h"
#include "Platform/X11/IKeyboardState.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Onboarding;
using Core::Input::Hotkeys::KeyboardHotkey;
using Core::Input::Hotkeys::MouseButton;
using Core::Input::Hotkeys::MouseHotkey;
using Core::Settings::AppMode;
using Core::Settings::Views::OcrLanguagePicker;
using Onboarding::Windows::OnboardingWindow;
using Onboarding::Windows::TrayTipWindow;
using Testing::Composite;
using Testing::WaitUntil;

namespace {

// Keyboard state that reports each key as up, so the windows and pages under test see no key held,
// whatever is pressed on the machine that runs them.
class NoKeysHeld : public Platform::X11::IKeyboardState {
public:
    bool IsKeyDown(uint32_t) override { return false; }
};

// Fixture that gives each test a fresh first run: reset step memory, one fake analyzer and
// services wired to its own fields. The services hold raw pointers and lambdas into the fixture,
// so a window or page built from them must be gone before the fixture is.
class OnboardingTest : public Testing::SettingsTest {
protected:
    OnboardingTest() {
        // These three classes remember things for the length of a run (the saved step, the
        // one-time language seeding, the one-time mouse preset). Without the resets a test would
        // start from whatever the previous test in the same process left behind.
        Logic::OnboardingState::ResetForTests();
        Views::LanguagesStepPage::ResetForTests();
        Views::HotkeyStepPage::ResetForTests();
        // Japanese is the one language with an analyzer here. A test that needs its pack calls
        // Install() on the model of this fake.
        analyzers.emplace(QStringLiteral("ja"), std::make_unique<Testing::FakeAnalyzer>(QStringLiteral("sudachi")));
        QDir(Helpers::PackageHelper::LocalFolderPath()).removeRecursively();
    }
    // The downloader is set on the picker class, not on one picker, and the lambda a test installs
    // captures that test's locals by reference. Clearing it here keeps a later picker from calling
    // into a finished test.
    ~OnboardingTest() override { OcrLanguagePicker::SetPackDownloader({}); }

    // Builds a new set of services at each call, all over the same fixture fields. The lambdas
    // read sideButtons and systemTag when they are called, not when the set is built, so a test
    // sets these before it creates the page that asks for them.
    Windows::OnboardingServices Services() {
        Windows::OnboardingServices services;
        services.Settings = settings.get();
        services.OcrLanguages = OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages();
        // The key is a short code such as "ja", not a full tag such as "ja-JP". A code that is not
        // in the map yields null, and the map keeps ownership of what is handed out.
        services.AnalyzerFor = [this](const QString& code) -> Core::Segmentation::IWordAnalyzer* {
            auto found = analyzers.find(code);
            return found == analyzers.end() ? nullptr : found->second.get();
        };
        // Both the gap and the order matter to the tests: en-AU is absent, and en-GB stands before
        // en-US, so a search by primary subtag for an en-AU system stops at en-GB.
        services.TranslateToLanguages = {Platform::Language(QStringLiteral("de-DE")), Platform::Language(QStringLiteral("en-GB")),
                                         Platform::Language(QStringLiteral("en-US")), Platform::Language(QStringLiteral("ja-JP"))};
        services.Keyboard = &keys;
        // The startup entry is placed under the fixture's own directory, so turning start at logon
        // on or off does not touch the autostart folder of the user who runs the tests.
        services.Autostart = Helpers::StartupTask(dir.filePath(QStringLiteral("autostart/lexiwand.desktop")), QStringLiteral("/usr/bin/lexiwand"));
        services.HasSideButtons = [this] { return sideButtons; };
        services.SystemLanguageTag = [this] { return systemTag; };
        services.WarmUpOcr = [this] { ++warmUps; };
        return services;
    }
    // Casts the current page to the step the caller expects. A mismatch is recorded with EXPECT
    // because the ASSERT macros return without a value and so cannot be used in a function that
    // returns a pointer. The pointer is good only until the next step change, so callers fetch it
    // anew for each action.
    template <typename Page>
    Page* PageOf(OnboardingWindow& window) {
        auto* page = dynamic_cast<Page*>(window.CurrentPage());
        EXPECT_TRUE(page) << "the window shows another step";
        return page;
    }
    // Stores the available OCR language whose full tag equals the argument. A tag that matches
    // none leaves the setting as it was, without a failure, so a test has to pass a tag the helper
    // really offers.
    void SetOcr(const QString& tag) {
        for (const auto& language : OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages())
            if (language->LanguageTag() == tag) settings->SetSelectedOCRLanguage(language);
    }

    std::map<QString, std::unique_ptr<Testing::FakeAnalyzer>> analyzers;
    NoKeysHeld keys;
    // Off by default, so the hotkey step adds no mouse hotkey unless a test turns this on before
    // building the page.
    bool sideButtons = false;
    QString systemTag = QStringLiteral("en-US");
    int warmUps = 0;
};

}  // namespace

// Checks the step numbers without any window: which page a step shows, and which steps lie beside
// it.
TEST(OnboardingState, StepArithmetic) {
    using Logic::OnboardingPage;
    using Logic::OnboardingState;
    // The ends have no neighbour: step 1 has no previous and step 4 no next. Step 0 lies below the
    // range, yet it still maps to the mode page, and its next is 1, so moving on from it enters
    // the first real step.
    const struct {
        int step;
        OnboardingPage page;
        std::optional<int> next, previous;
    } cases[] = {
        {1, OnboardingPage::Mode, 2, std::nullopt},  {2, OnboardingPage::Languages, 3, 1}, {3, OnboardingPage::Hotkey, 4, 2},
        {4, OnboardingPage::TryIt, std::nullopt, 3}, {0, OnboardingPage::Mode, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(OnboardingState::PageTypeOf(c.step), c.page);
        EXPECT_EQ(OnboardingState::Next(c.step), c.next);
        EXPECT_EQ(OnboardingState::Previous(c.step), c.previous);
    }
}

// Walks the steps 1, 2, 1, 2, 3, 4, 3 with the real buttons. The walk stops on step 3 on purpose:
// it is neither the first nor the last step, so a new window that opens there can only have got it
// from the saved step.
TEST_F(OnboardingTest, StepsGoForwardAndBackAndAClosedWindowResumesWhereItWas) {
    auto* window = new OnboardingWindow(Services());
    // The window deletes itself on close, so it has to live on the heap, and the guard, which
    // turns null on deletion, is the way to see that happen without touching a dead pointer.
    QPointer<OnboardingWindow> guard = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    EXPECT_EQ(window->CurrentStep(), 1);
    EXPECT_TRUE(window->BackButton()->isHidden());
    EXPECT_EQ(window->StepCounter()->text(), QStringLiteral("Step 1 of 4"));
    EXPECT_EQ(window->StepProgress()->maximum(), 4);
    EXPECT_EQ(window->size(), OnboardingWindow::kSize);

    // Each page's own "next" moves on one step; the back button goes one back.
    const struct {
        const char* name;
        // Each action looks its page up when it runs, not when the table is built, because the
        // window shows another page after every move.
        std::function<void()> act;
        // The step expected after the action. Compared with the step before it, it also gives the
        // direction of the slide.
        int step;
    } walk[] = {
        {"mode: pop-up dictionary", [&] { PageOf<Views::ModeStepPage>(*window)->DictionaryButton()->click(); }, 2},
        {"languages: back", [&] { window->BackButton()->click(); }, 1},
        {"mode: screen translator", [&] { PageOf<Views::ModeStepPage>(*window)->TranslatorButton()->click(); }, 2},
        {"languages: next", [&] { PageOf<Views::LanguagesStepPage>(*window)->NextButton()->click(); }, 3},
        {"hotkey: next", [&] { PageOf<Views::HotkeyStepPage>(*window)->NextButton()->click(); }, 4},
        {"try it: back", [&] { window->BackButton()->click(); }, 3},
    };
    // Lets pending layout work finish first, since the geometry read next is the resting place
    // that each later page is measured against.
    QCoreApplication::processEvents();
    const QRect place = window->CurrentPage()->geometry();
    for (const auto& step : walk) {
        SCOPED_TRACE(step.name);
        const int before = window->CurrentStep();
        step.act();
        // The new page starts beside its place, from the right going forward and the left going
        // back, and ends in the place of the page before it, below the step counter.
        QWidget* page = window->CurrentPage();
        // Has to follow the action directly. Once the event loop runs, the slide moves the page
        // towards its place and its starting side can no longer be read.
        EXPECT_EQ(page->x() > place.x(), step.step > before) << page->x() << " vs " << place.x();
        // A running slide is a QPropertyAnimation child of the page, so the slide has ended when
        // no such child is left. Only then does the position check below hold.
        EXPECT_TRUE(WaitUntil([&] { return !page->findChild<QPropertyAnimation*>(); }, 2000)) << "the slide ends";
        EXPECT_EQ(page->pos(), place.topLeft());
        EXPECT_GT(page->y(), window->StepCounter()->geometry().bottom());
        EXPECT_EQ(window->CurrentStep(), step.step);
        EXPECT_EQ(window->StepProgress()->value(), step.step);
        EXPECT_EQ(window->BackButton()->isHidden(), step.step == 1);
        EXPECT_EQ(window->StepCounter()->text(), QStringLiteral("Step %1 of 4").arg(step.step));
    }
    // The walk picked the dictionary first and the translator on its second visit to the mode
    // step; the later pick replaces the earlier one.
    EXPECT_EQ(settings->LexiwandMode(), static_cast<int>(AppMode::ScreenTranslator));
    EXPECT_EQ(warmUps, 1) << "next on the languages step warms the OCR engine up";

    // The close box completes nothing; a new window of this run opens on the same step.
    window->close();
    // Deletion on close is deferred to the event loop, so the guard is still set right after
    // close() and the test has to wait.
    ASSERT_TRUE(WaitUntil([&] { return guard.isNull(); }));
    EXPECT_FALSE(settings->SkipOnboarding());
    // This window lives on the stack, so it must not get the delete-on-close attribute that the
    // first one had.
    OnboardingWindow again(Services());
    EXPECT_EQ(again.CurrentStep(), 3);
    EXPECT_TRUE(PageOf<Views::HotkeyStepPage>(again));
    // A new run starts over.
    Logic::OnboardingState::ResetForTests();
    EXPECT_EQ(OnboardingWindow(Services()).CurrentStep(), 1);
}

// Takes both ways out of the last step. They share everything except the flag given to the finish
// handler: true for skip, which asks for the settings to be opened, and false for finish.
TEST_F(OnboardingTest, SkipAndFinishCompleteOnboardingAndSayWhichEndItWas) {
    for (const bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skip" : "finish");
        // The skip round leaves this setting true, so it is put back before each round; otherwise
        // the check after the finish round would pass without finish doing anything.
        Seed(QStringLiteral("SkipOnboarding"), false);
        // Starts on step 4, where there is no next step, so GoNext() ends onboarding instead of
        // turning a page.
        Logic::OnboardingState::SetSavedStep(4);
        auto* window = new OnboardingWindow(Services());
        QPointer<OnboardingWindow> guard = window;
        window->setAttribute(Qt::WA_DeleteOnClose);
        // A list instead of a single flag, so that a handler called twice fails the comparison as
        // well as one called with the wrong value.
        std::vector<bool> ends;
        window->SetFinishHandler([&](bool openSettings) { ends.push_back(openSettings); });
        window->show();
        if (skip) window->SkipButton()->click();
        else window->GoNext();  // what the finish button of the last step does
        EXPECT_EQ(ends, std::vector<bool>{skip});
        EXPECT_TRUE(settings->SkipOnboarding());
        EXPECT_FALSE(Logic::OnboardingState::SavedStep()) << "completion forgets the step";
        ASSERT_TRUE(WaitUntil([&] { return guard.isNull(); })) << "the window closes";
    }
}

TEST_F(OnboardingTest, LanguagesStepStoresACjkLanguageOnlyWithItsPackAndOffersTheDefinitionLanguage) {
    // Set before the page is built, since the definitions card belongs to the dictionary mode.
    settings->SetLexiwandMode(static_cast<int>(AppMode::PopupDictionary));
    systemTag = QStringLiteral("en-AU");
    // The constructor seeds the native language from systemTag, so the tag above has to be in
    // place by now.
    Views::LanguagesStepPage page(Services(), nullptr);
    // en-AU is not offered: the first translator language of the same primary subtag is seeded.
    EXPECT_EQ(settings->SelectedTranslateToLanguage().LanguageTag(), QStringLiteral("en-GB"));
    // The checks ask isHidden() and not isVisible(): the page itself is never shown, so
    // isVisible() would be false for all its children, whatever the page decided.
    EXPECT_TRUE(page.DefinitionsCard()->isHidden()) << "English on screen, English native";

    // The step's picker is the settings page's: no pack, no Japanese.
    QComboBox* box = page.OcrPicker()->LanguagesComboBox();
    const int japanese = box->findText(QStringLiteral("Japanese"), Qt::MatchStartsWith);
    ASSERT_GE(japanese, 0);
    // The downloader below reads this by reference, so one lambda plays the failed download first
    // and the successful one later.
    bool packInstalls = false;
    OcrLanguagePicker::SetPackDownloader([&](QString, Platform::CancellationToken) -> Platform::Task<bool> {
        if (packInstalls) analyzers.at(QStringLiteral("ja"))->model.Install();
        co_return packInstalls;
    });
    box->setCurrentIndex(japanese);
    // The pick starts a download that ends through the event loop. Waiting for the progress to
    // stop makes sure the refusal is judged after the failed download and not before it.
    ASSERT_TRUE(WaitUntil([&] { return !page.OcrPicker()->Progress()->IsRunning(); }));
    EXPECT_NE(settings->SelectedOCRLanguage()->ShortCode(), QStringLiteral("ja"));
    EXPECT_TRUE(page.DefinitionsCard()->isHidden());
    packInstalls = true;
    // Setting a combo box to the index it already has emits no change. This second pick therefore
    // relies on the picker having moved the box off Japanese when the first download failed.
    box->setCurrentIndex(japanese);
    ASSERT_TRUE(WaitUntil([&] { return settings->SelectedOCRLanguage()->ShortCode() == QStringLiteral("ja"); }));

    // Japanese on screen, English native: native first, learning second; the system speaks
    // English, so the native entry is chosen.
    ASSERT_FALSE(page.DefinitionsCard()->isHidden());
    // An assertion that stops the test, because the lines below index both entries.
    ASSERT_EQ(page.DefinitionOptions().size(), 2u);
    EXPECT_TRUE(page.DefinitionOptions()[0].DisplayName.contains(QStringLiteral("English")));
    EXPECT_TRUE(page.DefinitionOptions()[1].DisplayName.contains(QStringLiteral("Japanese")));
    EXPECT_EQ(page.DefinitionsBox()->currentIndex(), 0);
    // The user's pick survives a refill.
    page.DefinitionsBox()->setCurrentIndex(1);
    // Changing the native language rebuilds the options: entry 0 turns from English to German,
    // while the chosen entry 1, Japanese, stays selected.
    settings->SetSelectedTranslateToLanguage(Platform::Language(QStringLiteral("de-DE")));
    EXPECT_EQ(page.DefinitionsBox()->currentIndex(), 1);
    EXPECT_TRUE(page.DefinitionOptions()[0].DisplayName.contains(QStringLiteral("German")));
    page.NextButton()->click();
    // Entry 1 means definitions in the language being learned. Next then stores three things that
    // belong together: ja-JP for definitions, translations hidden, and the native de-DE as the
    // language for translations.
    EXPECT_EQ(settings->QXDefinitionLanguage().LanguageTag(), QStringLiteral("ja-JP"));
    EXPECT_TRUE(settings->LexinookHideTranslations());
    EXPECT_EQ(settings->SelectedLexinookTranslationLanguage().LanguageTag(), QStringLiteral("de-DE"));

    // Native Japanese: same short code, no card.
    settings->SetSelectedTranslateToLanguage(Platform::Language(QStringLiteral("ja-JP")));
    EXPECT_TRUE(page.DefinitionsCard()->isHidden());
    // Screen translator: no card either; next takes the system language's preference.
    settings->SetSelectedTranslateToLanguage(Platform::Language(QStringLiteral("en-US")));
    // Japanese on screen with English as the native language is a pair that shows the card in
    // dictionary mode, so here the mode alone accounts for its absence.
    settings->SetLexiwandMode(static_cast<int>(AppMode::ScreenTranslator));
    Views::LanguagesStepPage translator(Services(), nullptr);
    EXPECT_TRUE(translator.DefinitionsCard()->isHidden());
    translator.NextButton()->click();
    // The system's en-AU and the native en-US share the subtag "en", so the native entry wins.
    // This overwrites the ja-JP and the hidden translations stored by the first page.
    EXPECT_EQ(settings->QXDefinitionLanguage().LanguageTag(), QStringLiteral("en-US"));
    EXPECT_FALSE(settings->LexinookHideTranslations());
}

// The mirror case of the test above: the system speaks the language on screen, so entry 1 is
// preselected instead of entry 0.
TEST_F(OnboardingTest, ASystemInTheLearningLanguagePreselectsDefinitionsInIt) {
    analyzers.at(QStringLiteral("ja"))->model.Install();
    SetOcr(QStringLiteral("ja-JP"));
    settings->SetSelectedTranslateToLanguage(Platform::Language(QStringLiteral("en-US")));
    systemTag = QStringLiteral("ja-JP");
    Views::LanguagesStepPage page(Services(), nullptr);
    EXPECT_EQ(settings->SelectedTranslateToLanguage().LanguageTag(), QStringLiteral("ja-JP")) << "seeded from the system";
    // The seeding made Japanese both the native and the on-screen language, which hides the card.
    // English has to be native again before the preselection can be checked.
    settings->SetSelectedTranslateToLanguage(Platform::Language(QStringLiteral("en-US")));
    ASSERT_FALSE(page.DefinitionsCard()->isHidden());
    EXPECT_EQ(page.DefinitionsBox()->currentIndex(), 1);
    // Seeding happens once a run: the user's native language stays on the next visit.
    Views::LanguagesStepPage again(Services(), nullptr);
    // The system tag is still ja-JP, so a second seeding would show up here as ja-JP.
    EXPECT_EQ(settings->SelectedTranslateToLanguage().LanguageTag(), QStringLiteral("en-US"));
}

TEST_F(OnboardingTest, HotkeyStepWarnsAboutDesktopShortcutsAndShowsTheTriggers) {
    using Core::Input::Hotkeys::VirtualKeyModifiers::Control;
    using Core::Input::Hotkeys::VirtualKeyModifiers::Menu;
    using Core::Input::Hotkeys::VirtualKeyModifiers::Shift;
    using Core::Input::Hotkeys::VirtualKeyModifiers::Windows;
    // Has to come before the page, whose constructor asks for side buttons and writes the preset.
    sideButtons = true;
    Views::HotkeyStepPage page(Services(), nullptr);
    // A mouse with side buttons and no mouse hotkey gets the second side button, once.
    EXPECT_EQ(MouseHotkey::FromComposite(settings->LookupMouseHotkey()), (MouseHotkey{0, MouseButton::Button5}));
    EXPECT_EQ(page.Title()->text(), QStringLiteral("How do you want to look up a word?"));

    // The keys are virtual-key codes, with letters as their capitals. The pair decides, not the
    // key: Tab warns with Alt but not with Ctrl, Esc with Alt or Ctrl but not with Shift, and the
    // Windows key warns even with a plain letter.
    const struct {
        const char* name;
        int32_t modifiers, key;
        bool warns;
    } shortcuts[] = {
        {"Alt+Q", Menu, 'Q', false},     {"Alt+Tab", Menu, 0x09, true},  {"Alt+Esc", Menu, 0x1B, true},
        {"Alt+Space", Menu, 0x20, true}, {"Alt+F4", Menu, 0x73, true},   {"Ctrl+Esc", Control, 0x1B, true},
        {"Win+A", Windows, 'A', true},   {"Ctrl+Tab", Control, 0x09, false}, {"Shift+Esc", Shift, 0x1B, false},
    };
    for (const auto& c : shortcuts) {
        SCOPED_TRACE(c.name);
        // Written straight to the settings and not through the step's own box, so this also checks
        // that the page follows a change made elsewhere.
        settings->SetLookupKeyboardShortcut(KeyboardHotkey{c.modifiers, c.key}.ToComposite());
        QCoreApplication::processEvents();
        EXPECT_EQ(!page.ConflictWarning()->isHidden(), c.warns);
    }

    // Both triggers: two caps and the separator; the try-it text joins them with "or".
    settings->SetLookupKeyboardShortcut(KeyboardHotkey{Menu, 'Q'}.ToComposite());
    QCoreApplication::processEvents();
    EXPECT_EQ(page.Triggers()->KeyboardCap()->text(), QStringLiteral("Alt + Q"));
    EXPECT_FALSE(page.Triggers()->Separator()->isHidden());
    EXPECT_EQ(page.Triggers()->MouseText()->text(), MouseHotkey::ButtonName(MouseButton::Button5));
    EXPECT_FALSE(page.Triggers()->MouseCap()->isHidden());
    EXPECT_EQ(Logic::TriggerDescription::TriggerText(*settings),
              QStringLiteral("Alt + Q or ") + MouseHotkey::ButtonName(MouseButton::Button5));

    // The step's mouse box is the settings page's: a plain left click is refused.
    ASSERT_TRUE(page.MouseBox());
    auto& mouse = page.MouseBox()->ViewModel();
    // Presses count only while the box is capturing. The refused click must also leave the stored
    // Button5 alone instead of clearing it.
    mouse.SetIsCapturing(true);
    mouse.Press(MouseButton::LeftButton);
    mouse.Release(MouseButton::LeftButton);
    EXPECT_EQ(MouseHotkey::FromComposite(settings->LookupMouseHotkey()).Button, MouseButton::Button5);

    // Only a keyboard shortcut: one cap, no separator. Neither: nothing, IsEmpty.
    settings->SetLookupMouseHotkey(MouseHotkey{}.ToComposite());
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.Triggers()->MouseCap()->isHidden());
    EXPECT_TRUE(page.Triggers()->Separator()->isHidden());
    EXPECT_EQ(Logic::TriggerDescription::TriggerText(*settings), QStringLiteral("Alt + Q"));
    // The key is fine, as 81 is 'Q'; the modifiers given as text make the whole shortcut
    // unreadable. With the mouse hotkey cleared above, no trigger is left to show.
    settings->SetLookupKeyboardShortcut(Composite({{QStringLiteral("modifiers"), QStringLiteral("Alt")}, {QStringLiteral("key"), 81}}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.Triggers()->IsEmpty()) << "a malformed shortcut has no text";
    EXPECT_EQ(Logic::TriggerDescription::Keyboard(*settings), QString());

    // The preset ran in this run already: a cleared button is not put back.
    Views::HotkeyStepPage again(Services(), nullptr);
    // sideButtons is still true and the hotkey is empty, which are the very conditions of the
    // preset, so only the memory of the first page holds it back.
    EXPECT_TRUE(MouseHotkey::FromComposite(settings->LookupMouseHotkey()).IsEmpty());
}

TEST(SampleTexts, PicksTheSentenceOfTheLanguageOrItsNearestRelative) {
    using Logic::SampleTexts;
    const QString english = SampleTexts::ForLanguage(QStringLiteral("en-US"));
    // Regions fall back to their language (fr-CA and fr-BE give one French text), an unknown tag
    // falls back to English, case does not matter ("SR-cyrl-rs"), and a tag without a region works
    // ("la").
    const struct {
        const char* tag;
        const char* startsWith;
        bool rightToLeft;
    } cases[] = {
        {"fr-CA", "Bonjour.", false},       {"fr-BE", "Bonjour.", false},  {"ar-SA", "صباح", true},
        {"ja-JP", "おはよう", false},       {"zh-TW", "早安", false},       {"xx-YY", "Morning.", false},
        {"SR-cyrl-rs", "Добро јутро", false}, {"la", "Salve!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // The expected beginnings hold non-Latin letters and are decoded as UTF-8, while the tags
        // are plain ASCII.
        EXPECT_TRUE(SampleTexts::ForLanguage(QString::fromLatin1(c.tag)).startsWith(QString::fromUtf8(c.startsWith)));
        EXPECT_EQ(SampleTexts::IsRightToLeft(QString::fromLatin1(c.tag)), c.rightToLeft);
    }
    EXPECT_TRUE(english.startsWith(QStringLiteral("Morning.")));
    // Chinese needs the region, not just the language: zh-CN gets the simplified font and zh-HK
    // the traditional one.
    EXPECT_EQ(SampleTexts::FontFamilyFor(QStringLiteral("zh-CN")), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(SampleTexts::FontFamilyFor(QStringLiteral("zh-HK")), QStringLiteral("Noto Sans CJK TC"));
    EXPECT_EQ(SampleTexts::FontFamilyFor(QStringLiteral("ko-KR")), QStringLiteral("Noto Sans CJK KR"));
}

TEST(TrayTipWindow, PointsAtTheIconOrSaysWhereToLook) {
    // The work area ends 24 pixels above the bottom of the screen. That strip is the panel, and
    // the icons at y 1058 lie in it.
    const QRect area(0, 0, 1920, 1056), screen(0, 0, 1920, 1080);
    const struct {
        const char* name;
        QRect icon;
        double scale;
        // Distance from the right edge of the area to the icon's centre, divided by the scale:
        // 1920 - (1800 + 10) = 110. The result is held between 0 and the area's width: an icon at
        // 2000 would give -90 and yields 0, one at -400 would give 2310 and yields 1920.
        double margin;
    } margins[] = {
        {"icon at 1800, 20 wide", QRect(1800, 1058, 20, 20), 1.0, 110.0},
        {"icon right of the area", QRect(2000, 1058, 20, 20), 1.0, 0.0},
        {"icon far left", QRect(-400, 1058, 20, 20), 1.0, 1920.0},
        {"scale 1.5", QRect(1800, 1058, 20, 20), 1.5, 110.0 / 1.5},
    };
    for (const auto& c : margins) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(TrayTipWindow::AnchorRightMargin(area, c.icon, c.scale), c.margin);
    }

    // A bottom panel: the tip stands above the icon with its arrow at the icon's centre.
    const QRect icon(1800, 1058, 20, 20);
    const auto above = TrayTipWindow::Place(icon, screen, area, QSize(340, 120));
    EXPECT_TRUE(above.PointsAtIcon);
    EXPECT_FALSE(above.Below);
    // Left edge plus half the width, 1800 + 10. QRect::center() would give 1809, because QRect
    // counts its last pixel as inside.
    EXPECT_EQ(above.Arrow.x(), 1810);
    EXPECT_LE(above.Tip.bottom(), icon.top());
    EXPECT_TRUE(area.contains(above.Tip));
    // A top panel: below it.
    const auto below = TrayTipWindow::Place(QRect(1800, 2, 20, 20), screen, QRect(0, 24, 1920, 1056), QSize(340, 120));
    EXPECT_TRUE(below.Below);
    // The icon covers the rows 2 to 21, so 22 is the first row free below it.
    EXPECT_GE(below.Tip.top(), 22);
    // No geometry: the corner nearest the panel, and the text says so.
    const auto corner = TrayTipWindow::Place(QRect(), screen, QRect(0, 24, 1920, 1056), QSize(340, 120));
    EXPECT_FALSE(corner.PointsAtIcon);
    EXPECT_TRUE(corner.Below);
    // A 340 wide tip flush with the right edge starts at 1920 - 340 = 1580, so the bound of 1500
    // proves the right-hand corner and leaves room for a margin.
    EXPECT_GT(corner.Tip.left(), 1500);
    // Braces are needed here: with parentheses the line would declare a function instead of a
    // window.
    TrayTipWindow tip{QRect()};
    EXPECT_TRUE(tip.Text()->text().contains(QStringLiteral("did not say where the icon is")));
    TrayTipWindow pointing{icon};
    EXPECT_FALSE(pointing.Text()->text().contains(QStringLiteral("did not say where the icon is")));
}

// Checks the language part of the preview names, then that each mode has a preview file on disk
// that its picture widget can show.
TEST(AppModeArt, FallsBackToTheModesStillPicture) {
    using Helpers::System::AppModeArt;
    // Named for each language: ru, zh, en, and en for no language.
    const struct {
        // Only the first subtag counts, so zh-Hant-TW gives "zh". An empty list is a valid input
        // and gives "en".
        QStringList languages;
        const char* suffix;
    } cases[] = {{{QStringLiteral("ru-RU")}, "ru"}, {{QStringLiteral("zh-Hant-TW")}, "zh"}, {{QStringLiteral("en-GB")}, "en"}, {{}, "en"}};
    for (const auto& c : cases) EXPECT_EQ(AppModeArt::LanguageSuffix(c.languages), QLatin1String(c.suffix));
    for (const bool dictionary : {true, false}) {
        SCOPED_TRACE(dictionary);
        const QString file = AppModeArt::PreviewFile(dictionary);
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        Core::Settings::Views::ModePreviewPicture picture(dictionary, QSize(340, 272));
        // Either kind of file is accepted. An animation has to be reported as animated, while a
        // still picture has to end up as a loaded pixmap, since an unreadable file would leave it
        // null.
        if (file.endsWith(QLatin1String(".gif"))) EXPECT_TRUE(picture.IsAnimated());
        else EXPECT_FALSE(picture.pixmap().isNull()) << "the still picture is drawn";
    }
}
