// The first start of the real program on a fresh data folder (only the real dictionaries and models
// linked in, and the screen language chosen): the onboarding window opens, the keyboard walks it to
// the try-it step, the real hotkey over its sample sentence opens a card, finishing leaves no
// window but a tip pointing at the tray icon, and the next start opens no onboarding.

#include "App/LookupEndToEnd.h"

#include <QRegularExpression>

using namespace Lexiwand::Testing::EndToEnd;
using Lexiwand::Testing::DesktopSession;
using Lexiwand::Testing::WaitUntil;

namespace {

// The screen point of the first word tesseract reads in Chinese within `area` that contains
// `text`; null when none does.
QPoint FindChinese(const QString& text, const QRect& area) {
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("window.png"));
    const QString crop = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    if (!RunTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"), crop, png})) return {};
    if (qEnvironmentVariableIsSet("E2E_DEBUG_DIR")) {
        QFile::remove(qEnvironmentVariable("E2E_DEBUG_DIR") + QStringLiteral("/chinese.png"));
        QFile::copy(png, qEnvironmentVariable("E2E_DEBUG_DIR") + QStringLiteral("/chinese.png"));
    }
    QByteArray tsv;
    RunTool(QStringLiteral("tesseract"), {png, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("chi_sim"), QStringLiteral("tsv")}, &tsv);
    for (const QString& line : QString::fromUtf8(tsv).split(u'\n')) {
        const QStringList cells = line.split(u'\t');
        if (cells.size() != 12 || !cells[11].contains(text)) continue;
        // The box of the word; its share of `text` is where the characters sit in it.
        const int left = cells[6].toInt(), width = cells[8].toInt();
        const qsizetype at = cells[11].indexOf(text);
        const double perCharacter = double(width) / cells[11].size();
        const int x = left + int(perCharacter * (at + text.size() / 2.0));
        return area.topLeft() + QPoint(x, cells[7].toInt() + cells[9].toInt() / 2);
    }
    return {};
}

// The screen box of the first word tesseract reads as `word` in `area`, asked again until it shows;
// empty when it never does.
QRect FindInArea(const QString& word, const QRect& area) {
    QRect found;
    WaitUntil(
        [&] {
            for (const QString& line : ReadScreen(area, true).split(u'\n')) {
                const QStringList cells = line.split(u'\t');
                if (cells.size() == 12 && cells[11].contains(word, Qt::CaseInsensitive)) {
                    found = QRect(area.x() + cells[6].toInt() / 2, area.y() + cells[7].toInt() / 2, cells[8].toInt() / 2,
                                  cells[9].toInt() / 2);
                    return true;
                }
            }
            return false;
        },
        20000);
    return found;
}

class OnboardingEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_local = DesktopSession::LinkLookupData();
        if (m_local.isEmpty()) GTEST_SKIP() << "needs the real data of scripts/setup (LEXIWAND_TESTDATA)";
        QFile list(m_local + QStringLiteral("/dictionaries.json"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(R"([{"Identifier":"cedict","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null}])");
        list.close();
        // Each test is a first start: no settings and no autostart entry left by the one before.
        QFile::remove(SettingsFile());
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/lexiwand.desktop"));
        // What step 2 would store: Chinese on the screen (its pack is among the linked models).
        Lexiwand::Platform::SettingsContainer(SettingsFile()).SetValue(QStringLiteral("SelectedOCRLanguage"), QStringLiteral("zh-CN"));
        m_desktop = std::make_unique<DesktopSession>();
    }
    void TearDown() override { Stop(); }
    QString SettingsFile() const { return m_local + QStringLiteral("/Settings/ApplicationSettings.json"); }
    void Start() {
        m_program.start(qEnvironmentVariable("LEXIWAND_BUILD_DIR") + QStringLiteral("/lexiwand"), QStringList());
        ASSERT_TRUE(m_program.waitForStarted(10000));
        ASSERT_TRUE(m_desktop->SettledTrayIcon(Pid(), 30000).isValid());
    }
    void Stop() {
        if (m_program.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
        m_program.waitForFinished(15000);
    }
    long Pid() const { return long(m_program.processId()); }
    // The program's one managed window, once it shows.
    unsigned long Window() {
        std::vector<unsigned long> windows;
        WaitUntil([&] { return !(windows = DesktopSession::ClientWindowsOf(Pid())).empty(); }, 30000);
        return windows.empty() ? 0 : windows.front();
    }
    bool Reads(const QRect& area, const QString& text, int timeoutMs = 30000) {
        QString screen;
        // Spaces as tesseract sees them vary with the font ("Step 1of4"): compared without them.
        const auto squeezed = [](QString value) { return value.remove(QRegularExpression(QStringLiteral("\\s"))); };
        const bool found = WaitUntil([&] { return squeezed(screen = ReadScreen(area)).contains(squeezed(text), Qt::CaseInsensitive); }, timeoutMs);
        if (!found) ADD_FAILURE() << "no '" << text.toStdString() << "' on the screen, which read:\n" << screen.toStdString();
        return found;
    }

    QString m_local;
    std::unique_ptr<DesktopSession> m_desktop;
    QProcess m_program;
};

}  // namespace

