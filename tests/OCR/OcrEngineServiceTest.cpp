// The OCR service over engines of its own: one recognition at a time from any thread, the idle
// release on a manual clock, language changes, failed builds and disposal mid-recognition.
#include "Core/Segmentation/AnalyzerTestSupport.h"
#include "support/TestSupport.h"

#include "Core/Settings/SettingsController.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/SettingsContainer.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace Lexiwand;
using namespace std::chrono_literals;
using OCR::Logic::IOcrEngine;
using OCR::Logic::OcrEngineUnavailable;
using OCR::Logic::OcrEngineService;
using OCR::Models::OcrLanguagePtr;
using OCR::Models::OcrResultPtr;
using Platform::RunSync;

namespace {

// What the engines of one test did.
struct Probe {
    // Guards all the fields below, which the test reads and sets while engines work on other
    // threads. Engines share ownership of the probe, so it also outlives one that is destroyed
    // late.
    std::mutex mutex;
    std::condition_variable changed;
    // While this is false a recognition stays inside the engine, which lets a test act at a known
    // point in the middle of it.
    bool gateOpen = true;
    int running = 0, maxRunning = 0, built = 0, destroyed = 0;
    QStringList recognisedBy;  // the engine language of each recognition
    QString failingLanguage;   // builds for this tag throw
    QHash<QString, QString> missingLetters;  // tag → letters its engines cannot read
    int failedBuilds = 0;

    // Returns a copy made under the lock, so the caller holds no reference into data that an
    // engine may change a moment later. Example: Read(&Probe::running).
    template <typename T>
    T Read(T Probe::*member) {
        std::lock_guard lock(mutex);
        return this->*member;
    }
    // Wakes the recognitions parked in FakeEngine::Run. Closing the gate does not stop one that
    // has already passed it.
    void SetGate(bool open) {
        std::lock_guard lock(mutex);
        gateOpen = open;
        changed.notify_all();
    }
};

// Stands in for a real engine: it ignores the image and records in the shared probe when it is
// built, used and destroyed. Both recognition calls end in Run, which the gate can hold up.
class FakeEngine final : public IOcrEngine {
public:
    FakeEngine(OcrLanguagePtr language, std::shared_ptr<Probe> probe) : m_language(std::move(language)), m_probe(probe) {
        std::lock_guard lock(probe->mutex);
        // Throwing here leaves built unchanged, and as the destructor of an object whose
        // constructor threw does not run, destroyed stays unchanged too. Failed builds therefore
        // show up only in failedBuilds.
        if (m_language->LanguageTag() == probe->failingLanguage) {
            ++probe->failedBuilds;
            throw Platform::IoError(QStringLiteral("model missing"));
        }
        ++probe->built;
        // Read once at construction, so a test has to fill missingLetters before the engine for
        // that language is built. A tag without an entry gives an empty string: nothing missing.
        m_missing = probe->missingLetters.value(m_language->LanguageTag());
    }
    ~FakeEngine() override {
        std::lock_guard lock(m_probe->mutex);
        ++m_probe->destroyed;
    }
    const OcrLanguagePtr& Language() const override { return m_language; }
    QString MissingLetters() const override { return m_missing; }
    OcrResultPtr Recognize(const cv::Mat&, const Platform::CancellationToken& token) override { return Run(false, token); }
    OcrResultPtr RecognizeWordOnPoint(const cv::Mat&, cv::Point, const OCR::Models::OcrDetectedAreaList&,
                                      const Platform::CancellationToken& token) override {
        return Run(true, token);
    }

private:
    // Counts itself as running, waits for the gate or for cancellation, then returns an empty
    // result. Cancelling does not signal the condition variable, so the wait wakes every
    // millisecond to look at the token. Waiting releases the mutex, which lets the test read the
    // probe meanwhile and would let a second recognition in, to be seen in maxRunning.
    OcrResultPtr Run(bool point, const Platform::CancellationToken& token) {
        std::unique_lock lock(m_probe->mutex);
        m_probe->maxRunning = std::max(m_probe->maxRunning, ++m_probe->running);
        m_probe->changed.notify_all();
        while (!m_probe->gateOpen && !token.IsCancellationRequested()) m_probe->changed.wait_for(lock, 1ms);
        // Comes before the cancellation check, so a cancelled recognition does not stay counted as
        // running. The language is noted after the check, so recognisedBy lists completed
        // recognitions only.
        --m_probe->running;
        token.ThrowIfCancellationRequested();
        m_probe->recognisedBy << m_language->LanguageTag();
        OCR::Models::OcrResult::Fields fields;
        // The result is otherwise empty; this flag tells a test which of the two calls was made.
        fields.IsPointFiltered = point;
        return std::make_shared<const OCR::Models::OcrResult>(std::move(fields));
    }

