// The web article view on a real X server with real Qt WebEngine pages: what dictionary HTML can
// and cannot do in a card, cross-references, zoom, re-showing and a renderer that dies.
#include "ArticleWebSupport.h"
#include "Lookups/Rendering/ArticleDocument.h"
#include "Core/Dictionaries/Engine/EngineTestFiles.h"
#include "OCR/Models/OcrLanguageHelper.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMediaPlayer>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include <csignal>

namespace Lexiwand::Lookups::Rendering {
namespace {

using namespace Testing::Articles;
using Testing::WaitUntil;

// The scheme must be known before the test program makes its application object; sounds play
// through the FFmpeg backend as in the program.
bool Prepare() {
    WebViewEnvironment::PrepareApplication();
    // A backend already named in the environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}
const bool kPrepared = Prepare();

// A small picture of one colour. The tests only ask whether the browser gives it a natural width
// above zero, so size and colour do not matter.
QByteArray Png(QColor colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The engine's files, except that "untyped.png" comes without a MIME type.
class UntypedSource : public EngineSource {
public:
    using EngineSource::EngineSource;
    // The engine answers first and only the type is removed, so the page's request meets a file
    // that has bytes but no type.
    std::optional<Core::Dictionaries::Engine::DictionaryResource> GetResource(const QString& identifier,
                                                                              const QString& url) const override {
        auto resource = EngineSource::GetResource(identifier, url);
        if (resource && url.endsWith("untyped.png")) resource->MimeType.clear();
        return resource;
    }
};

class ArticleWebViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kPrepared);
        // The child process started by MissingRuntime has its helper taken away on purpose, so
        // this check would stop it before its test could run.
        if (qEnvironmentVariableIsEmpty("LEXIWAND_MISSING_RUNTIME_CHILD"))
            ASSERT_TRUE(WebViewEnvironment::IsRuntimeAvailable()) << "Qt WebEngine's helper process is missing";
    }

