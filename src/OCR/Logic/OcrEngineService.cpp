#include "OCR/Logic/OcrEngineService.h"

#include "Helpers/Debouncer.h"
#include "OCR/Logic/CursorMonitorCapture.h"
#include "OCR/Logic/OcrEngine.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/Language.h"
#include "Platform/StringFormat.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <malloc.h>

#include <atomic>
#include <mutex>

namespace Lexiwand::OCR::Logic {

using Models::OcrLanguage;
using Models::OcrLanguagePtr;
using Models::OcrResultPtr;
using Platform::CancellationToken;
using Platform::CancellationTokenSource;
using Platform::SemaphoreLock;
using Platform::Task;

struct OcrEngineService::State {
    State(Core::Settings::SettingsController& s, EngineFactory f, Platform::IClock& c)
        : settings(s), factory(std::move(f)), clock(c), debouncer(c) {}

    Core::Settings::SettingsController& settings;
    EngineFactory factory;
    Platform::IClock& clock;
    Platform::AsyncSemaphore semaphore{1};
    Helpers::Debouncer debouncer;
    // Touched only while holding the semaphore.
    std::shared_ptr<IOcrEngine> engine;
    // The setting's change count when a build failed while an older engine stayed: requests keep
    // that engine without building (and reporting) again until the setting changes. -1 = none.
    int64_t failedAtChange = -1;
    std::atomic<int64_t> settingChanges{0};
    // The engine's language, published for the fast path of EnsureEngineAsync; null = no engine.
    // Entries of the process-wide table, which lives as long as the process.
    std::atomic<const OcrLanguage*> engineLanguage{nullptr};
    CancellationTokenSource disposal;  // cancelled by Dispose
    std::atomic<bool> disposed{false};
    std::mutex warmUpMutex;
    std::unique_ptr<CancellationTokenSource> warmUp;
    // Languages whose engine's model lacks letters of theirs: tag → what a lookup says about it, and
    // the tags a lookup has said it for (once per process).
    std::mutex noticeMutex;
    QHash<QString, QString> notices;
    QSet<QString> noticed;
    Platform::Event<QString>::Subscription settingsSubscription;
};

namespace {
using State = OcrEngineService::State;

// The table's entry for the selected language: the settings resolve against the same table.
OcrLanguagePtr SelectedLanguage(const State& state) {
    const OcrLanguagePtr selected = state.settings.SelectedOCRLanguage();
    for (const OcrLanguagePtr& language : OcrEngineService::AvailableOcrLanguages())
        if (language->LanguageTag() == selected->LanguageTag()) return language;
    throw Platform::InvalidOperation(QStringLiteral("The OCR language \"%1\" is not in the language table.")
                                         .arg(selected->LanguageTag()));
}

bool EngineMatchesSetting(const State& state) {
    const OcrLanguage* current = state.engineLanguage.load();
    return current && current->LanguageTag() == state.settings.SelectedOCRLanguage()->LanguageTag();
}

// What a lookup says once when the model cannot read the language's letters.
QString NoticeFor(const OcrLanguage& language, const QString& missing) {
    constexpr qsizetype kShown = 12;
    QStringList letters;
    for (qsizetype i = 0; i < std::min(missing.size(), kShown); ++i) letters << QString(missing[i]);
    if (missing.size() > kShown) letters << QStringLiteral("…");
    QString name = language.ShortCode();
    try {
        name = Platform::Language(language.ShortCode()).DisplayName();
    } catch (...) {
    }
    return Platform::Format(
        Platform::LocalizedText("Ocr_LanguageNotRecognised",
                                "{0} is not recognised: the installed recognition model lacks {1}, so words with them "
                                "come out wrong. Choose another OCR language in Settings; until then lookups read "
                                "what this model can."),
        name, letters.join(u' '));
}

// Builds the engine for the selected language and replaces the current one; the old engine stays
// when the build fails. Blocking; under the semaphore.
void CreateEngine(State& state) {
    const OcrLanguagePtr language = SelectedLanguage(state);
    std::shared_ptr<IOcrEngine> created = state.factory(language);
    if (const QString missing = created->MissingLetters(); !missing.isEmpty()) {
        std::lock_guard lock(state.noticeMutex);
        state.notices.insert(language->LanguageTag(), NoticeFor(*language, missing));
    }
    std::shared_ptr<IOcrEngine> previous = std::exchange(state.engine, std::move(created));
    state.engineLanguage = language.get();
    state.failedAtChange = -1;
    previous.reset();
}

void ThrowIfDisposed(const State& state) {
    if (state.disposed) throw Platform::ObjectDisposed(QStringLiteral("The OCR service has been disposed."));
}

// Under the semaphore: an engine for the selected language, or the old one when a rebuild failed.
Task<std::shared_ptr<IOcrEngine>> ReadyEngine(std::shared_ptr<State> state, CancellationToken token) {
    // A copy: QCoro 0.8's co_return moves from a non-const lvalue.
    if (state->engine && EngineMatchesSetting(*state)) co_return std::shared_ptr<IOcrEngine>(state->engine);
    if (state->engine && state->failedAtChange == state->settingChanges.load()) co_return std::shared_ptr<IOcrEngine>(state->engine);
    token.ThrowIfCancellationRequested();
    const bool hadEngine = state->engine != nullptr;
    std::exception_ptr failure;
    try {
        co_await Platform::RunOnPool([state] { CreateEngine(*state); });
    } catch (const Platform::OperationCanceled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!hadEngine) {
            QString text = Platform::LocalizedText("Ocr_EngineUnavailable", "Text recognition could not start: {0}");
            throw OcrEngineUnavailable(text.replace(QStringLiteral("{0}"), Platform::MessageOf(failure)), failure);
        }
        state->failedAtChange = state->settingChanges.load();
        Platform::CrashReporting::CaptureException(failure, QStringLiteral("OcrEngineService.CreateEngine"));
    }
    co_return std::shared_ptr<IOcrEngine>(state->engine);
}

struct Request {
    CancellationTokenSource linked;
    explicit Request(const State& state, const CancellationToken& caller)
        : linked(CancellationTokenSource::CreateLinkedTokenSource({caller, state.disposal.Token()})) {}
};

Task<OcrResultPtr> Recognise(std::shared_ptr<State> state, cv::Mat image, std::optional<cv::Point> point,
                             Models::OcrDetectedAreaList areas, CancellationToken caller) {
    ThrowIfDisposed(*state);
    Request request(*state, caller);
    const CancellationToken token = request.linked.Token();
    co_await state->semaphore.WaitAsync(token);
    SemaphoreLock lock(state->semaphore);
    ThrowIfDisposed(*state);
    std::shared_ptr<IOcrEngine> engine = co_await ReadyEngine(state, token);
    token.ThrowIfCancellationRequested();
    co_return co_await Platform::RunOnPool([engine, image, point, areas, token] {
        return point ? engine->RecognizeWordOnPoint(image, *point, areas, token) : engine->Recognize(image, token);
    });
}

// The first lookup in a language whose model lacks its letters fails once with the notice; later
// ones read what the model can.
void TellMissingLettersOnce(State& state) {
    const QString tag = state.settings.SelectedOCRLanguage()->LanguageTag();
    QString notice;
    {
        std::lock_guard lock(state.noticeMutex);
        const auto it = state.notices.constFind(tag);
        if (it == state.notices.cend() || state.noticed.contains(tag)) return;
        state.noticed.insert(tag);
        notice = *it;
    }
    throw OcrEngineUnavailable(notice);
}

Task<void> Ensure(std::shared_ptr<State> state, CancellationToken caller, bool tellMissingLetters) {
    ThrowIfDisposed(*state);
    if (!EngineMatchesSetting(*state)) {
        Request request(*state, caller);
        const CancellationToken token = request.linked.Token();
        co_await state->semaphore.WaitAsync(token);
        SemaphoreLock lock(state->semaphore);
        ThrowIfDisposed(*state);
        co_await ReadyEngine(state, token);
    }
    if (tellMissingLetters) TellMissingLettersOnce(*state);
}

// Blocking: waits in line (running this thread's events meanwhile) and builds the engine here.
void Initialise(const std::shared_ptr<State>& state) {
    Platform::RunSync(state->semaphore.WaitAsync());
    SemaphoreLock lock(state->semaphore);
    if (state->disposed) return;
    const int64_t change = state->settingChanges.load();
    try {
        CreateEngine(*state);
    } catch (...) {
        if (state->engine) state->failedAtChange = change;
        throw;
    }
}

// A language change rebuilds the engine on a pool thread, whatever thread changed the setting.
void StartInitialise(const std::shared_ptr<State>& state) {
    QThreadPool::globalInstance()->start([state] {
        try {
            Initialise(state);
        } catch (...) {
            Platform::CrashReporting::CaptureException(std::current_exception(),
                                                       QStringLiteral("OcrEngineService.InitializeEngineAsync"));
        }
    });
}

Task<void> ReleaseIfIdle(std::shared_ptr<State> state) {
    co_await state->semaphore.WaitAsync();
    SemaphoreLock lock(state->semaphore);
    try {
        if (state->engine) {
            state->engineLanguage = nullptr;
            state->engine.reset();
            // The models' native buffers go back to the system, not just to malloc's free lists.
            malloc_trim(0);
        }
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(),
                                                   QStringLiteral("OcrEngineService.DisposeEngineIfIdleAsync"));
    }
}

