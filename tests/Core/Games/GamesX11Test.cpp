// A stand-in game under the real overlay on the test's X server: its profile asks for the process
// to be stopped while the overlay is open. The game must be stopped (state T) while the overlay
// shows and running again after every way out: closing, a failed session, a crash. Keys held when
// the hotkey fires are released before the game stops. And the borderless command.
#include "Core/Games/GameIcons.h"
#include "Core/Games/GamesService.h"
#include "Core/Games/Manipulation.h"
#include "Core/Games/Views/GamesSettingsSection.h"
#include "Helpers/System/WindowPickerHelper.h"
#include "Lookups/Models/ForegroundProcess.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "Lookups/Overlay/OverlayTestSupport.h"
#include "Platform/X11/X11TestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace Lexiwand::Core::Games {
namespace {

using Testing::ProcessState;
using Testing::WaitUntil;

// The fixture starts the game without a title argument, so this has to be the title the game gives
// itself in that case.
const QString kGameTitle = QStringLiteral("Lexiwand Test Game");

QString GamePath() {
    return qEnvironmentVariable("LEXIWAND_BUILD_DIR") + QStringLiteral("/tests/lexiwand_test_game");
}

// Polls for up to ten seconds, as the game needs time to start and map its window. The result is 0
// when the window never appeared, so callers have to check it before using it.
Platform::X11::WindowId WaitForWindow(const QString& title) {
    Platform::X11::WindowId window = 0;
    WaitUntil([&] { return (window = Helpers::System::WindowPickerHelper::FindWindowByTitle(title)) != 0; }, 10000);
    return window;
}

// Starts the test game, makes it the foreground window of the session fixture and connects a real
// GamesService to the overlay's services. Tests press the hotkey through Hotkey(), then compare
// the kernel's view of the game's process with what the view model reports. Members are destroyed
// in reverse order, so the service goes before the game's process.
class GameUnderOverlayTest : public Testing::Overlay::SessionFixture {
protected:
    cv::Mat Frame() override { return cv::Mat(1080, 1920, CV_8UC4, cv::Scalar(180, 200, 220, 255)); }

