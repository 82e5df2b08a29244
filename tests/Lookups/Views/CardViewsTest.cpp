// The card's widgets offscreen, over the card's real view models (real offline dictionaries,
// scripted online ones).

#include "Components/AiReportDialog.h"
#include "Components/SpoilerTextBlock.h"
#include "Lookups/Views/EntriesItemsControl.h"
#include "Lookups/Views/LexinookTemplate.h"
#include "Lookups/Views/TranslatorTemplate.h"
#include "Lookups/Views/WordTeachingTip.h"
#include "Lookups/Views/ArticleTemplate.h"
#include "Components/ZoomBar.h"
#include "Platform/AppHandles.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/Gateway/GatewayExceptions.h"

#include "Lookups/ViewModels/CardTestSupport.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Lookups;
using namespace Lexiwand::Lookups::Views;
using namespace Lexiwand::Testing;
using Utils::Gateway::GrammaticalGender;
using Utils::Gateway::InflectionValue;
using Utils::Gateway::LexinookResponse;

// These tests mostly leave their windows unshown, where isVisible() would be false for everything.
// This asks whether the widget would appear if its window did, so a hidden parent in between
// counts too.
bool Shown(QWidget* w) { return w->isVisibleTo(w->window()); }

// An explanation stream per call, scripted by the test.
class ExplainGateway : public CountingGateway {
public:
    using Script = std::function<QCoro::AsyncGenerator<QString>(Platform::CancellationToken)>;
    // Not a coroutine itself: the script is picked and the counter moves on at the call, not when
    // the first piece is pulled. One call more than there are scripts makes at() throw.
    QCoro::AsyncGenerator<QString> LexinookExplain(QString, QString, QString, QString, QString, QString,
                                                   Platform::CancellationToken token) override {
        return scripts.at(calls++)(token);
    }
    // Used in call order, one script for each call, so the list has to match the test's clicks.
    std::vector<Script> scripts;
    int calls = 0;
};

// A null gate lets the pieces flow at once; otherwise nothing comes before the gate opens, and the
// token is handed to that wait. The pieces are taken by value because the generator's frame
// outlives the call, while the gate is only pointed to and must outlive the stream.
QCoro::AsyncGenerator<QString> Pieces(QStringList pieces, Gate* gate, Platform::CancellationToken token) {
    if (gate) co_await gate->Wait(token);
    for (QString piece : pieces) co_yield piece;
}

// The throw comes when the reader asks for more after the last piece, so the reader has already
// taken in the partial text when the quota error reaches it.
QCoro::AsyncGenerator<QString> PiecesThenQuota(QStringList pieces, Platform::CancellationToken) {
    for (QString piece : pieces) co_yield piece;
    throw Utils::Gateway::QuotaReachedException(QStringLiteral("402"));
}

class CardViewsTest : public CardFixture {
protected:
    void SetUp() override {
        CardFixture::SetUp();
        Platform::AppHandles::InitializeDispatcher();
    }
    void TearDown() override {
        // The gateway is installed for the whole process, so it is taken out before the base tears
        // down and can't answer calls in the next test.
        Utils::Gateway::GatewayAPIService::Install(nullptr);
        CardFixture::TearDown();
    }

    // Runs the fetch to its end before returning, so pass a dictionary that answers without
    // waiting on a gate. The word "run" and its marked context are fixed, and tests compare
    // against them; just the dictionary and the window title vary.
    ViewModels::DictionaryEntryPtr FetchedEntry(Core::Dictionaries::Models::DictionaryPtr dictionary,
                                                QString windowTitle = QStringLiteral("Game")) {
        auto entry = std::make_shared<ViewModels::DictionaryEntryViewModel>(std::move(dictionary), settings);
        Platform::RunSync(entry->FetchDataAsync(QStringLiteral("run"), QStringLiteral("I <u>run</u> home"), QStringLiteral("game"),
                                                windowTitle, QStringLiteral("id"), nullptr, {}, {}));
        return entry;
    }

