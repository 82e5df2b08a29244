// One lookup through the whole program: the real lexiwand on a desktop, real dictionaries and
// models in its private data folder, a hotkey pressed over text another window shows, and the card
// read back from the screen with tesseract.
#include "App/DesktopSession.h"
#include "Platform/SettingsContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <csignal>

#if __has_include("Lookups/LookupFactoryService.h")
#define LEXIWAND_HAS_OVERLAY 1
#endif

using Lexiwand::Testing::DesktopSession;
using Lexiwand::Testing::TestDataDir;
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

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++keys;
        QLabel::keyPressEvent(event);
    }
};

bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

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
#ifndef LEXIWAND_HAS_OVERLAY
        GTEST_SKIP() << "the program has no lookup overlay yet (Lookups/LookupFactoryService.h): nothing opens cards";
#else
        const QString data = TestDataDir();
        if (data.isEmpty() || !QFile::exists(data + QStringLiteral("/lookup/.done")))
            GTEST_SKIP() << "needs the real data of scripts/setup (LEXIWAND_TESTDATA)";
        const QString local = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Lexiwand");
        QDir(local).mkpath(QStringLiteral("content"));
        QDir(local).mkpath(QStringLiteral("models"));
        QFile::link(data + QStringLiteral("/dictionaries/cedict"), local + QStringLiteral("/content/cedict"));
        QFile::link(data + QStringLiteral("/lookup/jpn-eng"), local + QStringLiteral("/content/jpn-eng"));
        QFile::link(data + QStringLiteral("/chinese/model"), local + QStringLiteral("/models/chinese"));
        QFile::link(data + QStringLiteral("/ocr"), local + QStringLiteral("/models/ocr"));
        Lexiwand::Platform::SettingsContainer settings(local + QStringLiteral("/Settings/ApplicationSettings.json"));
        settings.SetValue(QStringLiteral("SkipOnboarding"), true);
        settings.SetValue(QStringLiteral("LexiwandMode"), int32_t{1});
        m_desktop = std::make_unique<DesktopSession>();
#endif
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
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LEXIWAND_TRACE"), QStringLiteral("lookup"));
        m_program.setProcessEnvironment(environment);
        m_program.start(qEnvironmentVariable("LEXIWAND_BUILD_DIR") + QStringLiteral("/lexiwand"), {QStringLiteral("--autostart")});
        ASSERT_TRUE(m_program.waitForStarted(10000));
        ASSERT_TRUE(m_desktop->SettledTrayIcon(m_program.processId(), 30000).isValid());
    }

    // Points at `word` in `window`, presses the lookup hotkey and waits for the card's trace line;
    // returns the card's screen rectangle from it.
    QRect LookUp(TextWindow& window, const QString& word) {
        const QPoint at = window.PointAt(word);
        EXPECT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("alt+q")}));
        // "lookup card <word> x,y wxh" once the card is painted.
        const QRegularExpression card(QStringLiteral("lookup card (\\S+) (\\d+),(\\d+) (\\d+)x(\\d+)"));
        QRegularExpressionMatch match;
        EXPECT_TRUE(WaitUntil(
            [&] {
                m_trace += QString::fromUtf8(m_program.readAllStandardError());
                match = card.match(m_trace);
                return match.hasMatch();
            },
            30000))
            << m_trace.toStdString();
        EXPECT_EQ(match.captured(1), word);
        return {match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(), match.captured(5).toInt()};
    }

    std::unique_ptr<DesktopSession> m_desktop;
    QProcess m_program;
    QString m_trace;
};

TEST_F(LookupEndToEndTest, ChineseWordUnderThePointerOpensItsCard) {
    TextWindow window(QStringLiteral("我们在图书馆学习中文"));
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("zh-CN"));
    const QRect card = LookUp(window, QStringLiteral("图书馆"));
    EXPECT_TRUE(m_trace.contains(QStringLiteral("lookup outlines"))) << m_trace.toStdString();
    EXPECT_TRUE(ReadScreen(card).contains(QStringLiteral("library"), Qt::CaseInsensitive));

    EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(WaitUntil([&] { return !ReadScreen(card).contains(QStringLiteral("library")); }, 5000));
    EXPECT_EQ(window.keys, 0) << "the hotkey and Esc belong to the program";
}

// The only recognition model reads kanji but hardly any kana: the line has kanji words only.
TEST_F(LookupEndToEndTest, JapaneseKanjiWordOpensItsCard) {
    TextWindow window(QStringLiteral("新聞 図書館 電車 日本語"));
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("ja-JP"));
    const QRect card = LookUp(window, QStringLiteral("電車"));
    EXPECT_TRUE(ReadScreen(card).contains(QStringLiteral("train"), Qt::CaseInsensitive));
    EXPECT_EQ(window.keys, 0);
}

}  // namespace