    // A failed assertion leaves SetUp early and the test body is then skipped, but TearDown still
    // runs.
    void SetUp() override {
        m_game = std::make_unique<Testing::ChildProcess>(
            GamePath().toStdString(), std::vector<std::string>{"lexiwand_test_game", m_log.toStdString()});
        ASSERT_GT(m_game->Pid(), 0);
        m_window = WaitForWindow(kGameTitle);
        ASSERT_NE(m_window, 0u);
        GamesService::Options options;
        options.Folder = m_folder.path();
        options.Icons = [](Platform::X11::WindowId, const QString&) { return QImage(); };
        m_games = std::make_unique<GamesService>(std::move(options));
        // The first lookup makes the profile; the user then asks for the game to be paused.
        auto services = BaseServices();
        services.ProcessFactory = [](Platform::X11::WindowId window) {
            return Lookups::Models::ForegroundProcess::OfServerClient(window);
        };
        services.Games = m_games.get();
        m_services = services;
        // The fixture's desktop reports this window as the foreground one, which is how the hotkey
        // comes to look at the game.
        desktop.foreground = m_window;
        // The factory gets a callback that returns m_services and not a fixed copy, so a derived
        // fixture can still replace a service after this SetUp has run.
        factory = std::make_unique<Lookups::Windows::LookupFactoryService>([this] { return m_services; });
    }
    void TearDown() override {
        // The factory is missing if SetUp stopped early, and then there is no overlay to close.
        // Otherwise the close is waited for, so a game that is still stopped is continued before
        // the services behind the overlay are destroyed.
        if (factory) Platform::RunSync(VM().CancelAllAndClose(false));
    }
    // Runs one lookup over the game with its profile set to stop it.
    void LookUpOverPausedGame() {
        // The executable name has to be the one the lookup finds for the window; only then do both
        // get the same profile object. The mode is set before the hotkey because the lookup acts
        // on the profile as it finds it.
        const GameProfilePtr profile = m_games->Resolve(QStringLiteral("lexiwand_test_game"), kGameTitle, GamePath());
        ASSERT_NE(profile, nullptr);
        profile->SetFreezeMode(GameFreezeMode::Process);
        Hotkey();
        ASSERT_EQ(VM().GameProfile(), profile);
    }
    // Gives the game the focus and holds the key down until the game has seen it.
    KeyCode HoldKeyInGame(Display* display, const char* key) {
        // XTest key events go to whichever window has the focus, so the focus has to move first.
        // Nothing here lets the key go again: releasing it is what the tests expect of the
        // overlay. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        XSetInputFocus(display, m_window, RevertToParent, CurrentTime);
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        EXPECT_TRUE(WaitUntil([&] { return Log().contains(QStringLiteral("press ") + QLatin1String(key)); }));
        return code;
    }
    // State T is the kernel's mark for a stopped process. The stop comes a moment after the
    // overlay shows, so it has to be polled for.
    bool Stopped() { return WaitUntil([&] { return ProcessState(m_game->Pid()) == 'T'; }, 5000); }
    // Also true at once for a game that has not been stopped yet. It proves that the game was
    // continued only after Stopped() has held.
    bool Running() { return WaitUntil([&] { return ProcessState(m_game->Pid()) != 'T'; }, 5000); }
    QString Log() {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_folder;
    // The initializer uses m_folder, so the folder has to stay declared before it.
    QString m_log = m_folder.filePath(QStringLiteral("game.log"));
    std::unique_ptr<Testing::ChildProcess> m_game;
    Platform::X11::WindowId m_window = 0;
    std::unique_ptr<GamesService> m_games;
    Lookups::ViewModels::OverlayViewModel::Services m_services;
};

TEST_F(GameUnderOverlayTest, TheFirstLookupMakesTheProfileAndTheGameRunsOnByDefault) {
    Hotkey();
    ASSERT_EQ(m_games->Games().Count(), 1);
    const GameProfilePtr profile = m_games->Games()[0];
    EXPECT_EQ(profile->ExecutableName(), QStringLiteral("lexiwand_test_game"));
    EXPECT_EQ(profile->DisplayName(), kGameTitle);
    EXPECT_EQ(VM().GameProfile(), profile);
    // A stop would come only shortly after the overlay shows, so the test gives it 200 ms to
    // happen before looking at the state.
    WaitUntil([] { return false; }, 200);
    EXPECT_NE(ProcessState(m_game->Pid()), 'T');
}

TEST_F(GameUnderOverlayTest, TheGameIsStoppedWhileTheOverlayIsOpenAndRunsAfterClosing) {
    LookUpOverPausedGame();
    EXPECT_TRUE(Stopped());
    EXPECT_TRUE(VM().OverlayTookFocus());
    Platform::RunSync(VM().CancelAllAndClose(false));
    EXPECT_TRUE(Running());
    // The flag in the process object has to agree with the kernel's state, or a later close would
    // try to continue a game that is running.
    EXPECT_FALSE(VM().ForegroundProcess()->IsSuspended());

    // Again, and this time the program crashes: the fatal-signal path continues it.
    Hotkey();
    ASSERT_TRUE(Stopped());
    // Called directly, so the handler's work is tested without a real crash. The overlay is still
    // open at this point; TearDown closes it with the game already running.
    Lookups::Models::ForegroundProcess::ResumeAllFromSignalHandler();
    EXPECT_TRUE(Running());
}

TEST_F(GameUnderOverlayTest, KeysHeldWhenTheHotkeyFiresAreReleasedInTheGame) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The key goes down before the hotkey, so the release has to be sent while the game can still
    // be given it, ahead of the stop.
    const KeyCode w = HoldKeyInGame(display, "w");
    LookUpOverPausedGame();
    EXPECT_TRUE(Stopped());
    Platform::RunSync(VM().CancelAllAndClose(false));
    ASSERT_TRUE(Running());
    // A stopped game cannot write its log, so the log is searched only after the game runs again.
    EXPECT_TRUE(WaitUntil([&] { return Log().contains(QStringLiteral("release w")); })) << Log().toStdString();
    char keys[32];
    XQueryKeymap(display, keys);
    // The key map has 32 bytes with one bit for each of 256 key codes. Code 25, for example, is
    // bit 1 of byte 3.
    EXPECT_FALSE(keys[w / 8] & (1 << (w % 8))) << "no key stays down";
    XCloseDisplay(display);
}

TEST_F(GameUnderOverlayTest, AnOverlayAllowedToTakeTheFocusReleasesHeldKeysAndLeavesTheGameRunning) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    HoldKeyInGame(display, "e");
    const GameProfilePtr profile = m_games->Resolve(QStringLiteral("lexiwand_test_game"), kGameTitle, GamePath());
    // Only the focus setting changes and the freeze mode stays at its default. The held key must
    // be released here as well, although no stop follows.
    profile->SetFocusOverlay(true);
    Hotkey();
    EXPECT_TRUE(WaitUntil([&] { return VM().OverlayTookFocus(); }));
    EXPECT_TRUE(WaitUntil([&] { return Log().contains(QStringLiteral("release e")); })) << Log().toStdString();
    EXPECT_NE(ProcessState(m_game->Pid()), 'T');
    XCloseDisplay(display);
}