    // Gives a card that isn't opened yet: the caller first builds the tip and lays it out, then
    // runs Open. The word's box and the monitor decide the placement, and the text is "walked"
    // wherever the box is.
    std::shared_ptr<ViewModels::LookupViewModel> Card(QRectF word, QSize monitor = QSize(1920, 1080)) {
        OCR::Models::OcrWordContext context;
        context.TrimmedWord = QStringLiteral("walked");
        context.ContextHtml = QStringLiteral("<span>I <u>walked</u> home</span>");
        context.WordViewBoxRect = cv::Rect2f(word.x(), word.y(), word.width(), word.height());
        auto capture = std::make_shared<Models::CaptureContext>(cv::Mat(), std::nullopt, QRect(QPoint(0, 0), monitor), QString(), QString(), QString(), 1.0);
        return std::make_shared<ViewModels::LookupViewModel>(std::vector<OCR::Models::OcrWord>{}, capture, context,
                                                             *controller, settings);
    }
};

TEST_F(CardViewsTest, FrameShowsOneStateAtATime) {
    QWidget window;
    auto* frame = new TranslatorTemplate(settings, &window);
    // Loading and failed at once: only the error bar.
    Gate gate;
    auto entry = std::make_shared<ViewModels::DictionaryEntryViewModel>(
        Translator([&gate](QString, Platform::CancellationToken t) -> Platform::Task<DictionaryDataPtr> {
            co_await gate.Wait(t);
            co_return TranslatorAnswer(QStringLiteral("Lauf"));
        }),
        settings);
    frame->SetEntry(entry);
    // No fetch has started yet: a fresh entry already counts as loading.
    EXPECT_TRUE(Shown(frame->LoadingPulse()));
    EXPECT_FALSE(Shown(frame->Content()));
    // The entry is still loading here, so this checks precedence: the error hides the pulse as
    // well as the content.
    entry->SetErrorMessage(QStringLiteral("No connection."));
    EXPECT_TRUE(Shown(frame->ErrorBar()));
    EXPECT_FALSE(Shown(frame->LoadingPulse()));
    EXPECT_FALSE(Shown(frame->Content()));
    EXPECT_FALSE(Shown(frame->QuotaBar()));

    // A new fetch clears the earlier error, which is why the bar is gone once the answer "Lauf" is
    // in.
    auto fetch = entry->FetchDataAsync(QStringLiteral("run"), {}, {}, {}, {}, nullptr, {}, {});
    gate.Open();
    Platform::RunSync(std::move(fetch));
    EXPECT_TRUE(Shown(frame->Content()));
    EXPECT_FALSE(Shown(frame->ErrorBar()));
    EXPECT_EQ(frame->Translation()->TextBlock()->ShownText(), QStringLiteral("Lauf"));
    EXPECT_TRUE(Shown(frame->AiMark()));

    // An answer followed by a failure: the error replaces the answer.
    entry->SetErrorMessage(QStringLiteral("Failed."));
    EXPECT_FALSE(Shown(frame->Content()));
    EXPECT_EQ(frame->ErrorBar()->text(), QStringLiteral("Failed."));
}