Task<void> WarmUp(std::shared_ptr<State> state, CancellationToken token) {
    try {
        cv::Mat image = co_await Platform::RunOnPool([] { return CursorMonitorCapture::Capture(); });
        token.ThrowIfCancellationRequested();
        co_await Recognise(state, std::move(image), std::nullopt, nullptr, token);
    } catch (const Platform::OperationCanceled&) {
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("OcrEngineService.WarmUpEngine"));
    }
}

void ScheduleRelease(const std::shared_ptr<State>& state) {
    std::weak_ptr<State> weak = state;
    state->debouncer.Debounce(
        [weak] {
            // The debouncer's pool thread waits here, running its own events, until no request
            // holds the engine.
            if (auto live = weak.lock()) Platform::RunSync(ReleaseIfIdle(live));
        },
        std::chrono::duration_cast<Platform::Duration>(OcrEngineService::kIdleTime));
}

}  // namespace

OcrEngineService::OcrEngineService(Core::Settings::SettingsController& settings, EngineFactory factory,
                                   Platform::IClock& clock)
    : m_state(std::make_shared<State>(settings, std::move(factory), clock)) {
    std::weak_ptr<State> weak = m_state;
    m_state->settingsSubscription = settings.PropertyChanged().Subscribe([weak](const QString& name) {
        if (name != u"SelectedOCRLanguage") return;
        if (auto state = weak.lock()) {
            ++state->settingChanges;  // a changed setting is worth one more build
            StartInitialise(state);
        }
    });
}

