// The recognition models trained by scripts/train and kept under models/recognition: each loads
// through the real ModelLoader, its key file matches its output, and it reads rendered lines of its
// script exactly.
#include "ScreenRenderer.h"
#include "support/TestSupport.h"

#include "Glyphrake/CancellationFlag.h"
#include "Glyphrake/Exceptions.h"
#include "Glyphrake/Glyphrake.h"
#include "Glyphrake/ModelLoader.h"
#include "Glyphrake/TextRecognizer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace Glyphrake;
using Lexiwand::Tools::RenderedScreen;
using Lexiwand::Tools::ScreenRenderer;

namespace {

struct OwnModel {
    const char* folder;
    const char* model;
    const char* keys;
};

const OwnModel kLatin{"models/recognition/latin", "latin_rec.onnx", "latin_keys.txt"};
const OwnModel kJapanese{"models/recognition/japanese", "japanese_rec.onnx", "japanese_keys.txt"};

std::string PathOf(const OwnModel& m, const char* file) {
    return Lexiwand::Testing::SourcePath(QString::fromUtf8(m.folder) + QLatin1Char('/') + QString::fromUtf8(file))
        .toStdString();
}

// The line's crop as the detector would give it: its ink box and a margin of a quarter of its height.
cv::Mat LineCrop(const RenderedScreen& screen) {
    const QRectF box = screen.Lines.at(0).Box;
    const double margin = box.height() * 0.25;
    const cv::Rect rect = cv::Rect(static_cast<int>(box.left() - margin), static_cast<int>(box.top() - margin),
                                   static_cast<int>(box.width() + 2 * margin), static_cast<int>(box.height() + 2 * margin)) &
                          cv::Rect(0, 0, screen.Image.cols, screen.Image.rows);
    return screen.Image(rect).clone();
}

// The line's crop as the detector gives it for text of 40 px and more: the ink's box with a tenth
// of the glyphs' height cut off the top and a little off the sides.
cv::Mat TightCrop(const RenderedScreen& screen) {
    const QRectF box = screen.Lines.at(0).Box;
    const cv::Vec3b background = screen.Image.at<cv::Vec3b>(0, 0);
    int top = screen.Image.rows, bottom = -1, left = screen.Image.cols, right = -1;
    for (int y = std::max(0, int(box.top())); y < std::min(screen.Image.rows, int(box.bottom()) + 1); ++y)
        for (int x = std::max(0, int(box.left())); x < std::min(screen.Image.cols, int(box.right()) + 1); ++x) {
            const cv::Vec3b p = screen.Image.at<cv::Vec3b>(y, x);
            if (std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) < 90) continue;
            top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
        }
    const int ink = bottom - top + 1;
    const cv::Rect rect(left + ink / 25, top + ink / 10, right - left + 1 - 2 * (ink / 25), ink - ink / 10 + ink / 20);
    return screen.Image(rect & cv::Rect(0, 0, screen.Image.cols, screen.Image.rows)).clone();
}

}  // namespace

TEST(OwnRecognitionModels, KeyFileMatchesTheModelsOutput) {
    auto loader = std::make_shared<ModelLoader>();
    const struct {
        const OwnModel& model;
        // Letters of its languages that must each be in the list once.
        std::u16string letters;
    } cases[] = {
        {kLatin, u"ßẞñçąćęłńśźżřůěďťňĺľŕőűğışșțđåøæœāīū"},
        {kJapanese, u"あゃっゐゑをんアャッヴヵヶー々〆日本語図聞読書鬱麒麟、。「」・"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model.model);
        const std::unique_ptr<IInferenceSession> session = loader->LoadCpu(PathOf(c.model, c.model.model));
        ASSERT_TRUE(session);
        const std::vector<int64_t> shape = session->OutputShape(0);
        ASSERT_EQ(shape.size(), 3u) << "[batch, steps, classes]";
        const std::vector<std::u16string> keys = TextRecognizer::LoadKeys(PathOf(c.model, c.model.keys));
        EXPECT_EQ(shape[2], static_cast<int64_t>(keys.size())) << "blank, the key file's lines, space";
        for (char16_t letter : c.letters) {
            SCOPED_TRACE(std::string("U+") + std::to_string(static_cast<int>(letter)));
            EXPECT_EQ(std::count(keys.begin(), keys.end(), std::u16string(1, letter)), 1);
        }
    }

    // A key file of another width is refused by name.
    QTemporaryDir dir;
    const std::string shortKeys = dir.filePath(QStringLiteral("short.txt")).toStdString();
    std::ofstream(shortKeys) << "a\nb\n";
    TextRecognizer recognizer(loader);
    EXPECT_THROW(recognizer.InitModel(PathOf(kLatin, kLatin.model), shortKeys), ModelError);
}