// Only the AI kinds offer the report; it carries the entry's texts and opens over the overlay.
TEST_F(CardViewsTest, ReportActionOnlyOnAiAnswersWithTheLookupsDetails) {
    QWidget window;
    // On the stack yet parented to the window: being declared later, it is destroyed first and
    // leaves its parent, so the window doesn't delete it a second time.
    BaseTemplate offline(settings, &window);
    // The entry isn't fetched; its kind alone decides that there is no report button.
    offline.SetEntry(std::make_shared<ViewModels::DictionaryEntryViewModel>(Offline(QStringLiteral("czech")), settings));
    EXPECT_TRUE(offline.ReportButton()->isHidden());

    auto* translator = new TranslatorTemplate(settings, &window);
    auto translated = FetchedEntry(Translator(Answers([](const QString&) { return TranslatorAnswer(QStringLiteral("Lauf")); })));
    translator->SetEntry(translated);
    EXPECT_FALSE(translator->ReportButton()->isHidden());
    auto info = BaseTemplate::ReportInfo(*translated);
    EXPECT_EQ(info.DictionaryTitle, translated->LookupTitle());
    EXPECT_EQ(info.Word, QStringLiteral("run"));
    EXPECT_EQ(info.Context, translated->Context());
    // Built from the live settings, so the test holds for whatever defaults the fixture has. A tag
    // "de" with translations not hidden would read "translateTo=de; hideTranslations=False".
    EXPECT_EQ(info.SettingsSummary, QStringLiteral("translateTo=%1; hideTranslations=%2")
                                        .arg(settings.SelectedTranslateToLanguage().LanguageTag(),
                                             settings.TranslatorHideTranslations() ? QStringLiteral("True") : QStringLiteral("False")));
    EXPECT_EQ(info.Answer, QStringLiteral("Lauf"));
    translated->SetIsContentBlocked(true);
    EXPECT_FALSE(BaseTemplate::ReportInfo(*translated).Answer.has_value()) << "a blocked answer is left out";

    // The vendor's answer goes as its readable JSON, non-ASCII as it is.
    auto vendor = FetchedEntry(Vendor(Answers([](const QString&) { return VendorAnswer(QStringLiteral("走る")); })));
    info = BaseTemplate::ReportInfo(*vendor);
    // Both optionals are dereferenced below, so an absent one must end the test here.
    ASSERT_TRUE(info.Answer && info.SettingsSummary);
    EXPECT_TRUE(info.Answer->contains(QStringLiteral("\"headword\": \"走る\""))) << info.Answer->toStdString();
    EXPECT_TRUE(info.SettingsSummary->startsWith(QStringLiteral("definitionLanguage=")));
    EXPECT_TRUE(info.SettingsSummary->contains(QStringLiteral("; autoplayAudio=")));

    QWidget overlay;
    overlay.resize(900, 700);
    overlay.show();
    // The provider is shared by all dialogs and refers to a local widget, so the test sets it back
    // to null before that widget dies.
    Components::AiReportDialog::SetOverlayProvider([&overlay] { return &overlay; });
    // With the block lifted, the report opened by the click carries the answer again.
    translated->SetIsContentBlocked(false);
    translator->ReportButton()->click();
    // The pointer turns null if the dialog deletes itself on closing, so the wait after Cancel can
    // accept either a deleted or a hidden dialog.
    QPointer<Components::AiReportDialog> dialog = overlay.findChild<Components::AiReportDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible(); }));
    EXPECT_EQ(dialog->LookupDetails(), Components::AiReportDialog::FormatLookupInfo(BaseTemplate::ReportInfo(*translated)));
    dialog->CancelButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return !dialog || dialog->isHidden(); }));
    Components::AiReportDialog::SetOverlayProvider(nullptr);
}

// Each case edits a bare response with the headword "run", shows it in a new template and checks
// one rule of the text. A new rule needs just another row.
TEST_F(CardViewsTest, VendorTemplateTexts) {
    struct Case {
        const char* name;
        std::function<void(LexinookResponse&)> edit;
        std::function<void(LexinookTemplate&)> check;
    };
    const Case cases[] = {
        {"gender with gender inflections: the gender tag only",
         [](LexinookResponse& r) {
             r.Gender = GrammaticalGender::Masculine;
             // Once the gender has its own tag, both gender values drop out, even the neuter that
             // differs from it, and the past tense alone is left to follow "masculine".
             r.Inflection = {InflectionValue::Masculine, InflectionValue::PastTense, InflectionValue::Neuter};
         },
         [](LexinookTemplate& t) { EXPECT_EQ(t.Tags()->text(), QStringLiteral("masculine · past tense")); }},
        {"gender inflection without a gender stays",
         [](LexinookResponse& r) { r.Inflection = {InflectionValue::Feminine}; },
         [](LexinookTemplate& t) { EXPECT_EQ(t.Tags()->text(), QStringLiteral("feminine")); }},
        {"Chinese synonyms", [](LexinookResponse& r) { r.LanguageTag = QStringLiteral("zh-Hans"); r.Synonyms = QStringList{"跑", "奔"}; },
         [](LexinookTemplate& t) { EXPECT_EQ(t.Synonyms()->text(), QStringLiteral("跑、奔")); }},
        {"Arabic synonyms", [](LexinookResponse& r) { r.LanguageTag = QStringLiteral("ar"); r.Synonyms = QStringList{"ركض", "جرى"}; },
         [](LexinookTemplate& t) {
             // Arabic gets its own comma with a space after it, where the Chinese case joins with
             // an enumeration comma and no space.
             EXPECT_EQ(t.Synonyms()->text(), QStringLiteral("ركض، جرى"));
             EXPECT_EQ(t.Headword()->layoutDirection(), Qt::RightToLeft);
         }},
        {"other synonyms", [](LexinookResponse& r) { r.Synonyms = QStringList{"sprint", "dash"}; },
         [](LexinookTemplate& t) { EXPECT_EQ(t.Synonyms()->text(), QStringLiteral("sprint, dash")); }},
        {"display form equal but for case hides the lemma line", [](LexinookResponse& r) { r.DisplayForm = QStringLiteral("RUN"); },
         [](LexinookTemplate& t) { EXPECT_FALSE(Shown(t.LemmaLine())); }},
        {"a different display form shows it", [](LexinookResponse& r) { r.DisplayForm = QStringLiteral("ran"); },
         [](LexinookTemplate& t) { EXPECT_TRUE(Shown(t.LemmaLine())); }},
        {"CEFR level on the badge", [](LexinookResponse& r) { r.CefrLevel = Utils::Gateway::CefrLevel::B2; },
         [](LexinookTemplate& t) { EXPECT_TRUE(Shown(reinterpret_cast<QWidget*>(t.Badge()))); }},
    };
    QWidget window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New data for each case, so one edit can't leak into the next. The dictionary's lambda
        // shares this object and returns it as edited.
        auto data = std::make_shared<Models::LexinookData>();
        data->DictionaryIdentifier = QStringLiteral("Lexinook");
        // The display form is compared with this: "RUN" differs in case alone and adds no line,
        // "ran" does.
        data->LexinookResponse.Headword = QStringLiteral("run");
        c.edit(data->LexinookResponse);
        auto* view = new LexinookTemplate(settings, &window);
        view->SetEntry(FetchedEntry(Vendor(Answers([data](const QString&) { return data; }))));
        c.check(*view);
        // The window would delete the view too, but only after the loop; this way each case starts
        // with an empty window.
        delete view;
    }
}

