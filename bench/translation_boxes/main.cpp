// translation_boxes: translation mode's per-box work over 50 real recognised paragraphs (the
// rendered test screens read by the real OCR models), in one run:
//   - fitting the text to each box (TranslationRectangleControl::FitText: bisection on font size,
//     then line height) against the obvious method, a linear scan of font sizes from 4 to the box
//     height in 0.5 steps with the same measuring document (target: at least 5× faster);
//   - sampling the box colours (ColorThiefHelper::GetColors) per paragraph (target: median < 1 ms);
//   - streamed items → boxes painted: one screen request answered by a stream of 50 items through
//     TranslationRectangle::FetchTranslationsAsync, each box's control fitting its text, then the
//     canvas painted once.
// Runs offscreen; needs the OCR models linked by setup. Times are the fastest of three passes.
#include "../../tools/glyphrake/ScreenRenderer.h"

#include "Core/Settings/SettingsController.h"
#include "Helpers/ColorThiefHelper.h"
#include "Lookups/ViewModels/TranslationRectangle.h"
#include "Lookups/Views/TranslationRectangleControl.h"
#include "OCR/Logic/OcrEngine.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "Platform/Tasks.h"
#include "support/MinimalGateway.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>

using namespace Lexiwand;
using Lookups::ViewModels::TranslationRectangle;
using Lookups::Views::TranslationRectangleControl;

namespace {

// Copying a cv::Mat copies its header and shares the pixels, so samples from the same screen refer
// to one image.
struct Sample {
    cv::Mat Image;
    OCR::Models::OcrParagraph Paragraph;
};

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Averages the two middle values when the count is even: 150 timings give the mean of indices 74
// and 75. An empty list would make n / 2 - 1 wrap round, so callers need at least one value; main
// returns early when there are no samples.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Calls fn three times and keeps the shortest time, which drops passes slowed by other activity.
// Because fn is repeated, whatever it accumulates must be reset inside it.
template <typename Fn>
double Fastest(Fn fn) {
    double best = 1e300;
    for (int pass = 0; pass < 3; ++pass) {
        QElapsedTimer timer;
        timer.start();
        fn();
        best = std::min(best, Ms(timer));
    }
    return best;
}

// A translation of about the paragraph's length: the boxes hold English in the end.
QString TranslationFor(const OCR::Models::OcrParagraph& paragraph) {
    static const QString words = QStringLiteral(
        "the library opens at nine and closes late so we study there every afternoon before walking home along the "
        "river where the old bridge crosses to the market ");
    // Twice the paragraph's length in UTF-16 units, but at least 12. Five characters give max(12,
    // 10) = 12, which cuts the text to "the library " and trims it to "the library".
    const int length = std::max<int>(12, static_cast<int>(paragraph.Text().size()) * 2);
    QString text;
    while (text.size() < length) text += words;
    return text.left(length).trimmed();
}

// The obvious method: every font size from 4 to h in 0.5 steps, keeping the last that fits.
double LinearFit(const QString& text, double w, double h) {
    // The document is prepared once and measured again at each size, so the scan is not charged
    // for rebuilding it.
    QTextDocument document;
    TranslationRectangleControl::PrepareMeasuringDocument(document, text, QFont(), Qt::LeftToRight,
                                                          TranslationRectangleControl::ComputePadding(w, h));
    double best = 4;
    // Goes on after a size fails, so the cost depends on the height alone: a 40 px box takes 73
    // measurements, from 4 to 40. When no size fits, or the box is lower than 4 px, the result
    // stays 4.
    for (double size = 4; size <= h; size += 0.5) {
        const QSizeF measured = TranslationRectangleControl::Measure(document, size, size * 1.2, w);
        // Both dimensions get 0.1 px of slack: in a 30 px high box a measured height of 30.05
        // passes and 30.2 does not.
        if (measured.height() <= h + 0.1 && measured.width() <= w + 0.1) best = size;
    }
    return best;
}

// Stands in for the translation service without a network: it answers the text at position i with
// answers[i], or with an empty string when the list is shorter.
class StreamGateway : public Testing::MinimalGateway {
public:
    // The texts arrive by value, so they live in the coroutine's own frame and stay valid while it
    // is suspended between items.
    QCoro::AsyncGenerator<Utils::Gateway::ScreenTranslateItem> TranslateScreen(QStringList texts, QString, QString,
                                                                               QString, QString, QString,
                                                                               Platform::CancellationToken) override {
        for (int i = 0; i < texts.size(); ++i) co_yield Utils::Gateway::ScreenTranslateItem{i, answers.value(i)};
    }
    QStringList answers;
};

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, since the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OCR::Models::OcrLanguagePtr chinese;
    for (const auto& language : OCR::Models::OcrLanguageHelper::AvailableOcrLanguages())
        if (language->LanguageTag() == u"zh-CN") chinese = language;
    OCR::Logic::OcrEngine engine(chinese);

