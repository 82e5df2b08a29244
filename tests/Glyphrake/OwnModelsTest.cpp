// The recognition models trained by scripts/train and kept under models/recognition: each loads
// through the real ModelLoader, its key file matches its output, and it reads rendered lines of its
// script exactly.
#include "ScreenRenderer.h"
#include "support/TestSupport.h"

#include "Glyphrake/CancellationFlag.h"
#include "Glyphrake/Exceptions.h"
#include "Glyphrake/ModelLoader.h"
#include "Glyphrake/TextRecognizer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace

TEST(OwnRecognitionModels, KeyFileMatchesTheModelsOutput) {
    auto loader = std::make_shared<ModelLoader>();
    const std::unique_ptr<IInferenceSession> session = loader->LoadCpu(PathOf(kLatin, kLatin.model));
    ASSERT_TRUE(session);
    const std::vector<int64_t> shape = session->OutputShape(0);
    ASSERT_EQ(shape.size(), 3u) << "[batch, steps, classes]";
    const std::vector<std::u16string> keys = TextRecognizer::LoadKeys(PathOf(kLatin, kLatin.keys));
    EXPECT_EQ(shape[2], static_cast<int64_t>(keys.size())) << "blank, the key file's lines, space";

    // Every letter the Latin languages need is in the list, once.
    const std::u16string letters = u"ßẞñçąćęłńśźżřůěďťňĺľŕőűğışșțđåøæœāīū";
    for (char16_t c : letters) {
        SCOPED_TRACE(std::string("U+") + std::to_string(static_cast<int>(c)));
        EXPECT_EQ(std::count(keys.begin(), keys.end(), std::u16string(1, c)), 1);
    }

    // A key file of another width is refused by name.
    QTemporaryDir dir;
    const std::string shortKeys = dir.filePath(QStringLiteral("short.txt")).toStdString();
    std::ofstream(shortKeys) << "a\nb\n";
    TextRecognizer recognizer(loader);
    EXPECT_THROW(recognizer.InitModel(PathOf(kLatin, kLatin.model), shortKeys), ModelError);
}

TEST(OwnRecognitionModels, LatinModelReadsRenderedLines) {
    TextRecognizer recognizer(std::make_shared<ModelLoader>());
    recognizer.InitModel(PathOf(kLatin, kLatin.model), PathOf(kLatin, kLatin.keys));
    struct Case {
        const char* name;
        QString text;
        const char* family;
        int size;
        bool dark;
    } cases[] = {
        {"German", QStringLiteral("Größe der Straße"), "DejaVu Sans", 28, false},
        {"French, dark", QStringLiteral("Ça coûte déjà très cher"), "DejaVu Sans", 24, true},
        {"Polish", QStringLiteral("Zażółć gęślą jaźń"), "DejaVu Sans Mono", 30, false},
        {"Czech, serif", QStringLiteral("Příliš žluťoučký kůň"), "DejaVu Serif", 26, false},
        {"Nordic", QStringLiteral("Blåbærsyltetøy på brødet"), "DejaVu Serif", 28, false},
        {"Spanish with digits", QStringLiteral("¿Cuántos años tienes? 25"), "DejaVu Sans", 22, false},
    };
    std::vector<cv::Mat> crops;
    for (const Case& c : cases)
        crops.push_back(LineCrop(ScreenRenderer::TextLine(c.text, QString::fromUtf8(c.family), c.size, c.dark)));
    const RecognitionOutput output = recognizer.Recognize(crops, false, CancellationFlag());
    ASSERT_EQ(output.Texts.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString read = QString::fromStdU16String(output.Texts[i]);
        EXPECT_TRUE(read == cases[i].text) << "read \"" << read.toStdString() << "\" for \"" << cases[i].text.toStdString()
                                           << "\"";
        EXPECT_GT(output.Scores[i], 0.5f);
    }
}