TEST_F(CardViewsTest, OutsideTextIsNeverMarkup) {
    QWidget window;
    auto* view = new LexinookTemplate(settings, &window);
    // A window title comes from another program, so its tags must appear as typed and its image
    // must not be loaded.
    view->SetEntry(FetchedEntry(Vendor(Answers(VendorAnswer)), QStringLiteral("<b>Title</b><img src=file:///etc/hostname>")));
    EXPECT_EQ(view->SourceCaption()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->SourceCaption()->text(), QStringLiteral("<b>Title</b><img src=file:///etc/hostname>"));
    // The context's own underline is the one piece of markup that is read: "I <u>run</u> home"
    // becomes plain text with a single highlight on the word.
    EXPECT_EQ(view->ContextText()->ShownText(), QStringLiteral("I run home"));
    EXPECT_EQ(view->ContextText()->Highlights().size(), 1);
}

TEST_F(CardViewsTest, ExplanationStreamsOnlyTheLatestRunAndStoresRealText) {
    auto gateway = std::make_shared<ExplainGateway>();
    Utils::Gateway::GatewayAPIService::Install(gateway);
    Gate firstGate;
    // One script for each explain request below: held back, normal, blank, and cut off by the
    // quota.
    gateway->scripts = {
        [&](Platform::CancellationToken t) { return Pieces({"first"}, &firstGate, t); },
        [&](Platform::CancellationToken t) { return Pieces({"second ", "run"}, nullptr, t); },
        [&](Platform::CancellationToken t) { return Pieces({"  ", "\n"}, nullptr, t); },
        [&](Platform::CancellationToken t) { return PiecesThenQuota({"partial"}, t); },
    };
    QWidget window;
    auto* view = new LexinookTemplate(settings, &window);
    auto entry = FetchedEntry(Vendor(Answers(VendorAnswer)));
    view->SetEntry(entry);

    view->ExplainButton()->click();
    EXPECT_FALSE(view->ExplainButton()->isEnabled());
    EXPECT_TRUE(Shown(view->ExplainProgress()));
    // Called directly because the button is disabled by now, and Qt ignores click() on a disabled
    // button.
    view->ExplainButton_Click();  // a second click before the first answer
    // The second run enables the button again while the first still waits at its gate.
    ASSERT_TRUE(WaitUntil([&] { return view->ExplainButton()->isEnabled(); }));
    // Now the outdated first run may go on. Handling events gives it the chance to write "first",
    // and the checks show that neither the label nor the entry takes it.
    firstGate.Open();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->ExplanationText()->text(), QStringLiteral("second run"));
    EXPECT_EQ(entry->Explanation(), QStringLiteral("second run"));
    EXPECT_FALSE(Shown(view->ExplainProgress()));

    // The text stored in the entry outlasts this reset, so the check after the blank run still
    // finds "second run" there.
    view->ResetExplanation();
    view->ExplainButton_Click();  // whitespace only: not stored
    ASSERT_TRUE(WaitUntil([&] { return view->ExplainButton()->isEnabled(); }));
    EXPECT_EQ(entry->Explanation(), QStringLiteral("second run"));

    view->ResetExplanation();
    view->ExplainButton_Click();  // the quota runs out mid-stream
    ASSERT_TRUE(WaitUntil([&] { return view->ExplainButton()->isEnabled(); }));
    EXPECT_TRUE(entry->IsQuotaReached());
    // The piece "partial" had come before the quota error, yet it is removed and the label hidden
    // instead of leaving half an explanation.
    EXPECT_TRUE(view->ExplanationText()->text().isEmpty());
    EXPECT_FALSE(Shown(view->ExplanationText()));
    // Four requests for four clicks: the resets in between ask the gateway for nothing.
    EXPECT_EQ(gateway->calls, 4);
}

