// Translation mode from hotkey to filled boxes over fakes of the desktop, the capture, the OCR
// engine and the gateway, with the real view model, view and window (offscreen): a box per
// paragraph not in the target language in the screen's colours, the one streamed request, no
// second box at the same place, a hotkey over a box, the quota banner, Alt and the clean-up.
#include "Components/AiReportDialog.h"
#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/Views/CursorRectangleControl.h"
#include "Lookups/Views/OverlayView.h"
#include "Lookups/Views/TranslationRectangleControl.h"
#include "Lookups/Windows/LookupFactoryService.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "OCR/Capture/CaptureError.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/GatewayExceptions.h"
#include "support/TestSupport.h"

#include "../ViewModels/TranslationTestSupport.h"
#include "OCR/OcrBuilders.h"
#include "OverlayTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Testing::Ocr;
using Core::Input::Hotkeys::HotkeyEventArgs;
using Lookups::ViewModels::OverlayViewModel;
using Lookups::Windows::LookupFactoryService;
using Testing::Overlay::FakeDesktop;
using Testing::Overlay::FixedEngine;

namespace {

// A grey page with dark text: a Chinese paragraph (two lines) at 100,100 and an English one at
// 100,400, which is already in the target language.
cv::Mat Page() {
    cv::Mat image(1080, 1920, CV_8UC4, cv::Scalar(220, 220, 220, 255));
    for (int y = 104; y < 186; y += 6) image(cv::Rect(104, y, 230, 2)).setTo(cv::Scalar(20, 20, 20, 255));
    return image;
}

OcrResultPtr PageResult() {
    return std::make_shared<const OcrResult>(Result({
        Paragraph({Line({QStringLiteral("我们在图书馆")}, 0, 100, 100, 40, 240, 10, 0),
                   Line({QStringLiteral("学习")}, 1, 100, 150, 40, 80, 10, 0)},
                  0),
        Paragraph({Line({QStringLiteral("Hello"), QStringLiteral("world")}, 2, 100, 400, 30, 60, 10, 1)}, 1),
    }));
}

class TranslationModeTest : public Testing::Overlay::SessionFixture {
protected:
    TranslationModeTest() {
        result = PageResult();
        settings.SetLexiwandMode(static_cast<int32_t>(Core::Settings::AppMode::ScreenTranslator));
        settings.SetSelectedTranslateToLanguage(Platform::Language(QStringLiteral("en")));
        settings.SetTranslationEngine(0);
        factory = std::make_unique<LookupFactoryService>([this] {
            OverlayViewModel::Services services = BaseServices();
            services.Translation.Cache = &cache;
            services.Translation.Gateway = [this] { return gateway; };
            return services;
        });
    }
    ~TranslationModeTest() override { factory.reset(); }
    cv::Mat Frame() override {
        cv::Mat page = Page();
        if (changed) page(cv::Rect(1500, 900, 40, 40)).setTo(cv::Scalar(0, 0, 0, 255));
        return page;
    }
    bool changed = false;
    Lookups::Views::OverlayView& View() { return factory->EnsureOverlayWindow().View(); }

    Platform::MemoryCache cache;
    std::shared_ptr<Testing::Translation::FakeGateway> gateway = std::make_shared<Testing::Translation::FakeGateway>();
};

}  // namespace