    std::vector<Sample> samples;
    std::vector<Tools::RenderedScreen> screens = Tools::ScreenRenderer::All();
    screens.push_back(Tools::ScreenRenderer::MixedScreen());
    int rounds = 0;
    // Reads the same screens again, up to four times, until there are 50 samples, so later rounds
    // add paragraphs already seen. With 20 per round the count goes 20, 40, 50, and the third
    // round's surplus is dropped.
    for (; samples.size() < 50 && rounds < 4; ++rounds) {
        for (const auto& screen : screens) {
            const auto result = engine.Recognize(screen.Image, {});
            for (const auto& paragraph : result->Paragraphs())
                if (samples.size() < 50 && paragraph.BoundingRect().area() > 0) samples.push_back({screen.Image, paragraph});
        }
    }
    // A smaller set still gives per-box figures, so it only warns. With none at all the averages
    // would divide by zero and Median would have nothing to pick from.
    if (samples.size() < 50) {
        std::fprintf(stderr, "only %zu paragraphs recognised: are the OCR models set up?\n", samples.size());
        if (samples.empty()) return 1;
    }
    std::printf("%zu real paragraphs from %zu rendered screens read %d time(s)\n", samples.size(), screens.size(), rounds);

    // 1. Fitting.
    std::vector<QString> texts;
    // Kept parallel to samples: texts[i] belongs to samples[i] in the fitting loops below.
    for (const Sample& s : samples) texts.push_back(TranslationFor(s.Paragraph));
    double bisectSum = 0, linearSum = 0;
    const double bisect = Fastest([&] {
        // Reset on each pass; otherwise the printed mean font size would add up all three.
        bisectSum = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const cv::Rect& r = samples[i].Paragraph.BoundingRect();
            bisectSum += TranslationRectangleControl::FitText(texts[i], QFont(), Qt::LeftToRight, r.width, r.height).FontSize;
        }
    });
    const double linear = Fastest([&] {
        linearSum = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const cv::Rect& r = samples[i].Paragraph.BoundingRect();
            linearSum += LinearFit(texts[i], r.width, r.height);
        }
    });
    // The mean font sizes are printed next to the speeds to show whether the two methods settle on
    // similar sizes; a speed-up means little if they differ widely.
    std::printf("fit: bisection %.2f ms per box, linear scan %.2f ms per box: %.1fx faster (target >= 5x); "
                "mean font %.2f vs %.2f px\n",
                bisect / samples.size(), linear / samples.size(), linear / bisect, bisectSum / samples.size(),
                linearSum / samples.size());

    // 2. Colours.
    std::vector<double> colourMs;
    // Each paragraph is timed by itself, because the target is a median per paragraph; 50 samples
    // over three passes give 150 values.
    for (int pass = 0; pass < 3; ++pass)
        for (const Sample& s : samples) {
            QElapsedTimer timer;
            timer.start();
            const auto colors = Helpers::ColorThiefHelper::GetColors(s.Image, s.Paragraph, 255);
            colourMs.push_back(Ms(timer));
            (void)colors;
        }
    std::printf("colours: median %.3f ms, max %.3f ms per paragraph (target: median < 1 ms)\n", Median(colourMs),
                *std::max_element(colourMs.begin(), colourMs.end()));

    // 3. Streamed items to painted boxes.
    QTemporaryDir folder;
    // Settings are written to a temporary folder, away from the user's own. The folder is declared
    // first, so it is removed after the container is destroyed.
    Platform::SettingsContainer container(folder.filePath(QStringLiteral("settings.json")));
    Core::Settings::SettingsController settings(container, OCR::Models::OcrLanguageHelper::AvailableOcrLanguages());
    settings.SetSelectedOCRLanguage(chinese);
    auto gateway = std::make_shared<StreamGateway>();
    for (const QString& t : texts) gateway->answers << t;
    const double painted = Fastest([&] {
        // A new cache for each pass, so the second and third passes cannot be answered from what
        // the first one stored.
        Platform::MemoryCache cache;
        auto services = std::make_shared<TranslationRectangle::Services>();
        // Settings and cache are handed over as plain pointers. Both are declared before the
        // canvas and the boxes, so they are destroyed after them.
        services->Settings = &settings;
        services->Cache = &cache;
        services->Gateway = [gateway] { return gateway; };
        QWidget canvas;
        canvas.resize(1920, 1080);
        std::vector<TranslationRectangle::Ptr> boxes;
        for (const Sample& s : samples) {
            const cv::Rect& r = s.Paragraph.BoundingRect();
            // Colours are sampled again inside the timed body, so the final figure includes that
            // work as well as streaming, fitting and painting.
            const auto colors = Helpers::ColorThiefHelper::GetColors(s.Image, s.Paragraph, 255);
            boxes.push_back(std::make_shared<TranslationRectangle>(
                s.Paragraph, TranslationRectangle::Placement{QRectF(r.x, r.y, r.width, r.height), 0.5}, colors.Background,
                colors.Text, QStringLiteral("en"), QString(), QString(), QString(), services));
            // The canvas is the parent and deletes the control when it is destroyed at the end of
            // the pass.
            new TranslationRectangleControl(boxes.back(), &canvas);
        }
        // Blocks until the stream has been consumed; rendering earlier would paint boxes still
        // waiting for their text.
        Platform::RunSync(TranslationRectangle::FetchTranslationsAsync(boxes, {}));
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Draws the canvas with its child controls straight into the image, without showing a
        // window.
        canvas.render(&image);
    });
    std::printf("stream of %zu items -> boxes fitted and painted: %.1f ms (%.2f ms per box)\n", samples.size(), painted,
                painted / samples.size());
    return 0;
}
