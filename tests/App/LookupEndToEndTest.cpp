// One lookup through the whole program: the real lexiwand on a desktop, real dictionaries and
// models in its private data folder, a hotkey pressed over text another window shows, and the card
// read back from the screen with tesseract. The overlay covers the monitor, so the card is found by
// reading the whole screen: the text window shows Chinese or Japanese only, so English on the
// screen can come only from a card.
#include "App/DesktopSession.h"
#include "Platform/SettingsContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <csignal>

using Lexiwand::Testing::DesktopSession;
using Lexiwand::Testing::WaitUntil;

namespace {

// The window the user reads: counts the keys that reach it (the hotkey and Esc must not).
class TextWindow : public QLabel {
public:
    explicit TextWindow(const QString& text) : QLabel(text) {
        QFont font(QStringLiteral("Noto Sans CJK JP"));
        font.setPixelSize(40);
        setFont(font);
        setStyleSheet(QStringLiteral("background: white; color: black; padding: 20px"));
        move(300, 300);
    }
    // The screen point over `word`'s middle.
    QPoint PointAt(const QString& word) const {
        const QFontMetrics metrics(font());
        const int before = metrics.horizontalAdvance(text().left(text().indexOf(word)));
        return mapToGlobal(QPoint(contentsRect().left() + 20 + before + metrics.horizontalAdvance(word) / 2, height() / 2));
    }
    bool ShowOnScreen() {
        show();
        return WaitUntil([&] { return windowHandle() && windowHandle()->isExposed(); }, 10000);
    }
    int keys = 0;

private:
    static bool IsModifier(int key) {
        return key == Qt::Key_Alt || key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Meta ||
               key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
    }

protected:
    // The hotkey's modifier reaches the focused window before the grab of the whole combination
    // takes over (X delivers a lone Alt press normally); only the other keys must not arrive.
    void keyPressEvent(QKeyEvent* event) override {
        if (!IsModifier(event->key())) ++keys;
        QLabel::keyPressEvent(event);
    }
};

// The text tesseract reads in `area` of the screen.
QString ReadScreen(const QRect& area) {
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("card.png"));
    const QString crop = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                                     crop, png}) != 0)
        return {};
    QProcess tesseract;
    tesseract.start(QStringLiteral("tesseract"), {png, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("eng")});
    tesseract.waitForFinished(60000);
    return QString::fromUtf8(tesseract.readAllStandardOutput());
}

class LookupEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString local = DesktopSession::LinkLookupData();
        if (local.isEmpty()) GTEST_SKIP() << "needs the real data of scripts/setup (LEXIWAND_TESTDATA)";
        // The two online dictionaries of a fresh list (no gateway is configured here: they get one
        // "not set up" line) and the two local ones.
        QFile list(local + QStringLiteral("/dictionaries.json"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(R"([{"Identifier":"Translator","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null},
                       {"Identifier":"Lexinook","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null},
                       {"Identifier":"cedict","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null},
                       {"Identifier":"jpn-eng","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null}])");
        list.close();
        Lexiwand::Platform::SettingsContainer settings(local + QStringLiteral("/Settings/ApplicationSettings.json"));
        settings.SetValue(QStringLiteral("SkipOnboarding"), true);
        settings.SetValue(QStringLiteral("LexiwandMode"), int32_t{1});
        m_desktop = std::make_unique<DesktopSession>();
    }
    void TearDown() override {
        if (m_program.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
            m_program.waitForFinished(15000);
        }
    }

    void StartProgram(const QString& ocrLanguage) {
        const QString local = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Lexiwand");
        Lexiwand::Platform::SettingsContainer settings(local + QStringLiteral("/Settings/ApplicationSettings.json"));
        settings.SetValue(QStringLiteral("SelectedOCRLanguage"), ocrLanguage);
        m_program.start(qEnvironmentVariable("LEXIWAND_BUILD_DIR") + QStringLiteral("/lexiwand"), {QStringLiteral("--autostart")});
        ASSERT_TRUE(m_program.waitForStarted(10000));
        ASSERT_TRUE(m_desktop->SettledTrayIcon(m_program.processId(), 30000).isValid());
    }

    // Points at `word` in `window`, presses the lookup hotkey and waits until the overlay shows a card
    // with `meaning`; false (with what the screen said) when none did.
    bool LookUp(TextWindow& window, const QString& word, const QString& meaning) {
        const QPoint at = window.PointAt(word);
        EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("key"), QStringLiteral("alt+q")}));
        QString screen;
        const bool found = WaitUntil(
            [&] {
                screen = ReadScreen(kScreen);
                return screen.contains(meaning, Qt::CaseInsensitive);
            },
            60000);
        EXPECT_TRUE(found) << "no card with '" << meaning.toStdString() << "'; the screen read:\n"
                           << screen.toStdString() << "\nstderr:\n"
                           << QString::fromUtf8(m_program.readAllStandardError()).toStdString();
        return found;
    }
    bool OverlayShown() const { return !DesktopSession::PopupsOf(long(m_program.processId())).empty(); }

    static inline const QRect kScreen{0, 0, 1920, 1080};
    std::unique_ptr<DesktopSession> m_desktop;
    QProcess m_program;
};

TEST_F(LookupEndToEndTest, ChineseWordUnderThePointerOpensItsCard) {
    TextWindow window(QStringLiteral("我们在图书馆学习中文"));
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("zh-CN"));
    // 图书 ("books") and 学习 ("learn") are the neighbours the card must not have picked.
    ASSERT_TRUE(LookUp(window, QStringLiteral("图书馆"), QStringLiteral("library")));
    EXPECT_TRUE(OverlayShown());
    // Without a gateway: one line below the offline answer, no "not configured" box per online kind.
    QString screen;
    EXPECT_TRUE(WaitUntil([&] { return (screen = ReadScreen(kScreen)).contains(QStringLiteral("set up on this computer"), Qt::CaseInsensitive); }, 10000))
        << screen.toStdString();
    EXPECT_FALSE(screen.contains(QStringLiteral("not configured"), Qt::CaseInsensitive)) << screen.toStdString();

    EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(WaitUntil([&] { return !ReadScreen(kScreen).contains(QStringLiteral("library"), Qt::CaseInsensitive); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return !OverlayShown(); }, 5000));
    EXPECT_EQ(window.keys, 0) << "the hotkey and Esc belong to the program";
}

// The only recognition model reads kanji but hardly any kana, and it knows Chinese forms better than
// Japanese ones (図 is not among its characters; 聞 and 語 come back as 闻 and 语): the line holds
// words whose characters it reads as they are, so the card depends on the Japanese word split alone.
TEST_F(LookupEndToEndTest, JapaneseKanjiWordOpensItsCard) {
    TextWindow window(QStringLiteral("会社員 電車 東京 時間"));
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("ja-JP"));
    // Split into single kanji, 電 and 車 would open "electricity" and "car"; 電車 is jpn-eng's
    // "train" (CC-CEDICT has only 电车, "trolleybus").
    EXPECT_TRUE(LookUp(window, QStringLiteral("電車"), QStringLiteral("train")));
    EXPECT_EQ(window.keys, 0);
}

}  // namespace