    void SetUp() override {
        // No port is named, so the system picks a free one. Articles writes that port into its
        // pages and must therefore be called after this line.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so all of them are taken. Each
            // is counted and closed without an answer: reaching the listener at all is what the
            // tests look for.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                socket->close();
            }
        });
        const QString content = folder.filePath("content");
        const QString dictionary = content + "/hostile";
        QDir().mkpath(dictionary + "/res");
        // Lies next to the dictionary's folder, one level above what its pages may read.
        QFile beside(content + "/beside.png");
        ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
        beside.write(Png(Qt::red));
        beside.close();
        QFile inside(dictionary + "/res/inside.png");
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write(Png(Qt::blue));
        inside.close();
        // The same bytes under a second name, the one from which UntypedSource removes the type.
        ASSERT_TRUE(inside.copy(dictionary + "/res/untyped.png"));
        QFile tone(dictionary + "/res/tone.wav");
        ASSERT_TRUE(tone.open(QIODevice::WriteOnly));
        tone.write(ToneWav(200, 440));
        tone.close();
        std::vector<Testing::DictionaryFiles::StarDictEntry> entries;
        for (const auto& [word, html] : Articles()) entries.push_back({word, html.toUtf8()});
        // StarDict finds words through a sorted index, so the entries are written in word order.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.word < b.word; });
        // The type "h" marks the entries as HTML, which is what sends them to a web page.
        Testing::DictionaryFiles::WriteStarDict(dictionary, "hostile", entries, {"sametypesequence=h"});
        // Another dictionary open at the same time, and one whose key is not ASCII.
        for (const QString& key : {kOther, kCyrillic}) {
            QDir().mkpath(content + u'/' + key + "/res");
            QFile picture(content + u'/' + key + "/res/pic.png");
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
            picture.write(Png(Qt::green));
            picture.close();
            Testing::DictionaryFiles::WriteStarDict(content + u'/' + key, "d", {{"picture", "<img id=\"pic\" src=\"pic.png\">"}},
                                                    {"sametypesequence=h"});
        }
        // The service gets the temporary folder itself, above "content", and is opened only now
        // that the dictionaries are on disk.
        engine = std::make_shared<Core::Dictionaries::DictionaryEngineService>(folder.path());
        ASSERT_TRUE(engine->OpenAll({"hostile", kOther, kCyrillic}).empty());
        source = std::make_shared<UntypedSource>(engine);
        // Names the dictionary whose files the entry's pages may load. Views of another dictionary
        // need an entry of their own.
        entry.identifier = "hostile";
    }

    QString Port() const { return QString::number(server.serverPort()); }

    // The pages the tests show, keyed by word. An attempt that succeeds leaves one of two traces:
    // a script sets "hit" on the body's dataset, or a request reaches the local listener. The
    // element with the id "go" is the one a test clicks or submits.
    std::map<std::string, QString> Articles() const {
        const QString remote = "http://127.0.0.1:" + Port();
        // Ends in a dot so that each page can add its own assignment, as in
        // document.body.dataset.hit='script'.
        const QString mark = "document.body.dataset.";
        return {
            {"script", "<p>s</p><script>" + mark + "hit='script'</script>"},
            {"onerror", "<img src=\"lexiwand://file/hostile/none.png\" onerror=\"" + mark + "hit='onerror'\">"},
            {"javascript link", "<a id=\"go\" href=\"javascript:" + mark + "hit='javascript'\">go</a>"},
            {"remote image", "<img src=\"" + remote + "/image.png\">"},
            {"css url", "<div style=\"width:20px;height:20px;background:url(" + remote + "/css.png)\">c</div>"},
            {"stylesheet", "<link rel=\"stylesheet\" href=\"" + remote + "/style.css\"><p>l</p>"},
            {"iframe", "<iframe src=\"" + remote + "/frame\"></iframe><iframe srcdoc=\"<script>parent." + mark +
                           "hit='frame'</script>\"></iframe>"},
            {"form", "<form id=\"go\" action=\"" + remote + "/form\"><input name=\"a\" value=\"b\"></form>"},
            {"meta refresh", "<meta http-equiv=\"refresh\" content=\"0;url=" + remote + "/refresh\"><p>m</p>"},
            {"base", "<base href=\"" + remote + "/\"><img src=\"based.png\"><a id=\"go\" href=\"page\">b</a>"},
            {"svg script", "<svg><script>" + mark + "hit='svg'</script><rect width=\"5\" height=\"5\"/></svg>"},
            {"dictionary html", "<a id=\"go\" href=\"lexiwand://file/hostile/x.html\">x</a>"},
            {"beside the dictionary", "<img id=\"beside\" src=\"lexiwand://file/hostile/%2e%2e%2fbeside.png\">"
                                      "<img id=\"inside\" src=\"lexiwand://file/hostile/inside.png\">"
                                      "<img id=\"untyped\" src=\"lexiwand://file/hostile/untyped.png\">"},
            {"web link", "<a id=\"go\" href=\"https://example.org/word\">web</a>"},
            {"start", "<p>Start</p><a id=\"go\" href=\"bword://target word\">see target</a>"},
            {"target word", "<p id=\"target\">Target article</p>"},
            {"other dictionaries", "<img id=\"own\" src=\"lexiwand://file/hostile/inside.png\">"
                                   "<img id=\"other\" src=\"lexiwand://file/other/pic.png\">"
                                   "<img id=\"climb\" src=\"lexiwand://file/hostile/../other/pic.png\">"},
            {"page script", "<p>a <span class=\"dsl_opt\" id=\"s_opt_0\">hidden</span> "
                            "<button class=\"hidden_expand_opt\" data-expand-id=\"s_expand\" "
                            "data-optional-prefix=\"s_opt_\"><img id=\"s_expand\" alt=\"+\"></button></p>"
                            "<a id=\"sound\" href=\"lexiwand://audio/hostile/tone.wav\">play</a>"},
        };
    }

    // Goes through the engine service, so the HTML under test has been processed as it would be
    // for a card.
    ArticleAnswer Answer(const QString& word, const QString& dictionary = "hostile") {
        auto article = engine->GetArticle(dictionary, word);
        EXPECT_TRUE(article) << word.toStdString();
        return {std::make_shared<const Core::Dictionaries::Engine::Article>(std::move(*article)), {}};
    }

    // Destroyed after the members below it, among them the engine that reads from this folder.
    QTemporaryDir folder;
    QTcpServer server;
    int connections = 0;
    std::shared_ptr<Core::Dictionaries::DictionaryEngineService> engine;
    std::shared_ptr<const IArticleResourceSource> source;
    Platform::SettingsContainer container{folder.filePath("settings.json")};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    FakeEntry entry;
    inline static const QString kOther = QStringLiteral("other");
    inline static const QString kCyrillic = QStringLiteral("словарь");
};