TEST_F(CardViewsTest, CardPlacedAtTheWordPinsAndZoomsWithControlWheel) {
    settings.SetLookupContentWidth(400);
    settings.SetLookupContentMaxHeight(600);
    UseList({Offline("walks"), Vendor(Answers(VendorAnswer))});
    QWidget overlay;
    overlay.resize(1920, 1080);
    auto card = Card(QRectF(900, 200, 80, 30));
    auto* tip = new WordTeachingTip(card, nullptr, &overlay);
    // Laid out before Open, so the card already has its place at the word when it appears.
    tip->ApplySmartLayout();
    Platform::RunSync(card->Open());
    QCoreApplication::processEvents();
    EXPECT_TRUE(tip->isVisibleTo(&overlay));
    // A word at y 200 on a 1080 px high monitor leaves ample room underneath, so the card goes
    // there.
    EXPECT_EQ(tip->Placement(), Logic::TeachingTipPlacementMode::Bottom);
    EXPECT_GE(tip->CardGeometry().top(), 230);  // below the word
    EXPECT_TRUE(tip->IsTailVisible());
    EXPECT_EQ(tip->TailPoint(), QPointF(940, 230));
    ASSERT_EQ(tip->Entries()->Templates().size(), 2);
    EXPECT_NE(dynamic_cast<ArticleTemplate*>(tip->Entries()->Templates()[0]), nullptr);
    EXPECT_NE(dynamic_cast<LexinookTemplate*>(tip->Entries()->Templates()[1]), nullptr);
    EXPECT_EQ(card->Headword(), QStringLiteral("walked"));

    // Ctrl+wheel zooms and never scrolls; a plain wheel leaves the zoom alone.
    settings.SetLookupContentZoomFactor(1.0);
    QScrollBar* bar = tip->RootScroll()->verticalScrollBar();
    // The range is set by hand so that there is something to scroll whatever the content's height.
    // Starting at 100, away from both ends, a scroll in either direction would show.
    bar->setRange(0, 500);
    bar->setValue(100);
    // An angle delta of 120 is one wheel notch, worth 0.1 of zoom here: 1.0 becomes 1.1.
    QWheelEvent zoom(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    // Sent to the viewport, where a scroll area gets its wheel events. sendEvent returns after the
    // handling, so the checks need no wait.
    QCoreApplication::sendEvent(tip->RootScroll()->viewport(), &zoom);
    EXPECT_DOUBLE_EQ(settings.LookupContentZoomFactor(), 1.1);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_TRUE(tip->ZoomBarControl()->IsShown());

    // Dragging the header pins the card: the tail goes.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tip->Header(), &press);
    // Taken after the press, so the difference below measures the move alone.
    const QRect before = tip->CardGeometry();
    // From (5, 5) to (35, 45) the pointer goes 30 right and 40 down, and the card must follow by
    // just that. A move names no button of its own; the left one is given as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(35, 45), QPointF(35, 45), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tip->Header(), &move);
    EXPECT_TRUE(card->IsPinned());
    EXPECT_FALSE(tip->IsTailVisible());
    EXPECT_EQ(tip->CardGeometry().topLeft() - before.topLeft(), QPoint(30, 40));
    // Unpinning brings the tail back without another layout call from the test.
    card->SetIsPinned(false);
    EXPECT_TRUE(tip->IsTailVisible());
}

// The card closes while its answers are on their way and its widget is deleted: the answers land
// in the view model, nothing is shown and nothing freed is touched (run under ASan in CI).
TEST_F(CardViewsTest, CloseDuringFetchesWithTheWidgetGone) {
    Gate gate;
    // This wait takes no token, so cancelling doesn't end it: the answer still arrives after the
    // card has closed, which is the late case the test is after.
    UseList({Offline("walks"), Vendor([&gate](QString w, Platform::CancellationToken) -> Platform::Task<DictionaryDataPtr> {
                 co_await gate.Wait();
                 co_return VendorAnswer(w);
             })});
    // Held by pointer so that the test can destroy it, and the tip with it, while the fetch is
    // pending.
    auto overlay = std::make_unique<QWidget>();
    overlay->resize(1920, 1080);
    auto card = Card(QRectF(900, 600, 80, 30));
    auto* tip = new WordTeachingTip(card, nullptr, overlay.get());
    tip->ApplySmartLayout();
    auto open = card->Open();
    // Close has to hit a running lookup, so wait until both entries exist; the vendor's is still
    // held at the gate.
    ASSERT_TRUE(WaitUntil([&] { return card->EntriesItemsVM()->DictionaryEntries()->size() == 2; }));
    Platform::RunSync(card->Close(true));
    EXPECT_FALSE(tip->isVisibleTo(overlay.get()));
    overlay.reset();  // the widget goes with the overlay
    // The order matters: the widget is gone first, then the answer is let through, and then Open
    // runs to its end, so its remaining steps meet a card without a view.
    gate.Open();
    Platform::RunSync(std::move(open));
    const auto& entries = *card->EntriesItemsVM()->DictionaryEntries();
    EXPECT_TRUE(entries[1]->IsLoading());  // cancelled: no answer, no error
    EXPECT_TRUE(entries[1]->ErrorMessage().isEmpty());
    EXPECT_TRUE(sink->Messages().isEmpty());
}

TEST_F(CardViewsTest, SlowStickScrollingAddsUpFractionsOfAPixel) {
    UseList({Offline("walks")});
    QWidget overlay;
    overlay.resize(1920, 1080);
    auto card = Card(QRectF(900, 600, 80, 30));
    auto* tip = new WordTeachingTip(card, nullptr, &overlay);
    tip->RootScroll()->verticalScrollBar()->setRange(0, 1000);
    // No single step reaches a whole pixel. Were each cut to an integer, the bar would stay at 0;
    // summed, ten steps make 9.36 and the bar shows 9.
    for (int frame = 0; frame < 10; ++frame) tip->ScrollBy(0.05 * 1170 * 0.016);  // 0.936 px a frame
    EXPECT_EQ(tip->RootScroll()->verticalScrollBar()->value(), 9);
    tip->ScrollBy(-3.5);  // 9.36 - 3.5 = 5.86 in all
    // The sum is rounded to the nearest pixel: 5.86 gives 6, where cutting off the fraction would
    // give 5.
    EXPECT_EQ(tip->RootScroll()->verticalScrollBar()->value(), 6);
}

// A plain TEST without the fixture: these are static functions that need neither widgets nor
// settings.
TEST(CardViewsPureTest, SaveTextsAndRules) {
    // A count of one says nothing new, so the text is empty and numbers start at 2.
    EXPECT_EQ(WordTeachingTip::SavedCountText(1), QString());
    EXPECT_EQ(WordTeachingTip::SavedCountText(2), QStringLiteral("2"));
    EXPECT_EQ(WordTeachingTip::SaveWordDescription(QStringLiteral("Save"), 2, false), QStringLiteral("Save"));
    EXPECT_EQ(WordTeachingTip::SaveWordDescription(QStringLiteral("Save"), 1, true), QStringLiteral("Save"));
    // The second line needs both conditions, a count above one and true as the last argument; the
    // two checks above each lack one of them.
    EXPECT_TRUE(WordTeachingTip::SaveWordDescription(QStringLiteral("Save"), 3, true).startsWith(QStringLiteral("Save\n")));
    EXPECT_EQ(LexinookTemplate::FormatSynonyms(std::nullopt, QStringLiteral("ja")), QString());
    // The language part of the tag decides, so a region such as IR changes nothing, and Persian
    // shares the Arabic comma. An empty tag falls back to a comma and a space.
    EXPECT_EQ(LexinookTemplate::FormatSynonyms(QStringList{"a", "b"}, QStringLiteral("fa-IR")), QStringLiteral("a، b"));
    EXPECT_EQ(LexinookTemplate::FormatSynonyms(QStringList{"a", "b"}, QString()), QStringLiteral("a, b"));
    EXPECT_EQ(LexinookTemplate::FormatListenTo(QString()), QString());
    EXPECT_TRUE(LexinookTemplate::GetTags(nullptr).isEmpty());
}

}  // namespace
