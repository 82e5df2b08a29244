// The main window on a managed desktop: its remembered placement, its minimum and its pages.
#include "App/DesktopSession.h"
#include "Core/MainWindow.h"
#include "Platform/SettingsContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

using Lexiwand::Core::MainPage;
using Lexiwand::Core::MainWindow;
using Lexiwand::Platform::SettingsContainer;
using Lexiwand::Testing::DesktopSession;
using Lexiwand::Testing::WaitUntil;

namespace {

// Each test opens a real main window with Open, changes or inspects it, and ends it with Close. A
// placement passes from one window to the next only through m_settings. A test gets a stored
// placement either by closing a first window and opening a second over the same settings, or by
// calling StorePlacementOf before Open.
class MainWindowTest : public Lexiwand::Testing::DesktopTest {
protected:

    // Opens a window over the test's settings and waits until the window manager shows it.
    MainWindow* Open() {
        // No owner is given, because the window is expected to delete itself once closed. Close
        // checks that, so the returned pointer must not be used after it.
        auto* window = new MainWindow(&m_settings);
        window->ActivateFromCode();
        // windowHandle() stays null until the native window exists, so it is tested before
        // isExposed().
        EXPECT_TRUE(WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10000));
        WaitUntil([] { return false; }, 200);  // let the manager's configure settle
        return window;
    }
    void Close(MainWindow* window) {
        // The QPointer turns null when the window is destroyed, so the wait can watch for the
        // deletion without touching a dangling pointer.
        QPointer<MainWindow> guard = window;
        window->close();
        EXPECT_TRUE(WaitUntil([&] { return guard.isNull(); }, 5000)) << "a closed window is deleted";
    }
    // Stores a placement made by a plain window, which has no minimum of its own.
    void StorePlacementOf(const QRect& geometry) {
        QWidget plain;
        plain.setGeometry(geometry);
        plain.show();
        WaitUntil([&] { return plain.windowHandle()->isExposed(); }, 10000);
        WaitUntil([] { return false; }, 200);
        // saveGeometry() returns binary data, and base64 turns it into text that fits a string
        // setting. The key is the main window's own, so the next Open finds this placement.
        m_settings.SetValue(QString::fromLatin1(MainWindow::kPersistenceId), QString::fromLatin1(plain.saveGeometry().toBase64()));
    }

    QTemporaryDir m_folder;
    // Declared after m_folder because its initializer needs the folder's path. Destruction runs in
    // reverse, so the folder also outlives the settings.
    SettingsContainer m_settings{m_folder.filePath(QStringLiteral("settings.json"))};
};

TEST_F(MainWindowTest, FirstWindowIsAtLeastTheMinimumAndShowsTheFirstPage) {
    MainWindow* window = Open();
    EXPECT_GE(window->width(), MainWindow::kMinimumWidth);
    EXPECT_GE(window->height(), MainWindow::kMinimumHeight);
    EXPECT_EQ(window->CurrentPage(), MainPage::Dictionaries);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lexiwand"));

    window->NavigateTo(MainPage::SavedWords);
    EXPECT_EQ(window->CurrentPage(), MainPage::SavedWords);
    QWidget* page = window->findChild<QWidget*>(QStringLiteral("SavedWords"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // Again: the same page stays, nothing is rebuilt.
    window->NavigateTo(MainPage::SavedWords);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("SavedWords")), page);
    EXPECT_TRUE(page->isVisible());
    Close(window);
}

TEST_F(MainWindowTest, ReopensWithTheSizeItWasClosedAt) {
    MainWindow* window = Open();
    window->resize(1400, 900);
    // A resize is only a request to the window manager. The position is read after the new size
    // has arrived, so both values describe the placement the window closes with.
    ASSERT_TRUE(WaitUntil([&] { return window->size() == QSize(1400, 900); }, 5000));
    const QPoint position = window->pos();
    Close(window);

    window = Open();
    EXPECT_EQ(window->size(), QSize(1400, 900));
    EXPECT_EQ(window->pos(), position);
    Close(window);
}

TEST_F(MainWindowTest, PlacementBelowTheMinimumOpensAtTheMinimum) {
    // Both dimensions are checked for equality with the minimum, so the stored width and height
    // must both lie below it.
    StorePlacementOf(QRect(200, 150, 600, 400));
    MainWindow* window = Open();
    EXPECT_EQ(window->size(), QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight));
    Close(window);
}

TEST_F(MainWindowTest, PlacementOnARemovedMonitorOpensOnAPresentOne) {
    auto xrandr = [](const QStringList& arguments) { return QProcess::execute(QStringLiteral("xrandr"), arguments); };
    // The two logical monitors split the desktop into halves 960 pixels wide: L starts at x = 0
    // and R at x = 960.
    ASSERT_EQ(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("L"), QStringLiteral("960/254x1080/286+0+0"),
                      QStringLiteral("screen")}),
              0);
    ASSERT_EQ(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("R"), QStringLiteral("960/254x1080/286+960+0"),
                      QStringLiteral("none")}),
              0);
    ASSERT_TRUE(WaitUntil([] { return QGuiApplication::screens().size() == 2; }, 5000));
    // From x = 1250 to 1850 the window lies wholly on R, so none of it would be visible on L once
    // R is gone.
    StorePlacementOf(QRect(1250, 200, 600, 500));

    ASSERT_EQ(xrandr({QStringLiteral("--delmonitor"), QStringLiteral("R")}), 0);
    ASSERT_TRUE(WaitUntil([] { return QGuiApplication::screens().size() == 1; }, 5000));
    const QRect left = QGuiApplication::screens().front()->geometry();
    MainWindow* window = Open();
    // The frame's top left corner is checked as well as an overlap, so the start of the title bar
    // has to be on the remaining monitor.
    EXPECT_TRUE(left.contains(window->frameGeometry().topLeft())) << "window at " << window->frameGeometry().x();
    EXPECT_TRUE(left.intersects(window->geometry()));
    Close(window);
    // Removes the other logical monitor too, so that later tests do not inherit the halved screen.
    xrandr({QStringLiteral("--delmonitor"), QStringLiteral("L")});
}

}  // namespace
