/*
 * Keeps the overlay's outlines, cards and translation boxes in plain lists and signals changes to
 * them, so the view follows without holding state of its own. A recognition result becomes
 * outlines through SetWordRectangles or translation boxes through SetTranslationRectangles. A
 * clicked outline goes on through AddPhraseTeachingTip to a card. SetCaptureContext has to come
 * before any card, because card creation gives up without a capture context.
 * CleanupPreviousSession empties the lists and releases the capture between sessions. Code that
 * can run after this object is destroyed checks the shared m_alive flag first.
 */
#include "Lookups/ViewModels/OverlayViewModel.h"

#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/System/KeyStateListenerHelper.h"
#include "Helpers/ColorThiefHelper.h"
#include "Lookups/Logic/TargetLanguageFilter.h"
#include "Lookups/Logic/WordRectangles.h"
#include "Lookups/ViewModels/OverlayInputSubscriptions.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Logic/OcrLayoutExtensions.h"
#include "OCR/Logic/ParagraphViewBoxHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Platform/StringFormat.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/QuotaService.h"

#include <algorithm>

namespace Lexiwand::Lookups::ViewModels {

using Logic::WordRectangles;
using OCR::Models::OcrResult;
using OCR::Models::OcrWord;

OverlayViewModel::OverlayViewModel(IOverlayHost& host, Services services, QObject* parent)
    : Platform::ObservableObject(parent), m_host(host), m_services(std::move(services)),
      m_sessionCancellation(std::make_shared<Platform::CancellationTokenSource>()) {
    // The defaults are filled in before anything else in the body, so later code can use these
    // members without null checks and the translation services below get the final settings
    // pointer.
    if (!m_services.Settings) m_services.Settings = &Core::Settings::SettingsController::Instance();
    if (!m_services.Ocr) m_services.Ocr = &OCR::Logic::OcrEngineService::Instance();
    if (!m_services.ProcessFactory)
        m_services.ProcessFactory = [](Platform::X11::WindowId window) {
            return Models::ForegroundProcess::OfServerClient(window);
        };
    m_screenCapture = m_services.CaptureSources ? std::make_shared<Logic::ScreenCapture>(*m_services.CaptureSources)
                                                : std::make_shared<Logic::ScreenCapture>();
    // Qt has no per-frame event for widgets: the stick scrolls on a 16 ms timer while deflected,
    // each step scaled by the time really elapsed.
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setInterval(16);
    connect(m_scrollTimer, &QTimer::timeout, this, &OverlayViewModel::ScrollStep);
    // A copy that the boxes share: setting the settings and the banners on it leaves
    // m_services.Translation as the caller passed it.
    m_translationServices = std::make_shared<TranslationRectangle::Services>(m_services.Translation);
    m_translationServices->Settings = m_services.Settings;
    // Boxes are shared and may outlive this object. The lambda holds its own reference to the
    // flag, so a late notice gets null here instead of a dangling pointer.
    m_translationServices->Banners = [this, alive = m_alive]() -> ITranslatorBanners* { return *alive ? this : nullptr; };
}

// The flag goes down before the cancellation, so whatever the cancellation wakes already sees this
// object as gone. Input listening is stopped here in the body, while the members it works with
// still exist.
OverlayViewModel::~OverlayViewModel() {
    *m_alive = false;
    m_sessionCancellation->Cancel();
    StopInputListening();
    if (m_captureContext) m_captureContext->Dispose();
}

// Any stored value other than ScreenTranslator counts as word mode. The setting is read on each
// call, so the answer can change while a session is open.
bool OverlayViewModel::IsWordMode() const {
    return m_services.Settings->LexiwandMode() != static_cast<int32_t>(Core::Settings::AppMode::ScreenTranslator);
}

void OverlayViewModel::SetTranslatorErrorMessage(const QString& value) {
    SetProperty(m_translatorErrorMessage, value, QStringLiteral("TranslatorErrorMessage"));
}

// In word mode a card counts from the moment it is added until it is erased, which includes the
// time it spends closing. In translation mode a box that has finished without text does not count.
bool OverlayViewModel::HasPickedLookup() const {
    if (IsWordMode()) return !m_tips.empty();
    return std::any_of(m_translationRectangles.begin(), m_translationRectangles.end(),
                       [](const auto& box) { return box->IsLoading() || !box->Translation().isEmpty(); });
}

void OverlayViewModel::SetTranslatorQuota(const QString& title, const QString& message) {
    SetProperty(m_translatorQuotaTitle, title, QStringLiteral("TranslatorQuotaTitle"));
    SetProperty(m_translatorQuotaMessage, message, QStringLiteral("TranslatorQuotaMessage"));
}

void OverlayViewModel::SetIsTranslatorContentBlocked(bool value) {
    SetProperty(m_isTranslatorContentBlocked, value, QStringLiteral("IsTranslatorContentBlocked"));
}

void OverlayViewModel::ShowTranslatorQuotaBanner() {
    using Utils::Gateway::QuotaService;
    // One snapshot feeds both the title and the message, so the two cannot disagree about usage.
    const auto snapshot = QuotaService::Instance().Screen();
    const QString title = QuotaService::FormatUsage(QStringLiteral("Quota_ScreenTranslations_TitleUsed"),
                                                    QStringLiteral("Quota_ScreenTranslations_Title"), snapshot);
    // The reset time is named only when the gateway told it.
    const QString message =
        snapshot && snapshot->Quota.ResetInSeconds > 0 && snapshot->IsWindowRunning()
            ? QuotaService::FormatUsage(QStringLiteral("TranslationRectangle_QuotaReached_WithReset"), *snapshot)
            : Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("TranslationRectangle_QuotaReached"));
    SetTranslatorQuota(title, message);
}