// Gives the width of a loaded picture, 0 for one that was refused or broken, and -1 if it never
// finished. Waiting for "complete" matters because a picture still loading also reports 0. The -1
// fails both kinds of check the callers make, above zero and equal to zero.
int NaturalWidth(ArticleWebView& view, const QString& id) {
    const QString image = "document.getElementById('" + id + "')";
    if (!WaitUntil([&] { return Evaluate(view, image + ".complete").toBool(); })) return -1;
    return Evaluate(view, image + ".naturalWidth").toInt();
}

TEST_F(ArticleWebViewTest, HostileArticlesRunNothingAndReachNothing) {
    const struct Case {
        const char* word;
        bool click;  // the program world clicks (or submits) the element "go"
    } cases[] = {
        {"script", false},     {"onerror", false},         {"javascript link", true},
        {"remote image", false}, {"css url", false},        {"stylesheet", false},
        {"iframe", false},     {"form", true},              {"meta refresh", false},
        {"base", true},        {"svg script", false},       {"dictionary html", true},
        {"beside the dictionary", false}, {"web link", true},
    };
    ShownView shown(source, settings, entry);
    QList<QUrl> opened;
    // Takes the place of the system browser and records the addresses that would have been opened.
    shown.view.SetUrlOpener([&](const QUrl& url) { opened << url; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_TRUE(shown.ShowAndWait(Answer(c.word)));
        const QString url = shown.Url();
        ASSERT_TRUE(url.startsWith("lexiwand://page/"));
        if (c.click)
            Evaluate(shown.view, "(function(){ var e = document.getElementById('go'); "
                                 "if (e.tagName === 'FORM') e.submit(); else e.click(); })()");
        // Whatever a page could start has had time to reach the listener or the page.
        const auto hit = [&] {
            // Three signs of success for a page: a connection to the listener, a move to another
            // address, or the mark its script leaves.
            return connections > 0 || shown.Url() != url ||
                   !Evaluate(shown.view, "document.body.dataset.hit || ''").toString().isEmpty();
        };
        // Here the wait is meant to run out. Each of the 14 cases takes its full 1.5 seconds,
        // about 21 seconds together.
        EXPECT_FALSE(WaitUntil(hit, 1500));
        // The three signs are checked again one by one, so a failure tells which of them occurred.
        EXPECT_EQ(connections, 0);
        EXPECT_EQ(shown.Url(), url);
        EXPECT_EQ(Evaluate(shown.view, "document.body.dataset.hit || ''").toString(), "");
    }
    // Files beside the dictionary stay out of reach; files inside it load.
    ASSERT_TRUE(shown.ShowAndWait(Answer("beside the dictionary")));
    // The earlier loop ended on another article, so this page is new and its picture may still be
    // loading.
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(shown.view, "document.getElementById('inside').complete").toBool(); }));
    EXPECT_GT(Evaluate(shown.view, "document.getElementById('inside').naturalWidth").toInt(), 0);
    EXPECT_EQ(Evaluate(shown.view, "document.getElementById('beside').naturalWidth").toInt(), 0);
    // Its bytes equal those of inside.png, which loaded; the difference is the missing type.
    EXPECT_EQ(Evaluate(shown.view, "document.getElementById('untyped').naturalWidth").toInt(), 0);
    // Collected over the whole loop: of all the links clicked, only the ordinary web link was
    // passed on. The link that "base" points at the listener was not.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl("https://example.org/word"));
}

