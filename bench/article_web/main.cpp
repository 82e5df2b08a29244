// article_web [DICTIONARIES_ROOT]: Show → Ready of the web article view for 200 real HTML
// articles (CC-CEDICT from StarDict, type h), against a bare QWebEngineView in the same run
// (setHtml of the same page, JavaScript on, no scheme handler, no policy; loadFinished and one
// height measurement). Three runs each: cold (the first page of the process; ours after the browser
// environment the program makes at start-up, timed apart), warm (one view,
// one article after another) and eight views at once. Prints medians and the ratio of the
// totals (target: ≤ 1.2× the bare view, warm median under 200 ms). Consecutive variants that
// share one article are shown once.
// Default root: $LEXIWAND_TESTDATA/dictionaries.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Lookups/Rendering/ArticleDocument.h"
#include "Lookups/Rendering/ArticleWebView.h"
#include "Lookups/Rendering/IArticleEntry.h"
#include "Lookups/Rendering/WebViewEnvironment.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "../support/StarDictHeadwords.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Lexiwand;
using namespace Lexiwand::Lookups::Rendering;
using Core::Dictionaries::Engine::Article;

namespace {
// The number of headwords tried. Fewer articles may be measured, because main drops missing ones
// and repeats.
constexpr int kArticles = 200;
constexpr int kTogether = 8;
constexpr int kWidth = 400;

// Page loads finish through events on this thread, so waiting means running the event loop. The
// condition is asked once more at the end, so a page that becomes ready just at the time limit
// still counts as done.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Takes a copy, so the caller's order is kept. For an even count it returns the upper of the two
// middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
double Sum(const std::vector<double>& values) {
    double total = 0;
    for (double v : values) total += v;
    return total;
}

// The least an entry can be: never loading, never empty and without data of its own. The benchmark
// gives the article straight to Show instead.
class BenchEntry : public IArticleEntry {
public:
    QString DictionaryIdentifier() const override { return QStringLiteral("cedict-stardict"); }
    QString LookupTitle() const override { return {}; }
    bool IsLoading() const override { return false; }
    bool IsEmptyData() const override { return false; }
    QString ErrorMessage() const override { return m_error; }
    bool IsWebViewRuntimeMissing() const override { return false; }
    std::optional<ArticleAnswer> Data() const override { return std::nullopt; }
    Platform::Task<std::optional<ArticleAnswer>> LookUpAsync(QString) override { co_return std::nullopt; }
    void SetErrorMessage(std::optional<QString> message) override { m_error = message.value_or(QString()); }
    void SetIsWebViewRuntimeMissing(bool) override {}

private:
    QString m_error;
};

// Answers each request with nothing, so reading dictionary files takes no part in the times.
class NoFiles : public IArticleResourceSource {
public:
    std::optional<Core::Dictionaries::Engine::DictionaryResource> GetResource(const QString&, const QString&) const override {
        return std::nullopt;
    }
};

// Our view: Show → Ready.
struct OurView {
    // Subscribes once for the life of the view and counts the Ready events; Start and Done compare
    // that count with a target.
    OurView(Core::Settings::SettingsController& settings, BenchEntry& entry)
        : view(std::make_shared<NoFiles>(), settings) {
        view.SetEntry(&entry);
        view.setFixedWidth(kWidth);
        view.show();
        subscription = view.Ready().Subscribe([this] { ++readies; });
    }
    void Start(const ArticleAnswer& answer) {
        // Set before Show, so a Ready raised during the call is counted too. After three pages
        // readies is 3 and the target becomes 4.
        target = readies + 1;
        view.Show(answer);
    }
    bool Done() const { return readies >= target; }
    ArticleWebView view;
    int readies = 0;
    int target = 0;
    // Declared last and so destroyed first, while the view and the counter that its handler uses
    // still exist.
    Platform::Event<>::Subscription subscription;
};

// The bare view: setHtml → loadFinished → the page's height.
struct BareView {
    // done is set in the script's callback, not in loadFinished itself, so the time includes the
    // trip to the page and back for the height. The load result is ignored, so a failed load ends
    // the wait as well.
    BareView() {
        view.setFixedWidth(kWidth);
        view.resize(kWidth, 300);
        view.show();
        QObject::connect(view.page(), &QWebEnginePage::loadFinished, [this](bool) {
            view.page()->runJavaScript(ArticleDocument::MeasureScript(), [this](const QVariant&) { done = true; });
        });
    }
    void Start(const QString& page) {
        // Cleared before the load starts; otherwise the flag left by the previous page would end
        // the wait at once.
        done = false;
        // The .invalid domain is reserved and never resolves, so relative links in the article
        // cannot reach a real host.
        view.setHtml(page, QUrl(QStringLiteral("https://bench.invalid/")));
    }
    bool Done() const { return done; }
    QWebEngineView view;
    bool done = false;
};

// The result is both the bare view's input and the text by which main recognises repeated
// articles.
QString BarePage(const QString& html) {
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><div id=\"rootwrapper\">") +
           html + QStringLiteral("</div></body></html>");
}