class FailingSessionTest : public GameUnderOverlayTest {
protected:
    void SetUp() override {
        GameUnderOverlayTest::SetUp();
        // The base fixture's factory reads m_services through its callback, so putting the failing
        // engine in here is enough for the lookup to use it.
        m_services.Ocr = &m_failingOcr;
    }
    // The destructor runs after TearDown, so the session is closed by the time its engine is
    // disposed of.
    ~FailingSessionTest() override { m_failingOcr.Dispose(); }
    OCR::Logic::OcrEngineService m_failingOcr{settings, [](const OCR::Models::OcrLanguagePtr& language) {
                                                  return std::make_unique<Testing::Overlay::FixedEngine>(
                                                      language, std::make_shared<std::atomic<int>>(0),
                                                      []() -> OCR::Models::OcrResultPtr {
                                                          throw std::runtime_error("recognition failed");
                                                      });
                                              }};
};

TEST_F(FailingSessionTest, AFailedSessionLeavesTheGameRunning) {
    LookUpOverPausedGame();
    // The stop was due 50 ms after the overlay showed; the failure called it off or undid it.
    WaitUntil([] { return false; }, 400);
    // A single look after 400 ms, eight times the delay before the stop. Running() would not do,
    // since a game whose stop is still to come satisfies it at once.
    EXPECT_NE(ProcessState(m_game->Pid()), 'T');
    EXPECT_FALSE(VM().ForegroundProcess()->IsSuspended());
}

// The window's _MOTIF_WM_HINTS decorations field, or -1 without the property.
long Decorations(Display* display, Platform::X11::WindowId window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // The length of 5 counts units of 32 bits. A missing property is still a Success, only with
    // null data, so both are tested.
    if (XGetWindowProperty(display, window, motif, 0, 5, False, motif, &type, &format, &count, &after, &data) != Success
        || !data)
        return -1;
    // Xlib hands out items of format 32 as an array of long, also where long has 64 bits, so
    // reading them as 32-bit integers would pick the wrong fields.
    const auto* hints = reinterpret_cast<const long*>(data);
    // The first field says which others are valid, and bit 2 stands for the decorations in the
    // third. {2, 0, 0, 0, 0} thus gives 0, no decorations, while {1, 0, 0, 0, 0} gives -1 because
    // the field is not set.
    const long decorations = count == 5 && (hints[0] & 2) ? hints[2] : -1;
    XFree(data);
    return decorations;
}

// The position is relative to the parent window, so it can be compared with the screen only while
// the window is a direct child of the root.
QRect Geometry(Display* display, Platform::X11::WindowId window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return QRect(attributes.x, attributes.y, attributes.width, attributes.height);
}