TEST_F(TranslationModeTest, BoxesCoverTheForeignParagraphsAndFillFromOneStream) {
    gateway->items = {{0, QStringLiteral("We study in the library")}};
    desktop.cursor = QPoint(1500, 900);  // over no paragraph: all boxes at once
    Hotkey();
    ASSERT_EQ(VM().TranslationRectangles().size(), 1u) << "the English paragraph needs no box";
    const auto box = VM().TranslationRectangles().front();
    const cv::Rect& paragraph = box->Paragraph().BoundingRect();
    EXPECT_EQ(QRectF(box->X(), box->Y(), box->Width(), box->Height()),
              QRectF(paragraph.x, paragraph.y, paragraph.width, paragraph.height))
        << "a lone paragraph's box is its bounding rectangle";
    EXPECT_NEAR(paragraph.width, 240, 1);
    EXPECT_EQ(box->BackBrush(), QColor(220, 220, 220));
    EXPECT_EQ(box->FrontBrush(), QColor(20, 20, 20));
    EXPECT_EQ(gateway->screens.size(), 1);
    ASSERT_TRUE(Testing::WaitUntil([&] { return box->Translation() == QStringLiteral("We study in the library"); }));
    EXPECT_FALSE(box->IsLoading());
    ASSERT_EQ(View().TranslationControls().size(), 1u);
    EXPECT_EQ(View().TranslationControls().front()->pos(), QPoint(100, 100));
    EXPECT_FALSE(View().TranslationControls().front()->isHidden());
    EXPECT_TRUE(VM().HasPickedLookup());
    // The tint leaves the box clear, not the lines: the English line has no box and is darkened.
    EXPECT_FALSE(View().TintPath().contains(QPointF(150, 120)));
    EXPECT_TRUE(View().TintPath().contains(QPointF(110, 410)));
    EXPECT_EQ(VM().TranslationReport(), std::make_pair(box->Paragraph().Text(), QStringLiteral("engine=0; translateTo=en")));
    // The corner bar reports all boxes at once, over the overlay window.
    ASSERT_FALSE(View().TranslationBar()->isHidden());
    auto& window = factory->EnsureOverlayWindow();
    Components::AiReportDialog::SetOverlayProvider([&window] { return &window; });
    View().TranslationBar()->findChild<QToolButton*>(QStringLiteral("ReportTranslationsButton"))->click();
    auto* report = window.findChild<Components::AiReportDialog*>();
    Components::AiReportDialog::SetOverlayProvider(nullptr);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->LookupDetails(), Components::AiReportDialog::FormatLookupInfo(
                                           {std::nullopt, std::nullopt, box->Paragraph().Text(),
                                            QStringLiteral("engine=0; translateTo=en"), std::nullopt}));
    ASSERT_TRUE(Testing::WaitUntil([&] { return !report->isHidden(); }));
    report->ForceClose();

    // A hotkey over empty space recognises again on the kept capture: no second box at the same
    // place, and the filled box is not asked for again.
    Hotkey();
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(*recognitions, 2);
    EXPECT_EQ(VM().TranslationRectangles().size(), 1u);
    EXPECT_EQ(gateway->screens.size(), 1);

    // Alt puts the word outlines over the boxes while it is held.
    VM().OnAltChanged(true);
    EXPECT_FALSE(VM().CursorRectangles().empty());
    auto* control = View().TranslationControls().front();
    EXPECT_TRUE(control->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(Testing::WaitUntil([&] { return control->ShownOpacity() == 0; }));
    VM().OnAltChanged(false);
    EXPECT_FALSE(control->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Closing drops the boxes and their controls.
    VM().OnOverlayHotkey(0);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !factory->Window()->isVisible(); }));
    EXPECT_TRUE(VM().TranslationRectangles().empty());
    EXPECT_TRUE(View().TranslationControls().empty());
}

TEST_F(TranslationModeTest, HotkeyOverAParagraphTranslatesOnlyItsBox) {
    Testing::Translation::Gate gate;
    gateway->gate = &gate;
    gateway->answer = {QStringLiteral("We study"), std::nullopt, nullptr};
    desktop.cursor = QPoint(120, 120);
    Hotkey();
    ASSERT_EQ(VM().TranslationRectangles().size(), 1u);
    const auto box = VM().TranslationRectangles().front();
    EXPECT_TRUE(box->IsLoading());
    EXPECT_TRUE(gateway->screens.isEmpty());
    ASSERT_EQ(gateway->paragraphs.size(), 1);
    // A second hotkey over the loading box asks again without a capture or a recognition; the
    // later answer wins.
    Hotkey();
    EXPECT_EQ(*recognitions, 1);
    EXPECT_EQ(gateway->paragraphs.size(), 2);
    gate.Open();
    gate.Open();
    ASSERT_TRUE(Testing::WaitUntil([&] { return !box->IsLoading(); }));
    EXPECT_EQ(box->Translation(), QStringLiteral("We study"));
}

