// The try-it step over the program's real overlay (view model, view and window, offscreen) with a
// fixed OCR answer: a lookup that opens a card succeeds once the overlay closes and turns on start
// at logon; outlines closed without a pick show the hint with the trigger; a lookup that reads no
// text and 25 seconds without any lookup each show their diagnosis and lead back to their step.

#include "Core/Input/Hotkeys/KeyboardHotkey.h"
#include "Core/Settings/AppMode.h"
#include "Core/Settings/Views/AutostartToggle.h"
#include "Lookups/Windows/LookupFactoryService.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "OCR/OcrBuilders.h"
#include "Lookups/Overlay/OverlayTestSupport.h"
#include "Onboarding/Logic/OnboardingState.h"
#include "Onboarding/Views/TryItStepPage.h"
#include "Onboarding/Windows/OnboardingWindow.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Testing::Ocr;
using Lookups::ViewModels::OverlayViewModel;
using Lookups::Windows::LookupFactoryService;
using Onboarding::Views::TryItStepPage;
using Onboarding::Windows::OnboardingWindow;
using Panel = TryItStepPage::Panel;
using Testing::WaitUntil;

namespace {

class TryItStepTest : public Testing::Overlay::SessionFixture {
protected:
    TryItStepTest() {
        Onboarding::Logic::OnboardingState::ResetForTests();
        settings.SetLexiwandMode(static_cast<int>(Core::Settings::AppMode::PopupDictionary));
        // "Morning" 100..200, "beautiful" 220..320, "day" 340..440, all at y 100..140.
        result = std::make_shared<const OcrResult>(
            Result({Paragraph({Line({QStringLiteral("Morning"), QStringLiteral("beautiful"), QStringLiteral("day")}, 0, 100, 100, 40, 100, 20)})}));
        factory = std::make_unique<LookupFactoryService>([this] {
            OverlayViewModel::Services services = BaseServices();
            services.CardFactory = [](const Lookups::ViewModels::WordTeachingTipRequest& request) {
                return std::make_shared<Testing::Overlay::TextCard>(request, nullptr);
            };
            return services;
        });
    }
    ~TryItStepTest() override {
        window.reset();
        factory.reset();
    }
    cv::Mat Frame() override {
        cv::Mat image(1080, 1920, CV_8UC4, cv::Scalar(200, 200, 200, 255));
        image.at<cv::Vec4b>(5, 5) = cv::Vec4b(0, 0, 0, 255);
        return image;
    }
    // The onboarding window on its last step, over the test's overlay and clock.
    TryItStepPage& OpenOnLastStep() {
        Onboarding::Windows::OnboardingServices services;
        services.Settings = &settings;
        services.Lookups = factory.get();
        services.Clock = &clock;
        services.Autostart = Helpers::StartupTask(autostartEntry, QStringLiteral("/usr/bin/lexiwand"));
        Onboarding::Logic::OnboardingState::SetSavedStep(4);
        window = std::make_unique<OnboardingWindow>(std::move(services));
        window->show();
        return Page();
    }
    TryItStepPage& Page() { return *dynamic_cast<TryItStepPage*>(window->CurrentPage()); }
    // Closes the overlay as Esc does and lets the page hear of it.
    void CloseOverlay() {
        VM().OnOverlayHotkey(0);
        ASSERT_TRUE(WaitUntil([&] { return !factory->Window()->isVisible(); }));
        QCoreApplication::processEvents();
    }

    Platform::ManualClock clock;
    QString autostartEntry = folder.filePath(QStringLiteral("autostart/lexiwand.desktop"));
    std::unique_ptr<OnboardingWindow> window;
};

}  // namespace