TEST_F(OnboardingEndToEndTest, FirstStartWalksToAWorkingLookupAndTheNextStartSkipsIt) {
    Start();
    const unsigned long window = Window();
    ASSERT_NE(window, 0u) << "the first start shows the onboarding window";
    const QRect area = DesktopSession::RootGeometry(window);
    ASSERT_TRUE(Reads(area, QStringLiteral("Step 1 of 4")));
    // Space presses the focused choice of each step: pop-up dictionary, the languages' and the
    // hotkey's next.
    // Each step is told by its title (tesseract's layout analysis sometimes drops the counter row).
    const char* titles[] = {"Your languages", "look up a word", "Try it"};
    for (const char* title : titles) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
        ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("space")}));
        ASSERT_TRUE(Reads(area, QString::fromLatin1(title)));
    }

    // The real hotkey over the sample sentence's 早上 ("morning") opens its card.
    const QPoint word = FindChinese(QStringLiteral("早上"), area);
    ASSERT_FALSE(word.isNull()) << "the sample sentence is not on the screen";
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(word.x()), QString::number(word.y())}));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("alt+q")}));
    ASSERT_TRUE(Reads(QRect(0, 0, 1920, 1080), QStringLiteral("morning"), 60000));
    // Closing the overlay shows the success panel, and start at logon is on.
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(Reads(area, QStringLiteral("It works")));
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/lexiwand.desktop")));

    // Finish: no window is left, the tip points at the tray icon.
    const QRect finish = FindInArea(QStringLiteral("Finish"), area);
    ASSERT_TRUE(finish.isValid());
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(finish.center().x()), QString::number(finish.center().y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(WaitUntil([&] { return DesktopSession::ClientWindowsOf(Pid()).empty(); }, 10000));
    std::vector<unsigned long> popups;
    ASSERT_TRUE(WaitUntil([&] { return !(popups = DesktopSession::PopupsOf(Pid())).empty(); }, 10000)) << "no tray tip";
    const QRect tip = DesktopSession::RootGeometry(popups.front());
    const QRect icon = m_desktop->SettledTrayIcon(Pid());
    EXPECT_LE(tip.left(), icon.center().x());
    EXPECT_GE(tip.right(), icon.center().x());
    EXPECT_LE(tip.bottom(), icon.top()) << "the tip stands above the bottom panel's icon";
    EXPECT_GE(tip.bottom(), icon.top() - 40);
    EXPECT_EQ(Lexiwand::Platform::ValueAs<bool>(
                  Lexiwand::Platform::SettingsContainer(SettingsFile()).TryGetValue(QStringLiteral("SkipOnboarding"))),
              true);

    // The next start opens the main window, not onboarding.
    Stop();
    Start();
    const unsigned long main = Window();
    ASSERT_NE(main, 0u);
    const QRect mainArea = DesktopSession::RootGeometry(main);
    EXPECT_TRUE(Reads(mainArea, QStringLiteral("Dictionaries")));
    EXPECT_FALSE(ReadScreen(mainArea).contains(QStringLiteral("of 4")));
}

// The tray's Open while onboarding shows brings the onboarding window back instead of a second
// window, and the page it asked for opens once the user skips: saved words in dictionary mode,
// Settings (where the shortcut boxes are) in translator mode.
TEST_F(OnboardingEndToEndTest, TrayOpenDuringOnboardingLandsOnItsPageAfterSkipping) {
    const struct {
        int mode;
        const char* page;
    } cases[] = {{1, "Search saved words"}, {0, "Keyboard shortcut"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Lexiwand::Platform::SettingsContainer(SettingsFile()).SetValue(QStringLiteral("LexiwandMode"), int32_t(c.mode));
        Start();
        const unsigned long window = Window();
        ASSERT_NE(window, 0u);
        const QRect area = DesktopSession::RootGeometry(window);
        ASSERT_TRUE(Reads(area, QStringLiteral("Step 1 of 4")));
        const QRect icon = m_desktop->SettledTrayIcon(Pid());
        ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(Reads(area, QStringLiteral("Skip setup")));
        EXPECT_EQ(DesktopSession::ClientWindowsOf(Pid()), std::vector<unsigned long>{window});

        const QRect skip = FindInArea(QStringLiteral("Skip"), area);
        ASSERT_TRUE(skip.isValid());
        ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(skip.center().x()), QString::number(skip.center().y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
        std::vector<unsigned long> windows;
        ASSERT_TRUE(WaitUntil([&] { return (windows = DesktopSession::ClientWindowsOf(Pid())).size() == 1 && windows.front() != window; }, 20000))
            << "the main window replaces onboarding";
        EXPECT_TRUE(Reads(DesktopSession::RootGeometry(windows.front()), QString::fromLatin1(c.page)));
        EXPECT_TRUE(DesktopSession::PopupsOf(Pid()).empty()) << "skipping shows no tray tip";
        // The next case is a first start again.
        Stop();
        QFile::remove(SettingsFile());
        Lexiwand::Platform::SettingsContainer(SettingsFile()).SetValue(QStringLiteral("SelectedOCRLanguage"), QStringLiteral("zh-CN"));
    }
}