    OcrLanguagePtr m_language;
    std::shared_ptr<Probe> m_probe;
    QString m_missing;
};

// Gives null for a tag that is not among the available languages.
OcrLanguagePtr LanguageOf(const QString& tag) {
    for (const auto& language : OCR::Models::OcrLanguageHelper::AvailableOcrLanguages())
        if (language->LanguageTag() == tag) return language;
    return nullptr;
}

class OcrEngineServiceTest : public ::testing::Test {
protected:
    // The sink is set before the service exists, so reports are caught from its construction on.
    // The manual clock means that idle time passes only when a test advances it.
    void SetUp() override {
        Platform::CrashReporting::SetSink(m_sink);
        m_service = std::make_unique<OcrEngineService>(
            m_settings, [probe = m_probe](const OcrLanguagePtr& language) { return std::make_unique<FakeEngine>(language, probe); },
            m_clock);
    }
    // The gate opens first, so a recognition still parked in an engine can finish. The service
    // then goes while its settings and clock are alive, and the sink is removed last to catch
    // reports made on the way.
    void TearDown() override {
        m_probe->SetGate(true);
        m_service.reset();
        Platform::CrashReporting::SetSink(nullptr);
    }

    // Runs the UI thread's events until `pred` holds.
    static bool Eventually(const std::function<bool()>& pred) { return Testing::WaitUntil(pred); }

