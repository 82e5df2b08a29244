/*
 * Turns texts into translations with a locally loaded model, one batch after another. A batch
 * takes the single permit, builds its prompts and hands both to the generation thread, where the
 * model is loaded if need be, the prompts are generated together, and the rows are cut back into
 * one string per text. The loaded model is guarded by that permit, so generating, idle unloading
 * and disposal take turns. The permit must be given back exactly once per batch: by the job when
 * it was handed over, by the coroutine otherwise.
 */
#include "Utils/TranslateGemma/TranslateGemmaTranslator.h"

#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/TranslateGemma/ModelVerification.h"

#include <thread>

namespace Lexiwand::Utils::TranslateGemma {

using Platform::CancellationToken;
using Platform::InvalidOperation;

namespace {
QString Localised(const QString& key) {
    const QString text = Platform::AppHandles::ResourceLoader().GetString(key);
    return text.isEmpty() ? key : text;
}

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

void ReportFailure(const std::exception_ptr& error) {
    Utils::CrashReporting::Mechanism mechanism;
    mechanism.Source = QStringLiteral("TranslateGemma.Failed");
    Utils::CrashReporting::CrashReports::CaptureException(error, mechanism, [](Utils::CrashReporting::CrashScope& scope) {
        scope.SetTag(QStringLiteral("Mechanism"), QStringLiteral("TranslateGemma.Failed"));
    });
}
}  // namespace

// The constructor is private, so make_shared cannot reach it; a shared owner is required because
// the coroutines call shared_from_this.
std::shared_ptr<TranslateGemmaTranslator> TranslateGemmaTranslator::Create(std::shared_ptr<TranslateGemmaModel> model,
                                                                           Platform::IClock& clock, TranslatorOptions options) {
    return std::shared_ptr<TranslateGemmaTranslator>(new TranslateGemmaTranslator(std::move(model), clock, std::move(options)));
}

// m_thread reads m_model here, which works because members are initialised in declaration order
// and m_model is declared first. The model must not be null.
TranslateGemmaTranslator::TranslateGemmaTranslator(std::shared_ptr<TranslateGemmaModel> model, Platform::IClock& clock,
                                                   TranslatorOptions options)
    : m_model(std::move(model)),
      m_options(std::move(options)),
      m_idle(clock),
      m_thread(QStringLiteral("translate:") + m_model->Variant().Id) {}

TranslateGemmaTranslator::~TranslateGemmaTranslator() { m_idle.Dispose(); }

// The cap on the count keeps the multiplication from wrapping around. 1 token gives 28, raised to
// 32; 10 give 64; 122 give 512, and longer texts stay there.
int TranslateGemmaTranslator::Budget(size_t sourceTokens) {
    const size_t budget = 4 * std::min<size_t>(sourceTokens, 1'000'000) + 24;
    return static_cast<int>(std::clamp<size_t>(budget, 32, 512));
}

QString TranslateGemmaTranslator::ReadTranslation(std::span<const int32_t> tokens, int budget,
                                                  const std::vector<int32_t>& stopTokens, const BpeTokenizer& tokenizer) {
    const auto stop = std::find_first_of(tokens.begin(), tokens.end(), stopTokens.begin(), stopTokens.end());
    // No stop at all is no answer either: generation was cut short (by the context length).
    const auto k = stop - tokens.begin();
    // The batch runs to its largest budget, so a row can hold a stop token past its own budget,
    // and that is refused too: with a budget of 32, a stop at index 31 counts and one at 32 does
    // not.
    if (stop == tokens.end() || k == 0 || k >= budget) return {};
    return tokenizer.Decode(tokens.first(static_cast<size_t>(k))).trimmed();
}

Platform::Task<QString> TranslateGemmaTranslator::TranslateAsync(QString text, QString sourceTag, QString targetTag,
                                                                 CancellationToken token) {
    if (IsBlank(text)) co_return QString();
    const std::vector<QString> results = co_await TranslateAsync(std::vector<QString>{text}, sourceTag, targetTag, token);
    co_return results.front();
}

Platform::Task<std::vector<QString>> TranslateGemmaTranslator::TranslateAsync(std::vector<QString> texts, QString sourceTag,
                                                                              QString targetTag, CancellationToken token) {
    // Keeps the translator alive while the coroutine is suspended, even if the caller drops its
    // pointer.
    const std::shared_ptr<TranslateGemmaTranslator> self = shared_from_this();
    if (texts.empty()) co_return std::vector<QString>();
    if (m_disposed) throw Platform::ObjectDisposed(QStringLiteral("The translator has been disposed."));
    co_await m_semaphore.WaitAsync(token);
    // The generation job gives the permit back itself, so a caller whose thread is busy (Dispose
    // waiting on the UI thread) cannot hold it up by not running its continuation.
    bool handedOver = false;
    std::exception_ptr failure;
    std::vector<QString> results;
    try {
        // Dispose may have run while this batch waited for the permit, so the earlier check is not
        // enough.
        if (m_disposed) throw Platform::ObjectDisposed(QStringLiteral("The translator has been disposed."));
        std::vector<std::vector<PromptPiece>> prompts;
        for (const QString& text : texts) prompts.push_back(TranslateGemmaPrompt::BuildPieces(text, sourceTag, targetTag));
        auto linked = std::make_shared<Platform::CancellationTokenSource>(
            Platform::CancellationTokenSource::CreateLinkedTokenSource({token, m_disposal.Token()}));
        // Set before the await: if the job throws, its own Finish has already released the permit,
        // and a flag set afterwards would lead to a second release below.
        handedOver = true;
        results = co_await m_thread.RunAsync<std::vector<QString>>([self, prompts, texts, linked] {
            struct Finish {
                TranslateGemmaTranslator* translator;
                // Runs on return and on an exception alike, after GenerateBody is done with the
                // model; the lambda's self keeps the translator valid for it.
                ~Finish() { translator->FinishBatch(); }
            } finish{self.get()};
            return self->GenerateBody(prompts, texts, linked->Token());
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!handedOver) FinishBatch();
    if (failure) std::rethrow_exception(failure);
    co_return results;
}

void TranslateGemmaTranslator::FinishBatch() {
    m_semaphore.Release();
    ScheduleIdleUnload();
}

void TranslateGemmaTranslator::ScheduleIdleUnload() {
    if (m_disposed) return;
    // The callback holds a weak pointer, so a pending timer does not keep an otherwise unused
    // translator alive.
    m_idle.Debounce(
        [weak = weak_from_this()] {
            if (auto self = weak.lock()) Platform::FireAndForget(self->UnloadAsync(), QStringLiteral("TranslateGemma.IdleUnload"));
        },
        m_options.IdleUnload);
}

std::vector<QString> TranslateGemmaTranslator::GenerateBody(const std::vector<std::vector<PromptPiece>>& prompts,
                                                            const std::vector<QString>& texts, const CancellationToken& token) {
    const bool wasLoaded = m_loaded != nullptr;
    try {
        EnsureLoaded(token);
        return Generate(prompts, texts, token);
    } catch (const Platform::OperationCanceled&) {
        throw;
    } catch (const Ort::Exception&) {
        // EnsureLoaded turns a failed load into InvalidOperation, which is reported below, so a
        // runtime exception here normally comes from generating. It is reported when this batch
        // loaded the model itself, and passed on unreported when the model was already in memory.
        if (!wasLoaded) ReportFailure(std::current_exception());
        Release();
        throw;
    } catch (...) {
        ReportFailure(std::current_exception());
        Release();
        throw;
    }
}

void TranslateGemmaTranslator::EnsureLoaded(const CancellationToken& token) {
    if (m_loaded) return;
    if (!m_model->IsInstalled()) throw InvalidOperation(Localised(QStringLiteral("TranslateGemma_NotInstalled")));
    try {
        const std::optional<TranslateGemmaManifest::Files> expected = m_model->ExpectedFiles();
        if (!expected) throw InvalidOperation(TranslateGemmaManifest::MissingMessage(m_model->Variant()));
        ModelVerification::Verify(m_model->FolderPath(), *expected, token);
        // The files are verified before they are loaded, and m_loaded is assigned once Load has
        // returned, so a failure leaves it null and the next batch tries again.
        m_loaded = GenAiModel::Load(m_model->FolderPath());
        m_isLoaded = true;
    } catch (const Platform::OperationCanceled&) {
        // Passed on unwrapped, since GenerateBody would take an InvalidOperation for a failure and
        // report it.
        throw;
    } catch (const std::exception& e) {
        const QString cause = QString::fromUtf8(e.what());
        QString message = Localised(QStringLiteral("TranslateGemma_LoadFailed_") + m_model->Variant().ResourceSuffix);
        if (!cause.isEmpty()) message += QStringLiteral(" (") + cause + u')';
        throw InvalidOperation(message, std::current_exception());
    }
}

std::vector<QString> TranslateGemmaTranslator::Generate(const std::vector<std::vector<PromptPiece>>& prompts,
                                                        const std::vector<QString>& texts, const CancellationToken& token) {
    token.ThrowIfCancellationRequested();
    const BpeTokenizer& tokenizer = m_loaded->Tokenizer();
    const GenAiConfig& config = m_loaded->Config();
    // The first step's logits hold every prompt position: a prompt costs its length times the
    // vocabulary in floats. One that would not fit the model's context, or whose logits alone pass
    // the generator's memory limit, is answered "" by itself (its box keeps the source text) instead of
    // failing, or exhausting memory for, the whole batch.
    const int64_t vocabulary = config.VocabularySize > 0 ? config.VocabularySize : 262144;
    // One token of the context is kept free for an answer. With 262144 entries a position costs 1
    // MiB of logits, so a MaxLogitBytes of 1 GiB, for example, would admit 1024 positions.
    const int64_t longestPrompt = std::min<int64_t>(config.ContextLength > 0 ? config.ContextLength - 1 : INT64_MAX,
                                                    m_options.Generator.MaxLogitBytes / (vocabulary * int64_t(sizeof(float))));
    std::vector<std::vector<int32_t>> ids;
    std::vector<size_t> fitting;  // index into texts of each prompt in `ids`
    std::vector<int> budgets(texts.size(), 0);
    int largest = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        std::vector<int32_t> prompt = tokenizer.Encode(prompts[i]);
        if (static_cast<int64_t>(prompt.size()) > longestPrompt) continue;
        ids.push_back(std::move(prompt));
        fitting.push_back(i);
        budgets[i] = Budget(tokenizer.Encode(texts[i]).size());
        largest = std::max(largest, budgets[i]);
    }
    std::vector<QString> results(texts.size());
    if (ids.empty()) return results;
    const auto rows = GreedyGenerator(*m_loaded, m_options.Generator).Generate(ids, largest, token);
    // Rows match ids, not texts: if the second of three texts was skipped, fitting is {0, 2} and
    // row 1 goes to results[2], while results[1] stays empty.
    for (size_t r = 0; r < rows.size() && r < fitting.size(); ++r)
        results[fitting[r]] = ReadTranslation(rows[r], budgets[fitting[r]], config.StopTokens, tokenizer);
    return results;
}

void TranslateGemmaTranslator::Release() {
    m_loaded.reset();
    // An atomic copy of the loaded state, so that IsLoaded can be asked without holding the
    // permit.
    m_isLoaded = false;
}

Platform::Task<void> TranslateGemmaTranslator::UnloadAsync() {
    const std::shared_ptr<TranslateGemmaTranslator> self = shared_from_this();
    co_await m_semaphore.WaitAsync();
    Release();
    // Not FinishBatch, which would start another idle countdown right after unloading.
    m_semaphore.Release();
}

void TranslateGemmaTranslator::Dispose() {
    // Set first, so that batches still waiting fail their second check and later finishing ones do
    // not restart the idle timer.
    m_disposed = true;
    m_idle.Dispose();
    m_disposal.Cancel();
    const auto deadline = std::chrono::steady_clock::now() + m_options.DisposeWait;
    // Blocks the calling thread in 5 ms steps; this can succeed because the generation thread
    // gives the permit back without needing the caller.
    while (!m_semaphore.TryWait()) {
        if (std::chrono::steady_clock::now() >= deadline) return;  // the running batch keeps its model
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Release();
    // Lets batches queued on the semaphore wake up and throw ObjectDisposed.
    m_semaphore.Release();
}

}  // namespace Lexiwand::Utils::TranslateGemma
