/*
 * Exercises desktop helpers, mostly with fakes that record or control what the system would do:
 * cursor holds, process priority, key polling, preview pictures, image conversion and window
 * transparency. The fakes are passed in by the test, which then drives the helper through its
 * calls and reads the fake's counters or values. Order matters for the stateful helpers: holds are
 * shown before they are released, a boost comes before its restore, and a listener cannot be used
 * again once disposed. Two tests also touch process-wide state, the real priority and the default
 * locale, and put it back.
 */
#include "Helpers/PackageHelper.h"
#include "Helpers/System/AppModeArt.h"
#include "Helpers/System/CursorHoldSet.h"
#include "Helpers/System/KeyStateListenerHelper.h"
#include "Helpers/System/ProcessBoostHelper.h"
#include "Helpers/System/SoftwareBitmap.h"
#include "Helpers/System/TransparentHelper.h"
#include "Platform/Exceptions.h"
#include "Platform/X11/LinuxProcessSystem.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <QWidget>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <cstring>
#include <unistd.h>

using namespace Lexiwand::Helpers::System;
using namespace Lexiwand::Platform::X11;
using Lexiwand::Testing::WaitUntil;

namespace {

// Counts the calls, and lets a test decide whether installing succeeds. The test shares ownership
// with the hold set, so it can read the counters at any time.
class CountingCursor : public IBusyCursor {
public:
    bool installWorks = true;
    int installs = 0, restores = 0;
    bool Install() override {
        ++installs;
        return installWorks;
    }
    void Restore() override { ++restores; }
};

}  // namespace

TEST(CursorHoldSet, OverlappingHoldsInstallOnceAndRestoreOnTheLastRelease) {
    auto cursor = std::make_shared<CountingCursor>();
    CursorHoldSet holds(cursor);
    auto first = holds.Show();
    auto second = holds.Show();
    EXPECT_EQ(cursor->installs, 1);
    first->Release();
    // If this counted again, the set would look empty and restore the cursor while the second hold
    // is still active.
    first->Release();  // a second release of the same hold does nothing
    EXPECT_EQ(cursor->restores, 0);
    EXPECT_TRUE(holds.IsInstalled());
    second.reset();  // dropping a hold releases it
    EXPECT_EQ(cursor->restores, 1);
    EXPECT_FALSE(holds.IsInstalled());
}

TEST(CursorHoldSet, ForceRestoreDropsEveryHoldAndLaterReleasesDoNothing) {
    auto cursor = std::make_shared<CountingCursor>();
    CursorHoldSet holds(cursor);
    holds.ForceRestore();  // nothing installed: nothing to restore
    EXPECT_EQ(cursor->restores, 0);
    auto hold = holds.Show();
    holds.ForceRestore();
    EXPECT_EQ(cursor->restores, 1);
    // This hold was already dropped by the forced restore. Letting it act now would restore a
    // second time.
    hold->Release();
    EXPECT_EQ(cursor->restores, 1);
    // The set stays usable after a forced restore, and the next hold installs the cursor anew.
    auto next = holds.Show();
    EXPECT_EQ(cursor->installs, 2);
}

// Installing is tried only when the set goes from empty to one hold. After a failure the second
// hold does not try again, and releasing both restores nothing, as nothing was installed. The next
// first hold makes the second attempt.
TEST(CursorHoldSet, AFailedInstallStillHandsOutHoldsAndRetriesWhenAllAreGone) {
    auto cursor = std::make_shared<CountingCursor>();
    cursor->installWorks = false;
    CursorHoldSet holds(cursor);
    auto first = holds.Show();
    auto second = holds.Show();
    EXPECT_EQ(cursor->installs, 1);
    first.reset();
    second.reset();
    EXPECT_EQ(cursor->restores, 0);
    cursor->installWorks = true;
    auto third = holds.Show();
    EXPECT_EQ(cursor->installs, 2);
    EXPECT_TRUE(holds.IsInstalled());
}

namespace {

// Keeps the priority in a plain number, so the boost and restore here do not change the test
// process itself, and counts each write.
class FakePriority : public ProcessSystemWrapper {
public:
    FakePriority() : ProcessSystemWrapper(m_real) {}
    int nice = 3;
    int sets = 0;
    int Priority() override { return nice; }
    bool SetPriority(int value) override {
        ++sets;
        nice = value;
        return true;
    }

private:
    LinuxProcessSystem m_real;
};

}  // namespace

TEST(ProcessBoostHelper, RestoresThePriorityFromBeforeTheFirstBoostOnce) {
    FakePriority processes;
    EXPECT_TRUE(ProcessBoostHelper::Boost(processes));
    EXPECT_EQ(processes.nice, ProcessBoostHelper::kBoostedNice);
    // A second boost must not take the boosted value for the original one. The value restored is
    // still 3, and one restore undoes both boosts.
    ProcessBoostHelper::Boost(processes);
    ProcessBoostHelper::Restore(processes);
    EXPECT_EQ(processes.nice, 3);
    const int sets = processes.sets;
    // With nothing left to restore, the helper must not write at all; otherwise it could overwrite
    // a priority set by someone else in between.
    ProcessBoostHelper::Restore(processes);
    EXPECT_EQ(processes.sets, sets);
}

TEST(ProcessBoostHelper, LeavesTheRealPriorityAsItFoundIt) {
    LinuxProcessSystem processes;
    const int before = processes.Priority();
    // The result is not checked, because raising the priority may need rights the test run lacks.
    // Whether it worked or not, the priority must end up where it began.
    ProcessBoostHelper::Boost();
    ProcessBoostHelper::Restore();
    EXPECT_EQ(processes.Priority(), before);
}

