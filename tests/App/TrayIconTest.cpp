// The tray icon in a real tray host (trayer), clicked the way a user clicks it.
#include "App/AppTrayIcon.h"
#include "App/DesktopSession.h"
#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <unistd.h>

using Lexiwand::App::AppTrayIcon;
using Lexiwand::Core::Settings::AppMode;
using Lexiwand::Core::Settings::SettingsController;
using Lexiwand::Testing::DesktopSession;
using Lexiwand::Testing::WaitUntil;

namespace {

// Matches by prefix because an item's text may carry a tab and its shortcut after the label.
// Returns the first match in menu order, or null when no item starts with the text.
QAction* ActionStartingWith(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text().startsWith(text)) return action;
    return nullptr;
}

class TrayIconTest : public Lexiwand::Testing::DesktopTest {
protected:
    void SetUp() override {
        // The controller is one instance for the whole process, so a mode stored by an earlier
        // test would still be there. The mode test ends with the screen translator stored, while
        // the first test expects the pop-up dictionary to be checked.
        SettingsController::Instance().SetLexiwandMode(static_cast<int>(AppMode::PopupDictionary));
        // The callbacks only count, so a test can tell one call from two or none. They stand in
        // the order open, recognize, exit.
        m_icon = std::make_unique<AppTrayIcon>([this] { ++m_opened; }, [this] { ++m_recognized; }, [this] { ++m_exited; },
                                               SettingsController::Instance());
        // Clicks are aimed at screen positions, so no test may begin before the tray host has
        // given the icon a valid rectangle. The icon belongs to the test process itself, hence
        // getpid.
        ASSERT_TRUE(s_desktop->SettledTrayIcon(::getpid()).isValid()) << "not embedded";
    }
    QPoint IconCenter() const { return s_desktop->SettledTrayIcon(::getpid()).center(); }
    // Clicks through the X server with xdotool, so the event takes the way through the tray host.
    // The button is the X button number as text: "1" is left, "3" is right. A failed assertion in
    // here ends only this helper, and the calling test goes on.
    static void Click(QPoint at, const char* button) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                                 QString::number(at.y()), QStringLiteral("click"),
                                                                 QString::fromLatin1(button)}),
                  0);
    }

    std::unique_ptr<AppTrayIcon> m_icon;
    int m_opened = 0, m_recognized = 0, m_exited = 0;
};

TEST_F(TrayIconTest, LeftClickOpensAndRightClickShowsTheCurrentMenu) {
    EXPECT_EQ(m_icon->Icon()->toolTip(), QStringLiteral("Lexiwand"));
    Click(IconCenter(), "1");
    // The click comes back from the X server as an event, so the count is polled instead of read
    // at once.
    EXPECT_TRUE(WaitUntil([&] { return m_opened == 1; }, 5000));
    EXPECT_FALSE(m_icon->Menu()->isVisible());

    Click(IconCenter(), "3");
    ASSERT_TRUE(WaitUntil([&] { return m_icon->Menu()->isVisible(); }, 5000));
    // The default shortcut, without its brackets, beside Recognize words.
    QAction* recognize = ActionStartingWith(m_icon->Menu(), QStringLiteral("Recognize words"));
    ASSERT_NE(recognize, nullptr);
    EXPECT_EQ(recognize->text(), QStringLiteral("Recognize words\tAlt+Q"));
    QAction* dictionary = ActionStartingWith(m_icon->Menu(), QStringLiteral("Pop-up dictionary"));
    ASSERT_NE(dictionary, nullptr);
    EXPECT_TRUE(dictionary->isChecked());

    // actionGeometry gives the item's rectangle in the menu's own coordinates, which is what
    // mouseClick expects for that widget.
    QTest::mouseClick(m_icon->Menu(), Qt::LeftButton, {}, m_icon->Menu()->actionGeometry(recognize).center());
    EXPECT_TRUE(WaitUntil([&] { return m_recognized == 1 && !m_icon->Menu()->isVisible(); }, 5000));
    // Still the one call from the left click: neither the right click nor the menu item opened
    // anything.
    EXPECT_EQ(m_opened, 1);
}

TEST_F(TrayIconTest, ModeClickKeepsTheMenuOpenAndMovesTheCheck) {
    Click(IconCenter(), "3");
    ASSERT_TRUE(WaitUntil([&] { return m_icon->Menu()->isVisible(); }, 5000));
    QMenu* menu = m_icon->Menu();
    QAction* translator = ActionStartingWith(menu, QStringLiteral("Screen translator"));
    QAction* dictionary = ActionStartingWith(menu, QStringLiteral("Pop-up dictionary"));
    ASSERT_TRUE(translator && dictionary);

    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(translator).center());
    // The condition never holds, so this is a plain pause. It gives a menu that closes with a
    // delay the time to do so before its visibility is checked.
    WaitUntil([] { return false; }, 200);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(SettingsController::Instance().LexiwandMode(), static_cast<int>(AppMode::ScreenTranslator));
    EXPECT_TRUE(translator->isChecked());
    EXPECT_FALSE(dictionary->isChecked());
    // One choice: an exclusive pair, so clicking the checked mode again leaves it checked.
    ASSERT_NE(translator->actionGroup(), nullptr);
    EXPECT_EQ(translator->actionGroup(), dictionary->actionGroup());
    EXPECT_TRUE(translator->actionGroup()->isExclusive());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(translator).center());
    WaitUntil([] { return false; }, 200);
    EXPECT_TRUE(translator->isChecked());
    EXPECT_FALSE(dictionary->isChecked());
    EXPECT_EQ(SettingsController::Instance().LexiwandMode(), static_cast<int>(AppMode::ScreenTranslator));

    // Any other item closes it as usual.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(ActionStartingWith(menu, QStringLiteral("Exit"))).center());
    EXPECT_TRUE(WaitUntil([&] { return m_exited == 1 && !menu->isVisible(); }, 5000));

    // Rebuilt on the next opening with the mode now stored.
    Click(IconCenter(), "3");
    ASSERT_TRUE(WaitUntil([&] { return m_icon->Menu()->isVisible(); }, 5000));
    // Looked up afresh, since the rebuild may have replaced the actions that the earlier pointers
    // refer to.
    EXPECT_TRUE(ActionStartingWith(m_icon->Menu(), QStringLiteral("Screen translator"))->isChecked());
    m_icon->Menu()->close();
}

TEST_F(TrayIconTest, DisposeLeavesTheTray) {
    m_icon->Dispose();
    // Asked of the tray host, so it shows that the icon is gone from the tray itself and not just
    // from the object.
    EXPECT_TRUE(WaitUntil([&] { return s_desktop->TrayIconsOf(::getpid()).empty(); }, 5000));
    m_icon->Dispose();  // once is enough; again does nothing
}

}  // namespace