// The text is set before the blocked flag, so a listener that reacts to the flag already finds the
// new message. ShowTranslatorError sets only the text and leaves the flag alone.
void OverlayViewModel::ShowTranslatorRefusal(const QString& message) {
    SetTranslatorErrorMessage(message);
    SetIsTranslatorContentBlocked(true);
}

void OverlayViewModel::ShowTranslatorError(const QString& message) {
    SetTranslatorErrorMessage(message);
}

void OverlayViewModel::ClearTranslationRectangles() {
    // No reset signal goes out for an empty list, unlike ClearRectangles and ClearTips, which
    // signal even then.
    if (m_translationRectangles.empty()) return;
    m_translationRectangles.clear();
    emit TranslationRectanglesReset();
}

namespace {

// Two paragraphs stand at the same place when their left and top edges are less than 10 pixels
// apart.
bool SamePlace(const OCR::Models::OcrParagraph& a, const OCR::Models::OcrParagraph& b) {
    // Only the corners count, not the sizes, so a paragraph that gained a line still matches its
    // old box. Corners (100, 200) and (109, 209) are the same place; (100, 200) and (110, 200) are
    // not, since the difference must stay below 10.
    return std::abs(a.BoundingRect().x - b.BoundingRect().x) < 10 && std::abs(a.BoundingRect().y - b.BoundingRect().y) < 10;
}

// Gives callers a task to await even when there is nothing to translate.
Platform::Task<void> NoTranslation() {
    co_return;
}

}  // namespace

