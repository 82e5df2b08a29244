#include "Core/Dictionaries/Models/OfflineDictionary.h"

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Utils/CrashReporting/CrashReports.h"

#include <mutex>

namespace Lexiwand::Core::Dictionaries::Models {

using Lookups::Models::DictionaryData;
using Lookups::Models::DictionaryDataPtr;
using Platform::Task;
using Utils::CrashReporting::CrashReports;
using Utils::CrashReporting::CrashScope;

namespace {

// Waits for the shared task, or throws TaskCanceled as soon as the token fires; the task goes on.
Task<void> AwaitCancellable(Platform::SharedTask<void> task, Platform::CancellationToken token) {
    if (!token.CanBeCanceled()) {
        co_await task;
        co_return;
    }
    token.ThrowIfCancellationRequested();
    // The task's completion and the token race; the first decides. The shared state outlives the
    // awaiter, so a callback that comes late finds it still there.
    struct Awaiter {
        Platform::SharedTask<void> task;
        Platform::CancellationToken token;
        std::shared_ptr<Platform::detail::FirstOf> race = std::make_shared<Platform::detail::FirstOf>();
        std::shared_ptr<Platform::CancellationRegistration> registration = std::make_shared<Platform::CancellationRegistration>();
        bool await_ready() const { return task.IsCompleted(); }
        bool await_suspend(std::coroutine_handle<> handle) {
            race->rendezvous.Prepare(handle);
            *registration = token.Register([race = race] { race->Finish(false); });
            task.OnCompleted([race = race] { race->Finish(true); });
            return race->rendezvous.Suspend();
        }
        // True when the token won.
        bool await_resume() {
            registration->Dispose();
            return race->finished.load() && !race->outcome;
        }
    };
    Awaiter awaiter{std::move(task), token};
    if (co_await awaiter) throw Platform::TaskCanceled(QStringLiteral("The wait for the dictionary engine was canceled."));
    co_await awaiter.task;  // rethrows a failure of the task itself
}

}  // namespace

OfflineDictionary::OfflineDictionary(const QString& identifier) { SetIdentifier(identifier); }

namespace {
// Reads on a pool thread; a reader failure is reported and answers nothing.
Task<std::optional<Engine::Article>> ReadArticleAsync(std::shared_ptr<DictionaryEngineService> engine,
                                                      QString identifier, QString word,
                                                      Platform::CancellationToken token) {
    token.ThrowIfCancellationRequested();
    try {
        // An open dictionary usually answers in a fraction of a millisecond: waiting that long here
        // lets a new card show its entry in its first paint instead of painting twice.
        co_return co_await Platform::RunOnPoolWaitingBriefly(
            [engine, identifier, word] { return engine->GetArticle(identifier, word); }, std::chrono::milliseconds(2));
    } catch (...) {
        CrashReports::CaptureException(std::current_exception(), [identifier](CrashScope& scope) {
            scope.SetExtra(QStringLiteral("dictionary_identifier"), identifier);
        });
    }
    co_return std::nullopt;
}
}  // namespace

Task<std::optional<Engine::Article>> OfflineDictionary::ArticleAsync(QString word, Platform::CancellationToken token) {
    token.ThrowIfCancellationRequested();
    DictionariesDataController* controller = Controller();
    if (!controller) return []() -> Task<std::optional<Engine::Article>> { co_return std::nullopt; }();
    return ReadArticleAsync(controller->EngineServicePtr(), Identifier(), std::move(word), token);
}

Task<DictionaryDataPtr> OfflineDictionary::GetDataFromSourceAsync(QString word, QString, QString, QString, QString,
                                                                  Platform::CancellationToken token) {
    if (!IsReady()) co_return DictionaryDataPtr();
    DictionariesDataController* controller = Controller();
    if (!controller) co_return DictionaryDataPtr();
    // Everything the lookup needs of the UI-owned model and controller is read before the first
    // suspension, so the rest may run on whatever thread resumes it.
    auto self = weak_from_this().lock();
    auto engine = controller->EngineServicePtr();
    auto& stems = controller->Stems();
    const QString identifier = Identifier();
    QString sourceTag;
    if (auto first = controller->FindDictionary(identifier); first && first->LangFrom())
        sourceTag = first->LangFrom()->LanguageTag();

    co_await AwaitCancellable(controller->EngineStarted(), token);
    if (!engine->IsOpen(identifier)) co_return DictionaryDataPtr();

    auto article = co_await ReadArticleAsync(engine, identifier, word, token);
    if (!article && !sourceTag.isEmpty() && !word.isEmpty()) {
        const QString stem = co_await stems.StemAsync(word, sourceTag);
        if (stem != word) article = co_await ReadArticleAsync(engine, identifier, stem, token);
    }
    if (!article) co_return DictionaryDataPtr();
    auto data = std::make_shared<DictionaryData>();
    data->DictionaryIdentifier = identifier;
    data->Article = std::move(article);
    data->SourceKind = 0;
    co_return data;
}

}  // namespace Lexiwand::Core::Dictionaries::Models