    // Members are initialised in the order declared: the container needs the folder's path and the
    // settings need the container, so these three cannot be reordered.
    QTemporaryDir m_folder;
    Platform::SettingsContainer m_container{m_folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController m_settings{m_container, OCR::Models::OcrLanguageHelper::AvailableOcrLanguages()};
    Platform::ManualClock m_clock;
    std::shared_ptr<Probe> m_probe = std::make_shared<Probe>();
    std::shared_ptr<Testing::RecordingSink> m_sink = std::make_shared<Testing::RecordingSink>();
    std::unique_ptr<OcrEngineService> m_service;
    cv::Mat m_image = cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(255));
};

// Three requests come from the UI thread, a plain thread and a pool thread. The closed gate holds
// the first one in the engine while the others arrive.
TEST_F(OcrEngineServiceTest, RecognitionsFromAnyThreadRunOneAtATime) {
    m_probe->SetGate(false);
    auto fromUi = m_service->RecognizeWordOnPointAsync(m_image, {2, 2}, nullptr);
    std::atomic<int> done{0};
    std::thread plain([&] {
        if (RunSync(m_service->RecognizeAsync(m_image))) ++done;
    });
    QThreadPool::globalInstance()->start([&] {
        if (RunSync(m_service->RecognizeWordOnPointAsync(m_image, {1, 1}, nullptr))) ++done;
    });
    ASSERT_TRUE(Eventually([&] { return m_probe->Read(&Probe::running) == 1; }));
    // Gives the other two real time, and then an event loop pass, to enter the engine if nothing
    // held them back. Without it the check for one running recognition could pass just because
    // they had not started.
    std::this_thread::sleep_for(30ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_probe->Read(&Probe::running), 1);
    m_probe->SetGate(true);

    const OcrResultPtr ui = RunSync(std::move(fromUi));
    ASSERT_TRUE(ui);
    EXPECT_TRUE(ui->IsPointFiltered());
    // Waiting in line, the other requests may continue on this thread: keep its events running.
    ASSERT_TRUE(Eventually([&] { return done == 2; }));
    plain.join();
    // The highest count over the whole test, so an overlap after the gate opened would show as
    // well.
    EXPECT_EQ(m_probe->Read(&Probe::maxRunning), 1);
    EXPECT_EQ(m_probe->Read(&Probe::built), 1) << "the first request built the engine, the others used it";
}

// In clock minutes: requests at 0 and 14, a look at 16 and the release at 29. Counted from the
// first request the engine would already be gone at 15.
TEST_F(OcrEngineServiceTest, EngineGoesFifteenMinutesAfterTheLastRequestStarted) {
    RunSync(m_service->RecognizeAsync(m_image));
    EXPECT_TRUE(m_service->HasEngine());
    m_clock.Advance(14min);
    RunSync(m_service->RecognizeAsync(m_image));
    m_clock.Advance(2min);  // 16 minutes after the first
    // The release does not have to happen inside Advance, so a wrong one gets a moment of real
    // time to show before the check.
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(m_service->HasEngine()) << "the second request pushed the release";
    m_clock.Advance(13min);  // 15 minutes after the second
    ASSERT_TRUE(Eventually([&] { return !m_service->HasEngine(); }));
    EXPECT_EQ(m_probe->Read(&Probe::destroyed), 1);

    RunSync(m_service->RecognizeAsync(m_image));
    EXPECT_EQ(m_probe->Read(&Probe::built), 2) << "the next request builds a new engine";
}

// The idle time runs out while a recognition is held in the engine. Destroying the engine then
// would pull it from under the running call.
TEST_F(OcrEngineServiceTest, IdleReleaseWaitsForTheRunningRecognition) {
    // Builds the engine beforehand, so the request below has only the recognition left to do.
    RunSync(m_service->EnsureEngineAsync());
    m_probe->SetGate(false);
    auto running = m_service->RecognizeAsync(m_image);
    ASSERT_TRUE(Eventually([&] { return m_probe->Read(&Probe::running) == 1; }));
    m_clock.Advance(15min);
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(m_service->HasEngine());
    m_probe->SetGate(true);
    EXPECT_TRUE(RunSync(std::move(running)));
    // The clock is not advanced again: the release that fell due during the recognition has to
    // follow by itself once the engine is free.
    ASSERT_TRUE(Eventually([&] { return !m_service->HasEngine(); }));
}

// Goes from a working Japanese engine to a failed Chinese build and back to a successful one. The
// old engine serves in between, and only a new selection starts another build.
TEST_F(OcrEngineServiceTest, LanguageChangeRebuildsAndAFailedRebuildKeepsTheOldEngine) {
    m_settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("ja-JP")));
    ASSERT_TRUE(Eventually([&] { return m_service->HasEngine(); })) << "a change with no engine builds one at once";
    RunSync(m_service->RecognizeAsync(m_image));

    {
        // The block ends the lock before the language changes, because the engine's constructor
        // takes the same mutex.
        std::lock_guard lock(m_probe->mutex);
        m_probe->failingLanguage = QStringLiteral("zh-CN");
    }
    m_settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("zh-CN")));
    // The build started by the settings change has no caller to throw to, so its failure is seen
    // through the crash sink.
    ASSERT_TRUE(Eventually([&] { return !m_sink->Reports().isEmpty(); }));
    EXPECT_TRUE(m_sink->Reports().front().startsWith(QStringLiteral("OcrEngineService.InitializeEngineAsync: model missing")));
    EXPECT_TRUE(RunSync(m_service->RecognizeAsync(m_image))) << "the old engine still serves";
    // Does not throw although the selected language has no engine: the failure was reported once
    // and the Japanese engine is still there.
    RunSync(m_service->EnsureEngineAsync());
    EXPECT_TRUE(RunSync(m_service->RecognizeAsync(m_image)));
    EXPECT_EQ(m_probe->Read(&Probe::failedBuilds), 1) << "a failed build is not tried again on every hotkey";
    EXPECT_EQ(m_sink->Reports().size(), 1) << "nor reported again";

    {
        std::lock_guard lock(m_probe->mutex);
        m_probe->failingLanguage.clear();
    }
    // Chinese could be built now, yet this request still goes to the Japanese engine. The four
    // entries below are the completed requests so far, this one included.
    RunSync(m_service->RecognizeAsync(m_image));
    EXPECT_EQ(m_probe->Read(&Probe::recognisedBy), (QStringList{"ja-JP", "ja-JP", "ja-JP", "ja-JP"}));
    // Selecting the language again tries once more.
    m_settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("en-US")));
    // The step through en-US makes zh-CN a change of selection again, and that is what permits a
    // second build.
    m_settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("zh-CN")));
    RunSync(m_service->RecognizeAsync(m_image));
    EXPECT_EQ(m_probe->Read(&Probe::recognisedBy).back(), QStringLiteral("zh-CN"));
    EXPECT_EQ(m_probe->Read(&Probe::failedBuilds), 1);
}