TEST(OwnRecognitionModels, EachModelReadsRenderedLinesOfItsScript) {
    struct Case {
        const OwnModel* model;
        const char* name;
        QString text;
        const char* family;
        int size;
        bool dark;
        bool tight = false;
    } cases[] = {
        {&kLatin, "German", QStringLiteral("Größe der Straße"), "DejaVu Sans", 28, false},
        {&kLatin, "French, dark", QStringLiteral("Ça coûte déjà très cher"), "DejaVu Sans", 24, true},
        {&kLatin, "Polish", QStringLiteral("Zażółć gęślą jaźń"), "DejaVu Sans Mono", 30, false},
        {&kLatin, "Czech, serif", QStringLiteral("Příliš žluťoučký kůň"), "DejaVu Serif", 26, false},
        {&kLatin, "Nordic", QStringLiteral("Blåbærsyltetøy på brødet"), "DejaVu Serif", 28, false},
        {&kLatin, "Spanish with digits", QStringLiteral("¿Cuántos años tienes? 25"), "DejaVu Sans", 22, false},
        {&kJapanese, "Japanese", QStringLiteral("電車で会社に行きます"), "Noto Sans CJK JP", 28, false},
        {&kJapanese, "Japanese, serif", QStringLiteral("日本語を勉強しています。"), "Noto Serif CJK JP", 26, false},
        {&kJapanese, "Katakana, dark", QStringLiteral("テレビを見ています"), "Noto Sans CJK JP", 24, true},
        {&kJapanese, "Kanji and digits", QStringLiteral("会議は3時に始まります"), "Noto Sans CJK JP", 32, false},
        {&kLatin, "German, large and cut as the detector cuts it", QStringLiteral("Größe der Straße"), "DejaVu Sans", 48, false, true},
        {&kJapanese, "Japanese, large and cut as the detector cuts it", QStringLiteral("私は会社に行きます"), "Noto Sans CJK JP", 44, false, true},
    };
    std::map<const OwnModel*, std::unique_ptr<TextRecognizer>> recognizers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& recognizer = recognizers[c.model];
        if (!recognizer) {
            recognizer = std::make_unique<TextRecognizer>(std::make_shared<ModelLoader>());
            recognizer->InitModel(PathOf(*c.model, c.model->model), PathOf(*c.model, c.model->keys));
        }
        const RenderedScreen screen = ScreenRenderer::TextLine(c.text, QString::fromUtf8(c.family), c.size, c.dark);
        const RecognitionOutput output =
            recognizer->Recognize({c.tight ? TightCrop(screen) : LineCrop(screen)}, false, CancellationFlag());
        ASSERT_EQ(output.Texts.size(), 1u);
        const QString read = QString::fromStdU16String(output.Texts[0]);
        EXPECT_TRUE(read == c.text) << "read \"" << read.toStdString() << "\" for \"" << c.text.toStdString() << "\"";
        EXPECT_GT(output.Scores[0], 0.5f);
    }
}

// Large text through the whole engine: PP-OCRv4's detector boxes a line of 40 px and more tightly
// (a tenth of the glyphs above the box is common), and our models read what it cuts out.
TEST(OwnRecognitionModels, TheEngineReadsLargeTextWithOurModels) {
    const struct {
        const OwnModel* model;
        QString text;
        const char* family;
        int size;
    } cases[] = {
        {&kJapanese, QStringLiteral("私は会社に行きます"), "Noto Sans CJK JP", 44},
        {&kJapanese, QStringLiteral("日本語を勉強しています"), "IPAGothic", 52},
        {&kLatin, QStringLiteral("Größe der Straße"), "DejaVu Sans", 48},
        {&kLatin, QStringLiteral("Příliš žluťoučký kůň"), "DejaVu Serif", 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.size) + " px");
        GlyphrakeOptions options = GlyphrakeOptions::Default();
        options.DetModelPath = (Lexiwand::Testing::TestDataDir() + QStringLiteral("/ocr/ch_PP-OCRv4_det_infer.onnx")).toStdString();
        options.RecModelPath = PathOf(*c.model, c.model->model);
        options.KeysPath = PathOf(*c.model, c.model->keys);
        ::Glyphrake::Glyphrake engine;
        engine.Init(options);
        // On a screen of the usual size, which the engine scales down for detection.
        const RenderedScreen line = ScreenRenderer::TextLine(c.text, QString::fromUtf8(c.family), c.size);
        cv::Mat screen(1080, 1920, CV_8UC3, line.Image.at<cv::Vec3b>(0, 0));
        line.Image.copyTo(screen(cv::Rect(300, 300, line.Image.cols, line.Image.rows)));
        const OcrResult result = engine.Detect(screen);
        ASSERT_EQ(result.Lines.size(), 1u);
        const QString read = QString::fromStdU16String(result.Lines[0].Text);
        EXPECT_TRUE(read == c.text) << "read \"" << read.toStdString() << "\"";
    }
}
