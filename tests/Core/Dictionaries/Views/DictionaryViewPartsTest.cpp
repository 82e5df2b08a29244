// The pieces under the dictionary views that need no screen: size and download texts, flags by
// region, the dialog line, the description's first lines and the link rules of the information
// control.

#include "Components/DialogHost.h"
#include "Components/LanguageFlag.h"
#include "Core/Dictionaries/Views/DescriptionLines.h"
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Core/Dictionaries/Models/TranslatorDictionary.h"
#include "Core/Dictionaries/Views/DictionaryInfoControl.h"
#include "Core/Dictionaries/Views/DictionaryRowWidget.h"
#include "Helpers/DisplayText.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "support/MinimalGateway.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand;
using Core::Dictionaries::Views::DictionaryInfoControl;

TEST(DictionaryViewTextTest, SizesAndDownloadProgress) {
    // The size texts use the default locale for their decimal mark, so it is pinned to C here.
    // Without this the expected points would depend on the machine the test runs on.
    QLocale::setDefault(QLocale::c());
    // The unit is chosen from the value before rounding. 1023.996 is still under 1024, so it stays
    // in MB even though two decimals round it up to 1024.00; 1536 is over the step and becomes
    // 1536 / 1024 = 1.5 GB.
    struct Case {
        const char* name;
        double megabytes;
        const char* expected;
    } cases[] = {
        {"below a gigabyte: two decimals", 12.5, "12.50 MB"},
        {"just below the step", 1023.996, "1024.00 MB"},
        {"at the step", 1024, "1.0 GB"},
        {"above: one decimal", 1536, "1.5 GB"},
        {"nothing", 0, "0.00 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Helpers::MbToString(c.megabytes), QString::fromLatin1(c.expected));
    }
    // The percentage is rounded, not cut off: 41.6 gives 42.
    EXPECT_EQ(Helpers::DownloadProgressToString(41.6), QStringLiteral("Downloading 42%"));
    EXPECT_EQ(Helpers::DownloadProgressToString(0), QStringLiteral("Downloading 0%"));

    // A German default turns the point into a comma, which shows that the locale is read at each
    // call. The default belongs to the whole process, so it is put back to C before other tests
    // can see it.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(Helpers::MbToString(1536), QStringLiteral("1,5 GB"));
    QLocale::setDefault(QLocale::c());

    // A tag of "und" means an undetermined language, so it counts as nothing to show, just like an
    // empty text.
    for (const char* empty : {"", "und", "undefined"}) EXPECT_FALSE(Helpers::IsShownText(QString::fromLatin1(empty))) << empty;
    EXPECT_TRUE(Helpers::IsShownText(QStringLiteral("StarDict")));
}

TEST(DictionaryViewTextTest, FlagsComeFromTheTagsRegion) {
    // The region is the two-letter part after the language, in lower case, and a script in between
    // is skipped: zh-Hans-CN gives cn. No country is guessed from a bare language such as fa, and
    // neither a script (Latn) nor a numeric region (419) counts as one.
    struct Case {
        const char* tag;
        const char* region;
    } cases[] = {{"en-US", "us"}, {"pt-BR", "br"}, {"zh-Hans-CN", "cn"}, {"zh-Hant-TW", "tw"},
                 {"fa", ""},      {"ja", ""},      {"sr-Latn", ""},     {"es-419", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(Components::RegionOfLanguageTag(QString::fromLatin1(c.tag)), QString::fromLatin1(c.region));
    }
    // Debian's iso-flags-svg (scripts/setup installs it).
    EXPECT_FALSE(Components::LanguageTagToFlag(QStringLiteral("de-DE")).isNull());
    // Without a region there is no flag, and the caller gets a null result to test for.
    EXPECT_TRUE(Components::LanguageTagToFlag(QStringLiteral("fa")).isNull());
    // The tag has a region, but the folder holds no such file, so the path comes back empty
    // instead of pointing at a missing file.
    EXPECT_TRUE(Components::FlagPathForLanguageTag(QStringLiteral("en-US"), QStringLiteral("/nonexistent")).isEmpty());
}

TEST(DictionaryViewTextTest, LinksOpenOnlyWebAddresses) {
    // Two separate rules: hasTarget says whether the text gives an address at all, which takes a
    // scheme, and opens says whether that address may be opened, which is limited to http and
    // https.
    struct Case {
        const char* address;
        bool hasTarget;
        bool opens;
    } cases[] = {
        {"https://creativecommons.org/licenses/by-sa/4.0/", true, true},
        {"http://example.org/source", true, true},
        {"file:///etc/passwd", true, false},
        {"mailto:someone@example.org", true, false},
        {"x-scheme-handler:run", true, false},
        {"www.example.org/licence", false, false},  // no scheme: shown, but nothing to open
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto target = DictionaryInfoControl::LinkTarget(QString::fromLatin1(c.address));
        EXPECT_EQ(target.has_value(), c.hasTarget);
        // The target is tested first because an address without a scheme yields an empty optional,
        // which must not be dereferenced.
        EXPECT_EQ(target && DictionaryInfoControl::IsOpenable(*target), c.opens);
    }
}

TEST(DictionaryViewTextTest, DescriptionIsCutAfterItsLines) {
    QFont font;
    font.setPixelSize(12);
    // The width is measured in the same font as the cut, so it holds about ten words whatever font
    // the machine provides, and each short "line N" fits without wrapping.
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("word ")) * 10;
    QStringList lines;
    for (int i = 1; i <= 8; ++i) lines << QStringLiteral("line %1").arg(i);

    auto cut = Core::Dictionaries::Views::CutToLines(lines.join(u'\n'), font, width, 6);
    EXPECT_TRUE(cut.Trimmed);
    // LineCount covers the whole text, not the six lines kept.
    EXPECT_EQ(cut.LineCount, 8);
    // The ellipsis is joined to the last kept line, so it takes no line of its own.
    EXPECT_EQ(cut.Shown, lines.mid(0, 6).join(u'\n') + QStringLiteral("…"));

    // Exactly six lines is the boundary: the text fits and is left uncut.
    cut = Core::Dictionaries::Views::CutToLines(lines.mid(0, 6).join(u'\n'), font, width, 6);
    EXPECT_FALSE(cut.Trimmed);

    // One long paragraph wraps into more lines than its line breaks say.
    const QString paragraph = QStringLiteral("word ").repeated(80).trimmed();
    // Eighty words at about ten to a line make roughly eight lines. The exact number depends on
    // the font, so the check below asks just for more than the limit of six.
    cut = Core::Dictionaries::Views::CutToLines(paragraph, font, width, 6);
    EXPECT_TRUE(cut.Trimmed);
    EXPECT_GE(cut.LineCount, 7);
    EXPECT_TRUE(cut.Shown.endsWith(QStringLiteral("…")));
    EXPECT_LT(cut.Shown.size(), paragraph.size());
}

TEST(DialogHostTest, ShowsOneDialogAtATimeAndSurvivesADeletedOne) {
    QDialog first, second;
    // On the heap, because it is deleted in the middle of the test while its turn is running.
    auto* doomed = new QDialog;
    std::vector<int> results;
    // The coroutine uses the captured references after it resumes, so this lambda and the results
    // must outlive the tasks. Results are added in the order the dialogs finish.
    auto show = [&](QDialog* dialog) -> Platform::Task<void> {
        results.push_back(co_await Components::DialogHost::ShowAsync(dialog));
    };
    auto a = show(&first);
    auto b = show(doomed);
    auto c = show(&second);
    ASSERT_TRUE(Testing::WaitUntil([&] { return first.isVisible(); }));
    EXPECT_FALSE(second.isVisible());
    EXPECT_TRUE(Components::DialogHost::IsBusy());

    // 7 is neither Accepted (1) nor Rejected (0), so it shows that the dialog's own code is handed
    // through unchanged.
    first.done(7);
    ASSERT_TRUE(Testing::WaitUntil([&] { return doomed->isVisible(); }));
    EXPECT_FALSE(second.isVisible());
    delete doomed;  // gone without finishing: the line moves on
    ASSERT_TRUE(Testing::WaitUntil([&] { return second.isVisible(); }));
    second.accept();
    ASSERT_TRUE(Testing::WaitUntil([&] { return results.size() == 3; }));
    // The deleted dialog reports Rejected, so whoever awaits it resumes instead of waiting
    // forever.
    EXPECT_EQ(results, (std::vector<int>{7, QDialog::Rejected, QDialog::Accepted}));
    EXPECT_FALSE(Components::DialogHost::IsBusy());
}

TEST(DialogHostTest, WindowsHaveLinesOfTheirOwn) {
    // These two windows own the dialogs created below and delete them at the end of the test.
    QWidget mainWindow, overlay;
    auto* settingsDialog = new QDialog(&mainWindow);
    auto* exportDialog = new QDialog(&mainWindow);
    auto* report = new QDialog;
    // Qt::Widget takes away the dialog's own window, so its top-level window is now the overlay,
    // and that decides which line it joins.
    report->setParent(&overlay, Qt::Widget);  // a panel inside the overlay window
    auto a = Components::DialogHost::ShowAsync(settingsDialog);
    auto b = Components::DialogHost::ShowAsync(exportDialog);
    auto c = Components::DialogHost::ShowAsync(report);
    // The overlay itself is not shown, so the report can't be visible in Qt's sense. isHidden()
    // tells whether it was asked to show.
    ASSERT_TRUE(Testing::WaitUntil([&] { return settingsDialog->isVisible() && !report->isHidden(); }))
        << "the overlay's dialog does not wait for the main window's";
    EXPECT_FALSE(exportDialog->isVisible()) << "the same window's dialogs still wait in line";
    report->reject();
    settingsDialog->accept();
    ASSERT_TRUE(Testing::WaitUntil([&] { return exportDialog->isVisible(); }));
    exportDialog->reject();
    ASSERT_TRUE(Testing::WaitUntil([&] { return !Components::DialogHost::IsBusy(); }));
    // The first dialog finished long ago; its task still holds the result until it is collected.
    EXPECT_EQ(Platform::RunSync(std::move(a)), QDialog::Accepted);
}

// A fresh install has no gateway: the list marks the online kinds as not set up, and only them.
TEST(DictionaryRowTest, OnlineKindsAreMarkedNotSetUpWithoutAGateway) {
    using Core::Dictionaries::Views::DictionaryRowWidget;
    // The row is never put on screen, so isVisible() would be false in both cases; isHidden()
    // reflects what the row itself decided. A new row is built for each call, after the gateway
    // has been set.
    const auto notSetUpShown = [](Core::Dictionaries::Models::DictionaryPtr dictionary) {
        DictionaryRowWidget row(std::move(dictionary));
        return !row.findChild<QLabel*>(QStringLiteral("NotSetUpText"))->isHidden();
    };
    // The installed gateway is shared by the whole process, so the test starts from none and
    // leaves none behind.
    Utils::Gateway::GatewayAPIService::Install(nullptr);
    EXPECT_TRUE(notSetUpShown(std::make_shared<Core::Dictionaries::Models::TranslatorDictionary>()));
    EXPECT_FALSE(notSetUpShown(std::make_shared<Core::Dictionaries::Models::OfflineDictionary>(QStringLiteral("walks"))));
    Utils::Gateway::GatewayAPIService::Install(std::make_shared<Testing::MinimalGateway>());
    EXPECT_FALSE(notSetUpShown(std::make_shared<Core::Dictionaries::Models::TranslatorDictionary>()));
    Utils::Gateway::GatewayAPIService::Install(nullptr);
}

}  // namespace
