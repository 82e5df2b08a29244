/*
 * Tests that settings stay consistent when several threads or processes use them. In the first
 * test readers and writers share one controller, and afterwards its cached values are compared
 * with those read back after a restart. The other two work as a pair: the parent writes a settings
 * file and starts this same test program again, filtered to the child test. The child checks those
 * values and adds its own, which the parent then reads with a new controller. The file's path
 * reaches the child through an environment variable.
 */
#include "SettingsTestFixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <thread>
#include <vector>

using namespace Lexiwand;
using namespace Lexiwand::Testing;
using Platform::Language;
using Platform::ValueAs;

namespace {
// Set only for the child process; when it is missing, the child test skips itself.
const char* const kSettingsFileVariable = "LEXIWAND_TEST_SETTINGS_FILE";
}  // namespace

TEST_F(SettingsTest, ReadersOnWorkerThreadsAndTwoWritersAgreeWithTheFile) {
    // Stores the mode under its legacy key, so that a first read of LexiwandMode() has something
    // to migrate.
    Seed(QStringLiteral("AppMode"), 0);
    std::atomic<bool> stop = false;
    std::atomic<int> badReads = 0;
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            // The first reads race each other, including the legacy migration of AppMode.
            while (!stop) {
                const double width = settings->LookupContentWidth();
                const int32_t mode = settings->LexiwandMode();
                const QString tag = settings->QXDefinitionLanguage().LanguageTag();
                const QString shortcut = settings->KeyboardShortcutReadableString();
                // Each condition holds for the default and for each value the writers store, so a
                // failure means a torn or missing value. Readers just count failures, and the main
                // thread checks the count once they have joined.
                if (width < 300 || width > 3000 || (mode != 0 && mode != 1) || tag.isEmpty() ||
                    !shortcut.startsWith(QLatin1Char('(')) || !settings->LookupKeyboardShortcut() ||
                    !settings->SelectedOCRLanguage())
                    ++badReads;
            }
        });
    }
    auto writer = [&](int seed) {
        for (int i = 0; i < 25; ++i) {
            // The seed shifts the pattern: at i = 0 the first writer stores 500 and the second
            // 400. At the last step, i = 24, they differ again, so the final value depends on
            // which thread ends last.
            const bool odd = (i + seed) % 2;
            settings->SetLookupContentWidth(odd ? 400 : 500 + seed);
            settings->SetLexiwandMode(odd ? 1 : 0);
            settings->SetQXDefinitionLanguage(Language(odd ? QStringLiteral("de-DE") : QStringLiteral("fr-FR")));
            settings->SetLookupKeyboardShortcut(Composite({{QStringLiteral("modifiers"), odd ? 1 : 2}, {QStringLiteral("key"), 75}}));
        }
    };
    std::thread first(writer, 0), second(writer, 1);
    first.join();
    second.join();
    // Set after both writers have joined, so the readers keep reading through the whole time of
    // writing.
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(badReads, 0);
    // The migration removes the legacy key, even though several threads may have started it at
    // once.
    EXPECT_FALSE(container->TryGetValue(QStringLiteral("AppMode")));

    // Whatever order the writers ended in, the file holds what the cache holds.
    const double width = settings->LookupContentWidth();
    const int32_t mode = settings->LexiwandMode();
    const QString tag = settings->QXDefinitionLanguage().LanguageTag();
    const auto shortcut = settings->LookupKeyboardShortcut();
    const QString text = settings->KeyboardShortcutReadableString();
    Restart();
    EXPECT_EQ(settings->LookupContentWidth(), width);
    EXPECT_EQ(settings->LexiwandMode(), mode);
    EXPECT_EQ(settings->QXDefinitionLanguage().LanguageTag(), tag);
    EXPECT_EQ(*settings->LookupKeyboardShortcut(), *shortcut);
    EXPECT_EQ(settings->KeyboardShortcutReadableString(), text);
}

// Runs only inside the child process started by the next test.
TEST(SettingsAcrossProcesses, ChildReadsAndWrites) {
    const QString path = qEnvironmentVariable(kSettingsFileVariable);
    if (path.isEmpty()) GTEST_SKIP() << "started by SettingsAcrossProcesses.ValuesSurviveIntoAnotherProcess";
    Platform::SettingsContainer container(path);
    Core::Settings::SettingsController settings(container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages());
    EXPECT_EQ(settings.LookupContentWidth(), 720);
    EXPECT_EQ(settings.SelectedOCRLanguage()->LanguageTag(), QStringLiteral("ja-JP"));
    EXPECT_EQ(settings.KeyboardShortcutReadableString(), QStringLiteral("(Shift+F2)"));
    EXPECT_EQ(settings.SelectedLexinookTranslationLanguage().LanguageTag(), QStringLiteral("de-DE"));
    settings.SetLookupGamepadHotkey(QStringLiteral("hid:ps:B2+B5+Up"));
    settings.SetSkipOnboarding(true);
}

TEST(SettingsAcrossProcesses, ValuesSurviveIntoAnotherProcess) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ApplicationSettings.json"));
    {
        // The block destroys the controller and its container before the child opens the same
        // file.
        Platform::SettingsContainer container(path);
        Core::Settings::SettingsController settings(container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages());
        settings.SetLookupContentWidth(720);
        // Entry 7 of the list must be Japanese, since the child expects "ja-JP".
        settings.SetSelectedOCRLanguage(OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()[7]);
        // Modifiers 4 with key 113 is what the child reads as "(Shift+F2)".
        settings.SetLookupKeyboardShortcut(Composite({{QStringLiteral("modifiers"), 4}, {QStringLiteral("key"), 113}}));
        settings.SetSelectedLexinookTranslationLanguage(Language(QStringLiteral("de-DE")));
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSettingsFileVariable), path);
    child.setProcessEnvironment(environment);
    // Puts both output channels into one text, so a failing child's messages show up in the
    // parent's.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SettingsAcrossProcesses.ChildReadsAndWrites")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code isn't enough: a skipped test also ends with 0, but then the summary counts 0
    // passed tests.
    ASSERT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();

    Platform::SettingsContainer container(path);
    Core::Settings::SettingsController settings(container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages());
    EXPECT_EQ(settings.LookupGamepadHotkey(), QStringLiteral("hid:ps:B2+B5+Up"));
    EXPECT_TRUE(settings.SkipOnboarding());
    // The child saved other settings to the file, and the parent's width must have survived that.
    EXPECT_EQ(settings.LookupContentWidth(), 720);
}