// Not a coroutine itself: the boxes are made and announced before it returns, and only the
// translation is left in the returned task. A cancellation is therefore thrown from the call, not
// from awaiting its result.
Platform::Task<void> OverlayViewModel::SetTranslationRectangles(const OcrResult& result, const cv::Mat& image,
                                                                const std::optional<OCR::Models::OcrParagraph>& target,
                                                                const Platform::CancellationToken& token) {
    // The scale is a divisor below, so a zero or negative value from the host falls back to 1.
    const double scale = m_host.DpiScale() > 0 ? m_host.DpiScale() : 1.0;
    const Platform::Language targetLanguage = m_services.Settings->SelectedTranslateToLanguage();
    const auto ocrLanguage = m_services.Settings->SelectedOCRLanguage();
    const auto viewBoxes = OCR::Logic::ParagraphViewBoxHelper::CalculateViewBoxes(result, image.cols, image.rows);
    const QString executable = m_captureContext ? m_captureContext->Executable() : QString();
    const QString windowTitle = m_captureContext ? m_captureContext->WindowTitle() : QString();
    const QString lookupId = m_captureContext ? m_captureContext->LookupId() : QString();
    const auto hasBoxAt = [](const std::vector<TranslationRectangle::Ptr>& boxes, const OCR::Models::OcrParagraph& p) {
        return std::any_of(boxes.begin(), boxes.end(), [&](const auto& box) { return SamePlace(box->Paragraph(), p); });
    };

    // New boxes are gathered here first, so a cancellation halfway through leaves
    // m_translationRectangles unchanged and no signal sent.
    std::vector<TranslationRectangle::Ptr> added;
    bool anyInTarget = false;
    for (const OCR::Models::OcrParagraph& paragraph : result.Paragraphs()) {
        token.ThrowIfCancellationRequested();
        // Checks the boxes of earlier calls as well as those made in this pass, so repeated calls
        // add only paragraphs at new places. It runs before the language test, so a paragraph that
        // already has a box never sets anyInTarget.
        if (hasBoxAt(m_translationRectangles, paragraph) || hasBoxAt(added, paragraph)) continue;
        // Without a selected OCR language the test is skipped, and a paragraph gets a box whatever
        // its language.
        if (ocrLanguage &&
            Logic::TargetLanguageFilter::IsInTargetLanguage(paragraph.Text(), targetLanguage, *ocrLanguage)) {
            anyInTarget = true;
            continue;
        }
        const auto found = viewBoxes.find(paragraph.ParagraphId());
        // A paragraph without a calculated view box is laid out by its own bounding rectangle.
        const cv::Rect2f view = found != viewBoxes.end() ? found->second : cv::Rect2f(paragraph.BoundingRect());
        const auto colors = Helpers::ColorThiefHelper::GetColors(image, paragraph, 255);
        // Both values are in image pixels, so the scale plays no part: a top of 540 in an image
        // 1080 high gives 0.5. The placement below is divided by the scale instead, so at 1.5 an x
        // of 300 becomes 200.
        const double relativeTop = image.rows > 0 ? std::clamp(double(view.y) / image.rows, 0.0, 1.0) : 0.0;
        added.push_back(std::make_shared<TranslationRectangle>(
            paragraph,
            TranslationRectangle::Placement{QRectF(view.x / scale, view.y / scale, view.width / scale, view.height / scale),
                                            relativeTop},
            colors.Background, colors.Text, targetLanguage.LanguageTag(), executable, windowTitle, lookupId,
            m_translationServices));
    }
    // The list is extended before the signal, so handlers see it complete. The notice in the other
    // branch needs the whole list to be empty: a later call that finds nothing new stays silent
    // while earlier boxes are on screen.
    if (!added.empty()) {
        m_translationRectangles.insert(m_translationRectangles.end(), added.begin(), added.end());
        emit TranslationRectanglesAdded(added);
    } else if (anyInTarget && m_translationRectangles.empty()) {
        // Every paragraph is already in the target language: without a word the user would see
        // only the dimmed screen.
        ShowFailureText(Platform::LocalizedText("Overlay_AlreadyInTargetLanguage_Title", "Nothing to translate"),
                        Platform::Format(Platform::LocalizedText("Overlay_AlreadyInTargetLanguage_Text",
                                                                 "The text here is already in {0}."),
                                         targetLanguage.DisplayName()));
    }
    // Passes the full list, including boxes from earlier calls, not just the ones added now.
    if (!target) return TranslationRectangle::FetchTranslationsAsync(m_translationRectangles, token);
    // The target is found by its place, so it may come from a different recognition result than
    // the box. A target that was skipped as already translated has no box and ends in
    // NoTranslation.
    for (const auto& box : m_translationRectangles)
        if (SamePlace(box->Paragraph(), *target)) return box->FetchTranslationAsync(token);
    return NoTranslation();
}

