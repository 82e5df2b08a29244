/*
 * Lets tests drive a TranslationRectangle through its services and control when, on which thread
 * and with what result each gateway reply arrives. A test sets the fakes' fields, builds a
 * rectangle with Box, and reads back the recorded requests, banners and engine numbers. A gateway
 * request is recorded first, then waits at the optional gate, then hops to the chosen thread, and
 * only then reads its answer. The services hold raw pointers into the fixture, so a rectangle must
 * not go on using them after its test ends.
 */
#pragma once
// Fakes at the two translation contracts (the gateway's paragraph and screen translation, the
// local translator), a recorder of the overlay's notices, and a fixture with real settings, a
// memory cache on a manual clock and a recording crash sink.

#include "support/MinimalGateway.h"
#include "support/RecordingCrashSink.h"
#include "../../OCR/OcrBuilders.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/ViewModels/ITranslatorBanners.h"
#include "Lookups/ViewModels/TranslationRectangle.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/Clock.h"
#include "Platform/CrashReporting.h"
#include "Platform/MemoryCache.h"
#include "Platform/SettingsContainer.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/API.h"
#include "Utils/TranslateGemma/ILocalTranslator.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <mutex>
#include <thread>

namespace Lexiwand::Testing::Translation {

using Lookups::ViewModels::TranslationRectangle;
using Utils::Gateway::ScreenTranslateItem;
using Utils::Gateway::SessionQuota;

// Holds an answer back until the test opens it from the thread it chooses.
class Gate {
public:
    // The semaphore starts at zero, so a Wait suspends until an Open. An Open that comes first is
    // kept as a count and lets a later Wait pass at once.
    Platform::Task<void> Wait(Platform::CancellationToken token) { co_await m_semaphore.WaitAsync(token); }
    void Open() { m_semaphore.Release(); }

private:
    Platform::AsyncSemaphore m_semaphore{0};
};

// Where a gated answer is released from.
enum class Release { UiThread, Pool, PlainThread };

// Returns only after the gate has been opened: RunSync and join wait for the other thread. That
// wait is also what allows the lambdas to capture the gate by reference.
inline void OpenFrom(Gate& gate, Release where) {
    switch (where) {
        case Release::UiThread: gate.Open(); break;
        case Release::Pool: Platform::RunSync(Platform::RunOnPool([&gate] { gate.Open(); })); break;
        case Release::PlainThread: std::thread([&gate] { gate.Open(); }).join(); break;
    }
}

// Continues the awaiting coroutine on the given thread, as a gateway whose replies complete on a
// worker would: the pool, or a plain thread started for it.
struct HopTo {
    Release where;
    // With UiThread nothing is switched: the coroutine simply carries on where it is. After a gate
    // that was opened elsewhere this need not be the UI thread.
    bool await_ready() const noexcept { return where == Release::UiThread; }
    // The handle is captured by value, because once the other thread resumes the coroutine this
    // awaiter may already be destroyed. For the same reason nothing here reads a member after the
    // resume has been handed over.
    void await_suspend(std::coroutine_handle<> handle) const {
        if (where == Release::Pool)
            QThreadPool::globalInstance()->start([handle] { handle.resume(); });
        else
            std::thread([handle] { handle.resume(); }).detach();
    }
    void await_resume() const noexcept {}
};

// A set failure wins: it is thrown and the translation and quota are not used.
struct ParagraphAnswer {
    QString translation;
    std::optional<SessionQuota> quota;
    std::exception_ptr failure;
};

// The mutex covers the two request lists, as requests may come from several threads. The answer
// fields are not locked, so set them before the request can reach them, for example while it is
// held at the gate.
class FakeGateway : public Testing::MinimalGateway {
public:
    Platform::Task<std::pair<Utils::Gateway::ParagraphTranslateResponse, std::optional<SessionQuota>>> TranslateParagraph(
        QString text, QString target, QString lookupId, QString, QString, QString source,
        Platform::CancellationToken token) override {
        {
            // The inner block ends the lock before the first co_await. The coroutine may resume on
            // another thread, and a std::mutex must be unlocked by the thread that locked it.
            std::lock_guard lock(mutex);
            // Source "ja", target "en", text "abc" and id "lookup-1" are recorded as
            // "ja>en:abc#lookup-1".
            paragraphs << source + u'>' + target + u':' + text + u'#' + lookupId;
        }
        if (gate) co_await gate->Wait(token);
        co_await HopTo{hop};
        // Thrown after the gate and the hop, so a failure arrives on the same thread as a
        // translation would.
        if (answer.failure) std::rethrow_exception(answer.failure);
        co_return std::pair{Utils::Gateway::ParagraphTranslateResponse{answer.translation}, answer.quota};
    }
    // The generator body starts when the consumer begins to iterate, so a stream that is never
    // read records no request.
    QCoro::AsyncGenerator<ScreenTranslateItem> TranslateScreen(QStringList texts, QString target, QString, QString,
                                                               QString, QString source,
                                                               Platform::CancellationToken token) override {
        {
            std::lock_guard lock(mutex);
            screens << source + u'>' + target + u':' + texts.join(u'|');
        }
        if (gate) co_await gate->Wait(token);
        co_await HopTo{hop};
        // The loop walks the member vector itself and is suspended at each co_yield, so items must
        // not be changed while a stream is running.
        for (ScreenTranslateItem item : items) co_yield item;
        // Comes after the items, so a test can have a stream deliver part of the screen and then
        // fail. With no items it fails at once.
        if (streamFailure) std::rethrow_exception(streamFailure);
    }

