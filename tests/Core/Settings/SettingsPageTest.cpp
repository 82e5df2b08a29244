// The settings page and its controls on the offscreen platform, over a private settings file:
// every control writes its key at once and follows a change made elsewhere; the OCR picker never
// stores a Japanese, Chinese or Korean choice whose pack it could not get; the mode panels, the
// autostart switch, the storage section, the engine's delete button and the rating.
#include "Core/Settings/FakePackAnalyzer.h"
#include "Core/Settings/SettingsTestFixture.h"
#include "Core/Settings/Views/AnimatedPanelSwitcher.h"
#include "Core/Settings/Views/AppModeSwitcher.h"
#include "Core/Settings/Views/AutostartToggle.h"
#include "Core/Settings/Views/DownloadRow.h"
#include "Core/Settings/Views/Expander.h"
#include "Core/Settings/Views/RatingControl.h"
#include "Core/Settings/Views/SettingsView.h"
#include "Core/Settings/Views/StorageUsageView.h"
#include "Core/Settings/Views/TranslateToLanguagePicker.h"
#include "Core/Settings/Views/TranslationEngineSection.h"
#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"
#include "Utils/TranslateGemma/TranslateGemmaService.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStandardItemModel>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QFrame>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Core::Settings::Views;
using Lexiwand::Testing::FakeAnalyzer;
using Lexiwand::Testing::WaitUntil;

namespace {

// Hidden boxes are skipped, because a closed box can stay among the top-level widgets until it is
// deleted. Returns null when no box is showing.
QMessageBox* OpenBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

// Waits for the dialog host's box and clicks its button named `name`.
bool AnswerBox(const char* name) {
    // The box opens from asynchronous code, so it may not exist yet when a test gets here. False
    // means that none appeared in time.
    if (!WaitUntil([] { return OpenBox() != nullptr; })) return false;
    auto* button = OpenBox()->findChild<QPushButton*>(QString::fromLatin1(name));
    // With an unknown button name the box stays open, and false makes the calling test fail.
    if (!button) return false;
    button->click();
    // Waiting until the box is gone keeps the next call from finding and answering this one again.
    return WaitUntil([] { return OpenBox() == nullptr; });
}

// Adds fake analyzers for Japanese and Korean to the settings fixture and builds the services a
// page needs, with the paths they take placed in the test's own folder.
class SettingsPageTest : public Testing::SettingsTest {
protected:
    SettingsPageTest() {
        analyzers.emplace(QStringLiteral("ja"), std::make_unique<FakeAnalyzer>(QStringLiteral("sudachi")));
        analyzers.emplace(QStringLiteral("ko"), std::make_unique<FakeAnalyzer>(QStringLiteral("kiwi")));
        // Removes what an earlier test may have left in the application's local folder, so each
        // test starts without downloaded data.
        QDir(Helpers::PackageHelper::LocalFolderPath()).removeRecursively();
    }
    // The downloader is shared by the whole class, and tests install lambdas that refer to their
    // local variables. Resetting it keeps a later test from calling into a finished one.
    ~SettingsPageTest() override { OcrLanguagePicker::SetPackDownloader({}); }

    OcrLanguagePicker::AnalyzerLookup Lookup() {
        // Returns a pointer that stays owned by the map, or null for other codes. Null is how a
        // picker learns that a language has no pack.
        return [this](const QString& code) -> Core::Segmentation::IWordAnalyzer* {
            auto found = analyzers.find(code);
            return found == analyzers.end() ? nullptr : found->second.get();
        };
    }
    // Makes a new set per call, so a test can adjust its copy before it builds the page.
    SettingsViewServices Services() {
        SettingsViewServices services;
        services.Settings = settings.get();
        services.OcrLanguages = OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages();
        services.AnalyzerFor = Lookup();
        // Tests refer to these by row: de-DE is 0, en-US is 1 and fr-FR is 2.
        services.TranslateToLanguages = {Platform::Language(QStringLiteral("de-DE")), Platform::Language(QStringLiteral("en-US")),
                                         Platform::Language(QStringLiteral("fr-FR"))};
        // The entry path lies in the test folder, so clicking the switch does not touch the real
        // autostart folder of the user running the tests.
        services.Autostart = Helpers::StartupTask(dir.filePath(QStringLiteral("autostart/lexiwand.desktop")), QStringLiteral("/usr/bin/lexiwand"));
        services.Storage = {dir.filePath(QStringLiteral("local")), dir.filePath(QStringLiteral("temp")), dir.filePath(QStringLiteral("installed"))};
        return services;
    }
    // Matches the beginning of the row text, so a row is still found when something follows the
    // language name. Gives -1 when there is no such row.
    static int RowOf(QComboBox* box, const QString& text) { return box->findText(text, Qt::MatchStartsWith); }
    // An empty result stands for a missing key as well as for a value that is not text; tests use
    // it to show that nothing was stored.
    QString StoredOcr() const {
        const auto value = Stored(QStringLiteral("SelectedOCRLanguage"));
        return value ? Platform::ValueAs<QString>(*value).value_or(QString()) : QString();
    }