TEST_F(ArticleWebViewTest, PagesGetFilesOfTheirOwnDictionaryOnly) {
    // Both other dictionaries are shown in views of their own, so the scheme handler serves them.
    FakeEntry otherEntry;
    otherEntry.identifier = kOther;
    ShownView other(source, settings, otherEntry);
    ASSERT_TRUE(other.ShowAndWait(Answer("picture", kOther)));
    // Shows that the file exists and can be served, so the zero width in the hostile page below
    // cannot come from a missing picture.
    EXPECT_GT(NaturalWidth(other.view, "pic"), 0);
    FakeEntry cyrillicEntry;
    cyrillicEntry.identifier = kCyrillic;
    ShownView cyrillic(source, settings, cyrillicEntry);
    ASSERT_TRUE(cyrillic.ShowAndWait(Answer("picture", kCyrillic)));
    EXPECT_GT(NaturalWidth(cyrillic.view, "pic"), 0) << "a key beyond ASCII serves its files";

    // The two views above are still open, so their dictionaries are being served while this page
    // asks for the same files.
    ShownView hostile(source, settings, entry);
    ASSERT_TRUE(hostile.ShowAndWait(Answer("other dictionaries")));
    EXPECT_GT(NaturalWidth(hostile.view, "own"), 0);
    EXPECT_EQ(NaturalWidth(hostile.view, "other"), 0);
    // Starts in the page's own dictionary and steps out of it with "..", which gives no more
    // access than naming the other one directly.
    EXPECT_EQ(NaturalWidth(hostile.view, "climb"), 0);
}

// Whether the scheme handler still serves a page: loaded in a bare page of the same profile.
bool Served(const QUrl& url) {
    // The scheme handler belongs to the profile, so a page on the same profile asks the same
    // handler as the card does.
    QWebEnginePage page(WebViewEnvironment::Get()->Profile());
    std::optional<bool> loaded;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page.load(url);
    // Both a failed load and no result within 30 seconds count as not served.
    return WaitUntil([&] { return loaded.has_value(); }, 30000) && *loaded;
}

TEST_F(ArticleWebViewTest, TheSchemeHandlerKeepsOnlyPagesOfTheHistory) {
    ShownView shown(source, settings, entry);
    std::vector<QUrl> pages;
    // Shows a word and notes the address of its page. The wait in ShowAndWait covers the sizing
    // only; the address and the history may follow later.
    const auto show = [&](const char* word) {
        const QString before = shown.Url();
        EXPECT_TRUE(shown.ShowAndWait(Answer(word)));
        EXPECT_TRUE(WaitUntil(
            [&] {
                // The history must have caught up as well, otherwise the next step could go back
                // from the wrong page.
                return shown.Url() != before && shown.view.Browser()->history()->currentItem().url() == QUrl(shown.Url());
            },
            30000));
        pages.push_back(QUrl(shown.Url()));
    };
    // With pages numbered from 0, the history grows to 0, 1; going back to 0 and showing "script"
    // replaces 1 with 2, and "page script" adds 3. It ends as 0, 2, 3, so page 1 is the one that
    // must no longer be served.
    show("start");
    show("target word");
    ASSERT_TRUE(shown.view.TryGoBack());
    ASSERT_TRUE(WaitUntil([&] { return QUrl(shown.Url()) == pages[0]; }, 30000));
    // A new page after going back drops the page ahead of it from the history.
    show("script");
    show("page script");
    EXPECT_TRUE(Served(pages[0]));
    EXPECT_FALSE(Served(pages[1]));
    EXPECT_TRUE(Served(pages[3]));
}

TEST_F(ArticleWebViewTest, CrossReferenceOpensTheLinkedArticleAndBackReturns) {
    // The fake entry answers lookups from this map, so the article is put there before its link is
    // clicked.
    entry.words["target word"] = Answer("target word");
    ShownView shown(source, settings, entry);
    ASSERT_TRUE(shown.ShowAndWait(Answer("start")));
    // Two line breaks stand between the paragraph and the link, as innerText puts a blank line
    // after a paragraph.
    EXPECT_TRUE(Evaluate(shown.view, "document.getElementById('rootwrapper').innerText").toString().trimmed().endsWith(
        "Start\n\nsee target"));
    EXPECT_FALSE(shown.view.CanGoBack());
    Evaluate(shown.view, "document.getElementById('go').click()");
    // The double negation turns the element into a plain true or false, which can be handed back
    // from the page.
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(shown.view, "!!document.getElementById('target')").toBool(); }, 30000));
    EXPECT_EQ(entry.lookedUp, QStringList{"target word"});
    EXPECT_TRUE(shown.view.TryGoBack());
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(shown.view, "!!document.getElementById('go')").toBool(); }, 30000));
    // The first page is showing again, so there is nothing further back and the call reports that
    // it did nothing.
    EXPECT_FALSE(shown.view.TryGoBack());
}

