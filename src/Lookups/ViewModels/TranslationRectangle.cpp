/*
 * Fills translation boxes with text from one of two backends, a remote gateway or an on-device
 * model, chosen by the engine setting and fronted by a shared memory cache. A fetch reads the
 * cache first, marks what is missing as loading, awaits the backend, then writes translations into
 * the boxes and the cache. Boxes fetched together take their engine, source tag, cache and banners
 * from the first one, so a group must share its services. Failures become source text plus a
 * status message or banner, and a cancelled token leaves quietly. Code after an await touches
 * observable properties, so each backend await must first return to the caller's context.
 */
#include "Lookups/ViewModels/TranslationRectangle.h"

#include "Lookups/ViewModels/ITranslatorBanners.h"

#include "Core/Settings/SettingsController.h"
#include "Helpers/NetworkFailure.h"
#include "OCR/Logic/OcrLayoutExtensions.h"
#include "Platform/AppHandles.h"
#include "Platform/Rejoin.h"
#include "Platform/ResourceLoader.h"
#include "Platform/ResumeContext.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/Gateway/API.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/Gateway/GatewayExceptions.h"
#include "Utils/TranslateGemma/ILocalTranslator.h"
#include "Utils/TranslateGemma/LocalTranslators.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QStringList>
#include <algorithm>
#include <numeric>

namespace Lexiwand::Lookups::ViewModels {

using Utils::Gateway::ContentBlockedException;
using Utils::Gateway::QuotaReachedException;
using Utils::Gateway::SessionQuota;

namespace {

// The key goes through Latin-1, so resource keys passed here must not hold characters beyond that
// range.
QString Text(const char* key) {
    return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key));
}

// Joins the localized lead-in and the detail with one space, so the detail should already be
// readable text.
QString ErrorText(const QString& detail) {
    return Text("TranslationRectangle_Error") + u' ' + detail;
}

// Walks UCS-4 code points rather than QChar units, so a letter stored as a surrogate pair still
// counts. "12:30" gives false and "12 km" gives true. Empty text gives false.
bool HasLetter(const QString& text) {
    for (const char32_t c : text.toUcs4())
        if (QChar::isLetter(c)) return true;
    return false;
}

// An unset Gateway member is an empty std::function, and calling that would throw, so it is tested
// before use. The same pattern covers the other optional services.
std::shared_ptr<Utils::Gateway::API> GatewayOf(const TranslationRectangle::Services& services) {
    return services.Gateway ? services.Gateway() : Utils::Gateway::GatewayAPIService::EnsureAPI();
}

// The engine number is passed on, so each of the local engines can have its own translator.
std::shared_ptr<Utils::TranslateGemma::ILocalTranslator> LocalTranslatorOf(const TranslationRectangle::Services& services,
                                                                           int engine) {
    return services.LocalTranslator ? services.LocalTranslator(engine)
                                    : Utils::TranslateGemma::LocalTranslators::TranslatorFor(engine);
}

// The gateway and the local model may finish on any thread, and a task resumes its awaiter where
// it finished: every foreign await comes back to the box's context (the UI thread) through
// Platform::Rejoined or Platform::ResumeIn.
using Platform::ResumeIn;

// The local translator's answer, checked: one text per input. A translator that answers more or
// fewer texts fails the batch instead of pairing translations with the wrong boxes.
Platform::Task<std::vector<QString>> TranslateLocally(std::shared_ptr<Utils::TranslateGemma::ILocalTranslator> translator,
                                                      std::vector<QString> texts, QString sourceTag, QString targetTag,
                                                      Platform::CancellationToken token) {
    // Taken before the call because texts is moved into it, after which its size can no longer be
    // relied on.
    const size_t asked = texts.size();
    std::vector<QString> answer =
        co_await Platform::Rejoined(translator->TranslateAsync(std::move(texts), sourceTag, targetTag, token));
    // Callers index the answer by input position, and the single-text path calls front() on it, so
    // the count must match before anything is returned. For instance, 3 answers for 4 paragraphs
    // throw here and no box is touched.
    if (answer.size() != asked)
        throw Platform::InvalidData(QStringLiteral("The local translator answered %1 texts for %2 paragraphs.")
                                        .arg(answer.size())
                                        .arg(asked));
    co_return answer;
}

