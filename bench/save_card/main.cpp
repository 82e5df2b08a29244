// What saving a word costs: CardFactory::BuildFromLookup with its picture (copy of the frame,
// highlight, JPEG, file) on a 1920x1080 frame of rendered text, against ScreenshotJpeg::Encode of
// the same frame alone, interleaved in one run.
//   build/bench/save_card [rounds]
// Targets: build / encode <= 1.3 (medians), build median < 25 ms.
#include "Lookups/Logic/CardFactory.h"
#include "OCR/Capture/ScreenshotJpeg.h"
#include "Platform/Tasks.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Lexiwand;

namespace {

// Draws 24 lines of text 42 px apart, with baselines from y = 60 to y = 60 + 23 * 42 = 1026, so
// the last one still falls inside the 1080 px page.
cv::Mat RenderedPage() {
    QImage page(1920, 1080, QImage::Format_ARGB32);
    page.fill(QColor(250, 248, 240));
    QPainter painter(&page);
    painter.setPen(QColor(20, 20, 30));
    painter.setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 22));
    for (int line = 0; line < 24; ++line)
        painter.drawText(60, 60 + line * 42,
                         QStringLiteral("彼は昨日の夜、駅の近くで古い友達に会った。 They walked home through the rain. %1").arg(line));
    painter.fillRect(1300, 700, 500, 300, QColor(40, 60, 90));
    painter.end();
    // The cv::Mat here only wraps the QImage's pixels, which are freed when page goes out of
    // scope, so clone() has to make the returned frame own its data. The row stride is passed
    // explicitly because QImage decides it.
    return cv::Mat(page.height(), page.width(), CV_8UC4, page.bits(), size_t(page.bytesPerLine())).clone();
}

// Takes its values by copy, so sorting leaves the caller's order alone. An even count yields the
// upper middle: with 60 values it is index 30, the 31st smallest. The list must not be empty,
// which the minimum of 5 rounds ensures.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Fn>
double TimeMs(Fn&& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QGuiApplication, which picks its platform plugin on construction. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // atoi turns text that is not a number into 0, which the lower bound raises to 5.
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;

    auto capture = std::make_shared<Lookups::Models::CaptureContext>(RenderedPage(), std::nullopt, QRect(0, 0, 1920, 1080),
                                                                     QStringLiteral("game"), QStringLiteral("A Game"),
                                                                     QStringLiteral("ja"), 1.0);
    const cv::Mat frame = *capture->TryShareMat();
    OCR::Models::OcrWordContext context;
    context.TrimmedWord = QStringLiteral("友達");
    context.ContextHtml = QStringLiteral("<span>彼は昨日の夜、駅の近くで古い<u>友達</u>に会った。</span>");
    context.TrimmedWordViewBoxRect = context.WordViewBoxRect = cv::Rect2f(520, 228, 60, 30);
    context.ContextBoundingRect = cv::Rect(60, 228, 1200, 32);

    std::vector<double> encode, build, copy, write;
    // Lives outside the loop so that copyTo reuses its buffer from the second round on; the copy
    // timing then measures moving pixels, not allocating them.
    cv::Mat kept;
    size_t bytes = 0;
    for (int i = 0; i < rounds + 3; ++i) {
        const double e = TimeMs([&] { bytes = OCR::Capture::ScreenshotJpeg::Encode(frame).size(); });
        Core::SavedWords::Models::CardPtr card;
        const double b = TimeMs([&] {
            // RunSync waits for the task, so the time covers the whole build, not just its start.
            card = Platform::RunSync(Lookups::Logic::CardFactory::BuildFromLookup(QStringLiteral("友達"), context, capture,
                                                                                  {}, {}));
        });
        // Deleted outside the timed section, so clean-up is not counted and pictures do not pile
        // up over the rounds.
        if (card && card->Screencrop()) QFile::remove(card->Screencrop()->FullPath());
        const double c = TimeMs([&] { frame.copyTo(kept); });
        QString name;
        const double w = TimeMs([&] {
            name = Lookups::Logic::CardFactory::WriteHighlightedScreenshot(frame, {520, 228, 60, 30}, QStringLiteral("/tmp"));
        });
        QFile::remove(QStringLiteral("/tmp/") + name);
        // Skipping after the clean-up above means the three warm-up rounds leave no files behind
        // either.
        if (i < 3) continue;  // warm-up: first touches of the buffers
        encode.push_back(e);
        build.push_back(b);
        copy.push_back(c);
        write.push_back(w);
    }
    const double encodeMedian = Median(encode), buildMedian = Median(build);
    std::printf("ScreenshotJpeg::Encode 1920x1080: median %.2f ms (%zu bytes)\n", encodeMedian, bytes);
    std::printf("BuildFromLookup with picture:     median %.2f ms (target < 25 ms)\n", buildMedian);
    std::printf("  of which: frame copy %.2f ms; picture on this thread (copy, mark, encode, write) %.2f ms\n",
                Median(copy), Median(write));
    // This is the ratio of two medians, not the median of per-round ratios.
    std::printf("ratio build / encode: %.2f (target <= 1.3), %d rounds\n", buildMedian / encodeMedian, rounds);
    return 0;
}