// With no older engine to fall back on, the failure goes to whoever asked, and every later request
// tries the build again.
TEST_F(OcrEngineServiceTest, AFailedFirstBuildReachesTheCallerAndIsTriedAgain) {
    {
        std::lock_guard lock(m_probe->mutex);
        // The selection of fresh settings, as no test step has changed it yet.
        m_probe->failingLanguage = QStringLiteral("en-US");
    }
    // Told as recognition that cannot start, with the loader's reason and its error inside.
    try {
        RunSync(m_service->EnsureEngineAsync());
        ADD_FAILURE() << "no failure";
    } catch (const OcrEngineUnavailable& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Text recognition could not start: "))) << error.Message().toStdString();
        // The original loader error travels inside, so a caller can still tell a missing file from
        // other causes.
        EXPECT_THROW(std::rethrow_exception(error.InnerException()), Platform::IoError);
    }
    // A recognition fails in the same way as the lookup above and makes the second build attempt,
    // hence the count of 2 further down.
    EXPECT_THROW(RunSync(m_service->RecognizeAsync(m_image)), OcrEngineUnavailable);
    {
        std::lock_guard lock(m_probe->mutex);
        m_probe->failingLanguage.clear();
    }
    EXPECT_TRUE(RunSync(m_service->RecognizeAsync(m_image)));
    EXPECT_EQ(m_probe->Read(&Probe::failedBuilds), 2);
    // The future is looked at without waiting or running events, so it has to come back already
    // finished.
    auto ensured = m_service->EnsureEngineAsync();
    EXPECT_TRUE(ensured.isReady()) << "an engine for the selected language: no waiting";
}