std::pair<QString, QString> OverlayViewModel::TranslationReport() const {
    QStringList sources;
    for (const auto& box : m_translationRectangles) sources << box->Paragraph().Text();
    const QString details = QStringLiteral("engine=%1; translateTo=%2")
                                .arg(m_services.Settings->TranslationEngine())
                                .arg(m_services.Settings->SelectedTranslateToLanguage().LanguageTag());
    return {sources.join(u'\n'), details};
}

TranslationRectangle::Ptr OverlayViewModel::TranslationRectangleAt(const cv::Point& point) const {
    for (const auto& box : m_translationRectangles) {
        const cv::Rect& r = box->Paragraph().BoundingRect();
        // The right and bottom edges are outside: a box at x 100 with width 50 takes 100 to 149,
        // so a point on the border of two adjoining boxes belongs to one of them only.
        if (point.x >= r.x && point.y >= r.y && point.x < r.x + r.width && point.y < r.y + r.height) return box;
    }
    return nullptr;
}

void OverlayViewModel::AppendRectangles(std::vector<Rect> rectangles) {
    if (rectangles.empty()) return;
    m_rectangles.insert(m_rectangles.end(), rectangles.begin(), rectangles.end());
    emit RectanglesAdded(rectangles);
}

// Outlines are matched as pointers, not by their contents. The signal carries the list as
// requested, including outlines that were not in m_rectangles.
void OverlayViewModel::RemoveRectangles(const std::vector<Rect>& rectangles) {
    if (rectangles.empty()) return;
    std::erase_if(m_rectangles, [&](const Rect& r) {
        return std::find(rectangles.begin(), rectangles.end(), r) != rectangles.end();
    });
    emit RectanglesRemoved(rectangles);
}

void OverlayViewModel::ClearRectangles() {
    m_rectangles.clear();
    // The focused outline came from the list just emptied, so holding on to it would leave the
    // focus on something no longer shown.
    m_focusedRectangle.reset();
    emit RectanglesReset();
}

void OverlayViewModel::ClearTips() {
    m_tips.clear();
    emit TipsReset();
}

QString OverlayViewModel::OcrLanguageTag() const {
    const auto language = m_services.Settings->SelectedOCRLanguage();
    return language ? language->LanguageTag() : QStringLiteral("");
}

void OverlayViewModel::SetCaptureContext(const Models::CapturedFrame& frame, const QRect& monitorRect,
                                         const QString& lookupId) {
    const double scale = m_host.DpiScale() > 0 ? m_host.DpiScale() : 1.0;
    // Cards share the old context, so replacing the pointer alone would not release it while one
    // of them is alive; hence the explicit Dispose. The foreground process is read just below and
    // must be known by now, or the names stay empty.
    if (m_captureContext) m_captureContext->Dispose();
    m_captureContext = std::make_shared<Models::CaptureContext>(
        frame.Mat, frame.Hash, monitorRect,
        m_foreground ? m_foreground->ExecutableName() : QStringLiteral(""),
        m_foreground ? m_foreground->WindowTitle() : QStringLiteral(""), OcrLanguageTag(), scale, lookupId);
}

// Build receives the outlines already present, and what it returns is added to them rather than
// replacing them.
void OverlayViewModel::SetWordRectangles(const OcrResult& result, const Platform::CancellationToken& token) {
    AppendRectangles(WordRectangles::Build(m_rectangles, result, m_host.DpiScale(), token));
}

// Works from the current outlines, so it has to run after SetWordRectangles.
void OverlayViewModel::SetGamepadAnchor(const OcrResult& result) {
    m_gamepadAnchor = WordRectangles::GamepadAnchor(m_rectangles, result);
}

