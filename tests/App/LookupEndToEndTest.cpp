// One lookup through the whole program: the real lexiwand on a desktop, real dictionaries and
// models in its private data folder, a hotkey pressed over text another window shows, and the card
// read back from the screen with tesseract. The overlay covers the monitor, so the card is found by
// reading the whole screen for an English word of the card that the text window does not show.
#include "App/LookupEndToEnd.h"

#include <QThread>

using namespace Lexiwand::Testing::EndToEnd;
using Lexiwand::Testing::DesktopSession;
using Lexiwand::Testing::WaitUntil;

namespace {

// Runs tesseract (English) on an image; `format` "txt" or "tsv". One thread and a generous wait: on
// a loaded machine more threads only slow it down.
QString Tesseract(const QString& png, const QString& format) {
    QProcess tesseract;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"), {png, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("eng"), format});
    if (!tesseract.waitForFinished(180000)) {
        tesseract.kill();
        tesseract.waitForFinished(5000);
    }
    return QString::fromUtf8(tesseract.readAllStandardOutput());
}

// Saves `area` of the screen, enlarged by `scale` percent, to `png`.
bool Screenshot(const QRect& area, const QString& png, int scale = 100) {
    const QString crop = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    QStringList arguments{QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"), crop};
    if (scale != 100) arguments << QStringLiteral("-resize") << QStringLiteral("%1%").arg(scale);
    return QProcess::execute(QStringLiteral("import"), arguments << png) == 0;
}

// Where one of `phrases` (words separated by single spaces) is shown in `area` of the screen: the
// centre of its words as tesseract finds them in a 2x enlarged screenshot; a null point when none
// is there.
QPoint FindPhraseOnScreen(const QStringList& phrases, const QRect& area) {
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("screen.png"));
    if (!Screenshot(area, png, 200)) return {};
    const QString tsv = Tesseract(png, QStringLiteral("tsv"));
    if (qEnvironmentVariableIsSet("E2E_DEBUG_DIR")) {
        QFile::remove(qEnvironmentVariable("E2E_DEBUG_DIR") + QStringLiteral("/last.png"));
        QFile::copy(png, qEnvironmentVariable("E2E_DEBUG_DIR") + QStringLiteral("/last.png"));
    }
    struct Word {
        QString text;
        QRect box;
        QString line;
    };
    std::vector<Word> words;
    for (const QString& row : tsv.split(QLatin1Char('\n'))) {
        const QStringList cells = row.split(QLatin1Char('\t'));
        if (cells.size() < 12 || cells[0] != QLatin1String("5") || cells[11].trimmed().isEmpty()) continue;
        words.push_back({cells[11].trimmed(), QRect(cells[6].toInt(), cells[7].toInt(), cells[8].toInt(), cells[9].toInt()),
                         cells[2] + QLatin1Char('.') + cells[3] + QLatin1Char('.') + cells[4]});
    }
    for (const QString& phrase : phrases) {
        const QStringList wanted = phrase.split(QLatin1Char(' '));
        for (size_t first = 0; first + size_t(wanted.size()) <= words.size(); ++first) {
            QRect box;
            bool match = true;
            for (qsizetype index = 0; index < wanted.size() && match; ++index) {
                const Word& word = words[first + size_t(index)];
                match = word.text.compare(wanted[index], Qt::CaseInsensitive) == 0 && word.line == words[first].line;
                box = box.united(word.box);
            }
            if (match) return area.topLeft() + box.center() / 2;
        }
    }
    return {};
}

// Clicks one of `phrases` once it shows; with `then`, clicks again until that phrase shows too
// (a click that landed while the window was still settling).
bool ClickOnScreen(const QStringList& phrases, const QRect& area, const QString& then = {}) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        QPoint at;
        if (!WaitUntil([&] { return !(at = FindPhraseOnScreen(phrases, area)).isNull(); }, 60000)) return false;
        if (!DesktopSession::Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                      QStringLiteral("1")}))
            return false;
        if (then.isEmpty() || WaitUntil([&] { return !FindPhraseOnScreen({then}, area).isNull(); }, 30000)) return true;
    }
    return false;
}

TEST_F(LookupEndToEndTest, ChineseWordUnderThePointerOpensItsCard) {
    TextWindow window(QStringLiteral("我们在图书馆学习中文"));
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("zh-CN"));
    // After its start the program loads the models, the analyzer and the capture by itself; the
    // made-up line it recognises meanwhile leaves the first lookup's answer alone.
    EXPECT_TRUE(WaitUntil([&] { return Stamps(QStringLiteral("warmed")) == 1; }, 60000)) << Stderr().toStdString();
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

// A Japanese sentence with kana, read by our Japanese model: the word under the pointer opens its
// card, with no "not recognised" notice. 会社 is jpn-eng's "company"; split into single kanji it
// would open 会 ("meeting") and 社 ("shrine"). At 32 px: the model still misreads some kanji of
// text 40 px and larger.
TEST_F(LookupEndToEndTest, AJapaneseSentenceOpensTheCardOfTheWordUnderThePointer) {
    TextWindow window(QStringLiteral("私は会社に行きます"), 32);
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("ja-JP"));
    EXPECT_TRUE(LookUp(window, QStringLiteral("会社"), QStringLiteral("company")));
    EXPECT_FALSE(ReadScreen(kScreen).contains(QStringLiteral("recognition is unavailable"), Qt::CaseInsensitive));
    EXPECT_EQ(window.keys, 0);
}


