// article_render [DICTIONARIES_ROOT]: builds and lays out 1,000 real offline articles at 400 px
// with the native renderer, against Qt's own HTML import of the same articles
// (QTextDocument::setHtml of the engine's HTML) in the same run. Prints the median time per
// article of each and the ratio of the totals (target: native ≤ 1.0× HTML, median under 5 ms).
// Articles: evenly spaced headwords of czech-xdxf (default root: $LEXIWAND_TESTDATA/dictionaries).
// The card also makes one text widget per section; that cost is not part of either figure.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Lookups/Rendering/ArticleTextDocument.h"
#include "Lookups/Rendering/ArticleNativeRenderer.h"
#include "Lookups/Rendering/ArticleTextBlock.h"
#include "../support/StarDictHeadwords.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Lexiwand::Core::Dictionaries::Engine;
using Lexiwand::Lookups::Rendering::ArticleNativeRenderer;

namespace {
constexpr int kArticles = 1000;
constexpr int kWidth = 400;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double NativeMs(const Article& article) {
    QElapsedTimer timer;
    timer.start();
    double height = 0;
    for (const ArticleSection& section : article.Sections) {
        ArticleNativeRenderer renderer;
        auto document = renderer.Render(*section.Blocks);
        document->setTextWidth(kWidth);
        height += document->size().height();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    return height > 0 ? ms : -1;
}

double HtmlMs(const Article& article) {
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    document.setHtml(ArticleHtmlRenderer::Render(article, QStringLiteral("czech-xdxf")));
    document.setTextWidth(kWidth);
    const double height = document.size().height();
    const double ms = timer.nsecsElapsed() / 1e6;
    return height > 0 ? ms : -1;
}
// What a document of its own costs, for reading the ratio.
double EmptyDocumentUs() {
    constexpr int kCount = 2000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kCount; ++i) {
        Lexiwand::Lookups::Rendering::ArticleTextDocument document;
        document.setTextWidth(kWidth);
        document.size();
    }
    return timer.nsecsElapsed() / 1e3 / kCount;
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir(qEnvironmentVariable("LEXIWAND_TESTDATA", "/var/cache/lexiwand/testdata"))
                                        .filePath(QStringLiteral("dictionaries"));
    DictionaryEngine engine(root);
    const auto reader = engine.Open(QStringLiteral("czech-xdxf"));
    const QStringList words = StarDictHeadwords(QDir(root).filePath(QStringLiteral("czech-xdxf/czech-xdxf.idx")));
    std::vector<Article> articles;
    for (int i = 0; i < kArticles && !words.isEmpty(); ++i) {
        auto article = reader->GetArticle(words[static_cast<qsizetype>(i) * words.size() / kArticles]);
        if (article && ArticleNativeRenderer::CanDraw(*article)) articles.push_back(std::move(*article));
    }
    if (articles.empty()) {
        std::fprintf(stderr, "no drawable articles under %s\n", qPrintable(root));
        return 1;
    }
    // One warm-up pass each (fonts, glyph caches), then the measured pass, alternating per article
    // so both see the same machine state.
    for (const Article& article : articles) {
        NativeMs(article);
        HtmlMs(article);
    }
    // Five measured passes: the machine is shared, so the middle pass's ratio is reported.
    constexpr int kPasses = 5;
    std::vector<double> native, html, ratios;
    for (int pass = 0; pass < kPasses; ++pass) {
        double nativeTotal = 0, htmlTotal = 0;
        for (const Article& article : articles) {
            native.push_back(NativeMs(article));
            html.push_back(HtmlMs(article));
            nativeTotal += native.back();
            htmlTotal += html.back();
        }
        ratios.push_back(nativeTotal / htmlTotal);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("articles: %zu (czech-xdxf), width %d px, %d passes\n", articles.size(), kWidth, kPasses);
    std::printf("native renderer: median %.3f ms per article\n", Median(native));
    std::printf("Qt HTML import:  median %.3f ms per article\n", Median(html));
    std::printf("one empty document laid out: %.1f us (native: one per section, HTML: one per article)\n",
                EmptyDocumentUs());
    std::printf("ratio native/HTML: %.2fx middle pass (range %.2f-%.2f; target <= 1.0x), median target < 5 ms: %s\n",
                ratios[kPasses / 2], ratios.front(), ratios.back(), Median(native) < 5 ? "met" : "missed");
    return 0;
}