TEST(Borderless, TheWindowLosesItsDecorationsAndCoversThePrimaryMonitor) {
    QTemporaryDir folder;
    Testing::ChildProcess game(GamePath().toStdString(),
                               {"lexiwand_test_game", folder.filePath(QStringLiteral("log")).toStdString(), "Borderless Game"});
    const Platform::X11::WindowId window = WaitForWindow(QStringLiteral("Borderless Game"));
    ASSERT_NE(window, 0u);
    // An ordinary window class needs no delay, so the move and the loss of the decorations are
    // both done when the command returns.
    EXPECT_FALSE(Manipulation::NeedsDelay(window));
    Platform::RunSync(Manipulation::MakeWindowBorderless(window));
    const QRect screen = Manipulation::PrimaryScreen();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return Geometry(display, window) == screen; }));
    EXPECT_EQ(Decorations(display, window), 0);
    XCloseDisplay(display);
}

TEST(Borderless, AnEngineWindowIsMovedFirstAndLosesItsDecorationsLater) {
    QTemporaryDir folder;
    Testing::ChildProcess game(GamePath().toStdString(), {"lexiwand_test_game", folder.filePath(QStringLiteral("log")).toStdString(),
                                                          "Engine Game", "UnrealWindow"});
    const Platform::X11::WindowId window = WaitForWindow(QStringLiteral("Engine Game"));
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(Manipulation::IsUnreal(window));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Shared with the coroutine, which may finish after the test has left through a failed
    // assertion.
    auto done = std::make_shared<bool>(false);
    QElapsedTimer clock;
    clock.start();
    // The command is not waited for, because the test has to look at the window halfway through.
    // The window and the flag are parameters and not captures: parameters are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the end of this
    // statement.
    Platform::FireAndForget([](Platform::X11::WindowId w, std::shared_ptr<bool> finished) -> Platform::Task<void> {
        co_await Manipulation::MakeWindowBorderless(w);
        *finished = true;
    }(window, done), QStringLiteral("test"));
    EXPECT_TRUE(WaitUntil([&] { return Geometry(display, window) == Manipulation::PrimaryScreen(); }));
    EXPECT_EQ(Decorations(display, window), -1) << "still decorated right after the move";
    ASSERT_TRUE(WaitUntil([&] { return *done; }, 10000));
    // The clock started before the command did, so the whole command took at least 3.9 seconds,
    // and the wait above limits it to about ten more after the move.
    EXPECT_GE(clock.elapsed(), 3900);
    EXPECT_EQ(Decorations(display, window), 0);
    XCloseDisplay(display);
}

