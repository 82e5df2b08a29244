/*
 * Runs window listing, error trapping, keyboard state and the root cursor against a live X server.
 * The test makes windows, key presses and pointer moves on its own TestDisplay, while the window
 * system, keyboard and cursor objects are built without being given that connection. Xlib buffers
 * requests, so the test calls XSync before it asks such an object what it sees. Changes to the
 * server's state, such as a pressed key, outlast a single check and are undone by the test that
 * made them.
 */
#include "Platform/X11/X11ErrorTrap.h"
#include "Platform/X11/X11KeyboardState.h"
#include "Platform/X11/X11RootBusyCursor.h"
#include "Platform/X11/X11WindowSystem.h"
#include "Platform/X11/VirtualKeys.h"

#include "Platform/X11/X11TestSupport.h"

#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>

using namespace Lexiwand::Platform::X11;
using Lexiwand::Testing::TestDisplay;
using Lexiwand::Testing::TestWindow;

namespace {

class X11WindowSystemTest : public ::testing::Test {
protected:
    // Takes a fresh list on each call, so it reflects windows made or destroyed since the last
    // one.
    bool Lists(WindowId window) {
        const auto windows = m_system.TopLevelWindows();
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }
    TestDisplay m_display;
    X11WindowSystem m_system;
};

}  // namespace

TEST_F(X11WindowSystemTest, ListsHiddenAndShownWindowsTopmostFirst) {
    TestWindow hidden(m_display, 10, 10, 50, 50);
    TestWindow lower(m_display, 10, 10, 50, 50);
    TestWindow upper(m_display, 10, 10, 50, 50);
    // Map raises the window as well, so the one mapped last ends up on top and must come first in
    // the list.
    lower.Map();
    upper.Map();
    const auto windows = m_system.TopLevelWindows();
    auto at = [&](Window w) { return std::find(windows.begin(), windows.end(), w) - windows.begin(); };
    ASSERT_TRUE(Lists(hidden.Id()));
    EXPECT_LT(at(upper.Id()), at(lower.Id()));
    EXPECT_FALSE(m_system.IsWindowVisible(hidden.Id()));
    EXPECT_TRUE(m_system.IsWindowVisible(upper.Id()));
    // A window manager unmaps a minimised window but marks it iconic: it still counts as shown.
    TestWindow minimised(m_display, 10, 10, 50, 50);
    // This window is never mapped; its WM_STATE property alone makes it count as visible.
    minimised.WmState(IconicState);
    XSync(m_display.Get(), False);
    EXPECT_TRUE(m_system.IsWindowVisible(minimised.Id()));
}

TEST_F(X11WindowSystemTest, ReportsTheClientWindowInsideAFrame) {
    TestWindow frame(m_display, 0, 0, 100, 100);
    // The client is a child of the frame, not of the root, and only the client carries WM_STATE.
    // That property marks it as the window to list in place of its frame. It is destroyed together
    // with the frame.
    Window client = XCreateSimpleWindow(m_display.Get(), frame.Id(), 5, 20, 90, 75, 0, 0, 0);
    const long normal[2] = {NormalState, 0};
    const Atom wmState = m_display.Intern("WM_STATE");
    XChangeProperty(m_display.Get(), client, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normal), 2);
    XSync(m_display.Get(), False);
    EXPECT_TRUE(Lists(client));
    EXPECT_FALSE(Lists(frame.Id()));
}

TEST_F(X11WindowSystemTest, ReadsTitlesPreferringTheUtf8Name) {
    TestWindow both(m_display, 0, 0, 10, 10);
    // Both properties are set, so the result shows which one wins.
    both.NetWmName(QStringLiteral("日本語 — Title")).WmName("ignored");
    TestWindow latin1(m_display, 0, 0, 10, 10);
    // The byte 0xe9 is é in Latin-1 but not valid UTF-8 on its own, so the title comes out right
    // only if WM_NAME is decoded as Latin-1.
    latin1.WmName("Caf\xe9");
    TestWindow untitled(m_display, 0, 0, 10, 10);
    XSync(m_display.Get(), False);
    EXPECT_EQ(m_system.WindowTitle(both.Id()), QStringLiteral("日本語 — Title"));
    EXPECT_EQ(m_system.WindowTitle(latin1.Id()), QStringLiteral("Café"));
    EXPECT_EQ(m_system.WindowTitle(untitled.Id()), QString());
}

TEST_F(X11WindowSystemTest, TakesThePidFromThePropertyElseFromTheServer) {
    TestWindow declared(m_display, 0, 0, 10, 10);
    // Just a number in the property; the window system must report it as declared although another
    // process made the window.
    declared.Pid(4242);
    TestWindow undeclared(m_display, 0, 0, 10, 10);
    XSync(m_display.Get(), False);
    EXPECT_EQ(m_system.WindowProcessId(declared.Id()), 4242u);
    // Without the property the answer comes from the server, which knows the client that created
    // the window: this test process.
    EXPECT_EQ(m_system.WindowProcessId(undeclared.Id()), uint32_t(getpid()));
}