// The stream's steps, each back in the caller's context.
using ScreenStream = QCoro::AsyncGenerator<Utils::Gateway::ScreenTranslateItem>;
using ScreenIterator = decltype(std::declval<ScreenStream&>().end());

// Runs the stream up to its first item. The stream is taken by reference, so the caller has to
// keep it alive until this task is done and for as long as it uses the iterator.
Platform::Task<ScreenIterator> BeginStream(ScreenStream& stream) {
    // Captured before the first await, while still in the caller's context. Afterwards the
    // coroutine may be running on whichever thread finished the work.
    const Platform::ResumeContext context = Platform::ResumeContext::Current();
    std::exception_ptr failure;
    // Optional because the iterator only exists once begin() has succeeded.
    std::optional<ScreenIterator> it;
    try {
        it.emplace(co_await stream.begin());
    } catch (...) {
        // The error is stored rather than handled here because C++ forbids co_await inside a catch
        // handler, and the switch back to the caller's context must happen on failure too.
        failure = std::current_exception();
    }
    co_await ResumeIn{context};
    // Rethrown only after the switch, so the caller's handlers, which change box properties, run
    // in the right context. Past this line the optional is sure to hold a value.
    if (failure) std::rethrow_exception(failure);
    co_return *it;
}

// Moves the caller's iterator in place to the next item or to the end, with the same capture,
// resume and rethrow order as BeginStream. The iterator must outlive the task.
Platform::Task<void> AdvanceStream(ScreenIterator& it) {
    const Platform::ResumeContext context = Platform::ResumeContext::Current();
    std::exception_ptr failure;
    try {
        co_await ++it;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await ResumeIn{context};
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

// A null services pointer is replaced by an empty Services, so m_services is set from here on and
// the other methods test only its members.
TranslationRectangle::TranslationRectangle(OCR::Models::OcrParagraph paragraph, Placement placement, QColor back,
                                           QColor front, QString translationLanguageTag, QString executable,
                                           QString windowTitle, QString lookupId,
                                           std::shared_ptr<const Services> services)
    : m_paragraph(std::move(paragraph)),
      m_placement(placement),
      m_translationLanguageTag(std::move(translationLanguageTag)),
      m_executable(std::move(executable)),
      m_windowTitle(std::move(windowTitle)),
      m_lookupId(std::move(lookupId)),
      m_services(services ? std::move(services) : std::make_shared<const Services>()),
      m_backBrush(back),
      m_frontBrush(front) {
    // Reads the member, since the parameter has been moved from. The paragraph is fixed for the
    // box's life, so this and the vertical test are worked out once.
    m_hasTranslatableText = HasLetter(m_paragraph.Text());
    const auto& lines = m_paragraph.Lines();
    const auto vertical = std::count_if(lines.begin(), lines.end(), [](const OCR::Models::OcrLine& line) {
        return OCR::Logic::OcrLayoutExtensions::IsLineVertical(line);
    });
    // A strict majority: 2 vertical lines of 3 give 4 > 3 and count as vertical, while 2 of 4 give
    // 4 > 4 and do not. Doubling the count avoids the rounding of a halved size.
    m_isVerticalSource = !lines.empty() && vertical * 2 > static_cast<std::ptrdiff_t>(lines.size());
}

// Alignments other than centre and right are shown as left.
Qt::Alignment TranslationRectangle::TextAlignment() const {
    switch (m_paragraph.Alignment()) {
        case OCR::Models::ParagraphAlignment::Centre: return Qt::AlignHCenter;
        case OCR::Models::ParagraphAlignment::Right: return Qt::AlignRight;
        default: return Qt::AlignLeft;
    }
}

void TranslationRectangle::SetTranslation(const QString& value) {
    SetProperty(m_translation, value, QStringLiteral("Translation"));
}
void TranslationRectangle::SetBackBrush(const QColor& value) {
    SetProperty(m_backBrush, value, QStringLiteral("BackBrush"));
}
void TranslationRectangle::SetFrontBrush(const QColor& value) {
    SetProperty(m_frontBrush, value, QStringLiteral("FrontBrush"));
}
void TranslationRectangle::SetStatusMessage(const QString& value) {
    SetProperty(m_statusMessage, value, QStringLiteral("StatusMessage"));
}
void TranslationRectangle::SetStatusSeverity(int32_t value) {
    SetProperty(m_statusSeverity, value, QStringLiteral("StatusSeverity"));
}
void TranslationRectangle::SetIsLoading(bool value) {
    SetProperty(m_isLoading, value, QStringLiteral("IsLoading"));
}
void TranslationRectangle::SetIsStatusMessageOpen(bool value) {
    SetProperty(m_isStatusMessageOpen, value, QStringLiteral("IsStatusMessageOpen"));
}

// Read from the settings on each call, so a changed engine takes effect with the next fetch. A
// fetch keeps the value it read at its start.
int TranslationRectangle::Engine() const {
    auto* settings = m_services->Settings ? m_services->Settings : &Core::Settings::SettingsController::Instance();
    return settings->TranslationEngine();
}

// Empty when no source language is selected. The empty tag is still used in cache keys and
// requests.
QString TranslationRectangle::SourceTag() const {
    auto* settings = m_services->Settings ? m_services->Settings : &Core::Settings::SettingsController::Instance();
    const auto language = settings->SelectedOCRLanguage();
    return language ? language->LanguageTag() : QString();
}

// The cache is borrowed through a raw pointer, so an injected one must outlive the fetches that
// hold a reference to it.
Platform::MemoryCache& TranslationRectangle::Cache() const {
    return m_services->Cache ? *m_services->Cache : Platform::AppHandles::MemoryCache();
}

// The executable and window title are part of the key because they are sent with the request, so
// the same text in another window is asked for again.
QString TranslationRectangle::TranslationCacheKey(const QString& sourceTag, const QString& targetTag, const QString& text,
                                                  const QString& executable, const QString& windowTitle) {
    return QStringLiteral("Translation_") + sourceTag + u'_' + targetTag + u'_' + text + u'_' + executable + u'_' +
           windowTitle;
}

// The engine number keeps the two local models' answers apart, for example
// GemmaTranslation_1_en_de_Hi against GemmaTranslation_2_en_de_Hi. The window is left out, as the
// local translator is not given it.
QString TranslationRectangle::GemmaTranslationCacheKey(int engine, const QString& sourceTag, const QString& targetTag,
                                                       const QString& text) {
    return QStringLiteral("GemmaTranslation_") + QString::number(engine) + u'_' + sourceTag + u'_' + targetTag + u'_' +
           text;
}

// Must build the same key as GetTranslationCachedAsync does for this paragraph, so that single and
// grouped fetches find each other's entries.
QString TranslationRectangle::OnlineKey(const QString& sourceTag) const {
    return TranslationCacheKey(sourceTag, m_translationLanguageTag, m_paragraph.Text(), m_executable, m_windowTitle);
}

// The banners are asked for at the moment of the notice, not stored, since the overlay can be gone
// by the time a fetch ends. A missing provider and a null result both drop the notice.
void TranslationRectangle::ShowQuotaBanner() const {
    if (ITranslatorBanners* banners = m_services->Banners ? m_services->Banners() : nullptr)
        banners->ShowTranslatorQuotaBanner();
}

void TranslationRectangle::ShowRefusalBanner(const QString& message) const {
    if (ITranslatorBanners* banners = m_services->Banners ? m_services->Banners() : nullptr)
        banners->ShowTranslatorRefusal(message);
}

void TranslationRectangle::ShowTranslatorError(const QString& message) const {
    if (ITranslatorBanners* banners = m_services->Banners ? m_services->Banners() : nullptr)
        banners->ShowTranslatorError(message);
}

// Uses the box's own status bar, not the overlay's banner, because translation still works at this
// point. Text and severity are set before the bar opens, so it does not open with old content.
void TranslationRectangle::ShowFewLeft(const SessionQuota& quota) {
    Utils::Gateway::QuotaService::Snapshot snapshot;
    snapshot.Quota = quota;
    SetStatusMessage(Utils::Gateway::QuotaService::FormatUsage(QStringLiteral("TranslationRectangle_FewLeft"), snapshot));
    SetStatusSeverity(0);
    SetIsStatusMessageOpen(true);
}

// Fills only an empty box, so translations that arrived before a stream or batch failed are kept.
void TranslationRectangle::FallBackToSource() {
    if (m_translation.isEmpty()) SetTranslation(m_paragraph.Text());
}

// A cache hit returns without a quota, so no quota notice follows from it. An empty answer is
// returned but not stored, which leaves the next fetch free to ask again.
Platform::Task<std::pair<QString, std::optional<SessionQuota>>> TranslationRectangle::GetTranslationCachedAsync(
    QString text, Platform::CancellationToken token) {
    // Keeps the box alive in the coroutine frame while the request is pending, even if the overlay
    // drops it.
    auto self = shared_from_this();
    const QString sourceTag = SourceTag();
    const QString key = TranslationCacheKey(sourceTag, m_translationLanguageTag, text, m_executable, m_windowTitle);
    if (auto cached = Cache().Get<QString>(key); cached && !cached->isEmpty())
        co_return std::pair<QString, std::optional<SessionQuota>>{*cached, std::nullopt};
    auto api = GatewayOf(*m_services);
    auto [response, quota] = co_await Platform::Rejoined(
        api->TranslateParagraph(text, m_translationLanguageTag, m_lookupId, m_executable, m_windowTitle, sourceTag, token));
    if (!response.Translation.isEmpty()) Cache().Set(key, response.Translation, kOnlineLifetime);
    co_return std::pair<QString, std::optional<SessionQuota>>{response.Translation, quota};
}

// Sends the text as a batch of one, so it shares the count check and the return to the caller's
// context with the grouped path.
Platform::Task<QString> TranslationRectangle::GetGemmaTranslationCachedAsync(int engine, QString text,
                                                                             Platform::CancellationToken token) {
    auto self = shared_from_this();
    const QString sourceTag = SourceTag();
    const QString key = GemmaTranslationCacheKey(engine, sourceTag, m_translationLanguageTag, text);
    if (auto cached = Cache().Get<QString>(key); cached && !cached->isEmpty()) co_return *cached;
    auto translator = LocalTranslatorOf(*m_services, engine);
    const std::vector<QString> answer =
        co_await TranslateLocally(translator, {text}, sourceTag, m_translationLanguageTag, token);
    // front() is valid because TranslateLocally throws unless exactly one text came back for the
    // one sent.
    if (!answer.front().isEmpty()) Cache().Set(key, answer.front(), kLocalLifetime);
    co_return answer.front();
}

// Replaces whatever translation the box has, unlike FallBackToSource. It changes observable
// properties, so it belongs on the UI thread.
void TranslationRectangle::ShowFailure(const std::exception_ptr& error) {
    SetTranslation(m_paragraph.Text());
    SetStatusMessage(ErrorText(Platform::MessageOf(error)));
    SetStatusSeverity(3);
    SetIsStatusMessageOpen(true);
}

Platform::Task<void> TranslationRectangle::FetchTranslationAsync(Platform::CancellationToken token) {
    // A box that already has text is left alone, so calling this again after success costs
    // nothing. To translate it anew, the translation has to be cleared first.
    if (!m_translation.isEmpty() || !m_hasTranslatableText) co_return;
    auto self = shared_from_this();
    SetIsLoading(true);
    // Closes the notice of an earlier attempt, so an old error does not stand beside the new
    // result.
    SetIsStatusMessageOpen(false);
    try {
        const int engine = Engine();
        if (engine == 1 || engine == 2) {
            const QString result = co_await GetGemmaTranslationCachedAsync(engine, m_paragraph.Text(), token);
            // An empty model answer shows the source text, so the box does not stay blank.
            SetTranslation(result.isEmpty() ? m_paragraph.Text() : result);
        } else {
            auto [translation, quota] = co_await GetTranslationCachedAsync(m_paragraph.Text(), token);
            SetTranslation(translation);
            // A limit of 0 or less skips the quota notices. With a limit of 50, 46 used leaves 4
            // and shows the few-left message, 50 used leaves 0 and shows the banner, and 40 used
            // shows nothing.
            if (quota && quota->Limit > 0) {
                // Two 32-bit counts from the gateway: their difference needs 64 bits.
                const int64_t remaining = int64_t{quota->Limit} - int64_t{quota->Used};
                if (remaining <= 0)
                    ShowQuotaBanner();
                else if (remaining <= 5)
                    ShowFewLeft(*quota);
            }
        }
    } catch (const Platform::OperationCanceled&) {
        // The session moved on: no translation, no notice. A cancel nobody here asked for (the
        // gateway's time-out) is a failure the user is told of.
        if (!token.IsCancellationRequested()) ShowFailure(std::current_exception());
    } catch (const QuotaReachedException&) {
        SetTranslation(m_paragraph.Text());
        ShowQuotaBanner();
    } catch (const ContentBlockedException& e) {
        SetTranslation(m_paragraph.Text());
        ShowRefusalBanner(e.Message());
        Utils::CrashReporting::CrashReports::CaptureException(std::current_exception());
    } catch (...) {
        ShowFailure(std::current_exception());
    }
    // Reached after success and after each handler, a quiet cancel included, so the loading state
    // ends with the fetch.
    SetIsLoading(false);
}

Platform::Task<void> TranslationRectangle::FetchTranslationsAsync(std::vector<Ptr> boxes, Platform::CancellationToken token) {
    // Null entries go first, since front() and the loop below dereference what is left.
    std::erase(boxes, nullptr);
    if (boxes.empty()) co_return;
    // A reference into the boxes parameter, which lives in the coroutine frame and is not changed
    // after the erase. It stays valid until the end.
    const Ptr& first = boxes.front();
    const int engine = first->Engine();
    const QString sourceTag = first->SourceTag();
    // Decides both the key format and the backend. The two must agree, or cached answers would be
    // looked up under keys that the fetch does not write.
    const bool local = engine == 1 || engine == 2;
    Platform::MemoryCache& cache = first->Cache();

    std::vector<Ptr> pending;
    for (const Ptr& box : boxes) {
        // Boxes already loading are skipped, so a second call during a running fetch does not
        // request them twice.
        if (box->IsLoading() || !box->Translation().isEmpty() || !box->HasTranslatableText()) continue;
        const QString key = local ? GemmaTranslationCacheKey(engine, sourceTag, box->TranslationLanguageTag(),
                                                             box->Paragraph().Text())
                                  : box->OnlineKey(sourceTag);
        // Hits are shown before any request starts, without passing through the loading state.
        // Only misses are sent, and if there are none the backend is not called.
        if (auto cached = cache.Get<QString>(key); cached && !cached->isEmpty())
            box->SetTranslation(*cached);
        else
            pending.push_back(box);
    }
    if (pending.empty()) co_return;
    if (local)
        co_await FetchGemmaTranslationsAsync(engine, std::move(pending), sourceTag, token);
    else
        co_await FetchOnlineAsync(std::move(pending), sourceTag, token);
}

Platform::Task<void> TranslationRectangle::FetchOnlineAsync(std::vector<Ptr> pending, QString sourceTag,
                                                            Platform::CancellationToken token) {
    const Ptr first = pending.front();
    Platform::MemoryCache& cache = first->Cache();
    // Holds the texts in the same order as pending, because the stream's items refer back to boxes
    // by that position.
    QStringList texts;
    for (const Ptr& box : pending) {
        box->SetIsLoading(true);
        box->SetIsStatusMessageOpen(false);
        texts << box->Paragraph().Text();
    }
    try {
        auto api = GatewayOf(*first->m_services);
        ScreenStream stream = api->TranslateScreen(texts, first->TranslationLanguageTag(), first->LookupId(),
                                                   first->Executable(), first->WindowTitle(), sourceTag, token);
        // The stream is a local of the try block and outlives the iterator, which both helper
        // tasks rely on.
        ScreenIterator it = co_await BeginStream(stream);
        while (it != stream.end()) {
            const Utils::Gateway::ScreenTranslateItem item = *it;
            // The index comes from outside, so it is checked before it selects a box. With 3
            // pending boxes, 0 to 2 are accepted, while -1 and 3 are skipped, as are empty
            // translations. Items may arrive in any order.
            if (item.Index >= 0 && static_cast<size_t>(item.Index) < pending.size() && !item.Translation.isEmpty()) {
                const Ptr& box = pending[static_cast<size_t>(item.Index)];
                box->SetTranslation(item.Translation);
                // Ends loading for this box alone, so finished boxes show their text while the
                // stream goes on for the others.
                box->SetIsLoading(false);
                cache.Set(box->OnlineKey(sourceTag), item.Translation, kOnlineLifetime);
            }
            // Awaited in the caller's context again, so the next pass may set box properties
            // directly.
            co_await AdvanceStream(it);
        }
    } catch (const Platform::OperationCanceled&) {
        // Quiet only when the session cancelled; the gateway's time-out takes the failure path.
        if (!token.IsCancellationRequested()) {
            // Boxes whose items arrived before the failure keep their translations; the others get
            // their source text.
            for (const Ptr& box : pending) box->FallBackToSource();
            first->ShowTranslatorError(ErrorText(Platform::MessageOf(std::current_exception())));
        }
    } catch (const QuotaReachedException&) {
        first->ShowQuotaBanner();
    } catch (const ContentBlockedException& e) {
        for (const Ptr& box : pending) box->FallBackToSource();
        first->ShowRefusalBanner(e.Message());
        Utils::CrashReporting::CrashReports::CaptureException(std::current_exception());
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        for (const Ptr& box : pending) box->FallBackToSource();
        // A network failure that the helper can describe uses that wording; other errors show
        // their own message.
        first->ShowTranslatorError(ErrorText(Helpers::NetworkFailure::Describe(error).value_or(Platform::MessageOf(error))));
        // Failures the helper counts as expected are shown to the user but not sent as crash
        // reports.
        if (!Helpers::NetworkFailure::IsExpected(error)) Utils::CrashReporting::CrashReports::CaptureException(error);
    }
    // Also covers boxes for which no item came and those left over after an error or a cancel.
    for (const Ptr& box : pending) box->SetIsLoading(false);
}

// Lengths {5, 40, 12, 12, 3, 8} sort to indices 1, 2, 3, 5, 0, 4 and split into {1}, {2, 3, 5, 0},
// {4}. Each index appears exactly once, and an empty input gives no batches.
std::vector<std::vector<size_t>> TranslationRectangle::LocalBatches(const std::vector<qsizetype>& lengths) {
    std::vector<size_t> order(lengths.size());
    // Sorts indices rather than lengths, so a caller can still reach the box and text each one
    // belongs to.
    std::iota(order.begin(), order.end(), size_t{0});
    // Equal lengths keep their incoming order, which makes the batches repeatable for the same
    // input.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lengths[a] > lengths[b]; });
    std::vector<std::vector<size_t>> batches;
    for (size_t i = 0; i < order.size();) {
        // The longest paragraph goes alone so that the largest box fills first.
        const size_t size = batches.empty() ? 1 : 4;
        batches.emplace_back(order.begin() + static_cast<std::ptrdiff_t>(i),
                             order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), i + size)));
        // May step past the end after a short last batch. The end iterator was clamped with min,
        // and the loop condition then stops.
        i += size;
    }
    return batches;
}

