#include "Lookups/ViewModels/LookupViewModel.h"

#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/ResourceLoader.h"
#include "Platform/UiDispatcher.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Platform/LookupTrace.h"

#include <QUuid>

#include <coroutine>

namespace Lexiwand::Lookups::ViewModels {

namespace {

QString Text(const char* key) { return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key)); }

// Continues the awaiting coroutine from the UI thread's dispatcher queue at low priority, after
// what is already queued (layout, painting); in place when there is no dispatcher (tools).
struct ResumeAtLowPriority {
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        Platform::UiDispatcher* dispatcher = Platform::AppHandles::AppDispatcherQueue();
        if (!dispatcher) return false;
        return dispatcher->Post([handle] { handle.resume(); }, Platform::DispatcherPriority::Low);
    }
    void await_resume() const noexcept {}
};

}  // namespace

LookupViewModel::LookupViewModel(std::vector<OCR::Models::OcrWord> words,
                                 std::shared_ptr<const Models::CaptureContext> capture,
                                 OCR::Models::OcrWordContext wordContext,
                                 Core::Dictionaries::DictionariesDataController& controller,
                                 Core::Settings::SettingsController& settings)
    : m_words(std::move(words)),
      m_capture(std::move(capture)),
      m_wordContext(std::move(wordContext)),
      m_settings(settings),
      m_entries(std::make_shared<EntriesItemsViewModel>(controller, settings)) {
    m_saveWordToolTipText = Text("LookupWindowPage_Footer_SaveButtonToolTip/Content");
    m_originalWord = m_wordContext.TrimmedWord;
    m_headword = m_originalWord;
    const auto& box = m_wordContext.WordViewBoxRect;
    m_viewBoxRect = QRectF(box.x, box.y, box.width, box.height);
    SetIsSaveWordButtonChecked(m_settings.SaveWordsByDefault());
}

void LookupViewModel::SetIsPinned(bool value) {
    if (SetProperty(m_isPinned, value, QStringLiteral("IsPinned"))) OnPropertyChanged(QStringLiteral("TipTailVisibility"));
}

void LookupViewModel::SetIsSaveWordButtonChecked(bool value) {
    if (!SetProperty(m_isSaveWordButtonChecked, value, QStringLiteral("IsSaveWordButtonChecked"))) return;
    SetProperty(m_saveWordToolTipText,
                Text(value ? "LookupWindowPage_Footer_RemoveSavedButtonToolTip/Content"
                           : "LookupWindowPage_Footer_SaveButtonToolTip/Content"),
                QStringLiteral("SaveWordToolTipText"));
}

Platform::Task<void> LookupViewModel::Open() {
    const auto self = shared_from_this();
    SetProperty(m_isVisible, true, QStringLiteral("IsVisible"));
    SetProperty(m_teachingTipOpen, true, QStringLiteral("TeachingTipOpen"));
    co_await ResumeAtLowPriority{};
    co_await OpenStep();
}

Platform::Task<void> LookupViewModel::OpenStep() {
    const auto self = shared_from_this();
    try {
        if (m_cancellation.IsCancellationRequested()) co_return;
        co_await FetchData();
    } catch (const Platform::OperationCanceled&) {
    } catch (...) {
        Utils::CrashReporting::CrashReports::CaptureException(std::current_exception());
    }
}

Platform::Task<void> LookupViewModel::Close(bool immediate) {
    const auto self = shared_from_this();
    m_cancellation.Cancel();
    SetProperty(m_isVisible, false, QStringLiteral("IsVisible"));
    SetProperty(m_teachingTipOpen, false, QStringLiteral("TeachingTipOpen"));
    if (!immediate) co_await Platform::Delay(std::chrono::milliseconds(250));
}

Platform::Task<void> LookupViewModel::FetchData() {
    const auto self = shared_from_this();
    const Platform::CancellationToken token = m_cancellation.Token();
    m_entries->SetDictionaries();
    token.ThrowIfCancellationRequested();

    // One analysis for the card only when every selected word carries the same one.
    std::optional<OCR::Models::WordAnalysis> analysis;
    if (!m_words.empty() && m_words.front().Analysis()) {
        analysis = m_words.front().Analysis();
        for (const auto& word : m_words)
            if (!(word.Analysis() == analysis)) analysis.reset();
    }
    const QString lookupId = QUuid::createUuid().toString(QUuid::Id128);
    co_await m_entries->FetchDictionariesData(m_originalWord, m_wordContext.ContextHtml,
                                              m_capture ? m_capture->Executable() : QString(),
                                              m_capture ? m_capture->WindowTitle() : QString(), lookupId,
                                              analysis ? analysis->LookupCandidates : nullptr, token);
    token.ThrowIfCancellationRequested();
    Platform::LookupTrace::StampOnce("lookups");

    QString vendorHeadword;
    for (const auto& entry : *m_entries->DictionaryEntries())
        if (const auto data = entry->LexinookData()) {
            vendorHeadword = data->LexinookResponse.Headword;
            break;
        }
    if (!vendorHeadword.trimmed().isEmpty())
        SetHeadword(vendorHeadword);
    else if (analysis && analysis->IsConjugated())
        SetHeadword(analysis->DictionaryForm);
}

}  // namespace Lexiwand::Lookups::ViewModels
