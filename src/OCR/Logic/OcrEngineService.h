#pragma once
// The process-wide owner of the one OCR engine. It builds the engine for the selected OCR language
// on first use and again when the setting "SelectedOCRLanguage" changes, runs every recognition one
// at a time, releases the engine 15 minutes after the start of the last recognition request, and
// can warm the engine up before the first hotkey.
//
// Threads: every member may be called from any thread. The …Async members wait for the OCR
// semaphore without blocking and run the engine on the thread pool; the awaiting coroutine resumes
// in its own context. Results are immutable and may be handed to any thread.
//
// Failures: a failed engine build reaches the awaiting request as OcrEngineUnavailable and is tried
// again by the next one. A failed rebuild after a language change is reported to crash reporting and the old
// engine stays in use; every later request tries again while the engine's language differs from
// the setting. Cancellation throws OperationCanceled (TaskCanceled while waiting in line). After
// Dispose, requests throw ObjectDisposed.

#include "Core/Settings/SettingsController.h"
#include "OCR/Logic/IOcrEngine.h"
#include "Platform/Clock.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <functional>
#include <memory>

namespace Lexiwand::OCR::Logic {

// No engine could be built (models missing or unreadable): recognition cannot start. The message
// says so with the loader's reason; the loader's exception is the inner one.
LEXIWAND_EXCEPTION(OcrEngineUnavailable, Platform::InvalidOperation);

class OcrEngineService {
public:
    // Builds the engine of a language; blocking (models load), called on a pool thread under the
    // semaphore. Throws what loading throws.
    using EngineFactory = std::function<std::unique_ptr<IOcrEngine>(const Models::OcrLanguagePtr&)>;

    static constexpr std::chrono::minutes kIdleTime{15};

    OcrEngineService(Core::Settings::SettingsController& settings, EngineFactory factory,
                     Platform::IClock& clock = Platform::IClock::System());
    // Disposes (see Dispose).
    ~OcrEngineService();
    OcrEngineService(const OcrEngineService&) = delete;
    OcrEngineService& operator=(const OcrEngineService&) = delete;

    // The single service over the settings controller and the real engine; created on first use,
    // thread-safely, and never destroyed (the exit sequence calls Dispose).
    static OcrEngineService& Instance();
    // The single service when Instance() created it, else null (the exit then has nothing to release).
    static OcrEngineService* InstanceIfCreated();
    // The process-wide OCR language table (37 entries, "en-US" first).
    static const Models::OcrLanguageList& AvailableOcrLanguages();

    // Completes when an engine exists (at once, without waiting in line, when it already does for
    // the selected language). The first call after an engine was built for a language whose model
    // lacks letters of that language (IOcrEngine::MissingLetters) throws OcrEngineUnavailable
    // naming them, once per language and process; the engine stays and later calls complete.
    Platform::Task<void> EnsureEngineAsync(Platform::CancellationToken cancellation = {});
    // As EnsureEngineAsync, but never tells (nor uses up) the missing-letters notice: for work
    // ahead of the user's first lookup, which must still see it.
    Platform::Task<void> PrepareEngineAsync(Platform::CancellationToken cancellation = {});
    // The text of the whole image; null when the engine gave no result.
    Platform::Task<Models::OcrResultPtr> RecognizeAsync(cv::Mat image, Platform::CancellationToken cancellation = {});
    // The text around `point` (image pixels). `areas`: the DetectedAreas of the previous result of
    // a same-sized image, or null; the engine uses them only where they cover the point. The work
    // starts when this is called (tasks are eager): call it right after the capture, before
    // showing the overlay, and await it afterwards. A point over no text gives the whole image's
    // text (IsPointFiltered false).
    Platform::Task<Models::OcrResultPtr> RecognizeWordOnPointAsync(cv::Mat image, cv::Point point,
                                                                   Models::OcrDetectedAreaList areas,
                                                                   Platform::CancellationToken cancellation = {});
    // Rebuilds the engine for the selected language, even when one exists.
    Platform::Task<void> InitializeEngineAsync();
    // (Re)starts the idle timer: the engine goes kIdleTime after the last call.
    void ScheduleIdleDisposal();
    // Releases the engine (and returns its memory to the system) when no request holds it.
    Platform::Task<void> DisposeEngineIfIdleAsync();
    // Fire and forget: captures the monitor under the cursor and recognises it, so models are
    // loaded and warm. A later warm-up cancels an earlier one. Failures are reported, never raised.
    void WarmUpEngine();
    // Stops listening to the settings, stops the idle timer and any warm-up, cancels the running
    // request, waits for it to leave the engine (blocking) and releases the engine. Idempotent.
    void Dispose();

    // Whether an engine is loaded now; for diagnostics and tests.
    bool HasEngine() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace Lexiwand::OCR::Logic