// A model that cannot read the language's letters is told at the first lookup (the overlay's
// EnsureEngineAsync), whoever built the engine; once per language, and then the engine serves.
TEST_F(OcrEngineServiceTest, AModelLackingTheLanguagesLettersIsToldOnceAtALookup) {
    {
        std::lock_guard lock(m_probe->mutex);
        // Fifteen letters, more than the message lists: it names the first twelve and ends with an
        // ellipsis for the other three.
        m_probe->missingLetters.insert(QStringLiteral("ja-JP"), QStringLiteral("あいうえおかきくけこさしすせそ"));
        m_probe->missingLetters.insert(QStringLiteral("de-DE"), QStringLiteral("ß"));
    }
    m_settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("ja-JP")));
    ASSERT_TRUE(Eventually([&] { return m_service->HasEngine(); }));
    EXPECT_TRUE(RunSync(m_service->RecognizeAsync(m_image))) << "a warm-up's recognition says nothing";
    // Has to come before the first EnsureEngineAsync: the notice expected there shows that neither
    // the recognition nor this call used it up.
    EXPECT_NO_THROW(RunSync(m_service->PrepareEngineAsync())) << "the start-up warm-up neither tells nor uses up the notice";
    try {
        RunSync(m_service->EnsureEngineAsync());
        ADD_FAILURE() << "no notice";
    } catch (const OcrEngineUnavailable& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Japanese is not recognised: the installed recognition model lacks "
                                                              "あ い う え お か き く け こ さ し …")))
            << error.Message().toStdString();
    }
    // Later lookups, from any thread, go on with the engine.
    std::thread plain([&] { EXPECT_NO_THROW(RunSync(m_service->EnsureEngineAsync())); });
    // Joined at once, with no events running here, so a lookup on a ready engine has to finish
    // without help from the UI thread.
    plain.join();
    EXPECT_TRUE(RunSync(m_service->RecognizeWordOnPointAsync(m_image, {1, 1}, nullptr)));

    // Another such language is told once too, also when a lookup builds its engine; English is not.
    m_settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("en-US")));
    EXPECT_NO_THROW(RunSync(m_service->EnsureEngineAsync()));
    m_settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("de-DE")));
    // The engine is built and usable despite the exception, which is why the same call succeeds
    // right after it.
    EXPECT_THROW(RunSync(m_service->EnsureEngineAsync()), OcrEngineUnavailable);
    EXPECT_NO_THROW(RunSync(m_service->EnsureEngineAsync()));
    m_settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("ja-JP")));
    // The Japanese engine was replaced in between and the new one lacks the same letters, so what
    // has been told is remembered per language and not per engine.
    EXPECT_NO_THROW(RunSync(m_service->EnsureEngineAsync())) << "Japanese was told already";
    EXPECT_TRUE(m_sink->Reports().isEmpty()) << "a notice is no crash";
}

// The gate stays closed throughout, so a recognition can leave the engine only through its
// cancellation token.
TEST_F(OcrEngineServiceTest, CancellationAndDisposalMidRecognition) {
    m_probe->SetGate(false);
    Platform::CancellationTokenSource caller;
    auto cancelled = m_service->RecognizeAsync(m_image, caller.Token());
    // Waits until the recognition is inside the engine; cancelling earlier would test a request
    // that had not begun.
    ASSERT_TRUE(Eventually([&] { return m_probe->Read(&Probe::running) == 1; }));
    caller.Cancel();
    EXPECT_THROW(RunSync(std::move(cancelled)), Platform::OperationCanceled);

    auto running = m_service->RecognizeAsync(m_image);
    ASSERT_TRUE(Eventually([&] { return m_probe->Read(&Probe::running) == 1; }));
    // Written by the queued thread and read only after join, which orders the two without a lock.
    std::exception_ptr queuedError;
    std::thread queued([&] {
        try {
            RunSync(m_service->RecognizeAsync(m_image));
        } catch (...) {
            queuedError = std::current_exception();
        }
    });
    // Gives the second request time to get in line behind the running one before the service is
    // disposed.
    std::this_thread::sleep_for(20ms);
    m_service->Dispose();
    // The service lets go of its engine at once, although the engine itself may still be held by
    // the recognition that is leaving it.
    EXPECT_FALSE(m_service->HasEngine());
    // The engine goes once the cancelled recognition has left it, on that recognition's thread.
    EXPECT_TRUE(Eventually([&] { return m_probe->Read(&Probe::destroyed) == 1; })) << "released after the recognition left it";
    EXPECT_THROW(RunSync(std::move(running)), Platform::OperationCanceled);
    queued.join();
    ASSERT_TRUE(queuedError);
    // Asks only for the general exception type, since the request may have been in line or still
    // on its way when Dispose ran.
    EXPECT_THROW(std::rethrow_exception(queuedError), Platform::Exception);
    EXPECT_THROW(RunSync(m_service->RecognizeAsync(m_image)), Platform::ObjectDisposed);
    // A change of language would normally build an engine even with no request; the pause gives
    // such a build time to show in the count.
    m_settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("ko-KR")));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(m_probe->Read(&Probe::built), 1) << "no longer listening to the settings";
}

}  // namespace
