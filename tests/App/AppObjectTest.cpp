// The application object's failure handling, lookups posted before launch, and the ordered exit's
// steps. This executable makes its own application object (the App), so it has its own main.
#include "App/App.h"
#include "App/AppServices.h"
#include "App/ExitSequence.h"
#include "Core/MainWindow.h"
#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Utils/CrashReporting/CrashReporter.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <thread>

using namespace Lexiwand;
using Lexiwand::Testing::WaitUntil;
using namespace std::chrono_literals;

namespace {

// Records what crash reporting stores, through the real reporter with no address (events stay
// queued on disk).
class ReportsTest : public ::testing::Test {
protected:
    // Installs a reporter for the whole process that writes to this test's own folder, so each
    // test starts with no stored events.
    void SetUp() override {
        Utils::CrashReporting::CrashReporterOptions options;
        options.CacheFolder = m_cache.path();
        m_reporter = std::make_shared<Utils::CrashReporting::CrashReporter>(options);
        Utils::CrashReporting::CrashReports::Install(m_reporter);
    }
    // Takes the reporter out of global use before the fixture's members, the cache folder among
    // them, are destroyed.
    void TearDown() override { Utils::CrashReporting::CrashReports::Install(nullptr); }

    // The stored events' JSON, oldest first.
    std::vector<QJsonObject> Events() const {
        std::vector<QJsonObject> events;
        // A second queue object on the same folder reads what really reached the disk, not the
        // reporter's state in memory.
        Utils::CrashReporting::CrashEventQueue queue(m_cache.path());
        for (const QString& name : queue.Pending()) {
            for (const QByteArray& line : queue.Read(name).split('\n')) {
                const QJsonObject object = QJsonDocument::fromJson(line).object();
                // A stored file has several lines of JSON. Only a line with a level counts as an
                // event; blank lines and those that don't parse give an empty object and drop out
                // here.
                if (object.contains(QStringLiteral("level"))) events.push_back(object);
            }
        }
        return events;
    }
    // A missing tag gives an empty string, so a comparison fails instead of crashing.
    static QString Tag(const QJsonObject& event, const char* name) {
        return event[QStringLiteral("tags")][QString::fromLatin1(name)].toString();
    }

    // Declared before the reporter so that it is destroyed after it: the folder outlives the
    // fixture's hold on the reporter.
    QTemporaryDir m_cache;
    std::shared_ptr<Utils::CrashReporting::CrashReporter> m_reporter;
};

// Runs before anything launched the application in this process.
TEST_F(ReportsTest, LookupBeforeLaunchIsDroppedAndReported) {
    // main has constructed the App but not launched it, so there is no dispatcher queue to post
    // to. The call must return normally and leave one error event.
    App::App::MakeLookup(Core::Input::Hotkeys::HotkeyEventArgs(QStringLiteral("TrayIcon"), QStringLiteral("TrayIcon"), 0, 0));
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][QStringLiteral("message")].toObject()[QStringLiteral("formatted")].toString(),
              QStringLiteral("AppDispatcherQueue is null, lookup failed."))
        << QJsonDocument(events[0]).toJson().toStdString();
    EXPECT_EQ(events[0][QStringLiteral("level")].toString(), QStringLiteral("error"));
}

TEST_F(ReportsTest, ThrowingHandlerIsRecordedAndTheProgramGoesOn) {
    bool later = false;
    // The exception leaves a timer callback inside the event loop, where no test code could catch
    // it. The second timer fires 20 ms later and sets its flag only if the loop is still running.
    QTimer::singleShot(0, [] { throw Platform::IoError(QStringLiteral("button handler failed")); });
    QTimer::singleShot(20, [&] { later = true; });
    ASSERT_TRUE(WaitUntil([&] { return later; }, 5000));
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Tag(events[0], "Mechanism"), QStringLiteral("UI.UnhandledException"));
    // Recorded as not fatal, since the program carries on.
    EXPECT_EQ(Tag(events[0], "Fatal"), QStringLiteral("False"));
    EXPECT_TRUE(QJsonDocument(events[0]).toJson().contains("button handler failed"));
}

// Four steps, one that throws and one that suspends, show that neither a failure nor a wait
// changes the order.
TEST_F(ReportsTest, ExitStepsRunInOrderAndAFailureStopsNone) {
    std::vector<QString> ran;
    App::ExitSequence exit;
    exit.Add(QStringLiteral("First"), [&] { ran.push_back(QStringLiteral("First")); });
    exit.Add(QStringLiteral("Broken"), [&] {
        ran.push_back(QStringLiteral("Broken"));
        throw Platform::ObjectDisposed(QStringLiteral("already gone"));
    });
    // Waited for, with the UI thread's queue running meanwhile.
    exit.AddAsync(QStringLiteral("Saves"), [&]() -> Platform::Task<> {
        // The delay makes the order meaningful: if the sequence did not wait for this step, "Last"
        // would be recorded before "Saves".
        co_await Platform::Delay(50ms);
        ran.push_back(QStringLiteral("Saves"));
    });
    exit.Add(QStringLiteral("Last"), [&] { ran.push_back(QStringLiteral("Last")); });
    // Checked before the run, because running empties the list.
    EXPECT_EQ(exit.Names(), (QStringList{QStringLiteral("First"), QStringLiteral("Broken"), QStringLiteral("Saves"),
                                         QStringLiteral("Last")}));

    bool done = false;
    // The coroutine reaches its captures through the lambda object, so the lambda needs a name and
    // must outlive the task. Calling a temporary lambda would leave the captures dangling after
    // the first suspension.
    auto run = [&]() -> Platform::Task<> {
        co_await exit.RunAsync();
        done = true;
    };
    auto task = run();
    // Runs the event loop while waiting, which the delayed step needs in order to resume.
    ASSERT_TRUE(WaitUntil([&] { return done; }, 5000));
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("First"), QStringLiteral("Broken"), QStringLiteral("Saves"),
                                         QStringLiteral("Last")}));
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    // Only the broken step leaves an event, and the tag carries that step's name after "ExitApp.".
    EXPECT_EQ(Tag(events[0], "Mechanism"), QStringLiteral("ExitApp.Broken"));
    // Steps run once: the sequence is spent.
    EXPECT_TRUE(exit.Names().isEmpty());
}

TEST(AppServicesExit, TheMediaPlayerGoesBeforeTheOcrEngine) {
    App::ExitSequence exit;
    // This only registers the disposal steps. The sequence is never run here, so no service is
    // touched and just the order of names is checked.
    App::AppServices::AddServiceDisposals(exit);
    const QStringList names = exit.Names();
    // Needed for the next check: indexOf gives -1 for a missing name, which would count as coming
    // before the OCR engine. A missing "OcrEngine" fails by itself, as no index is less than -1.
    ASSERT_TRUE(names.contains(QStringLiteral("MediaPlayer")));
    EXPECT_LT(names.indexOf(QStringLiteral("MediaPlayer")), names.indexOf(QStringLiteral("OcrEngine")));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Comes before the App is constructed, so that its constructor already runs with the private
    // home in place.
    Lexiwand::Testing::UsePrivateHome();
    // One application object serves all tests and must exist before the first of them, because
    // timers and awaited tasks depend on its event loop.
    Lexiwand::App::App app(argc, argv);
    return RUN_ALL_TESTS();
}