TEST(GameIconSources, TheWindowsLargestIconElseTheDesktopEntrysThemeIcon) {
    QTemporaryDir folder;
    Testing::ChildProcess game(GamePath().toStdString(),
                               {"lexiwand_test_game", folder.filePath(QStringLiteral("log")).toStdString(), "Icon Game"});
    const Platform::X11::WindowId window = WaitForWindow(QStringLiteral("Icon Game"));
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(GameIcons::WindowIcon(window).isNull()) << "no _NET_WM_ICON yet";
    // Two sizes, the larger one second; pixels 0xAARRGGBB, one a long.
    std::vector<unsigned long> icons{2, 2};
    // The property holds width, height and pixels for each image in turn: 2 + 4 values for the
    // blue one and 2 + 9 for the red one, 17 in all. With the larger image last, taking simply the
    // first one would show up as blue.
    icons.insert(icons.end(), 4, 0xFF0000FFul);
    icons.insert(icons.end(), {3, 3});
    icons.insert(icons.end(), 9, 0xFFFF0000ul);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // For format 32 Xlib expects an array of long and a count of items, not of bytes.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icons.data()), int(icons.size()));
    XSync(display, False);
    XCloseDisplay(display);
    const QImage icon = GameIcons::WindowIcon(window);
    EXPECT_EQ(icon.size(), QSize(3, 3));
    EXPECT_EQ(icon.pixel(1, 1), 0xFFFF0000u);

    // Without a window icon: the .desktop entry that runs the executable names a theme icon.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // Desktop entries and icon themes are looked up below the user's data folder, so the image has
    // to lie in hicolor's folder for its size and carry the name that the entry's Icon key gives.
    QDir(data).mkpath(QStringLiteral("applications"));
    QDir(data).mkpath(QStringLiteral("icons/hicolor/64x64/apps"));
    QImage themed(64, 64, QImage::Format_ARGB32);
    themed.fill(Qt::green);
    ASSERT_TRUE(themed.save(data + QStringLiteral("/icons/hicolor/64x64/apps/test-game.png"), "PNG"));
    QFile entry(data + QStringLiteral("/applications/test-game.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The %U after the path is a placeholder for arguments and must not spoil the match with the
    // executable. The Icon key in the second group belongs to an action, so it must not replace
    // the entry's own.
    entry.write(("[Desktop Entry]\nType=Application\nName=Test Game\nExec=" + GamePath().toUtf8()
                 + " %U\nIcon=test-game\n[Desktop Action Other]\nIcon=wrong\n"));
    entry.close();
    // Window 0 has no icon to offer, which leaves the desktop entry as the only source.
    const QImage fromEntry = GameIcons::Capture(0, GamePath());
    ASSERT_FALSE(fromEntry.isNull());
    EXPECT_EQ(QColor(fromEntry.pixel(10, 10)), QColor(Qt::green));
    // No entry written here runs this executable, so the result is a null image and not the last
    // icon found.
    EXPECT_TRUE(GameIcons::Capture(0, QStringLiteral("/usr/bin/sleep")).isNull());
}

TEST(GamePicker, AClickOnAWindowNamesItsGame) {
    QTemporaryDir folder;
    Testing::ChildProcess game(GamePath().toStdString(),
                               {"lexiwand_test_game", folder.filePath(QStringLiteral("log")).toStdString(), "Picked Game"});
    ASSERT_NE(WaitForWindow(QStringLiteral("Picked Game")), 0u);
    Views::PickedWindow picked;
    // The picker blocks until something is clicked, so it needs its own thread while the test
    // plays the user. The result is read only after the join, so the two never touch it at the
    // same time.
    std::thread picker([&] { picked = Views::GamesSettingsSection::PickWindowOnScreen(); });
    Display* display = XOpenDisplay(nullptr);
    // The picker holds the pointer once a grab of our own is refused. (The click below ends the
    // picker whatever happened, so the thread is always joined.)
    EXPECT_TRUE(WaitUntil([&] {
        const int grabbed = XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, 0, 0,
                                         CurrentTime);
        // A grab that succeeds means the picker is not ready yet. It has to be given back at once,
        // or the test itself would keep the picker from getting the pointer.
        if (grabbed == GrabSuccess) XUngrabPointer(display, CurrentTime);
        XSync(display, False);
        return grabbed == AlreadyGrabbed;
    }));
    XTestFakeMotionEvent(display, -1, 200, 200, CurrentTime);  // inside the game's window at (100, 100)
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    picker.join();
    XCloseDisplay(display);
    EXPECT_EQ(picked.Title, QStringLiteral("Picked Game"));
    EXPECT_EQ(picked.ExecutableName, QStringLiteral("lexiwand_test_game"));
    EXPECT_EQ(picked.ExecutablePath, GamePath());
}

TEST(Borderless, EnginesThatNeedTheDelayAreKnownByTheirClass) {
    struct Case {
        const char* className;
        bool delayed;
    };
    // "Unreal" counts anywhere in the class name and in any case, while the YYGameMakerYY name has
    // to match in case too: its lower-case form needs no delay.
    for (const Case& c : {Case{"UnrealWindow", true}, Case{"UNREAL", true}, Case{"myunrealgame", true},
                          Case{"YYGameMakerYY", true}, Case{"yygamemakeryy", false}, Case{"TestGame", false}}) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(Manipulation::NeedsDelay(QString::fromLatin1(c.className)), c.delayed);
    }
}

}  // namespace
}  // namespace Lexiwand::Core::Games