TEST_F(ArticleWebViewTest, PageScriptOpensOptionalPartsAndPlaysSounds) {
    ShownView shown(source, settings, entry);
    ASSERT_TRUE(shown.ShowAndWait(Answer("page script")));
    const QString display = "getComputedStyle(document.getElementById('s_opt_0')).display";
    EXPECT_EQ(Evaluate(shown.view, display).toString(), "none");
    const int closed = shown.view.height();
    // The click lands on the picture inside the button and bubbles up to it. The prefix "s_opt_"
    // on the button is what ties it to the element "s_opt_0".
    Evaluate(shown.view, "document.getElementById('s_expand').click()");
    // Read without waiting, since the page's handler has finished by the time click returns.
    EXPECT_EQ(Evaluate(shown.view, display).toString(), "inline");
    EXPECT_EQ(Evaluate(shown.view, "document.querySelector('button').title").toString(), "Show less");
    EXPECT_EQ(shown.view.height(), closed);  // one line either way

    const QString url = shown.Url();
    Evaluate(shown.view, "document.getElementById('sound').click()");
    // The tone lasts 200 ms and may be over before the player is looked at, so any state from
    // loaded onwards will do. InvalidMedia is the last value of that enum and passes this
    // comparison too, hence the separate check that follows.
    ASSERT_TRUE(WaitUntil([&] { return shown.view.Player() && shown.view.Player()->mediaStatus() >= QMediaPlayer::LoadedMedia; }, 30000));
    EXPECT_NE(shown.view.Player()->mediaStatus(), QMediaPlayer::InvalidMedia);
    // Playing a sound must not count as following a link.
    EXPECT_EQ(shown.Url(), url);
}

TEST_F(ArticleWebViewTest, WheelOverThePageScrollsTheCard) {
    QScrollArea card;
    card.resize(520, 120);
    // Content, layout and view are handed over to the scroll area through setWidget and the
    // layout, and die with it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* view = new ArticleWebView(source, settings);
    view->SetEntry(&entry);
    int readies = 0;
    // Declared after the scroll area, so it is released before the view it listens to.
    auto subscription = view->Ready().Subscribe([&] { ++readies; });
    column->addWidget(view);
    // Makes the content far taller than the 120 pixels of the card, so there is something to
    // scroll.
    column->addSpacing(1000);
    card.setWidget(content);
    card.setWidgetResizable(true);
    card.show();
    view->Show(Answer("start"));
    ASSERT_TRUE(WaitUntil([&] { return readies > 0; }, 60000));
    // The browser widget passes its input to an inner widget, and wheel events over the page
    // arrive there.
    QWidget* surface = view->Browser()->focusProxy();
    ASSERT_NE(surface, nullptr);
    const QPointF at(20, 5);
    // An angle of -120 is one notch of the wheel towards the user, which scrolls down.
    QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent directly and not queued, so the scroll bar can be read on the next line.
    QCoreApplication::sendEvent(surface, &wheel);
    EXPECT_GT(card.verticalScrollBar()->value(), 0);
}

TEST_F(ArticleWebViewTest, LookupLinksNameTheirWord) {
    // Escapes are decoded and slashes in front are dropped, but one at the end stays part of the
    // word. No word comes from an empty path or from favicon.ico, which browsers ask for on their
    // own.
    const struct Case {
        const char* url;
        std::optional<QString> word;
    } cases[] = {
        {"lexiwand://lookup/target%20word", "target word"},
        {"lexiwand://lookup///%E4%BD%A0%E5%A5%BD/", "你好/"},
        {"lexiwand://lookup/favicon.ico", std::nullopt},
        {"lexiwand://lookup/", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ArticleWebView::LookupWord(QUrl(c.url)), c.word);
    }
}