// English text read by the English OCR language opens the card of the English dictionary (WordNet's
// DSL from setup). The sentence does not hold "books": only the card's "a room where books are kept" does.
TEST_F(LookupEndToEndTest, EnglishWordUnderThePointerOpensTheWordNetCard) {
    const QString wordnet = Lexiwand::Testing::TestDataDir() + QStringLiteral("/dsl/wordnet");
    if (!QFile::exists(wordnet)) GTEST_SKIP() << "needs the WordNet DSL of scripts/setup";
    ASSERT_TRUE(QFile::link(wordnet, LocalFolder() + QStringLiteral("/content/wordnet")));
    QFile list(LocalFolder() + QStringLiteral("/dictionaries.json"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(R"([{"Identifier":"wordnet","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null}])");
    list.close();
    TextWindow window(QStringLiteral("We met in the library yesterday"));
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("en-US"));
    EXPECT_TRUE(WaitUntil([&] { return Stamps(QStringLiteral("warmed")) == 1; }, 60000)) << Stderr().toStdString();
    EXPECT_TRUE(LookUp(window, QStringLiteral("library"), QStringLiteral("books")));
    EXPECT_EQ(window.keys, 0);
}


// What a user does to switch to Chinese and a new shortcut: tray icon, the window's Settings item,
// the OCR language box and the keyboard hotkey box; the new shortcut then looks up a Chinese word.
TEST_F(LookupEndToEndTest, SettingsPageChangesTheLanguageAndTheHotkey) {
    TextWindow window(QStringLiteral("我们在图书馆学习中文"));
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("en-US"));
    const QString local = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Lexiwand");
    const auto stored = [&](const char* key) {
        return Lexiwand::Platform::SettingsContainer(local + QStringLiteral("/Settings/ApplicationSettings.json"))
            .TryGetValue(QString::fromLatin1(key));
    };

    const QRect tray = m_desktop->SettledTrayIcon(m_program.processId());
    ASSERT_TRUE(DesktopSession::Xdotool({QStringLiteral("mousemove"), QString::number(tray.center().x()), QString::number(tray.center().y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(WaitUntil([&] { return !DesktopSession::ClientWindowsOf(long(m_program.processId())).empty(); }, 20000));
    // Only the main window is read: the whole screen takes tesseract too long on a busy machine.
    QThread::msleep(1000);
    const QRect main = DesktopSession::RootGeometry(DesktopSession::ClientWindowsOf(long(m_program.processId())).front());
    ASSERT_TRUE(main.isValid());
    ASSERT_TRUE(ClickOnScreen({QStringLiteral("Settings")}, main, QStringLiteral("Keyboard shortcut"))) << "no Settings page";

    // The OCR language: the box shows English; typing in its open list picks Chinese (China).
    ASSERT_TRUE(ClickOnScreen({QStringLiteral("English")}, main)) << "no OCR language box";
    QThread::msleep(500);
    EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("type"), QStringLiteral("Chinese")}));
    EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(WaitUntil([&] {
        const auto value = stored("SelectedOCRLanguage");
        return value && Lexiwand::Platform::ValueAs<QString>(*value).value_or(QString()).startsWith(QStringLiteral("zh"));
    }, 10000)) << "the OCR language was not stored";

    // The keyboard hotkey: a click on the box records the next shortcut.
    ASSERT_TRUE(ClickOnScreen({QStringLiteral("Alt + Q"), QStringLiteral("Alt+Q")}, main))
        << "no keyboard hotkey box";
    QThread::msleep(300);
    EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+y")}));
    EXPECT_TRUE(WaitUntil([&] {
        const auto value = stored("LookupKeyboardShortcut");
        const auto composite = value ? Lexiwand::Platform::ValueAs<Lexiwand::Platform::CompositePtr>(*value) : std::nullopt;
        const auto* key = composite && *composite ? (*composite)->Find(QStringLiteral("key")) : nullptr;
        return key && *key == Lexiwand::Platform::SettingScalar(int32_t{0x59});
    }, 10000)) << "the shortcut was not stored";

    // The window goes down to the tray again, uncovering the text.
    for (const unsigned long id : DesktopSession::ClientWindowsOf(long(m_program.processId())))
        EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("windowminimize"), QString::number(id)}));
    QThread::msleep(500);
    // The new shortcut over the Chinese text opens the card of the word under the pointer.
    const QPoint at = window.PointAt(QStringLiteral("图书馆"));
    EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
    EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+y")}));
    QString screen;
    EXPECT_TRUE(WaitUntil([&] { return (screen = ReadScreen(kScreen)).contains(QStringLiteral("library"), Qt::CaseInsensitive); }, 60000))
        << "no card; the screen read:\n" << screen.toStdString() << "\nstderr:\n"
        << QString::fromUtf8(m_program.readAllStandardError()).toStdString();
}


}  // namespace
