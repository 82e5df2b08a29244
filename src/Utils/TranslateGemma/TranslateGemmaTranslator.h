#pragma once
// Translates texts with one variant of the local model. Loads the model on first use, runs one
// batch at a time (a semaphore with one permit, also held by unloading), generates on a thread of
// its own, and unloads after 15 idle minutes. Create through Create() and keep it in a shared_ptr:
// running batches hold it.
//
// Callers on the UI thread never block: the semaphore is awaited and generation runs elsewhere;
// the awaiting coroutine continues on its own thread when that runs an event loop, otherwise on a
// pool thread. Cancellation is checked before every generated token and keeps the model loaded;
// any other failure releases the model (the next batch loads it afresh). Dispose cancels a running
// batch and waits for it at most 5 s; a batch still running then keeps its model until the
// process ends rather than losing it under its feet.

#include "Helpers/Debouncer.h"
#include "Platform/Clock.h"
#include "Platform/Task.h"
#include "Platform/Tasks.h"
#include "Utils/TranslateGemma/GenerationThread.h"
#include "Utils/TranslateGemma/GreedyGenerator.h"
#include "Utils/TranslateGemma/ILocalTranslator.h"
#include "Utils/TranslateGemma/TranslateGemmaModel.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <span>

namespace Lexiwand::Utils::TranslateGemma {

struct TranslatorOptions {
    Platform::Duration IdleUnload = std::chrono::minutes(15);
    std::chrono::milliseconds DisposeWait{5000};
    GreedyGeneratorOptions Generator;
};

class TranslateGemmaTranslator : public ILocalTranslator, public std::enable_shared_from_this<TranslateGemmaTranslator> {
public:
    static std::shared_ptr<TranslateGemmaTranslator> Create(std::shared_ptr<TranslateGemmaModel> model,
                                                            Platform::IClock& clock = Platform::IClock::System(),
                                                            TranslatorOptions options = {});
    ~TranslateGemmaTranslator() override;

    // "" at once for a text that is empty or only white space; otherwise a batch of one.
    Platform::Task<QString> TranslateAsync(QString text, QString sourceTag, QString targetTag,
                                           Platform::CancellationToken token);
    // One translation per text, in order; "" for an answer without a stop token within its budget.
    // Throws InvalidOperation (not installed, cannot load: the localised message), OperationCanceled,
    // ObjectDisposed after Dispose, or the runtime's failure.
    Platform::Task<std::vector<QString>> TranslateAsync(std::vector<QString> texts, QString sourceTag, QString targetTag,
                                                        Platform::CancellationToken token) override;
    // Releases the loaded model once no batch runs.
    Platform::Task<void> UnloadAsync();
    // At exit: see the header comment.
    void Dispose();

    bool IsLoaded() const { return m_isLoaded.load(); }
    const TranslateGemmaModel& Model() const { return *m_model; }

    // 4 × source tokens + 24, within 32 and 512.
    static int Budget(size_t sourceTokens);
    // The answer up to the first stop token, trimmed; "" when it starts with one or does not end
    // within `budget` tokens.
    static QString ReadTranslation(std::span<const int32_t> tokens, int budget, const std::vector<int32_t>& stopTokens,
                                   const BpeTokenizer& tokenizer);

private:
    TranslateGemmaTranslator(std::shared_ptr<TranslateGemmaModel> model, Platform::IClock& clock, TranslatorOptions options);

    std::vector<QString> GenerateBody(const std::vector<std::vector<PromptPiece>>& prompts, const std::vector<QString>& texts,
                                      const Platform::CancellationToken& token);
    void EnsureLoaded(const Platform::CancellationToken& token);
    std::vector<QString> Generate(const std::vector<std::vector<PromptPiece>>& prompts, const std::vector<QString>& texts,
                                  const Platform::CancellationToken& token);
    void Release();
    void ScheduleIdleUnload();
    // Gives the permit back and moves the idle unload to 15 minutes from now.
    void FinishBatch();

    std::shared_ptr<TranslateGemmaModel> m_model;
    TranslatorOptions m_options;
    Platform::AsyncSemaphore m_semaphore{1};
    Helpers::Debouncer m_idle;
    Platform::CancellationTokenSource m_disposal;
    std::atomic<bool> m_disposed{false};
    std::atomic<bool> m_isLoaded{false};
    // Touched only by whoever holds the semaphore.
    std::shared_ptr<GenAiModel> m_loaded;
    GenerationThread m_thread;
};

}  // namespace Lexiwand::Utils::TranslateGemma