OcrEngineService::~OcrEngineService() { Dispose(); }

namespace {
std::atomic<OcrEngineService*> g_instance{nullptr};
}

OcrEngineService& OcrEngineService::Instance() {
    static OcrEngineService* instance = new OcrEngineService(
        Core::Settings::SettingsController::Instance(),
        [](const OcrLanguagePtr& language) { return std::make_unique<OcrEngine>(language); });
    g_instance.store(instance);
    return *instance;
}

OcrEngineService* OcrEngineService::InstanceIfCreated() {
    return g_instance.load();
}

const Models::OcrLanguageList& OcrEngineService::AvailableOcrLanguages() {
    return Models::OcrLanguageHelper::AvailableOcrLanguages();
}

Task<void> OcrEngineService::EnsureEngineAsync(CancellationToken cancellation) { return Ensure(m_state, cancellation, true); }

Task<void> OcrEngineService::PrepareEngineAsync(CancellationToken cancellation) { return Ensure(m_state, cancellation, false); }

Task<OcrResultPtr> OcrEngineService::RecognizeAsync(cv::Mat image, CancellationToken cancellation) {
    ScheduleIdleDisposal();
    return Recognise(m_state, std::move(image), std::nullopt, nullptr, cancellation);
}

Task<OcrResultPtr> OcrEngineService::RecognizeWordOnPointAsync(cv::Mat image, cv::Point point,
                                                               Models::OcrDetectedAreaList areas,
                                                               CancellationToken cancellation) {
    ScheduleIdleDisposal();
    return Recognise(m_state, std::move(image), point, std::move(areas), cancellation);
}

Task<void> OcrEngineService::InitializeEngineAsync() {
    return Platform::RunOnPool([state = m_state] { Initialise(state); });
}

void OcrEngineService::ScheduleIdleDisposal() {
    if (!m_state->disposed) ScheduleRelease(m_state);
}

Task<void> OcrEngineService::DisposeEngineIfIdleAsync() { return ReleaseIfIdle(m_state); }

void OcrEngineService::WarmUpEngine() {
    if (m_state->disposed) return;
    CancellationToken token;
    {
        std::lock_guard lock(m_state->warmUpMutex);
        if (m_state->warmUp) m_state->warmUp->Cancel();
        m_state->warmUp = std::make_unique<CancellationTokenSource>();
        token = m_state->warmUp->Token();
    }
    ScheduleIdleDisposal();
    Platform::FireAndForget(WarmUp(m_state, token), QStringLiteral("OcrEngineService.WarmUpEngine"));
}

void OcrEngineService::Dispose() {
    if (m_state->disposed.exchange(true)) return;
    m_state->settingsSubscription.Reset();
    m_state->debouncer.Dispose();
    {
        std::lock_guard lock(m_state->warmUpMutex);
        if (m_state->warmUp) m_state->warmUp->Cancel();
    }
    m_state->disposal.Cancel();
    // The running request stops at its next cancellation check; the engine is released only after
    // it has left the engine.
    Platform::RunSync(m_state->semaphore.WaitAsync());
    m_state->engineLanguage = nullptr;
    m_state->engine.reset();
    m_state->semaphore.Release();
}

bool OcrEngineService::HasEngine() const { return m_state->engineLanguage.load() != nullptr; }

}  // namespace Lexiwand::OCR::Logic