namespace {

// The flag is atomic, so it may be changed by the test while the listener reads it from any
// thread. The key code is ignored: one flag answers for every key.
class FakeKeyboard : public IKeyboardState {
public:
    std::atomic<bool> down{false};
    bool IsKeyDown(uint32_t) override { return down; }
};

}  // namespace

TEST(KeyStateListenerHelper, ReportsADownAndAnUpForOneHeldPress) {
    FakeKeyboard keyboard;
    KeyStateListenerHelper listener(0x12, keyboard);
    std::vector<bool> events;
    QObject::connect(&listener, &KeyStateListenerHelper::EffectiveKeyStateChanged,
                     [&](bool down) { events.push_back(down); });
    listener.Start();
    // A second start must not add a second listener, which would report each change twice and
    // break the exact list below.
    listener.Start();
    keyboard.down = true;
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 1; }));
    // The condition is never true, so this waits the full time and gives repeated or late events a
    // chance to show up.
    WaitUntil([] { return false; }, 200);  // held: no repeats
    keyboard.down = false;
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    WaitUntil([] { return false; }, 120);
    EXPECT_EQ(events, (std::vector<bool>{true, false}));

    listener.Stop();
    // After stopping, a new press must go unnoticed: the count stays at 2.
    keyboard.down = true;
    WaitUntil([] { return false; }, 120);
    EXPECT_EQ(events.size(), 2u);
}

TEST(KeyStateListenerHelper, DisposeStopsItDropsReceiversAndForbidsRestarting) {
    FakeKeyboard keyboard;
    KeyStateListenerHelper listener(0x11, keyboard);
    int events = 0;
    QObject::connect(&listener, &KeyStateListenerHelper::EffectiveKeyStateChanged, [&](bool) { ++events; });
    listener.Start();
    listener.Dispose();
    // Disposing twice is allowed. Starting or stopping afterwards is not, and both throw.
    listener.Dispose();
    keyboard.down = true;
    WaitUntil([] { return false; }, 120);
    EXPECT_EQ(events, 0);
    EXPECT_THROW(listener.Start(), Lexiwand::Platform::ObjectDisposed);
    EXPECT_THROW(listener.Stop(), Lexiwand::Platform::ObjectDisposed);
}

// Only the first language decides: German gives "en" although Russian comes next in the list. The
// match ignores case and the region, and an empty list or a code that is too short falls back to
// "en".
TEST(AppModeArt, PicksThePreviewInTheFirstUiLanguage) {
    struct Case {
        const char* name;
        QStringList languages;
        const char* suffix;
    } cases[] = {
        {"simplified chinese", {QStringLiteral("zh-Hans-CN"), QStringLiteral("en")}, "zh"},
        {"upper case russian", {QStringLiteral("RU-ru")}, "ru"},
        {"german", {QStringLiteral("de-DE"), QStringLiteral("ru")}, "en"},
        {"empty list", {}, "en"},
        {"one letter", {QStringLiteral("r")}, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppModeArt::LanguageSuffix(c.languages), QLatin1String(c.suffix));
    }
    // The picture follows the default locale, which is shared by the whole process. It is put back
    // as soon as the path is known, so the later checks and tests run with the usual one.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    const QUrl translator = AppModeArt::PreviewUri(false);
    QLocale::setDefault(saved);
    EXPECT_TRUE(translator.isLocalFile());
    EXPECT_EQ(translator.toLocalFile(), Lexiwand::Helpers::PackageHelper::InstalledPath() +
                                            QStringLiteral("/Assets/Images/Onboarding/translator_mode_zh.gif"));
    EXPECT_TRUE(AppModeArt::PreviewUri(true).toLocalFile().endsWith(QStringLiteral("/dictionary_mode_") +
                                                                    AppModeArt::LanguageSuffix() + QStringLiteral(".gif")));
}

TEST(ToSoftwareBitmap, CopiesTheRowsOfAPaddedImage) {
    cv::Mat wide(3, 5, CV_8UC4);
    cv::randu(wide, 0, 256);
    // A view into the wider image keeps that image's row distance: 5 pixels of 4 bytes are 20, of
    // which 3 pixels or 12 bytes belong to the view. Copying it as one block would shift every row
    // after the first.
    const cv::Mat image = wide(cv::Rect(1, 0, 3, 3));  // rows 20 bytes apart, 12 used
    const QImage bitmap = ToSoftwareBitmap(image);
    ASSERT_EQ(bitmap.width(), 3);
    ASSERT_EQ(bitmap.height(), 3);
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 3; ++y) {
        SCOPED_TRACE(y);
        // Compared row by row, since the two images may have different row distances.
        EXPECT_EQ(std::memcmp(bitmap.constScanLine(y), image.ptr(y), 12), 0);
    }
    // Only four-channel images match the target format; three channels are refused instead of
    // being misread.
    EXPECT_THROW(ToSoftwareBitmap(cv::Mat(2, 2, CV_8UC3)), Lexiwand::Platform::ArgumentError);
}

TEST(TransparentHelper, GivesTheWindowATransparentBackgroundAndTakesItBack) {
    QWidget window;
    TransparentHelper::SetTransparent(&window, true);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(window.autoFillBackground());
    TransparentHelper::SetTransparent(&window, false);
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    // A missing window is ignored, not an error.
    TransparentHelper::SetTransparent(nullptr, true);
}