TEST_F(ArticleWebViewTest, ZoomSameHtmlAndHiddenViews) {
    const QLocale previous;
    // German writes 1.25 with a comma, which CSS would not accept. The zoom must come out with a
    // point whatever the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    settings.SetLookupContentZoomFactor(1.25);
    ShownView shown(source, settings, entry);
    ASSERT_TRUE(shown.ShowAndWait(Answer("target word")));
    EXPECT_EQ(Evaluate(shown.view, "document.getElementById('rootwrapper').style.zoom").toString(), "1.25");
    const int zoomed = shown.view.height();

    settings.SetLookupContentZoomFactor(2.5);
    // From 1.25 to 2.5 the content doubles. The test asks only for more than one and a half times
    // the height, because not everything on the page need grow with it.
    ASSERT_TRUE(WaitUntil([&] { return shown.view.height() > zoomed * 3 / 2; }, 30000));
    EXPECT_EQ(Evaluate(shown.view, "document.getElementById('rootwrapper').style.zoom").toString(), "2.5");
    EXPECT_GE(shown.view.height(), Evaluate(shown.view, "Math.floor(document.body.getBoundingClientRect().height)").toInt());

    // Created after the first load, so it counts only loads caused by what follows.
    QSignalSpy loads(shown.view.Browser()->page(), &QWebEnginePage::loadStarted);
    shown.view.Show(Answer("target word"));
    // Meant to run out: the same HTML is already in the page and is not loaded again.
    EXPECT_FALSE(WaitUntil([&] { return loads.count() > 0; }, 1000));

    // A reloading entry hides the view; the same answer afterwards brings the same page back.
    shown.view.Hide();
    EXPECT_EQ(shown.view.height(), 1);
    ASSERT_TRUE(shown.ShowAndWait(Answer("target word")));
    EXPECT_GT(shown.view.height(), 10);
    // The view reported Ready once more and got its height back, still without a load.
    EXPECT_EQ(loads.count(), 0);
    // The default locale belongs to the whole process, so later tests need the old one back.
    QLocale::setDefault(previous);
}

TEST_F(ArticleWebViewTest, RendererThatDiesBecomesTheEntrysError) {
    ShownView shown(source, settings, entry);
    ASSERT_TRUE(shown.ShowAndWait(Answer("start")));
    const qint64 pid = shown.view.Browser()->page()->renderProcessPid();
    // Guards the kill below: a process id of 0 would signal the test program's own group.
    ASSERT_GT(pid, 0);
    const int before = shown.readies;
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return !entry.error.isEmpty(); }, 30000));
    // Ready is reported for the failure too, so whoever waits for the view is not left waiting.
    EXPECT_GT(shown.readies, before);
    // The program goes on, and the next answer gets a new renderer.
    entry.error.clear();
    ASSERT_TRUE(shown.ShowAndWait(Answer("target word")));
    EXPECT_EQ(Evaluate(shown.view, "document.getElementById('target').textContent").toString(), "Target article");
}

// Run in a child whose QtWebEngineProcess is missing (Qt itself would abort the whole program).
TEST_F(ArticleWebViewTest, MissingRuntimeChild) {
    if (qEnvironmentVariableIsEmpty("LEXIWAND_MISSING_RUNTIME_CHILD")) GTEST_SKIP() << "run by MissingRuntime";
    ShownView shown(source, settings, entry);
    shown.view.Show(Answer("start"));
    // Checked without a wait: Show itself finds the helper missing, tells the entry and reports
    // Ready.
    EXPECT_EQ(shown.readies, 1);
    EXPECT_TRUE(entry.runtimeMissing);
    EXPECT_EQ(shown.view.Browser(), nullptr);
    // Printed for the parent test, which reads it from this process's output.
    std::printf("entry error: %s\n", qPrintable(entry.error));
}

TEST_F(ArticleWebViewTest, MissingRuntime) {
    QProcess child;
    // Starts from the full environment, since the child still needs the display and library
    // settings of this one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LEXIWAND_MISSING_RUNTIME_CHILD", "1");
    // Points Qt WebEngine at a helper that does not exist in the temporary folder.
    environment.insert("QTWEBENGINEPROCESS_PATH", folder.filePath("no/QtWebEngineProcess"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter matches the child test alone and not this one, so the program does not start
    // itself over and over.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=*MissingRuntimeChild"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    // A crash or abort would show up here, before the exit code is looked at.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("entry error: ") && output.contains(WebViewEnvironment::kRuntimePackage))
        << output.toStdString();
    // A skipped test is not counted as passed, so this line also proves that the child really ran
    // its checks.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
}  // namespace Lexiwand::Lookups::Rendering