// Works with both view types, which share Start and Done. One view takes the inputs in turn, and
// the times are in milliseconds. A page that times out is reported but still adds its waiting
// time, so there is one time per input.
template <typename View, typename Input>
std::vector<double> Sequential(View& view, const std::vector<Input>& inputs) {
    std::vector<double> times;
    for (const Input& input : inputs) {
        QElapsedTimer timer;
        timer.start();
        view.Start(input);
        if (!RunUntil([&] { return view.Done(); })) std::fprintf(stderr, "a page timed out\n");
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return times;
}

// Each time is that of a whole round, from the first Start until the last of the eight views is
// done. Inputs that do not fill a round are left out: 195 articles give 24 rounds and leave 3
// unused.
template <typename MakeView, typename Input>
std::vector<double> Together(MakeView make, const std::vector<Input>& inputs) {
    std::vector<double> times;
    for (size_t round = 0; round + kTogether <= inputs.size(); round += kTogether) {
        std::vector<std::unique_ptr<std::remove_reference_t<decltype(*make())>>> views;
        // The views are made before the timer starts, so their construction is not counted. They
        // are destroyed with the round, and the next one begins with new views.
        for (int i = 0; i < kTogether; ++i) views.push_back(make());
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kTogether; ++i) views[i]->Start(inputs[round + i]);
        RunUntil([&] { return std::all_of(views.begin(), views.end(), [](const auto& v) { return v->Done(); }); });
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return times;
}

// The ratio is taken from the totals, not the medians, and is 0 when the bare total is 0.
void Print(const char* name, const std::vector<double>& ours, const std::vector<double>& bare) {
    std::printf("%-22s ours median %7.1f ms total %8.1f ms | bare median %7.1f ms total %8.1f ms | ratio %.2fx\n", name,
                Median(ours), Sum(ours), Median(bare), Sum(bare), Sum(bare) > 0 ? Sum(ours) / Sum(bare) : 0.0);
}
}  // namespace

