#pragma once
// One lookup through the whole program, as the end-to-end tests drive it: the real lexiwand on a
// desktop, real dictionaries and models in its private data folder, hotkeys, clicks and keys from
// xdotool, and the screen read back with tesseract. The overlay covers the monitor, so cards are
// found by reading the whole screen for an English word of the card that the text window does not
// show.
#include "App/DesktopSession.h"
#include "Platform/SettingsContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <csignal>
#include <sqlite3.h>

namespace Lexiwand::Testing::EndToEnd {

// The window the user reads: counts the keys that reach it (the hotkey and Esc must not).
class TextWindow : public QLabel {
public:
    explicit TextWindow(const QString& text, int pixelSize = 40) : QLabel(text) {
        QFont font(QStringLiteral("Noto Sans CJK JP"));
        font.setPixelSize(pixelSize);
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
    // A window mapped while openbox is still starting can be left unmanaged and unmapped (seen
    // under load): map it again until it shows.
    bool ShowOnScreen() {
        for (int attempt = 0; attempt < 4; ++attempt) {
            hide();
            show();
            if (WaitUntil([&] { return windowHandle() && windowHandle()->isExposed(); }, 3000)) return true;
        }
        return false;
    }
    int keys = 0;
    int presses = 0;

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
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        QLabel::mousePressEvent(event);
    }
};

// Runs a tool to its end while this process keeps answering X (its windows repaint meanwhile).
inline bool RunTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess tool;
    // tesseract's OpenMP threads only fight each other on a loaded machine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForStarted(10000) || !WaitUntil([&] { return tool.state() == QProcess::NotRunning; }, 120000)) return false;
    if (output) *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

inline bool Xdotool(const QStringList& arguments) {
    return RunTool(QStringLiteral("xdotool"), arguments);
}

// What tesseract reads in `area` of the screen: plain text, or with `tsv` one word a line with its
// box ("level page block par line word left top width height conf text", in pixels of the image
// enlarged twice).
inline QString ReadScreen(const QRect& area, bool tsv = false) {
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("card.png"));
    const QString crop = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    // Enlarged twice: on a mostly dark screen tesseract's layout analysis drops words of a small
    // light card that it reads at double size.
    if (!RunTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"), crop,
                                           QStringLiteral("-resize"), QStringLiteral("200%"), png}))
        return {};
    QStringList arguments{png, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("eng")};
    if (tsv) arguments << QStringLiteral("tsv");
    QByteArray text;
    RunTool(QStringLiteral("tesseract"), arguments, &text);
    return QString::fromUtf8(text);
}

// The screen box of the first word tesseract reads as `word` (any case, punctuation around it
// allowed); empty when it reads none.
inline QRect FindOnScreen(const QString& word) {
    for (const QString& line : ReadScreen(QRect(0, 0, 1920, 1080), true).split(u'\n')) {
        const QStringList cells = line.split(u'\t');
        if (cells.size() == 12 && cells[11].contains(word, Qt::CaseInsensitive))
            return QRect(cells[6].toInt() / 2, cells[7].toInt() / 2, cells[8].toInt() / 2, cells[9].toInt() / 2);
    }
    return {};
}

// The words of the cards saved in words.db (read after the program ended).
inline QStringList SavedWords(const QString& database) {
    QStringList words;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT OriginalWord FROM Cards", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                words << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return words;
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
        m_desktop = std::make_unique<DesktopSession>(Compositor());
    }
    void TearDown() override { StopProgram(); }
    virtual bool Compositor() const { return true; }
    // Ends the program as the desktop does (its pending saves are written on the way out).
    void StopProgram() {
        if (m_program.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
            m_program.waitForFinished(15000);
        }
    }
    static QString LocalFolder() { return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Lexiwand"); }
    // Everything the program wrote to standard error so far.
    const QString& Stderr() {
        m_stderr += QString::fromUtf8(m_program.readAllStandardError());
        return m_stderr;
    }
    // How many times the program stamped a lookup stage (LEXIWAND_TRACE=lookup).
    int Stamps(const QString& stage) { return int(Stderr().count(QStringLiteral("lexiwand-trace lookup ") + stage + u' ')); }
    void Hotkey(const QPoint& at) {
        EXPECT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("alt+q")}));
    }
    void Click(const QPoint& at, int times = 1) {
        EXPECT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        EXPECT_TRUE(Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times), QStringLiteral("--delay"),
                             QStringLiteral("80"), QStringLiteral("1")}));
    }

    void StartProgram(const QString& ocrLanguage) {
        const QString local = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Lexiwand");
        Lexiwand::Platform::SettingsContainer settings(local + QStringLiteral("/Settings/ApplicationSettings.json"));
        settings.SetValue(QStringLiteral("SelectedOCRLanguage"), ocrLanguage);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LEXIWAND_TRACE"), QStringLiteral("lookup"));
        m_program.setProcessEnvironment(environment);
        m_program.start(qEnvironmentVariable("LEXIWAND_BUILD_DIR") + QStringLiteral("/lexiwand"), {QStringLiteral("--autostart")});
        ASSERT_TRUE(m_program.waitForStarted(10000));
        ASSERT_TRUE(m_desktop->SettledTrayIcon(m_program.processId(), 30000).isValid());
    }

    // Points at `word` in `window`, presses the lookup hotkey and waits until the overlay shows a card
    // with `meaning`; false (with what the screen said) when none did.
    bool LookUp(TextWindow& window, const QString& word, const QString& meaning) {
        Hotkey(window.PointAt(word));
        QString screen;
        const bool found = WaitUntil(
            [&] {
                screen = ReadScreen(kScreen);
                return screen.contains(meaning, Qt::CaseInsensitive);
            },
            60000);
        EXPECT_TRUE(found) << "no card with '" << meaning.toStdString() << "'; the screen read:\n"
                           << screen.toStdString() << "\nstderr:\n"
                           << Stderr().toStdString();
        return found;
    }
    bool OverlayShown() const { return !DesktopSession::PopupsOf(long(m_program.processId())).empty(); }

    static inline const QRect kScreen{0, 0, 1920, 1080};
    std::unique_ptr<DesktopSession> m_desktop;
    QProcess m_program;
    QString m_stderr;
};

}  // namespace Lexiwand::Testing::EndToEnd