    std::mutex mutex;
    QStringList paragraphs;  // "source>target:text#lookup id" of every paragraph request
    QStringList screens;     // "source>target:text|text" of every screen request
    ParagraphAnswer answer;
    std::vector<ScreenTranslateItem> items;
    std::exception_ptr streamFailure;
    Gate* gate = nullptr;
    Release hop = Release::UiThread;  // where the answer continues after the gate
};

// Answers each text upper-cased, or by `script` when set; records every batch.
class FakeLocalTranslator : public Utils::TranslateGemma::ILocalTranslator {
public:
    // Runs to its end without suspending and ignores the token, so a cancelled batch is still
    // answered. The records are unlocked and need calls that do not overlap.
    Platform::Task<std::vector<QString>> TranslateAsync(std::vector<QString> texts, QString source, QString target,
                                                        Platform::CancellationToken) override {
        batches.push_back(QStringList(texts.begin(), texts.end()));
        tags << source + u'>' + target;
        // The script gets the whole batch and its result is returned unchecked, so it may give
        // fewer or more texts than were asked for. Without it {"a", "b"} gives {"A", "B"}, in the
        // same order.
        if (script) co_return script(texts);
        std::vector<QString> out;
        for (const QString& t : texts) out.push_back(t.toUpper());
        co_return out;
    }
    std::vector<QStringList> batches;
    QStringList tags;
    std::function<std::vector<QString>(const std::vector<QString>&)> script;
};

// The three kinds of notice share one list, which also keeps their order; a refusal with message
// "no" is stored as "refused:no".
class RecordingBanners : public Lookups::ViewModels::ITranslatorBanners {
public:
    void ShowTranslatorQuotaBanner() override { shown << QStringLiteral("quota"); }
    void ShowTranslatorRefusal(const QString& message) override { shown << QStringLiteral("refused:") + message; }
    void ShowTranslatorError(const QString& message) override { shown << QStringLiteral("error:") + message; }
    QStringList shown;
};

class TranslationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // SourceTag dereferences the selected language, so one has to be chosen here.
        settings.SetSelectedOCRLanguage(OCR::Models::OcrLanguageHelper::AvailableOcrLanguages().front());
        settings.SetTranslationEngine(0);
        Platform::CrashReporting::SetSink(sink);
        auto s = std::make_shared<TranslationRectangle::Services>();
        s->Settings = &settings;
        s->Cache = &cache;
        // The member is read at each call, so a test can replace the gateway after SetUp and the
        // existing services hand out the new one.
        s->Gateway = [this] { return gateway; };
        s->LocalTranslator = [this](int engine) {
            engines << engine;
            return local;
        };
        s->Banners = [this] { return &banners; };
        services = s;
    }
    // The sink is set through a static function and would otherwise stay in place for the next
    // test.
    void TearDown() override { Platform::CrashReporting::SetSink(nullptr); }

    QString SourceTag() const { return settings.SelectedOCRLanguage()->LanguageTag(); }

    // Needs SetUp to have filled the services. The text is split at each single space, so two
    // spaces in a row give an empty word; the line takes only the position, while the placement
    // takes the whole rectangle.
    TranslationRectangle::Ptr Box(const QString& text, const QString& target = QStringLiteral("en"),
                                  QRectF at = QRectF(10, 10, 200, 40)) {
        QStringList words = text.split(u' ');
        auto paragraph = Ocr::Paragraph({Ocr::Line(words, 0, float(at.x()), float(at.y()))});
        return std::make_shared<TranslationRectangle>(paragraph, TranslationRectangle::Placement{at, 0.1},
                                                      QColor(Qt::white), QColor(Qt::black), target,
                                                      QStringLiteral("game"), QStringLiteral("Title"),
                                                      QStringLiteral("lookup-1"), services);
    }
    static QString Resource(const char* key) {
        return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key));
    }

    // The order of these fields matters: the container needs the folder, the settings need the
    // container, and the cache needs the clock. Destruction runs the other way, so the folder is
    // removed after its users are gone.
    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::AvailableOcrLanguages()};
    Platform::ManualClock clock;
    Platform::MemoryCache cache{clock};
    std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
    std::shared_ptr<FakeLocalTranslator> local = std::make_shared<FakeLocalTranslator>();
    RecordingBanners banners;
    QList<int> engines;
    std::shared_ptr<RecordingCrashSink> sink = std::make_shared<RecordingCrashSink>();
    std::shared_ptr<const TranslationRectangle::Services> services;
};

}  // namespace Lexiwand::Testing::Translation