int main(int argc, char** argv) {
    // Comes before the QApplication, because Qt WebEngine needs set-up such as custom URL schemes
    // and shared OpenGL contexts to be done that early.
    WebViewEnvironment::PrepareApplication();
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // A leading argument that starts with two dashes is the mode and is taken off the list, so the
    // folder comes first in what remains. The cold runs use this to pass both.
    const QString mode = !arguments.isEmpty() && arguments.front().startsWith(u"--") ? arguments.takeFirst() : QString();
    const QString root = !arguments.isEmpty()
                             ? arguments.front()
                             : QDir(qEnvironmentVariable("LEXIWAND_TESTDATA")).filePath(QStringLiteral("dictionaries"));
    const QString key = QStringLiteral("cedict-stardict");
    const QStringList words = StarDictHeadwords(QDir(root).filePath(key + QStringLiteral("/cedict.idx")));
    // Also keeps the step between sampled headwords at 1 or more.
    if (words.size() < kArticles) {
        std::fprintf(stderr, "no %s under %s (run scripts/setup)\n", qPrintable(key), qPrintable(root));
        return 1;
    }
    Core::Dictionaries::Engine::DictionaryEngine engine(root);
    const auto reader = engine.Open(key);
    std::vector<ArticleAnswer> answers;
    std::vector<QString> pages;
    for (int i = 0; i < kArticles; ++i) {
        // The division comes first, so the index stays in range: 100,000 headwords give a step of
        // 500 and a last index of 99,500.
        auto article = reader->GetArticle(words[static_cast<qsizetype>(i) * (words.size() / kArticles)]);
        if (!article) continue;
        auto shared = std::make_shared<const Article>(std::move(*article));
        // Variants share one article; the same page again is not loaded again.
        const QString page = BarePage(Core::Dictionaries::Engine::ArticleHtmlRenderer::Render(*shared, key));
        if (!pages.empty() && pages.back() == page) continue;
        // Pages and answers grow together, so the same index means the same article for both
        // views.
        pages.push_back(page);
        answers.push_back({std::move(shared), {}});
    }
    QTemporaryDir folder;
    // The settings file lies in a temporary folder, so the run does not touch the user's own
    // settings.
    Platform::SettingsContainer container(folder.filePath(QStringLiteral("settings.json")));
    Core::Settings::SettingsController settings(container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages());
    BenchEntry entry;
    // Printed only by the parent. A child's output is parsed by the cold lambda below.
    if (mode.isEmpty()) std::printf("%zu articles of %s, %d px wide\n", answers.size(), qPrintable(key), kWidth);

    // Cold: the first page of a process, each kind in a process of its own (this program again).
    if (mode == u"--cold-ours" || mode == u"--cold-bare") {
        QElapsedTimer timer;
        timer.start();
        std::vector<double> time;
        if (mode == u"--cold-ours") {
            // The program makes the environment a few seconds after its start, while no card is open.
            QElapsedTimer environment;
            environment.start();
            // Made ahead of the view and timed apart, so the cold figure starts from an
            // environment that already exists.
            WebViewEnvironment::Get();
            std::printf("environment %f\n", static_cast<double>(environment.nsecsElapsed()) / 1e6);
            OurView view(settings, entry);
            time = Sequential(view, std::vector<ArticleAnswer>{answers.front()});
        } else {
            BareView view;
            time = Sequential(view, std::vector<QString>{pages.front()});
        }
        // The parent finds this number by the word in front of it, so the two must be changed
        // together.
        std::printf("cold %f\n", time.front());
        return 0;
    }
    double environmentMs = 0;
    // Starts this program again in one of the cold modes and returns its single time as a list,
    // the form that Print takes.
    const auto cold = [&](const char* which) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(which), root});
        // Longer than the 60 seconds that a page may take, so a child whose page times out can
        // still print its line.
        child.waitForFinished(120000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const auto value = [&](const QString& name) {
            // Takes the text between the name with its space and the end of the line: "cold 143.2"
            // gives 143.2. A missing name gives 0.
            const qsizetype at = out.indexOf(name + u' ');
            return at < 0 ? 0.0 : out.mid(at + name.size() + 1).section(u'\n', 0, 0).toDouble();
        };
        // The bare child prints no such line. Since C++ does not fix the order in which the two
        // calls below run, the check keeps the bare run from overwriting the value with 0.
        if (out.contains(QStringLiteral("environment "))) environmentMs = value(QStringLiteral("environment"));
        return std::vector<double>{value(QStringLiteral("cold"))};
    };
    Print("cold (own process)", cold("--cold-ours"), cold("--cold-bare"));
    std::printf("  (ours after the environment the program makes at start-up, which took %.1f ms)\n", environmentMs);
    OurView ours(settings, entry);
    BareView bare;

    Print("warm (one view)", Sequential(ours, answers), Sequential(bare, pages));
    // All of our views in a round share one entry and one settings controller; the web view itself
    // is new for each.
    Print("8 views at once", Together([&] { return std::make_unique<OurView>(settings, entry); }, answers),
          Together([] { return std::make_unique<BareView>(); }, pages));
    return 0;
}
