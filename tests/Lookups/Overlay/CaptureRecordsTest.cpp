// Capture records, the capture policy and the foreground process: fakes for the pixel sources,
// the real /proc with a child process for stopping and continuing.
#include "support/RecordingCrashSink.h"
#include "Lookups/Logic/ScreenCapture.h"
#include "Lookups/Models/CaptureContext.h"
#include "Lookups/Models/ForegroundProcess.h"
#include "Lookups/Models/RecognizedScreen.h"
#include "OCR/Capture/CaptureError.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/X11/LinuxProcessSystem.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QStringList>
#include <mutex>
#include <thread>

#include "Platform/X11/X11TestSupport.h"

using namespace Lexiwand::Lookups;
using namespace Lexiwand::Platform::X11;
using Lexiwand::OCR::Capture::CaptureError;
using Lexiwand::OCR::Capture::CaptureFailure;
using Lexiwand::Testing::ChildProcess;
using Lexiwand::Testing::ProcessState;

namespace {

// An opaque four-channel image of one grey. The tests below rely on 0 and 255 counting as blank
// and on 90 counting as content, so a flat colour alone does not make a frame blank.
cv::Mat Filled(int value) {
    return cv::Mat(4, 4, CV_8UC4, cv::Scalar(value, value, value, 255));
}

// One dark pixel on light grey is enough to count as content. Its position and colour are read
// back later to show that shared pixels survive disposal.
cv::Mat WithText() {
    cv::Mat image = Filled(200);
    image.at<cv::Vec4b>(1, 1) = cv::Vec4b(10, 10, 10, 255);
    return image;
}

using RecordingSink = Lexiwand::Testing::RecordingCrashSink;

// Installs a recording sink for the length of a test and clears it on exit, because the sink is
// global and would otherwise collect the reports of later tests.
class SinkScope {
public:
    // Members are initialised before the constructor body runs, so the sink declared further down
    // already exists here.
    SinkScope() { Lexiwand::Platform::CrashReporting::SetSink(sink); }
    ~SinkScope() { Lexiwand::Platform::CrashReporting::SetSink(nullptr); }
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

}  // namespace

TEST(RecognizedScreen, MatchesOnlyAHashedFrameOfTheSameMonitorAndLanguage) {
    Models::RecognizedScreen stored;
    stored.Hash = 42;
    stored.MonitorRect = QRect(0, 0, 1920, 1080);
    stored.OcrLanguageTag = QStringLiteral("zh-Hans-CN");
    Models::CapturedFrame frame{WithText(), true, 42};
    // Copying the image copies its header and shares the pixels, so this differs from the first
    // frame in the missing hash alone.
    Models::CapturedFrame unhashed{frame.Mat, true, std::nullopt};
    // The frame is held by reference, so both frames must outlive the table. Each row after the
    // first changes one thing, which pins a mismatch to that condition. The language tag is
    // compared with case.
    struct Case {
        const char* name;
        const Models::CapturedFrame& frame;
        QRect rect;
        QString tag;
        bool expected;
    } cases[] = {
        {"same", frame, stored.MonitorRect, stored.OcrLanguageTag, true},
        {"no hash", unhashed, stored.MonitorRect, stored.OcrLanguageTag, false},
        {"other height", frame, QRect(0, 0, 1920, 1079), stored.OcrLanguageTag, false},
        {"other monitor", frame, QRect(1920, 0, 1920, 1080), stored.OcrLanguageTag, false},
        {"tag case", frame, stored.MonitorRect, QStringLiteral("zh-hans-cn"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stored.Matches(c.frame, c.rect, c.tag), c.expected);
    }
    // The clone has equal pixels, flag and hash but its own buffer, so the buffer is what makes
    // the two unequal.
    Models::CapturedFrame otherPixels{frame.Mat.clone(), true, 42};
    EXPECT_FALSE(frame == otherPixels) << "frames compare their image by identity";
}

TEST(CaptureContext, LookupIdsAndSharedImagesOutliveDisposal) {
    // Two contexts built from the same arguments must still get different ids, while the third
    // keeps the id it is given.
    Models::CaptureContext a(WithText(), std::nullopt, QRect(0, 0, 4, 4), {}, {}, QStringLiteral("en-US"), 1.0);
    Models::CaptureContext b(WithText(), std::nullopt, QRect(0, 0, 4, 4), {}, {}, QStringLiteral("en-US"), 1.0);
    Models::CaptureContext kept(WithText(), 7, QRect(0, 0, 4, 4), {}, {}, QStringLiteral("en-US"), 1.25,
                                QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(a.LookupId()).hasMatch()) << a.LookupId().toStdString();
    EXPECT_NE(a.LookupId(), b.LookupId());
    EXPECT_EQ(kept.LookupId(), QStringLiteral("0123456789abcdef0123456789abcdef"));

    // Workers on a pool thread and a plain thread take headers while the UI thread disposes.
    std::optional<cv::Mat> shared = a.TryShareMat();
    // Stops the test here on failure, because the optional is dereferenced below.
    ASSERT_TRUE(shared);
    std::optional<cv::Mat> fromThread;
    // The join comes before the result is read, so the write on the other thread is finished and
    // visible.
    std::thread([&] { fromThread = a.TryShareMat(); }).join();
    ASSERT_TRUE(fromThread);
    a.Dispose();
    EXPECT_FALSE(a.TryShareMat());
    EXPECT_TRUE(a.IsDisposed());
    // The matrix is reference counted: disposal ends the context's part in it, but the two headers
    // taken earlier keep the buffer alive.
    EXPECT_EQ(shared->at<cv::Vec4b>(1, 1), cv::Vec4b(10, 10, 10, 255)) << "pixels live while a header holds them";
    // Equal data pointers show that sharing hands out the same buffer and makes no copy of the
    // pixels.
    EXPECT_EQ(fromThread->data, shared->data);
}

namespace {

// A capture whose frames come from a callback. The callback must be set before the first frame is
// taken, since calling an empty std::function throws.
struct FakeCapture : Logic::ScreenCapture::IMonitorCapture {
    std::function<cv::Mat()> next;
    cv::Mat Capture() override { return next(); }
};

// Stands in for both pixel sources and counts their use. The callbacks made by Make hold a pointer
// to the rig, so it must outlive the capture and stay at the same address. In return, a test can
// change the images after Make and the next frame shows it.
struct CaptureRig {
    std::atomic<bool> unsupported{false};
    // The first counts fast captures created, not frames read; the second counts plain copies.
    int fastCreated = 0, plainCalls = 0;
    std::vector<QRect> fastRects;
    std::function<cv::Mat()> fastImage = [] { return WithText(); };
    std::function<void()> fastConstruct = [] {};
    cv::Mat plainImage = Filled(90);

    Logic::ScreenCapture Make() {
        Logic::ScreenCapture::Sources sources;
        sources.Fast = [this](const QRect& rect) {
            // Runs before the counter goes up, so a construction that throws leaves fastCreated
            // unchanged.
            fastConstruct();
            ++fastCreated;
            fastRects.push_back(rect);
            auto capture = std::make_unique<FakeCapture>();
            // Goes through the rig at each frame instead of copying fastImage, so an existing
            // capture follows a later change of image.
            capture->next = [this] { return fastImage(); };
            return capture;
        };
        sources.Plain = [this](const QRect&) {
            ++plainCalls;
            // Cloned so that the frame handed out does not share its pixels with the rig's own
            // image.
            return plainImage.clone();
        };
        // The flag stays in the rig, where tests can read what the capture has set.
        sources.Unsupported = &unsupported;
        return Logic::ScreenCapture(std::move(sources));
    }
};

}  // namespace

TEST(ScreenCapture, KeepsTheFastCaptureOfAMonitorAndFallsBackOnBlankFrames) {
    CaptureRig rig;
    auto capture = rig.Make();
    const QRect left(0, 0, 960, 1080), right(960, 0, 960, 1080);

    auto frame = capture.Capture(left, false);
    EXPECT_TRUE(frame.HasContent);
    // The hash is present only when the second argument asks for it, as the next call does.
    EXPECT_FALSE(frame.Hash);
    frame = capture.Capture(left, true);
    EXPECT_TRUE(frame.Hash);
    EXPECT_EQ(rig.fastCreated, 1) << "one fast capture serves the same monitor";

    capture.Capture(right, false);
    EXPECT_EQ(rig.fastCreated, 2);
    EXPECT_EQ(rig.fastRects.back(), right);

    // A blank fast frame gives way to the plain copy, kept even when it is blank too.
    rig.fastImage = [] { return Filled(0); };
    // White here and black from the fast path, so the pixel check below tells which source the
    // returned frame came from.
    rig.plainImage = Filled(255);
    frame = capture.Capture(right, false);
    EXPECT_EQ(rig.plainCalls, 1);
    EXPECT_FALSE(frame.HasContent);
    EXPECT_EQ(frame.Mat.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 255, 255, 255));

    // Without this the same monitor would be served by the cached capture and the count would stay
    // at 2.
    capture.Release();
    rig.fastImage = [] { return WithText(); };
    capture.Capture(right, false);
    EXPECT_EQ(rig.fastCreated, 3) << "a released capture is made again";
}

TEST(ScreenCapture, PrepareMakesTheFastCaptureTheFirstSessionUses) {
    CaptureRig rig;
    int frames = 0;
    // Counts frames read, which fastCreated does not show: Prepare must create the capture and
    // also read once through it.
    rig.fastImage = [&] {
        ++frames;
        return WithText();
    };
    auto capture = rig.Make();
    const QRect monitor(0, 0, 960, 1080);
    capture.Prepare(monitor);
    EXPECT_EQ(rig.fastCreated, 1);
    EXPECT_EQ(frames, 1) << "one frame read through the new capture touches its memory";
    EXPECT_TRUE(capture.Capture(monitor, false).HasContent);
    EXPECT_EQ(rig.fastCreated, 1) << "the session reuses the prepared capture";
    EXPECT_EQ(rig.plainCalls, 0);

    // A server without shared memory: nothing escapes, no plain copy is made, and sessions go
    // straight to the plain copy afterwards.
    CaptureRig refused;
    // Fails while the capture is being made, unlike the failure table in the next test, where
    // creation succeeds and reading a frame throws.
    refused.fastConstruct = [] { throw CaptureError(QStringLiteral("no shm"), CaptureFailure::Unsupported); };
    auto plain = refused.Make();
    EXPECT_NO_THROW(plain.Prepare(monitor));
    EXPECT_TRUE(refused.unsupported.load());
    EXPECT_EQ(refused.plainCalls, 0);
    plain.Capture(monitor, false);
    EXPECT_EQ(refused.plainCalls, 1);
    // Zero because the throw comes ahead of the increment in the rig.
    EXPECT_EQ(refused.fastCreated, 0);
}

// A fast path failure is sorted by two questions: does it rule the fast path out for good, and is
// it worth a report? Lack of support answers yes and no, a mode change or denied access no to
// both, and anything unexpected is reported but may be tried again.
TEST(ScreenCapture, SortsFastPathFailures) {
    SinkScope sinkScope;
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool marksUnsupported;
        int reports;
    } cases[] = {
        {"unsupported", [] { throw CaptureError(QStringLiteral("no shm"), CaptureFailure::Unsupported); }, true, 0},
        {"mode change", [] { throw CaptureError(QStringLiteral("gone"), CaptureFailure::ModeChange); }, false, 0},
        {"access", [] { throw Lexiwand::Platform::AccessDenied(QStringLiteral("no")); }, false, 0},
        {"other X error", [] { throw CaptureError(QStringLiteral("bad"), CaptureFailure::Other, 8); }, false, 1},
        {"anything else", [] { throw std::runtime_error("odd"); }, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case keeps the report counts apart. It has to be installed by hand,
        // because SinkScope installs only the one it was built with.
        sinkScope.sink = std::make_shared<RecordingSink>();
        Lexiwand::Platform::CrashReporting::SetSink(sinkScope.sink);
        CaptureRig rig;
        // Every row's callback throws, so the empty image is never returned; it gives the lambda
        // its return type.
        rig.fastImage = [&] {
            c.fail();
            return cv::Mat();
        };
        auto capture = rig.Make();
        const auto frame = capture.Capture(QRect(0, 0, 4, 4), false);
        EXPECT_EQ(rig.plainCalls, 1) << "every failure goes on with the plain copy";
        // The plain image is the flat 90 grey, which counts as content.
        EXPECT_TRUE(frame.HasContent);
        EXPECT_EQ(rig.unsupported.load(), c.marksUnsupported);
        EXPECT_EQ(sinkScope.sink->Messages().size(), c.reports) << sinkScope.sink->Messages().join(u'\n').toStdString();
        // The second call shows what the first left behind. A capture that was dropped is created
        // again, giving 2, while an unsupported one stays at 1.
        capture.Capture(QRect(0, 0, 4, 4), false);
        EXPECT_EQ(rig.fastCreated, c.marksUnsupported ? 1 : 2)
            << "unsupported is never tried again; other failures drop the cached capture";
    }
}

namespace {

// A desktop with a single window, number 7, whose process the test chooses through pid. Other ids
// get an empty title, no visibility and process 0.
class OneWindow : public IWindowSystem {
public:
    uint32_t pid = 0;
    std::vector<WindowId> TopLevelWindows() override { return {7}; }
    QString WindowTitle(WindowId id) override { return id == 7 ? QStringLiteral("Game") : QString(); }
    bool IsWindowVisible(WindowId id) override { return id == 7; }
    uint32_t WindowProcessId(WindowId id) override { return id == 7 ? pid : 0; }
};

// The real process system with scripted results for Signal. A scripted call returns its answer and
// sends nothing, so the child is not actually stopped or continued by it.
class BentSignals : public ProcessSystemWrapper {
public:
    BentSignals() : ProcessSystemWrapper(m_real) {}
    // Zero means success and other values are errno codes. Opening a ForegroundProcess uses up the
    // first one, so a script starts with the answer to that probe.
    std::vector<int> answers;  // one per Signal call, then the real answers
    int Signal(const ProcessHandle& process, int signal) override {
        if (answers.empty()) return ProcessSystemWrapper::Signal(process, signal);
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

private:
    LinuxProcessSystem m_real;
};

}  // namespace

TEST(ForegroundProcess, StopsAndContinuesTheWindowsProcess) {
    ChildProcess game("/usr/bin/sleep", {"sleep", "60"});
    OneWindow windows;
    windows.pid = uint32_t(game.Pid());
    // No answers are queued, so the signals in this test really reach the child.
    BentSignals processes;
    DesktopPlatform desktop{windows, processes};
    {
        Models::ForegroundProcess process(7, desktop);
        EXPECT_EQ(process.WindowTitle(), QStringLiteral("Game"));
        EXPECT_EQ(process.ExecutableName(), QStringLiteral("sleep"));
        EXPECT_EQ(process.ExecutablePath(), QStringLiteral("/usr/bin/sleep"));
        EXPECT_FALSE(process.DirectSuspendDenied());
        process.SuspendProcess();
        EXPECT_TRUE(process.IsSuspended());
        // The object's own flag is set at once, but the kernel's state for the child may follow a
        // moment later, hence the wait for T, the stopped state in /proc.
        EXPECT_TRUE(Lexiwand::Testing::WaitUntil([&] { return ProcessState(game.Pid()) == 'T'; }));
        // Disposal (here by going out of scope) continues what the object stopped.
    }
    EXPECT_TRUE(Lexiwand::Testing::WaitUntil([&] { return ProcessState(game.Pid()) != 'T'; }));
}

TEST(ForegroundProcess, RefusalsAndFailedSignals) {
    // Declared first and so destroyed last, which keeps the sink installed while the process
    // objects below are destroyed.
    SinkScope sinkScope;
    ChildProcess game("/usr/bin/sleep", {"sleep", "60"});
    OneWindow windows;
    windows.pid = uint32_t(game.Pid());
    BentSignals processes;
    DesktopPlatform desktop{windows, processes};

    processes.answers = {EPERM};  // the open probe is refused: another user's game
    Models::ForegroundProcess refused(7, desktop);
    EXPECT_EQ(refused.OpenError(), Models::ForegroundProcess::kAccessDenied);
    // A process that exists but may not be signalled can still be handed to a helper, unlike the
    // vanished one further down.
    EXPECT_TRUE(refused.CanDelegateSuspend());
    refused.SuspendProcess();
    EXPECT_FALSE(refused.IsSuspended());
    refused.ReportSuspendRefused();
    EXPECT_TRUE(sinkScope.sink->Messages().isEmpty()) << "access denied is not reported";

    // A resume that finds the process exiting counts as resumed, silently; another failure is
    // reported and retried.
    processes.answers = {0, 0, ESRCH};
    // The three answers go in turn to the open probe, the stop and the continue, so the failure
    // falls on the resume.
    Models::ForegroundProcess exiting(7, desktop);
    exiting.SuspendProcess();
    exiting.ResumeProcess();
    EXPECT_FALSE(exiting.IsSuspended());
    processes.answers = {0, 0, EBADF};
    Models::ForegroundProcess failing(7, desktop);
    failing.SuspendProcess();
    failing.ResumeProcess();
    // Still suspended after the failed resume, so that a later attempt knows there is something
    // left to continue.
    EXPECT_TRUE(failing.IsSuspended());
    ASSERT_EQ(sinkScope.sink->Messages().size(), 1);
    // The report carries a translated status and not the errno value: EBADF appears as 0xC0000008.
    EXPECT_EQ(sinkScope.sink->Messages()[0], QStringLiteral("NtResumeProcess failed for sleep: 0xC0000008"));
    // The script is used up, so this continue is a real signal. It succeeds, since the child is
    // still running, and adds no report.
    failing.Dispose();
    EXPECT_FALSE(failing.IsSuspended()) << "disposal tries again";

    game.Reap();
    // With the child gone the probe fails for a missing process, not for lack of rights, so
    // delegating would not help.
    Models::ForegroundProcess gone(7, desktop);
    EXPECT_EQ(gone.OpenError(), Models::ForegroundProcess::kInvalidParameter);
    EXPECT_FALSE(gone.CanDelegateSuspend());
    gone.ReportSuspendRefused();
    gone.ReportSuspendRefused();
    // One message from the failed resume plus one for the two calls just made.
    EXPECT_EQ(sinkScope.sink->Messages().size(), 2) << "a refusal is reported once";
    EXPECT_TRUE(sinkScope.sink->Messages().last().startsWith(QStringLiteral("Suspend refused for ")));

    // With no answers queued, a stop sent here would halt the test program itself, so the refusal
    // must come before any signal.
    windows.pid = uint32_t(::getpid());
    Models::ForegroundProcess ourselves(7, desktop);
    ourselves.SuspendProcess();
    EXPECT_FALSE(ourselves.IsSuspended()) << "the program never stops itself";
}

TEST(ForegroundProcess, AGameThisProgramMayNotSignalGoesThroughThePrivilegedHelper) {
    ChildProcess game("/usr/bin/sleep", {"sleep", "60"});
    OneWindow windows;
    windows.pid = uint32_t(game.Pid());
    BentSignals processes;
    DesktopPlatform desktop{windows, processes};
    QStringList sent;
    std::vector<int> replies;
    // Logs each request as verb and pid, such as S for suspend or R for resume, and replies from
    // the queue. The queue must hold a reply for each expected call, because front on an empty
    // vector is undefined.
    const auto helper = [&](const QString& verb, uint32_t pid) {
        sent << verb + QLatin1Char(' ') + QString::number(pid);
        const int reply = replies.front();
        replies.erase(replies.begin());
        return reply;
    };
    const QString pid = QString::number(game.Pid());

    processes.answers = {EPERM};
    Models::ForegroundProcess game1(7, desktop);
    game1.SetElevatedHelper(helper);
    // Replies in order: 1 accepts the suspend, 0 fails the resume, and 1 accepts the resume made
    // by disposal. The log below must show S, R, R.
    replies = {1, 0, 1};
    game1.SuspendProcess();
    EXPECT_TRUE(game1.IsSuspended());
    game1.ResumeProcess();
    EXPECT_TRUE(game1.IsSuspended()) << "a failed resume leaves it to the next try";
    game1.Dispose();
    EXPECT_FALSE(game1.IsSuspended());
    EXPECT_EQ(sent, (QStringList{"S " + pid, "R " + pid, "R " + pid}));

    // The helper finds the process out of reach even for itself: never delegated again.
    sent.clear();
    processes.answers = {EPERM};
    Models::ForegroundProcess game2(7, desktop);
    game2.SetElevatedHelper(helper);
    // A reply of 2 differs from 0: it ends delegation for this object, where a 0 leaves room for
    // another try.
    replies = {2};
    game2.SuspendProcess();
    EXPECT_FALSE(game2.IsSuspended());
    EXPECT_TRUE(game2.SuspendRightStripped());
    EXPECT_FALSE(game2.CanDelegateSuspend());
    // The log still holds one entry afterwards, so the second suspend stops short of the helper,
    // whose reply queue is empty by now.
    game2.SuspendProcess();
    EXPECT_EQ(sent, QStringList{"S " + pid});
}
