// The usage meter: ring colours by what is left, the bucket of the app mode, and the flyout's
// notes while a bucket is unknown and the refresh fails.

#include "Components/ProUsageButton.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/SettingsContainer.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Lexiwand;
using Components::ProUsageButton;
using Utils::Gateway::QuotaBucket;
using Utils::Gateway::QuotaService;

namespace {
class ProUsageButtonTest : public ::testing::Test {
protected:
    // Clears the installed service, which is shared by the whole process, so that no test depends
    // on what an earlier one left there.
    void SetUp() override { Utils::Gateway::GatewayAPIService::Install(nullptr); }
    QTemporaryDir folder;
    // The members are built in the order written: the container needs the folder, the settings
    // need the container and the quota service needs the clock. Moving one above what it uses
    // would hand over an object not yet built.
    Platform::SettingsContainer container{folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    Platform::ManualClock clock;
    QuotaService quota{clock};
};
}  // namespace

TEST_F(ProUsageButtonTest, RingFollowsTheModeAndWhatIsLeft) {
    ProUsageButton button(nullptr, settings, quota);
    button.show();
    // Taken before any quota is reported, as the colour to compare the first case with.
    const QColor standard = button.RingColor();
    // With a limit of 20, 14 used leaves 6 and 15 used leaves 5, so the first two cases sit on
    // either side of the change of colour.
    const struct {
        const char* name;
        int used;
        QColor expected;
    } cases[] = {
        {"six or more left", 14, standard},
        {"five left", 15, ProUsageButton::RingFewLeftBrush},
        {"none left", 20, ProUsageButton::RingSpentBrush},
    };
    settings.SetLexiwandMode(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The values are the used count, the limit and the seconds until the bucket resets.
        quota.OnQuotaReceived(QuotaBucket::Popup, {c.used, 20, 600});
        ASSERT_TRUE(Testing::WaitUntil([&] { return button.RingValue() == c.used; }));
        EXPECT_EQ(button.RingMaximum(), 20);
        EXPECT_EQ(button.RingColor(), c.expected);
    }
    EXPECT_FALSE(button.toolTip().isEmpty());
    // The translator mode shows the screen bucket, which nobody reported yet.
    settings.SetLexiwandMode(0);
    // An unknown bucket is drawn as 0 of 1, an empty ring, with no tooltip. Waiting for the
    // maximum works because the popup bucket had 20.
    ASSERT_TRUE(Testing::WaitUntil([&] { return button.RingMaximum() == 1; }));
    EXPECT_EQ(button.RingValue(), 0);
    EXPECT_TRUE(button.toolTip().isEmpty());
}

TEST_F(ProUsageButtonTest, FlyoutShowsCheckingThenOfflineAndKeepsTheKnownBucket) {
    ProUsageButton button(nullptr, settings, quota);
    // Only the popup bucket, row 0 of the flyout, is known when it opens. The screen bucket, row
    // 1, is not.
    quota.OnQuotaReceived(QuotaBucket::Popup, {3, 20, 90});
    button.show();
    button.OpenFlyout();
    // Checked without waiting: the note must be there as soon as the flyout opens, before the
    // refresh has had time to fail.
    EXPECT_EQ(button.NoteText(), Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("ProUsage_Checking")));
    const QString offline = Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("ProUsage_Offline"));
    ASSERT_TRUE(Testing::WaitUntil([&] { return button.NoteText() == offline; }));
    EXPECT_FALSE(button.CountText(0).isEmpty());
    EXPECT_TRUE(button.ResetVisible(0));
    EXPECT_TRUE(button.CountText(1).isEmpty());
    EXPECT_FALSE(button.ResetVisible(1));
    // The popup bucket was reported with 90 seconds, so 91 puts its reset in the past without a
    // real wait. The screen bucket is reported after the jump, so its own 60 seconds start from
    // the new time.
    clock.Advance(std::chrono::seconds(91));
    quota.OnQuotaReceived(QuotaBucket::Screen, {1, 5, 60});
    ASSERT_TRUE(Testing::WaitUntil([&] { return !button.CountText(1).isEmpty(); }));
    EXPECT_FALSE(button.ResetVisible(0)) << "the popup window has passed";
    // The offline note gives way once both buckets have been reported.
    EXPECT_EQ(button.NoteText(), Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("ProUsage_RuleNote")));
}