TEST_F(X11WindowSystemTest, AGoneWindowAnswersEmptyWithoutEndingTheProgram) {
    WindowId gone = 0;
    {
        TestWindow window(m_display, 0, 0, 10, 10);
        window.NetWmName(QStringLiteral("soon gone")).Pid(77);
        // The window's destructor destroys it and syncs, so the id is already invalid on the
        // server when the queries below use it.
        gone = window.Id();
    }
    EXPECT_EQ(m_system.WindowTitle(gone), QString());
    EXPECT_EQ(m_system.WindowProcessId(gone), 0u);
    EXPECT_FALSE(m_system.IsWindowVisible(gone));
}

TEST(X11ErrorTrap, CatchesErrorsOfItsConnectionAndTheInnermostTrapGetsThem) {
    TestDisplay display;
    X11ErrorTrap outer(display.Get());
    XWindowAttributes attributes;
    // This request waits for a reply, so its BadWindow arrives while outer is the only trap.
    XGetWindowAttributes(display.Get(), 0x1fffffff, &attributes);
    {
        X11ErrorTrap inner(display.Get());
        // Mapping has no reply; the error stays unseen until inner.Sync makes the round trip.
        XMapWindow(display.Get(), 0x1ffffffe);
        auto error = inner.Sync();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ErrorCode, BadWindow);
        // Sync hands an error over once and clears it, so a second call without new requests finds
        // none.
        EXPECT_FALSE(inner.Sync());
    }
    // The earlier error is still here: the inner trap neither took it nor cleared it.
    auto error = outer.Sync();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode, BadWindow);
    EXPECT_TRUE(X11ErrorTrap::ErrorText(display.Get(), BadWindow).contains(QStringLiteral("BadWindow")));
}

TEST(X11KeyboardState, SeesModifierKeysHeldOnTheServer) {
    TestDisplay display;
    X11KeyboardState keyboard;
    const KeyCode leftControl = XKeysymToKeycode(display.Get(), XK_Control_L);
    // XKeysymToKeycode gives 0 when no key carries the symbol, and the fake press would then mean
    // nothing.
    ASSERT_NE(leftControl, 0);
    EXPECT_FALSE(keyboard.IsKeyDown(VirtualKeys::Control));
    XTestFakeKeyEvent(display.Get(), leftControl, True, CurrentTime);
    XSync(display.Get(), False);
    EXPECT_TRUE(keyboard.IsKeyDown(VirtualKeys::Control));
    // One press answers for two codes: the general Control and the left one, but not the right
    // one.
    EXPECT_TRUE(keyboard.IsKeyDown(VirtualKeys::LeftControl));
    EXPECT_FALSE(keyboard.IsKeyDown(VirtualKeys::RightControl));
    EXPECT_FALSE(keyboard.IsKeyDown(VirtualKeys::Menu));
    EXPECT_FALSE(keyboard.IsKeyDown(0x41));  // not a watched key: never down
    // The server keeps a faked key down until it is released, so leaving this out would affect
    // whatever reads the keyboard next.
    XTestFakeKeyEvent(display.Get(), leftControl, False, CurrentTime);
    XSync(display.Get(), False);
    EXPECT_FALSE(keyboard.IsKeyDown(VirtualKeys::Control));
}

namespace {

// The cursor the server shows now, as pixels.
std::vector<unsigned long> ShownCursor(Display* display) {
    std::vector<unsigned long> pixels;
    // A null image leaves the vector empty, which the caller must rule out before comparing.
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        pixels.assign(image->pixels, image->pixels + image->width * image->height);
        // The width goes in as well, so images with equal pixel counts but different shapes
        // differ: 2 by 8 and 4 by 4 both have 16 pixels.
        pixels.push_back(image->width);
        XFree(image);
    }
    return pixels;
}

}  // namespace

TEST(X11RootBusyCursor, ShowsTheBusyCursorOverTheDesktopAndPutsTheArrowBack) {
    TestDisplay display;
    // As a desktop session does: the arrow on the root, and the pointer over the bare root.
    const Cursor arrow = XCreateFontCursor(display.Get(), XC_left_ptr);
    XDefineCursor(display.Get(), display.Root(), arrow);
    // This gives up only the id; the server keeps the cursor for as long as the root window uses
    // it.
    XFreeCursor(display.Get(), arrow);
    // The root's cursor shows only where no other window sets its own, so the pointer goes to the
    // far corner of a 1920 by 1080 screen. With None as the source window the move is
    // unconditional.
    XWarpPointer(display.Get(), None, display.Root(), 0, 0, 0, 0, 1919, 1079);
    XSync(display.Get(), False);
    const auto before = ShownCursor(display.Get());
    // Two empty results would compare equal at the end and prove nothing, so the starting picture
    // must exist.
    ASSERT_FALSE(before.empty());

    X11RootBusyCursor cursor;
    ASSERT_TRUE(cursor.Install());
    XSync(display.Get(), False);
    EXPECT_NE(ShownCursor(display.Get()), before);
    cursor.Restore();
    XSync(display.Get(), False);
    // Compares pixels rather than cursor ids, so it checks what a user would see after Restore.
    EXPECT_EQ(ShownCursor(display.Get()), before);
}