    // The pickers hold plain pointers to these. As fixture members they outlive the pages, which
    // are local to the test bodies.
    std::map<QString, std::unique_ptr<FakeAnalyzer>> analyzers;
};

TEST_F(SettingsPageTest, EachSwitchWritesItsKeyAtOnceAndFollowsOutsideChanges) {
    SettingsView page(Services());
    const struct {
        const char* name;
        QCheckBox* box;
        QString key;
        std::function<bool()> read;
        // Goes through the controller and not the check box, standing in for another part of the
        // program that changes the setting.
        std::function<void(bool)> writeElsewhere;
    } cases[] = {
        {"save words", page.SaveWordsSwitch(), QStringLiteral("SaveWordsByDefault"), [&] { return settings->SaveWordsByDefault(); },
         [&](bool on) { settings->SetSaveWordsByDefault(on); }},
        {"gamepad navigation", page.GamepadNavigationSwitch(), QStringLiteral("GamepadOverlayNavigation"),
         [&] { return settings->GamepadOverlayNavigation(); }, [&](bool on) { settings->SetGamepadOverlayNavigation(on); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the current value lets the same steps work for a switch that is on or off
        // by default.
        const bool before = c.read();
        EXPECT_EQ(c.box->isChecked(), before);
        c.box->setChecked(!before);
        EXPECT_EQ(c.read(), !before);
        // Checks the container as well, because the getter above could be answering from the
        // cache.
        EXPECT_EQ(Stored(c.key), Platform::SettingValue(!before));
        c.writeElsewhere(before);
        // The change was made on the UI thread, so the switch must have followed by the time the
        // setter returns, without a wait.
        EXPECT_EQ(c.box->isChecked(), before);
        // Written on a plain thread and on a pool thread: the switch follows on the UI thread.
        std::thread([&] { c.writeElsewhere(!before); }).join();
        EXPECT_TRUE(WaitUntil([&] { return c.box->isChecked() == !before; }));
        // The lambda refers to variables of this loop pass, so the pass must not end before the
        // pool has finished with them.
        QThreadPool::globalInstance()->start([&] { c.writeElsewhere(before); });
        EXPECT_TRUE(WaitUntil([&] { return c.box->isChecked() == before; }));
        // The switch follows before the setter has stored the value: let it finish.
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(SettingsPageTest, LanguagePickersStoreAtOnceAndFollowOutsideChanges) {
    SettingsView page(Services());
    QComboBox* translateTo = page.TranslateToPicker()->LanguagesComboBox();
    // Nothing is stored yet, so the row is that of the default language.
    EXPECT_EQ(translateTo->currentIndex(), 1);  // en-US
    translateTo->setCurrentIndex(2);
    EXPECT_EQ(settings->SelectedTranslateToLanguage().LanguageTag(), QStringLiteral("fr-FR"));
    settings->SetSelectedTranslateToLanguage(Platform::Language(QStringLiteral("de-DE")));
    EXPECT_EQ(translateTo->currentIndex(), 0);
    // A language the translator does not offer: no selection, the setting untouched.
    settings->SetSelectedTranslateToLanguage(Platform::Language(QStringLiteral("sw")));
    EXPECT_EQ(translateTo->currentIndex(), -1);
    EXPECT_EQ(settings->SelectedTranslateToLanguage().LanguageTag(), QStringLiteral("sw"));

    // A language without an analyzer is stored at once and has no pack buttons.
    QComboBox* ocr = page.OcrPicker()->LanguagesComboBox();
    // The expected text comes from the same naming function as the rows, so the test does not
    // spell out the displayed name.
    const QString french = PlainNameOf(*std::make_shared<OCR::Models::OcrLanguage>(QStringLiteral("fr-FR"), QStringLiteral("fr")));
    ocr->setCurrentIndex(RowOf(ocr, french));
    EXPECT_EQ(StoredOcr(), QStringLiteral("fr-FR"));
    EXPECT_TRUE(page.OcrPicker()->DownloadButton()->isHidden());
    EXPECT_TRUE(page.OcrPicker()->DeleteButton()->isHidden());
    // Takes the object from the offered list, then changes the setting behind the picker's back.
    for (const auto& language : OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages())
        if (language->LanguageTag() == QLatin1String("en-US")) settings->SetSelectedOCRLanguage(language);
    EXPECT_EQ(ocr->currentIndex(), page.OcrPicker()->RowFor(settings->SelectedOCRLanguage()));
}

// A language whose installed model cannot read it is shown as not recognised, cannot be chosen (its
// pack is not even asked for), and a stored one from before stays shown as it is.
TEST_F(SettingsPageTest, ALanguageItsModelCannotReadIsShownButNeverStored) {
    SettingsViewServices services = Services();
    // Korean is included although it has an analyzer with a pack: this check must stop the choice
    // before the pack is asked for.
    services.OcrLanguageRecognised = [](const OCR::Models::OcrLanguage& language) {
        return language.ShortCode() != QLatin1String("de") && language.ShortCode() != QLatin1String("ko");
    };
    QStringList asked;
    // Records each request and reports failure, so a request made by mistake is noticed and stores
    // nothing.
    OcrLanguagePicker::SetPackDownloader([&](QString tag, Platform::CancellationToken) -> Platform::Task<bool> {
        asked << tag;
        co_return false;
    });
    SettingsView page(std::move(services));
    OcrLanguagePicker* picker = page.OcrPicker();
    QComboBox* box = picker->LanguagesComboBox();
    // Whether a single row is enabled can be asked of the item model, not of the combo box.
    const auto* items = qobject_cast<QStandardItemModel*>(box->model());
    ASSERT_NE(items, nullptr);
    const int english = box->currentIndex();
    const QString germanName = PlainNameOf(*std::make_shared<OCR::Models::OcrLanguage>(QStringLiteral("de-DE"), QStringLiteral("de")));
    const int german = RowOf(box, germanName);
    const int korean = RowOf(box, QStringLiteral("Korean"));
    const int french = RowOf(box, PlainNameOf(*std::make_shared<OCR::Models::OcrLanguage>(QStringLiteral("fr-FR"), QStringLiteral("fr"))));
    ASSERT_GE(german, 0);
    ASSERT_GE(korean, 0);
    // The name comes first and the remark after it, which is why the row could be found by its
    // name alone.
    EXPECT_EQ(box->itemText(german), germanName + QStringLiteral(" (not recognised)"));
    EXPECT_FALSE(items->item(german)->isEnabled());
    EXPECT_FALSE(picker->IsRecognised(korean));
    EXPECT_TRUE(items->item(french)->isEnabled());
    EXPECT_EQ(box->itemText(french).contains(QStringLiteral("not recognised")), false);

    for (const int row : {german, korean}) {
        SCOPED_TRACE(box->itemText(row).toStdString());
        // Setting the index from code also selects a disabled row, so the picker itself has to
        // turn the choice down and go back.
        box->setCurrentIndex(row);
        // Empty rather than en-US: the English row shown is the default, and refusing a choice
        // must not write it.
        EXPECT_EQ(StoredOcr(), QString());
        EXPECT_EQ(box->currentIndex(), english);
    }
    EXPECT_TRUE(asked.isEmpty()) << "no pack for a language that cannot be read";

    // Stored before this model was installed: shown, not replaced.
    for (const auto& language : OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages())
        if (language->LanguageTag() == QLatin1String("de-DE")) settings->SetSelectedOCRLanguage(language);
    // A change from outside may select a row that the user cannot pick. The picker shows the
    // setting as it is.
    EXPECT_EQ(box->currentIndex(), german);
    EXPECT_EQ(StoredOcr(), QStringLiteral("de-DE"));
    // Leaving such a row for a usable language works as normal.
    box->setCurrentIndex(french);
    EXPECT_EQ(StoredOcr(), QStringLiteral("fr-FR"));
}

// The two pickers do not know each other; what they share is the settings controller, and its
// events keep them in step.
TEST_F(SettingsPageTest, TwoPickersStayInStepAndMatchByShortCode) {
    const auto languages = OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages();
    OcrLanguagePicker settingsPage(*settings, languages, Lookup());
    OcrLanguagePicker onboarding(*settings, languages, Lookup());
    const QString german = PlainNameOf(*std::make_shared<OCR::Models::OcrLanguage>(QStringLiteral("de-DE"), QStringLiteral("de")));
    settingsPage.LanguagesComboBox()->setCurrentIndex(RowOf(settingsPage.LanguagesComboBox(), german));
    // The row was found by display name, so just the language part of the tag is checked and not
    // the region.
    EXPECT_EQ(StoredOcr().left(2), QStringLiteral("de"));
    EXPECT_EQ(onboarding.LanguagesComboBox()->currentIndex(), settingsPage.LanguagesComboBox()->currentIndex());
    // A tag no entry has: the first entry with its short code.
    const struct {
        const char* tag;
        const char* shortCode;
        bool found;
    } cases[] = {{"de-AT", "de", true}, {"fr-CA", "fr", true}, {"tlh", "tlh", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // For de-AT no entry has the tag, so the short code de decides. For tlh neither matches,
        // and the row is -1.
        const int row = onboarding.RowFor(std::make_shared<OCR::Models::OcrLanguage>(QString::fromLatin1(c.tag), QString::fromLatin1(c.shortCode)));
        EXPECT_EQ(row >= 0, c.found);
        if (row >= 0) EXPECT_EQ(onboarding.LanguagesComboBox()->itemText(row), PlainNameOf(*std::make_shared<OCR::Models::OcrLanguage>(QString::fromLatin1(c.tag), QString::fromLatin1(c.shortCode))));
    }
}

// Walks through the ways a pack request can end. In every case but success the stored language and
// the visible row must be those from before the choice.
TEST_F(SettingsPageTest, AJapaneseChoiceIsStoredOnlyWithItsPack) {
    SettingsView page(Services());
    OcrLanguagePicker* picker = page.OcrPicker();
    QComboBox* box = picker->LanguagesComboBox();
    const int english = box->currentIndex();
    const int japanese = RowOf(box, QStringLiteral("Japanese"));
    ASSERT_GE(japanese, 0);
    // A reference to the same analyzer the picker gets, so the test can install its model and look
    // at its state afterwards.
    FakeAnalyzer& analyzer = *analyzers.at(QStringLiteral("ja"));

    // Without the download dialog the pack is fetched in place; with no file server configured the
    // failure is shown and nothing is stored.
    box->setCurrentIndex(japanese);
    EXPECT_TRUE(AnswerBox("CloseButton"));
    // The progress display stops when the request is over, so the checks below see the final
    // state.
    ASSERT_TRUE(WaitUntil([&] { return !picker->Progress()->IsRunning(); }));
    EXPECT_EQ(StoredOcr(), QString());
    EXPECT_EQ(box->currentIndex(), english);

    // A refusal, a cancellation and an exception reach the picker in different ways, so each has
    // its own value.
    enum class Pack { Fails, Cancelled, Throws, Succeeds };
    const struct {
        const char* name;
        Pack pack;
        bool stored;
    } cases[] = {{"download fails", Pack::Fails, false},
                 {"user cancels", Pack::Cancelled, false},
                 {"download throws", Pack::Throws, false},
                 {"download succeeds", Pack::Succeeds, true}};
    // Success has to come last: it installs the model, and the rows before it need a pack that is
    // still missing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        // The list of requested tags is captured by reference and lives for one pass. The wait for
        // the progress display further down makes sure the request has ended before the list goes
        // away.
        OcrLanguagePicker::SetPackDownloader([&, pack = c.pack](QString tag, Platform::CancellationToken token) -> Platform::Task<bool> {
            asked << tag;
            // Clicking the button during the download cancels the token, and the next line then
            // throws as a real download would when it notices.
            if (pack == Pack::Cancelled) {
                picker->Progress()->CancelButton()->click();
                token.ThrowIfCancellationRequested();
            }
            if (pack == Pack::Throws) throw Platform::IoError(QStringLiteral("disk full"));
            // The model has to be present before success is reported, because the delete button
            // checked later depends on an installed pack.
            if (pack == Pack::Succeeds) analyzer.model.Install();
            co_return pack == Pack::Succeeds;
        });
        box->setCurrentIndex(japanese);
        // The exception brings up a box that must be answered; a plain failure and a cancellation
        // are not expected to show one.
        if (c.pack == Pack::Throws) EXPECT_TRUE(AnswerBox("CloseButton")) << "the failure is shown";
        ASSERT_TRUE(WaitUntil([&] { return !picker->Progress()->IsRunning(); }));
        // One request, made with the full tag and not the short code.
        EXPECT_EQ(asked, QStringList{QStringLiteral("ja-JP")});
        EXPECT_EQ(StoredOcr() == QStringLiteral("ja-JP"), c.stored);
        EXPECT_EQ(box->currentIndex(), c.stored ? japanese : english);
        // The picker must be usable again, however the request ended.
        EXPECT_TRUE(box->isEnabled());
    }
    // Installed now: the delete button shows, and deleting falls back to en-US.
    EXPECT_FALSE(picker->DeleteButton()->isHidden());
    EXPECT_TRUE(picker->DownloadButton()->isHidden());
    picker->DeleteButton()->click();
    ASSERT_TRUE(AnswerBox("PrimaryButton"));
    // Deletion goes on after the box has closed, so the fallback language is waited for instead of
    // being checked at once.
    ASSERT_TRUE(WaitUntil([&] { return StoredOcr() == QStringLiteral("en-US"); }));
    // The analyzer must let go of its model exactly once when the pack is deleted.
    EXPECT_EQ(analyzer.unloads, 1);
    EXPECT_FALSE(analyzer.model.IsInstalled());
    EXPECT_EQ(box->currentIndex(), english);
}

TEST_F(SettingsPageTest, TheModeCardsShowTheMatchingPanel) {
    // Set before the page exists, so the first panel shown has to come from the setting and not
    // from a change event.
    settings->SetLexiwandMode(1);
    SettingsView page(Services());
    // The page is not shown in this test, so plain visibility would be false for both panels. This
    // asks whether the panel would be visible if the page were.
    EXPECT_TRUE(page.DictionarySettingsPanel()->isVisibleTo(&page));
    EXPECT_FALSE(page.TranslatorSettingsPanel()->isVisibleTo(&page));
    page.ModeSwitcher()->TranslatorCard()->click();
    EXPECT_EQ(settings->LexiwandMode(), 0);
    // The integer type is spelled out because the stored kind counts: the getter accepts no other
    // kind than a 32-bit integer.
    EXPECT_EQ(Stored(QStringLiteral("LexiwandMode")), Platform::SettingValue(int32_t{0}));
    EXPECT_TRUE(page.TranslatorSettingsPanel()->isVisibleTo(&page));
    EXPECT_FALSE(page.DictionarySettingsPanel()->isVisibleTo(&page));
    EXPECT_TRUE(page.ModeSwitcher()->TranslatorCard()->isChecked());
    // The checked card stays checked when clicked again; a change elsewhere moves the check.
    page.ModeSwitcher()->TranslatorCard()->click();
    EXPECT_TRUE(page.ModeSwitcher()->TranslatorCard()->isChecked());
    // Clears and sets the check through the setting alone, with no click on the other card.
    settings->SetLexiwandMode(1);
    EXPECT_TRUE(page.ModeSwitcher()->DictionaryCard()->isChecked());
    EXPECT_FALSE(page.ModeSwitcher()->TranslatorCard()->isChecked());
    EXPECT_TRUE(page.DictionarySettingsPanel()->isVisibleTo(&page));
}

TEST_F(SettingsPageTest, RestingOnACardShowsItsPreview) {
    AppModeSwitcher switcher(*settings);
    switcher.show();
    // The pointer of the offscreen platform rests at the top left, over the translator card.
    QToolButton* card = switcher.TranslatorCard();
    // The enter event is sent by hand, as no real pointer moves over the card.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(card, &enter);
    // The delay is checked from both sides: 100 ms is too early for a preview, then the wait below
    // allows up to two seconds for it to appear.
    QThread::msleep(100);
    QApplication::processEvents();
    EXPECT_EQ(switcher.Preview(), nullptr) << "not before 350 ms";
    ASSERT_TRUE(WaitUntil([&] { return switcher.Preview() != nullptr; }, 2000));
    auto* text = switcher.Preview()->findChild<QLabel*>(QStringLiteral("ModePreviewText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("paragraphs"), Qt::CaseInsensitive)) << text->text().toStdString();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    // Leaving must close the preview at once, so there is no wait here.
    EXPECT_EQ(switcher.Preview(), nullptr);
    // Clicking a card closes a pending preview too.
    QApplication::sendEvent(card, &enter);
    card->click();
    // 450 ms is longer than the delay of 350 ms, so a timer that survived the click would be due
    // and would open the preview when events are processed.
    QThread::msleep(450);
    QApplication::processEvents();
    EXPECT_EQ(switcher.Preview(), nullptr);
}

TEST_F(SettingsPageTest, ThePreviewStaysInsideTheWindow) {
    const struct {
        const char* name;
        // The preview is centred on its card and then kept 8 pixels from the window's edges.
        // Centred: 300 + 100 - 50 = 350. At the left, -100 becomes 8. At the right, 800 becomes
        // 1000 - 300 - 8 = 692. In a window 200 wide the right limit is 200 - 300 - 8 = -108, and
        // it takes precedence over the left one.
        int cardLeft, cardWidth, previewWidth, windowWidth, expected;
    } cases[] = {{"centred", 300, 200, 100, 1000, 350},
                 {"left edge", 0, 100, 300, 1000, 8},
                 {"right edge", 900, 100, 300, 1000, 692},
                 {"too narrow: right edge wins", 0, 100, 300, 200, -108}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppModeSwitcher::PreviewLeft(c.cardLeft, c.cardWidth, c.previewWidth, c.windowWidth), c.expected);
    }
}

TEST_F(SettingsPageTest, GamepadNavigationNeedsAGamepadHotkey) {
    SettingsView page(Services());
    // The hotkey is empty by default, so the switch starts disabled while its setting is on.
    EXPECT_FALSE(page.GamepadNavigationSwitch()->isEnabled());
    settings->SetLookupGamepadHotkey(QStringLiteral("Xbox:A+B"));
    EXPECT_TRUE(page.GamepadNavigationSwitch()->isEnabled());
    // A null string counts as no hotkey, just like an empty one.
    settings->SetLookupGamepadHotkey(QString());
    EXPECT_FALSE(page.GamepadNavigationSwitch()->isEnabled());
    // The places other areas fill stay hidden until filled.
    EXPECT_FALSE(page.GamesExpander()->isVisibleTo(&page));
    page.AddGamesSection(new QLabel(QStringLiteral("games")));
    EXPECT_TRUE(page.GamesExpander()->isVisibleTo(&page));
}

TEST_F(SettingsPageTest, TheAutostartSwitchShowsAndChangesTheEntry) {
    const QString entry = dir.filePath(QStringLiteral("autostart/lexiwand.desktop"));
    {
        // Each stage builds its own page, so the switch has to take its state from the entry on
        // disk and not from an earlier page.
        SettingsView page(Services());
        QCheckBox* startup = page.Autostart()->Startup();
        EXPECT_FALSE(startup->isChecked());
        startup->click();
        EXPECT_TRUE(QFileInfo::exists(entry));
        EXPECT_TRUE(startup->isChecked());
        // Switching off deletes the entry and does not merely mark it.
        startup->click();
        EXPECT_FALSE(QFileInfo::exists(entry));
        EXPECT_FALSE(startup->isChecked());
    }
    // A hidden entry shows as off.
    QDir().mkpath(QFileInfo(entry).absolutePath());
    QFile hidden(entry);
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    // Hidden=true makes the desktop treat an autostart entry as absent, so the existence of the
    // file is not enough for the switch to be on.
    hidden.write("[Desktop Entry]\nExec=lexiwand --autostart\nHidden=true\n");
    hidden.close();
    {
        SettingsView page(Services());
        EXPECT_FALSE(page.Autostart()->Startup()->isChecked());
    }
    // An autostart "folder" that is a file: the error shows and the switch returns to off.
    QDir(QFileInfo(entry).absolutePath()).removeRecursively();
    // A file now stands where the folder should be, so neither the folder nor the entry in it can
    // be created.
    QFile blocker(QFileInfo(entry).absolutePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsView page(Services());
    page.Autostart()->Startup()->click();
    EXPECT_FALSE(page.Autostart()->Startup()->isChecked());
    // The page is not on screen, so the text's own hidden flag is checked instead of its
    // visibility.
    EXPECT_FALSE(page.Autostart()->ErrorText()->isHidden());
    EXPECT_FALSE(page.Autostart()->ErrorText()->text().isEmpty());
}

TEST_F(SettingsPageTest, TheStorageSectionScansWhenOpened) {
    const QString local = dir.filePath(QStringLiteral("local"));
    // The folder decides the category: what lies under content/cedict counts as an offline
    // dictionary.
    QDir().mkpath(local + QStringLiteral("/content/cedict"));
    QFile file(local + QStringLiteral("/content/cedict/cedict.u8"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A size of exactly 3 MiB gives a total that can be compared with the formatted text.
    file.write(QByteArray(3 * 1024 * 1024, 'c'));
    file.close();
    SettingsView page(Services());
    EXPECT_EQ(page.StorageUsage(), nullptr) << "created on the first expansion";
    page.StorageExpander()->SetExpanded(true);
    // A failed assertion ends the test here, before the pointer is used below.
    ASSERT_NE(page.StorageUsage(), nullptr);
    // The scan runs in the background, so the legend and the total are read once it has ended.
    ASSERT_TRUE(WaitUntil([&] { return !page.StorageUsage()->IsScanning(); }));
    StorageUsageView& view = *page.StorageUsage();
    // Just one category has any bytes, and empty ones get no row.
    ASSERT_EQ(view.Legend()->count(), 1);
    EXPECT_EQ(view.Legend()->item(0)->text(), StorageCategoryLabel(Helpers::StorageCategory::OfflineDictionaries));
    EXPECT_TRUE(view.TotalText()->text().contains(StorageUsageView::FormatBytes(3 * 1024 * 1024)));
    // The segments of the bar are found by an object name that ends in the category's name.
    EXPECT_NE(view.Bar()->findChild<QWidget*>(QStringLiteral("Segment_OfflineDictionaries")), nullptr);
    // Closing during a scan stops it; the view keeps what it showed.
    page.StorageExpander()->SetExpanded(false);
    page.StorageExpander()->SetExpanded(true);
    page.StorageExpander()->SetExpanded(false);
    ASSERT_TRUE(WaitUntil([&] { return !view.IsScanning(); }));
    // The reference taken after the first expansion is still in use: collapsing and reopening must
    // keep the same view and its last result.
    EXPECT_EQ(view.Legend()->count(), 1);
    EXPECT_TRUE(view.RefreshButton()->isEnabled());
}

TEST_F(SettingsPageTest, StorageSizesAndColours) {
    // A fixed language keeps the decimal point of "1.5 GB" independent of the system's settings.
    const QLocale english(QLocale::English);
    const struct {
        int64_t bytes;
        // Units go by 1024. 1023 is still bytes; 1536 is 1.5 KB and is rounded to a whole 2, while
        // 1,610,612,736 is 1.5 GB and keeps its decimal.
        const char* expected;
    } cases[] = {{0, "0 B"}, {1023, "1023 B"}, {1536, "2 KB"}, {5 * 1024 * 1024, "5 MB"}, {1'610'612'736, "1.5 GB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(StorageUsageView::FormatBytes(c.bytes, english), QString::fromLatin1(c.expected));
    }
    // The same category has two colours, and the second argument chooses between them.
    EXPECT_EQ(StorageUsageView::ColorOf(Helpers::StorageCategory::Audio, false), QColor("#C239B3"));
    EXPECT_EQ(StorageUsageView::ColorOf(Helpers::StorageCategory::Audio, true), QColor("#E58AD8"));
}

TEST_F(SettingsPageTest, DeletingTheModelRemovesOnlyTheChosenVariant) {
    using Utils::TranslateGemma::TranslateGemmaModel;
    using Utils::TranslateGemma::Models::TranslateGemmaVariant;
    // Writes a one-byte file for each name the variant lists, so the model counts as installed
    // without a download.
    const auto makeModel = [&](const TranslateGemmaVariant& variant) {
        const QString folder = dir.filePath(QStringLiteral("models/translategemma-4b/") + variant.Id);
        QDir().mkpath(folder);
        for (const QString& name : variant.Files) {
            QFile file(folder + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        return std::make_shared<TranslateGemmaModel>(variant, folder);
    };
    // The test keeps its own share of both models, so it can ask for their state after the service
    // has deleted one.
    auto cpu = makeModel(TranslateGemmaVariant::Cpu());
    auto gpu = makeModel(TranslateGemmaVariant::Gpu());
    // The cast comes before the shift because 8 << 30 is 8,589,934,592, which does not fit in a
    // 32-bit integer.
    Utils::TranslateGemma::TranslateGemmaService gemma(cpu, gpu, {[] { return true; }, [] { return int64_t(8) << 30; }});
    settings->SetLexiwandMode(0);
    // In this test engine 1 goes with the processor variant and 2 with the graphics one, while 0
    // needs no model and is what deletion falls back to.
    settings->SetTranslationEngine(1);
    SettingsViewServices services = Services();
    // The page gets a plain pointer. The service is declared before the page and is therefore
    // destroyed after it.
    services.Gemma = &gemma;
    SettingsView page(std::move(services));
    TranslationEngineSection* engine = page.EngineSection();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->TranslationEngineComboBox()->currentIndex(), 1);
    EXPECT_FALSE(engine->DeleteGemmaModelButton()->isHidden());

    // Keeping the model: nothing changes.
    engine->DeleteGemmaModelButton()->click();
    ASSERT_TRUE(AnswerBox("CloseButton"));
    EXPECT_TRUE(cpu->IsInstalled());

    engine->DeleteGemmaModelButton()->click();
    ASSERT_TRUE(AnswerBox("PrimaryButton"));
    // The engine setting changes after the box has closed, so it is waited for before the folder
    // is examined.
    ASSERT_TRUE(WaitUntil([&] { return settings->TranslationEngine() == 0; }));
    EXPECT_FALSE(QFileInfo::exists(cpu->FolderPath()));
    EXPECT_TRUE(gpu->IsInstalled());
    EXPECT_EQ(engine->TranslationEngineComboBox()->currentIndex(), 0);
    EXPECT_TRUE(engine->DeleteGemmaModelButton()->isHidden());

    // The installed graphics model is chosen at once; the processor one is missing and its
    // download (no file server here) fails without changing the engine.
    emit engine->TranslationEngineComboBox()->activated(2);
    ASSERT_TRUE(WaitUntil([&] { return settings->TranslationEngine() == 2; }));
    EXPECT_FALSE(engine->DeleteGemmaModelButton()->isHidden());
    // Setting the index from code does not emit the signal for a user's choice. The test does
    // both, which leaves the box on row 1 as a real click would.
    engine->TranslationEngineComboBox()->setCurrentIndex(1);
    emit engine->TranslationEngineComboBox()->activated(1);
    ASSERT_TRUE(AnswerBox("CloseButton"));
    // The box is enabled again when the failed download is over; before that the row may not have
    // been put back.
    ASSERT_TRUE(WaitUntil([&] { return engine->TranslationEngineComboBox()->isEnabled(); }));
    EXPECT_EQ(settings->TranslationEngine(), 2);
    EXPECT_EQ(engine->TranslationEngineComboBox()->currentIndex(), 2);
}

TEST_F(SettingsPageTest, RatingStoresTheStarsAndAsksBelowFive) {
    // Collects the star counts the opener is called with, so a missing call and an unwanted one
    // both show.
    std::vector<int> opened;
    SettingsView::SetReviewDialogOpener([&](int stars) { opened.push_back(stars); });
    SettingsView page(Services());
    EXPECT_FALSE(page.Rating()->Caption()->isHidden());
    // The argument is the number of stars and not an index from zero: clicking star 3 stores 3.
    page.Rating()->Star(3)->click();
    EXPECT_EQ(settings->StarRating(), 3);
    EXPECT_EQ(opened, std::vector<int>{3});
    EXPECT_TRUE(page.Rating()->Caption()->isHidden());
    page.Rating()->Star(5)->click();
    EXPECT_EQ(settings->StarRating(), 5);
    // Five stars are stored, but the list has not grown.
    EXPECT_EQ(opened, std::vector<int>{3});
    // Zero is not a rating, and the stored five must survive it.
    page.OnRatingChanged(0);
    EXPECT_EQ(settings->StarRating(), 5);
    // The opener is static and refers to a local list, so it has to be cleared before the test
    // returns.
    SettingsView::SetReviewDialogOpener({});
}

TEST_F(SettingsPageTest, PanelSwitchesWithoutAnimationAtOnce) {
    AnimatedPanelSwitcher switcher;
    auto* first = new QLabel(QStringLiteral("one"));
    // Three lines against one make the panels differ in height, which gives the animation
    // something to do.
    auto* second = new QLabel(QStringLiteral("two\nlines\nhere"));
    switcher.AddPanel(first);
    switcher.AddPanel(second);
    switcher.ShowPanel(first, false);
    EXPECT_EQ(switcher.CurrentPanel(), first);
    EXPECT_TRUE(first->isVisibleTo(&switcher));
    EXPECT_FALSE(second->isVisibleTo(&switcher));
    // The height limit must be lifted after a switch, or a panel that grows later would be cut
    // off.
    EXPECT_EQ(switcher.maximumHeight(), QWIDGETSIZE_MAX);
    // Shown from here on, so the last two checks can use real visibility.
    switcher.show();
    switcher.ShowPanel(second, true);
    // Checked before events are processed, while the animation has just begun.
    EXPECT_TRUE(switcher.IsAnimating());
    switcher.ShowPanel(first, true);  // restarts from the height reached
    ASSERT_TRUE(WaitUntil([&] { return !switcher.IsAnimating(); }, 3000));
    EXPECT_EQ(switcher.maximumHeight(), QWIDGETSIZE_MAX);
    // The second switch interrupted the first, so the panel that was asked for last has to be the
    // one left visible.
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
}

}  // namespace