TEST_F(TranslationModeTest, QuotaAndRefusalReachTheOverlaysBanners) {
    gateway->streamFailure = std::make_exception_ptr(Utils::Gateway::QuotaReachedException(QStringLiteral("402")));
    desktop.cursor = QPoint(1500, 900);
    Hotkey();
    ASSERT_TRUE(Testing::WaitUntil([&] { return !VM().TranslatorQuotaMessage().isEmpty(); }));
    EXPECT_FALSE(VM().TranslatorQuotaTitle().isEmpty());
    EXPECT_FALSE(View().QuotaBanner()->isHidden());
    EXPECT_TRUE(VM().TranslationRectangles().front()->Translation().isEmpty()) << "quota: the banner only";
    EXPECT_TRUE(View().TranslationControls().front()->isHidden()) << "an empty finished box collapses";

    VM().OnOverlayHotkey(0);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !factory->Window()->isVisible(); }));
    EXPECT_TRUE(VM().TranslatorQuotaMessage().isEmpty());
    EXPECT_TRUE(View().QuotaBanner()->isHidden());

    gateway->streamFailure =
        std::make_exception_ptr(Utils::Gateway::ContentBlockedException(QStringLiteral("Not translated here")));
    Hotkey();
    ASSERT_TRUE(Testing::WaitUntil([&] { return VM().IsTranslatorContentBlocked(); }));
    EXPECT_EQ(VM().TranslatorErrorMessage(), QStringLiteral("Not translated here"));
    EXPECT_FALSE(View().ErrorBanner()->isHidden());
    EXPECT_FALSE(View().ContentBlockedMark()->isHidden());
    const auto& refused = VM().TranslationRectangles().front();
    EXPECT_EQ(refused->Translation(), refused->Paragraph().Text()) << "the source text stands in";
    EXPECT_TRUE(refused->Translation().startsWith(QStringLiteral("我们在图书馆")));
}

TEST_F(TranslationModeTest, AnUnchangedScreenReusesItsRecognitionAndLookupId) {
    desktop.cursor = QPoint(1500, 900);
    Hotkey();
    ASSERT_EQ(*recognitions, 1);
    ASSERT_TRUE(VM().LastRecognizedScreen());
    const QString firstId = VM().CaptureContext()->LookupId();
    EXPECT_EQ(VM().LastRecognizedScreen()->LookupId, firstId);
    VM().OnOverlayHotkey(0);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !factory->Window()->isVisible(); }));

    // The same pixels again: captured, not recognised; same boxes, same lookup id.
    Hotkey();
    EXPECT_EQ(captures, 2);
    EXPECT_EQ(*recognitions, 1);
    EXPECT_EQ(VM().CaptureContext()->LookupId(), firstId);
    EXPECT_EQ(VM().TranslationRectangles().size(), 1u);
    VM().OnOverlayHotkey(0);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !factory->Window()->isVisible(); }));

    // Another OCR language or another picture: recognised anew, under a new id.
    const auto languages = OCR::Models::OcrLanguageHelper::AvailableOcrLanguages();
    const auto other = std::find_if(languages.begin(), languages.end(), [&](const auto& l) {
        return l->LanguageTag() != VM().LastRecognizedScreen()->OcrLanguageTag;
    });
    ASSERT_NE(other, languages.end());
    const auto original = settings.SelectedOCRLanguage();
    settings.SetSelectedOCRLanguage(*other);
    Hotkey();
    EXPECT_EQ(*recognitions, 2);
    VM().OnOverlayHotkey(0);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !factory->Window()->isVisible(); }));
    settings.SetSelectedOCRLanguage(original);
    changed = true;
    Hotkey();
    EXPECT_EQ(*recognitions, 3);
    EXPECT_NE(VM().CaptureContext()->LookupId(), firstId);
}

// Text already in the target language gets no box; the overlay says so instead of only dimming the
// screen. The panel shows its texts as they are, never as markup.
TEST_F(TranslationModeTest, ScreenAlreadyInTheTargetLanguageSaysSo) {
    result = std::make_shared<const OcrResult>(
        Result({Paragraph({Line({QStringLiteral("Hello"), QStringLiteral("world")}, 0, 100, 400, 30, 60, 10, 0)}, 0)}));
    desktop.cursor = QPoint(1500, 900);
    Hotkey();
    EXPECT_TRUE(VM().TranslationRectangles().empty());
    auto& window = *factory->Window();
    QWidget* panel = View().FailurePanel();
    ASSERT_NE(panel, nullptr);
    QStringList texts;
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        texts << label->text();
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("The text here is already in English."))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(gateway->screens.isEmpty() && gateway->paragraphs.isEmpty()) << "nothing was sent";
    panel->findChild<QPushButton*>()->click();
    ASSERT_TRUE(Testing::WaitUntil([&] { return !window.isVisible(); }));

    // A screen with something to translate shows its box and no panel.
    result = PageResult();
    changed = true;
    Hotkey();
    EXPECT_EQ(VM().TranslationRectangles().size(), 1u);
    EXPECT_EQ(View().FailurePanel(), nullptr);
}