// Does not read the cache; FetchTranslationsAsync has already removed the hits. A direct caller
// gets each box translated again.
Platform::Task<void> TranslationRectangle::FetchGemmaTranslationsAsync(int engine, std::vector<Ptr> boxes, QString sourceTag,
                                                                       Platform::CancellationToken token) {
    std::erase(boxes, nullptr);
    if (boxes.empty()) co_return;
    const Ptr first = boxes.front();
    Platform::MemoryCache& cache = first->Cache();
    // Runs parallel to boxes, so the indices from LocalBatches select boxes directly. The list
    // must not be reordered after this loop.
    std::vector<qsizetype> lengths;
    for (const Ptr& box : boxes) {
        box->SetIsLoading(true);
        box->SetIsStatusMessageOpen(false);
        lengths.push_back(box->Paragraph().Text().size());
    }
    // Each batch on its own: a failed one falls back to its source texts and the others still
    // translate; the error is shown once. Only the session's own cancel ends the rest quietly.
    std::shared_ptr<Utils::TranslateGemma::ILocalTranslator> translator;
    // Set by the first failure and tested by later ones, which limits a whole run to one error
    // banner however many batches fail.
    std::exception_ptr shown;
    auto fail = [&](const std::vector<size_t>& batch, std::exception_ptr error) {
        for (size_t i : batch) boxes[i]->FallBackToSource();
        if (!shown) first->ShowTranslatorError(ErrorText(Platform::MessageOf(error)));
        shown = error;
    };
    // Names each box, for the case where no translator can be obtained and the failure concerns
    // them all.
    std::vector<size_t> all(boxes.size());
    std::iota(all.begin(), all.end(), size_t{0});
    try {
        translator = LocalTranslatorOf(*first->m_services, engine);
    } catch (...) {
        fail(all, std::current_exception());
    }
    // Without a translator the loop gets no batches, and control goes straight to ending the
    // loading state. Batches run one after another, each awaited before the next starts.
    for (const std::vector<size_t>& batch : translator ? LocalBatches(lengths) : std::vector<std::vector<size_t>>{}) {
        // Checked before each batch, so after a cancel no further work is handed to the model.
        // Translations already shown stay.
        if (token.IsCancellationRequested()) break;
        std::vector<QString> texts;
        for (size_t i : batch) texts.push_back(boxes[i]->Paragraph().Text());
        // One target tag serves the whole batch, so the boxes passed in together must share their
        // target language.
        const QString target = boxes[batch.front()]->TranslationLanguageTag();
        std::exception_ptr failure;
        std::vector<QString> answer;
        try {
            // Passes a copy of texts, because the originals are needed below as fallback text and
            // for the cache keys.
            answer = co_await TranslateLocally(translator, texts, sourceTag, target, token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The token is tested, not the exception type: a cancellation error without a
            // cancelled token counts as a failed batch, and the next one still runs.
            if (token.IsCancellationRequested()) break;  // the session moved on: quiet
            fail(batch, failure);
            continue;
        }
        for (size_t k = 0; k < batch.size(); ++k) {
            const Ptr& box = boxes[batch[k]];
            // answer[k] belongs to texts[k] and boxes[batch[k]], a pairing that the count check in
            // TranslateLocally guarantees. An empty answer shows the source but is not cached, so
            // a later fetch can try again.
            box->SetTranslation(answer[k].isEmpty() ? texts[k] : answer[k]);
            box->SetIsLoading(false);
            if (!answer[k].isEmpty())
                cache.Set(GemmaTranslationCacheKey(engine, sourceTag, box->TranslationLanguageTag(), texts[k]),
                          answer[k], kLocalLifetime);
        }
    }
    // Ends loading for boxes of failed batches and of those skipped by a cancel. Boxes already
    // finished are simply set to false again.
    for (const Ptr& box : boxes) box->SetIsLoading(false);
}

}  // namespace Lexiwand::Lookups::ViewModels
