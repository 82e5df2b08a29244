#include "Lookups/ViewModels/OverlayViewModel.h"

#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/System/KeyStateListenerHelper.h"
#include "Lookups/Logic/WordRectangles.h"
#include "Lookups/ViewModels/OverlayInputSubscriptions.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Logic/OcrLayoutExtensions.h"
#include "Platform/Tasks.h"

#include <algorithm>

namespace Lexiwand::Lookups::ViewModels {

using Logic::WordRectangles;
using OCR::Models::OcrResult;
using OCR::Models::OcrWord;

OverlayViewModel::OverlayViewModel(IOverlayHost& host, Services services, QObject* parent)
    : Platform::ObservableObject(parent), m_host(host), m_services(std::move(services)),
      m_sessionCancellation(std::make_shared<Platform::CancellationTokenSource>()) {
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
}

OverlayViewModel::~OverlayViewModel() {
    *m_alive = false;
    m_sessionCancellation->Cancel();
    StopInputListening();
    if (m_captureContext) m_captureContext->Dispose();
}

bool OverlayViewModel::IsWordMode() const {
    return m_services.Settings->LexiwandMode() != static_cast<int32_t>(Core::Settings::AppMode::ScreenTranslator);
}

void OverlayViewModel::SetTranslatorErrorMessage(const QString& value) {
    SetProperty(m_translatorErrorMessage, value, QStringLiteral("TranslatorErrorMessage"));
}

void OverlayViewModel::AppendRectangles(std::vector<Rect> rectangles) {
    if (rectangles.empty()) return;
    m_rectangles.insert(m_rectangles.end(), rectangles.begin(), rectangles.end());
    emit RectanglesAdded(rectangles);
}

void OverlayViewModel::RemoveRectangles(const std::vector<Rect>& rectangles) {
    if (rectangles.empty()) return;
    std::erase_if(m_rectangles, [&](const Rect& r) {
        return std::find(rectangles.begin(), rectangles.end(), r) != rectangles.end();
    });
    emit RectanglesRemoved(rectangles);
}

void OverlayViewModel::ClearRectangles() {
    m_rectangles.clear();
    m_focusedRectangle.reset();
    emit RectanglesReset();
}

void OverlayViewModel::ClearTips() {
    m_tips.clear();
    emit TipsReset();
}

void OverlayViewModel::SetCaptureContext(const Models::CapturedFrame& frame, const QRect& monitorRect,
                                         const QString& lookupId) {
    const double scale = m_host.DpiScale() > 0 ? m_host.DpiScale() : 1.0;
    if (m_captureContext) m_captureContext->Dispose();
    const auto language = m_services.Settings->SelectedOCRLanguage();
    m_captureContext = std::make_shared<Models::CaptureContext>(
        frame.Mat, frame.Hash, monitorRect,
        m_foreground ? m_foreground->ExecutableName() : QStringLiteral(""),
        m_foreground ? m_foreground->WindowTitle() : QStringLiteral(""),
        language ? language->LanguageTag() : QStringLiteral(""), scale, lookupId);
}

void OverlayViewModel::SetWordRectangles(const OcrResult& result, const Platform::CancellationToken& token) {
    AppendRectangles(WordRectangles::Build(m_rectangles, result, m_host.DpiScale(), token));
}

void OverlayViewModel::SetGamepadAnchor(const OcrResult& result) {
    m_gamepadAnchor = WordRectangles::GamepadAnchor(m_rectangles, result);
}

WordTeachingTipPtr OverlayViewModel::AddWordTeachingTip(const OcrWord& word, const OcrResult& result) {
    return AddPhraseTeachingTip({word}, result);
}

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
    auto alive = m_alive;
    co_await tip->CloseAsync(false);
    if (!*alive) co_return;
    const auto it = std::find(m_tips.begin(), m_tips.end(), tip);
    if (it == m_tips.end()) co_return;
    m_tips.erase(it);
    emit TipRemoved(tip);
}

void OverlayViewModel::CloseOtherLookups(const WordTeachingTipPtr& keep, const std::vector<Rect>& keepRectangles) {
    const std::vector<WordTeachingTipPtr> tips = m_tips;
    for (const WordTeachingTipPtr& tip : tips) {
        if (tip == keep || tip->IsPinned()) continue;
        Platform::FireAndForget(CloseAndRemoveTip(tip), QStringLiteral("OverlayCloseTip"));
    }
    for (const Rect& rect : m_rectangles) {
        if (std::find(keepRectangles.begin(), keepRectangles.end(), rect) == keepRectangles.end()) rect->Deactivate();
    }
}

void OverlayViewModel::DeactivateWordRectangles(const std::vector<OcrWord>& words) {
    for (const Rect& rect : m_rectangles) {
        if (std::find(words.begin(), words.end(), rect->OcrWord()) != words.end()) rect->Deactivate();
    }
}

void OverlayViewModel::CleanupPreviousSession() {
    m_host.SetBackgroundImage({});
    ClearTips();
    ClearRectangles();
    m_splitWords.clear();
    m_selectionAtPress.clear();
    m_deferredResults.clear();
    SetTranslatorErrorMessage({});
    if (m_captureContext) m_captureContext->Dispose();
    m_captureContext.reset();
    // The shared-memory capture stays for the next session: a fresh segment costs its first
    // captures 100-400 ms of page faults in the X server and here (measured), most of a lookup.
    // A blank frame or a failed capture still releases it.
    if (m_ctrlListener) m_ctrlListener->Stop();
    if (m_altListener) m_altListener->Stop();
}

Platform::Task<void> OverlayViewModel::RectangleClicked(Rect rectangle) {
    if (!rectangle || rectangle->IsActive() || !m_captureContext) co_return;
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
    CloseOtherLookups(tip, group);
    for (const Rect& piece : group) piece->Activate();
}

Platform::Task<void> OverlayViewModel::DismissTopmost() {
    const bool anyOpen = std::any_of(m_tips.begin(), m_tips.end(), [](const auto& tip) { return tip->IsOpen(); });
    if (!anyOpen) {
        co_await CancelAllAndClose(false);
        co_return;
    }
    std::vector<Platform::Task<void>> closing;
    for (const WordTeachingTipPtr& tip : std::vector<WordTeachingTipPtr>(m_tips))
        if (tip->IsOpen()) closing.push_back(CloseAndRemoveTip(tip));
    for (const Rect& rect : m_rectangles) rect->Deactivate();
    for (auto& task : closing) co_await task;
}

}  // namespace Lexiwand::Lookups::ViewModels