WordTeachingTipPtr OverlayViewModel::AddWordTeachingTip(const OcrWord& word, const OcrResult& result) {
    return AddPhraseTeachingTip({word}, result);
}

// Returns null, with the list unchanged and no signal, when the capture, the words, the factory,
// the text context or the card itself is missing. The new card is listed and announced but not
// opened; that is left to the caller.
WordTeachingTipPtr OverlayViewModel::AddPhraseTeachingTip(const std::vector<OcrWord>& words, const OcrResult& result) {
    if (!m_captureContext || words.empty() || !m_services.CardFactory) return nullptr;
    const double scale = m_captureContext->DpiScale();
    const auto context = words.size() == 1
        ? OCR::Logic::OcrLayoutExtensions::GetOcrWordContext(result, words.front(), scale)
        : OCR::Logic::OcrLayoutExtensions::GetOcrPhraseContext(result, words, scale);
    if (!context) return nullptr;
    WordTeachingTipPtr tip = m_services.CardFactory({words, result, *context, m_captureContext});
    if (!tip) return nullptr;
    m_tips.push_back(tip);
    emit TipAdded(tip);
    return tip;
}

Platform::Task<void> OverlayViewModel::CloseAndRemoveTip(WordTeachingTipPtr tip) {
    // Copied into the coroutine because the view model may be destroyed during the await; reading
    // m_alive through it afterwards would touch freed memory.
    auto alive = m_alive;
    co_await tip->CloseAsync(false);
    if (!*alive) co_return;
    const auto it = std::find(m_tips.begin(), m_tips.end(), tip);
    // The card may be gone by now, through a second close of the same card or through ClearTips.
    // Returning here keeps TipRemoved from being sent for it again.
    if (it == m_tips.end()) co_return;
    m_tips.erase(it);
    emit TipRemoved(tip);
}

void OverlayViewModel::CloseOtherLookups(const WordTeachingTipPtr& keep, const std::vector<Rect>& keepRectangles) {
    // A copy, since CloseAndRemoveTip erases from m_tips and would invalidate the loop's
    // iterators.
    const std::vector<WordTeachingTipPtr> tips = m_tips;
    for (const WordTeachingTipPtr& tip : tips) {
        // A null `keep` matches no card, so every card that is not pinned closes.
        if (tip == keep || tip->IsPinned()) continue;
        Platform::FireAndForget(CloseAndRemoveTip(tip), QStringLiteral("OverlayCloseTip"));
    }
    // Pinning protects only the card: outlines outside keepRectangles are deactivated even when
    // their card stays open.
    for (const Rect& rect : m_rectangles) {
        if (std::find(keepRectangles.begin(), keepRectangles.end(), rect) == keepRectangles.end()) rect->Deactivate();
    }
}

// Compares words rather than outlines, so each outline whose word equals one in the list is
// deactivated.
void OverlayViewModel::DeactivateWordRectangles(const std::vector<OcrWord>& words) {
    for (const Rect& rect : m_rectangles) {
        if (std::find(words.begin(), words.end(), rect->OcrWord()) != words.end()) rect->Deactivate();
    }
}

void OverlayViewModel::CleanupPreviousSession() {
    m_host.SetBackgroundImage({});
    // Cards are dropped without waiting for CloseAsync. A close still under way finds its card
    // missing afterwards and ends quietly.
    ClearTips();
    ClearRectangles();
    m_splitWords.clear();
    m_selectionAtPress.clear();
    m_deferredResults.clear();
    ClearTranslationRectangles();
    // Only the message is emptied; the title keeps its last value.
    SetTranslatorQuota(m_translatorQuotaTitle, {});
    SetTranslatorErrorMessage({});
    SetIsTranslatorContentBlocked(false);
    if (m_captureContext) m_captureContext->Dispose();
    m_captureContext.reset();
    // The shared-memory capture stays for the next session: a fresh segment costs its first
    // captures 100-400 ms of page faults in the X server and here (measured), most of a lookup.
    // A blank frame or a failed capture still releases it.
    if (m_ctrlListener) m_ctrlListener->Stop();
    if (m_altListener) m_altListener->Stop();
    // A failure panel belongs to the session that showed it.
    m_failureShown = false;
    m_host.CloseFailurePanel();
}