TEST_F(TryItStepTest, AnOpenedCardSucceedsWhenTheOverlayClosesAndTurnsOnStartAtLogon) {
    factory->EnsureOverlayWindow();
    TryItStepPage& page = OpenOnLastStep();
    EXPECT_EQ(page.ShownPanel(), Panel::Instructions);
    EXPECT_TRUE(page.FinishButton()->isHidden());
    desktop.cursor = QPoint(150, 120);  // on "Morning"
    Hotkey();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.Succeeded());
    EXPECT_EQ(page.ShownPanel(), Panel::Instructions) << "success shows once the overlay closes";
    EXPECT_FALSE(QFileInfo::exists(autostartEntry));
    CloseOverlay();
    EXPECT_EQ(page.ShownPanel(), Panel::Success);
    EXPECT_FALSE(page.FinishButton()->isHidden());
    EXPECT_TRUE(page.SampleText()->isHidden());
    EXPECT_TRUE(QFileInfo::exists(autostartEntry));
    EXPECT_TRUE(page.Autostart()->Startup()->isChecked());
    // Success is final: the no-trigger time passing changes nothing.
    clock.Advance(TryItStepPage::kNoTriggerDelay * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.ShownPanel(), Panel::Success);

    // Finish ends onboarding for good.
    bool finished = false;
    window->SetFinishHandler([&](bool openSettings) { finished = !openSettings; });
    page.FinishButton()->click();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(settings.SkipOnboarding());
}

TEST_F(TryItStepTest, OutlinesClosedWithoutAPickShowTheHintAndALaterPickStillSucceeds) {
    settings.SetLookupKeyboardShortcut(Core::Input::Hotkeys::KeyboardHotkey{2, 'Q'}.ToComposite());
    factory->EnsureOverlayWindow();
    TryItStepPage& page = OpenOnLastStep();
    desktop.cursor = QPoint(900, 900);  // on no word: outlines, no card
    Hotkey();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.Succeeded());
    CloseOverlay();
    EXPECT_EQ(page.ShownPanel(), Panel::PickHint);
    EXPECT_TRUE(page.HintMessage()->text().contains(QStringLiteral("Alt + Q"))) << page.HintMessage()->text().toStdString();
    EXPECT_EQ(clock.PendingCount(), 0u) << "the timer stays stopped";

    // Outlines again, then a click on a word opens its card: that is the pick.
    Hotkey();
    QCoreApplication::processEvents();
    ASSERT_FALSE(VM().CursorRectangles().empty());
    Platform::RunSync(VM().RectangleClicked(VM().CursorRectangles().front()));
    EXPECT_TRUE(page.Succeeded());
    CloseOverlay();
    EXPECT_EQ(page.ShownPanel(), Panel::Success);
}

TEST_F(TryItStepTest, NoTextLeadsToTheLanguagesStepAndNoTriggerToTheHotkeyStep) {
    // A lookup finishing before the overlay window exists tells nothing; the timer runs on.
    TryItStepPage& early = OpenOnLastStep();
    emit factory->LookupFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(early.ShownPanel(), Panel::Instructions);
    EXPECT_EQ(clock.PendingCount(), 1u);

    // 25 seconds without a lookup; the clock's call may come from any thread.
    clock.Advance(TryItStepPage::kNoTriggerDelay - std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(early.ShownPanel(), Panel::Instructions);
    std::thread([&] { clock.Advance(std::chrono::seconds(1)); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(early.ShownPanel(), Panel::Diagnosis);
    EXPECT_EQ(early.DiagnosisTarget(), 3);
    // Try again restarts the 25 seconds.
    early.TryAgainButton()->click();
    EXPECT_EQ(early.ShownPanel(), Panel::Instructions);
    clock.Advance(TryItStepPage::kNoTriggerDelay);
    QCoreApplication::processEvents();
    EXPECT_EQ(early.ShownPanel(), Panel::Diagnosis);
    early.DiagnosisButton()->click();
    EXPECT_EQ(window->CurrentStep(), 3);

    // Back on step 4 with a fresh page: a lookup that reads no text sends the user to step 2.
    window->GoTo(4);
    TryItStepPage& page = Page();
    result = std::make_shared<const OcrResult>(Result({}));
    Hotkey();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.ShownPanel(), Panel::Diagnosis);
    EXPECT_EQ(page.DiagnosisTarget(), 2);
    EXPECT_EQ(clock.PendingCount(), 0u);
    page.DiagnosisButton()->click();
    EXPECT_EQ(window->CurrentStep(), 2);
    EXPECT_FALSE(QFileInfo::exists(autostartEntry));
}