Platform::Task<void> OverlayViewModel::RectangleClicked(Rect rectangle) {
    // A click on an outline that is already active does nothing, so the same word does not open a
    // second card.
    if (!rectangle || rectangle->IsActive() || !m_captureContext) co_return;
    // The clicked piece comes first, followed by its linked pieces. A word wrapped over two lines
    // gives a group of two and takes the phrase path below; an outline without links takes the
    // single-word path.
    std::vector<Rect> group{rectangle};
    for (const Rect& piece : rectangle->LinkedRectangles()) group.push_back(piece);
    WordTeachingTipPtr tip;
    if (group.size() == 1) {
        tip = AddWordTeachingTip(rectangle->OcrWord(), rectangle->OcrResult());
    } else {
        std::vector<OcrWord> words;
        for (const Rect& piece : group) words.push_back(piece->OcrWord());
        tip = AddPhraseTeachingTip(words, rectangle->OcrResult());
    }
    if (tip) tip->Open();
    // The whole group is passed as the outlines to keep, so the other piece of a wrapped word is
    // not deactivated just before the loop below activates it.
    CloseOtherLookups(tip, group);
    for (const Rect& piece : group) piece->Activate();
}

// Pinned cards are closed here too, unlike in CloseOtherLookups. With cards listed but none open,
// the overlay itself closes.
Platform::Task<void> OverlayViewModel::DismissTopmost() {
    const bool anyOpen = std::any_of(m_tips.begin(), m_tips.end(), [](const auto& tip) { return tip->IsOpen(); });
    if (!anyOpen) {
        co_await CancelAllAndClose(false);
        co_return;
    }
    std::vector<Platform::Task<void>> closing;
    // Iterates over a copy for the same reason as CloseOtherLookups: closing can erase from
    // m_tips.
    for (const WordTeachingTipPtr& tip : std::vector<WordTeachingTipPtr>(m_tips))
        if (tip->IsOpen()) closing.push_back(CloseAndRemoveTip(tip));
    // Outlines are reset before the closes are awaited. After the first await only local data is
    // used, so the coroutine can finish even if the view model is gone.
    for (const Rect& rect : m_rectangles) rect->Deactivate();
    for (auto& task : closing) co_await task;
}

Platform::Task<void> OverlayViewModel::EmptySpacePressed() {
    // The open cards are collected before any is closed, both to leave m_tips free to change and
    // to remember below that there were some.
    std::vector<WordTeachingTipPtr> open;
    for (const WordTeachingTipPtr& tip : m_tips)
        if (tip->IsOpen()) open.push_back(tip);
    // Tint and visited outlines are read before the closes start, so the decision rests on what
    // was on screen at the press.
    const bool tintShown = m_host.IsTintShown();
    const auto visited = std::count_if(m_rectangles.begin(), m_rectangles.end(), [](const Rect& r) { return r->IsVisited(); });
    for (const WordTeachingTipPtr& tip : open) Platform::FireAndForget(CloseAndRemoveTip(tip), QStringLiteral("OverlayPointerPressed"));
    // With a card open, the tint hidden and word mode on, two visited outlines keep the overlay
    // and one closes it. With the tint shown, an open card and at least one outline are enough to
    // keep it.
    if (!open.empty() && !m_rectangles.empty() && (tintShown || (IsWordMode() && visited > 1))) {
        for (const Rect& rect : m_rectangles) rect->Deactivate();
        co_return;
    }
    co_await CancelAllAndClose(false);
}

}  // namespace Lexiwand::Lookups::ViewModels
