// The OCR layer on the real PP-OCRv4 models, the real analyzers and screens rendered with Noto CJK
// and DejaVu: a Chinese screen through the service, the window around the point against the whole
// screen on every rendered line, and Japanese re-segmentation by Sudachi.
#include "../Glyphrake/FakeSessions.h"
#include "CharacterErrors.h"
#include "ScreenRenderer.h"
#include "support/TestSupport.h"

#include "Core/Segmentation/Chinese/ChineseSegmenterService.h"
#include "Core/Segmentation/Japanese/JapaneseSegmenterService.h"
#include "Core/Segmentation/WordAnalyzers.h"
#include "Core/Settings/SettingsController.h"
#include "Glyphrake/OrtSessionFactory.h"
#include "OCR/Logic/OcrEngine.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Logic/OcrLayoutExtensions.h"
#include "OCR/Logic/OcrWordResegmenter.h"
#include "OCR/Logic/RecognitionModelCoverage.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"

#include <QDir>
#include <opencv2/imgproc.hpp>
#include <QFile>
#include <QTemporaryDir>
#include <set>
#include <gtest/gtest.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using namespace Lexiwand;
using namespace Lexiwand::OCR::Models;
using Lexiwand::OCR::Logic::OcrEngine;
using Lexiwand::OCR::Logic::OcrEngineService;
using Lexiwand::OCR::Logic::OcrLayoutExtensions;
using Lexiwand::Tools::RenderedLine;
using Lexiwand::Tools::RenderedScreen;
using Lexiwand::Tools::ScreenRenderer;

namespace {

OcrLanguagePtr LanguageOf(const QString& tag) {
    for (const auto& language : OcrLanguageHelper::AvailableOcrLanguages())
        if (language->LanguageTag() == tag) return language;
    return nullptr;
}

// Places the model files of an analyzer as if they had been installed.
void Install(const Core::Segmentation::AnalyzerModel& model, const QString& from, const QStringList& files) {
    QDir().mkpath(model.FolderPath());
    for (const QString& file : files) {
        const QString target = model.FolderPath() + u'/' + file;
        QFile::remove(target);
        ASSERT_TRUE(QFile::link(Testing::TestDataDir() + u'/' + from + u'/' + file, target)) << qPrintable(target);
    }
}

// The line of the result under the point, or "" when none.
QString LineAt(const OcrResult& result, cv::Point2f p) {
    for (const OcrParagraph& paragraph : result.Paragraphs())
        for (const OcrLine& line : paragraph.Lines())
            if (cv::Rect2f(line.BoundingRect()).contains(p)) return line.Text();
    return QString();
}

QString WordsOf(const OcrResult& result) {
    QStringList words;
    for (const OcrParagraph& paragraph : result.Paragraphs())
        for (const OcrLine& line : paragraph.Lines())
            for (const OcrWord& word : line.Words()) words << word.Text();
    return words.join(u'|');
}

}  // namespace

TEST(OcrEndToEnd, ChineseScreenGivesAnalysedWordsTheWordAtThePointAndItsContext) {
    Install(Core::Segmentation::Chinese::ChineseSegmenterService::Instance().Model(), QStringLiteral("chinese/model"),
            {QStringLiteral("dict.txt"), QStringLiteral("hmm.txt"), QStringLiteral("pinyin.txt")});
    QTemporaryDir folder;
    Platform::SettingsContainer container(folder.filePath(QStringLiteral("settings.json")));
    Core::Settings::SettingsController settings(container, OcrLanguageHelper::AvailableOcrLanguages());
    settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("zh-CN")));
    OcrEngineService service(settings, [](const OcrLanguagePtr& language) { return std::make_unique<OcrEngine>(language); });

    const RenderedScreen screen = ScreenRenderer::MixedScreen();
    const RenderedLine& meeting = screen.Lines[1];  // 今天的会议讨论了新产品的发布计划和市场策略。
    ASSERT_TRUE(meeting.Text.startsWith(u"今天的会议"));
    // The fourth and fifth glyphs: 会议.
    const cv::Point point(static_cast<int>(meeting.Glyphs[3].center().x()), static_cast<int>(meeting.Glyphs[3].center().y()));
    cv::Mat bgra;
    cv::cvtColor(screen.Image, bgra, cv::COLOR_BGR2BGRA);
    const OcrResultPtr result = Platform::RunSync(service.RecognizeWordOnPointAsync(bgra, point, nullptr));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->IsPointFiltered());

    const OcrWord* word = OcrLayoutExtensions::GetWordAtPoint(*result, cv::Point2f(point));
    ASSERT_NE(word, nullptr) << qPrintable(WordsOf(*result));
    EXPECT_EQ(word->Text(), QStringLiteral("会议"));
    ASSERT_TRUE(word->Analysis());
    EXPECT_EQ(word->Analysis()->Language, QStringLiteral("zh"));
    EXPECT_EQ(word->Analysis()->Reading, QStringLiteral("huì yì"));
    EXPECT_EQ(word->Characters().size(), 2u) << "the engine's character boxes are kept";

    const auto context = OcrLayoutExtensions::GetOcrWordContext(*result, *word, 1.0);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->TrimmedWord, QStringLiteral("会议"));
    EXPECT_TRUE(context->ContextHtml.startsWith(QStringLiteral("<span>今天的<u>会议</u>讨论了"))) << qPrintable(context->ContextHtml);
    ASSERT_TRUE(context->ContextReadingHtml);
    EXPECT_TRUE(context->ContextReadingHtml->contains(QStringLiteral("<u><ruby>会议<rt>huì yì</rt></ruby></u>")))
        << qPrintable(*context->ContextReadingHtml);
    service.Dispose();
}

// One character in twenty, and one more: a line cut at a window's edge loses far more.
void ExpectSameLine(const QString& read, const QString& expected) {
    EXPECT_LE(Tools::CharacterErrors(expected, read), 1 + expected.size() / 20) << qPrintable(read + QStringLiteral(" | ") + expected);
}

cv::Point MiddleGlyph(const RenderedLine& line) {
    const QPointF glyph = line.Glyphs[line.Glyphs.size() / 2].center();
    return {static_cast<int>(glyph.x()), static_cast<int>(glyph.y())};
}

TEST(OcrEndToEnd, AKeptWindowServesOnlyTextItHoldsWhole) {
    // A second hotkey on the same capture: points inside the first window are served from its
    // areas, points outside get a detection of their own; either way every line reads as it does
    // on the whole screen, never as the piece the first window's edge cut off.
    OcrEngine engine(LanguageOf(QStringLiteral("en-US")));
    int served = 0;
    for (const RenderedScreen& screen : ScreenRenderer::All()) {
        const OcrResultPtr whole = engine.Recognize(screen.Image, {});
        ASSERT_TRUE(whole && whole->DetectedAreas());
        std::vector<QString> expected;  // each line's reading on the whole screen
        for (const RenderedLine& line : screen.Lines) {
            const cv::Point point = MiddleGlyph(line);
            const OcrResultPtr full = engine.RecognizeWordOnPoint(screen.Image, point, whole->DetectedAreas(), {});
            ASSERT_TRUE(full);
            expected.push_back(LineAt(*full, cv::Point2f(point)));
        }
        for (size_t first = 0; first < screen.Lines.size(); first += 3) {
            // Each hotkey hands back the areas of the one before, as the service does.
            OcrResultPtr kept = engine.RecognizeWordOnPoint(screen.Image, MiddleGlyph(screen.Lines[first]), nullptr, {});
            ASSERT_TRUE(kept);
            for (size_t i = 0; i < screen.Lines.size(); ++i) {
                if (i == first) continue;
                SCOPED_TRACE(qPrintable(screen.Name + QStringLiteral(": after line %1: ").arg(first) + screen.Lines[i].Text));
                const cv::Point point = MiddleGlyph(screen.Lines[i]);
                const OcrResultPtr again = engine.RecognizeWordOnPoint(screen.Image, point, kept->DetectedAreas(), {});
                ASSERT_TRUE(again);
                ExpectSameLine(LineAt(*again, cv::Point2f(point)), expected[i]);
                kept = again;
                ++served;
            }
        }
    }
    EXPECT_GT(served, 40);
}

TEST(OcrEndToEnd, KeptAreasServeOnlyPointsInsideTheirWindow) {
    // The models' runs are counted: a point inside the kept window is read from its areas without a
    // detection; a point outside it costs exactly what a point without kept areas costs, with no
    // recognition of the window's areas on the way.
    std::atomic<int> detections{0}, recognitions{0};
    auto factory = std::make_shared<GlyphrakeTesting::FakeFactory>();
    factory->MakeCpu = [&](const std::string& path) {
        const bool detection = path.find("/Detection/") != std::string::npos;
        return std::unique_ptr<Glyphrake::IInferenceSession>(std::make_unique<GlyphrakeTesting::CountingSession>(
            Glyphrake::OrtSessionFactory().CreateCpuSession(path), detection ? detections : recognitions));
    };
    OcrEngine engine(LanguageOf(QStringLiteral("zh-CN")), nullptr, QString(),
                     std::make_shared<Glyphrake::ModelLoader>(factory));
    const RenderedScreen screen = ScreenRenderer::MixedScreen();
    const cv::Point first = MiddleGlyph(screen.Lines[2]), near = MiddleGlyph(screen.Lines[3]);
    const cv::Point far = MiddleGlyph(screen.Lines.back());
    const auto counted = [&](cv::Point point, const OcrDetectedAreaList& areas) {
        detections = recognitions = 0;
        const OcrResultPtr result = engine.RecognizeWordOnPoint(screen.Image, point, areas, {});
        EXPECT_TRUE(result && !LineAt(*result, cv::Point2f(point)).isEmpty());
        return std::make_pair(detections.load(), recognitions.load());
    };
    const auto fresh = counted(far, nullptr);
    ASSERT_GT(fresh.first, 0);
    const OcrResultPtr kept = engine.RecognizeWordOnPoint(screen.Image, first, nullptr, {});
    ASSERT_TRUE(kept && kept->DetectedAreas());
    ASSERT_TRUE(LineAt(*kept, cv::Point2f(far)).isEmpty()) << "the last line lies outside the first window";
    EXPECT_EQ(counted(near, kept->DetectedAreas()).first, 0) << "the next line is inside the window";
    const OcrResultPtr again = engine.RecognizeWordOnPoint(screen.Image, first, nullptr, {});
    EXPECT_EQ(counted(far, again->DetectedAreas()), fresh);
}

TEST(OcrEndToEnd, TheWindowAroundThePointReadsTheSameLineAsTheWholeScreen) {
    OcrEngine engine(LanguageOf(QStringLiteral("en-US")));
    int lines = 0, grown = 0;
    QStringList differing;
    for (const RenderedScreen& screen : ScreenRenderer::All()) {
        const OcrResultPtr whole = engine.Recognize(screen.Image, {});
        ASSERT_TRUE(whole && whole->DetectedAreas());
        for (size_t i = 0; i < screen.Lines.size(); ++i) {
            const RenderedLine& line = screen.Lines[i];
            SCOPED_TRACE(qPrintable(screen.Name + QStringLiteral(": ") + line.Text));
            const cv::Point point = MiddleGlyph(line);
            // Areas the engine does not know as a window's are taken to cover the screen: this is
            // the whole-screen path without its detection.
            const OcrResultPtr full = engine.RecognizeWordOnPoint(screen.Image, point, whole->DetectedAreas(), {});
            const OcrResultPtr window = engine.RecognizeWordOnPoint(screen.Image, point, nullptr, {});
            ASSERT_TRUE(full && window);
            const QString expected = LineAt(*full, cv::Point2f(point));
            const QString read = LineAt(*window, cv::Point2f(point));
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_FALSE(read.isEmpty());
            // The same characters but for crop noise; word spaces come from ink gaps in crops that
            // may lie a pixel apart.
            ExpectSameLine(read, expected);
            if (read != expected) differing << read + QStringLiteral(" | ") + expected;
            ++lines;
            if (line.Box.width() > 700 && window->IsPointFiltered()) ++grown;
            if (screen.Name != u"mixed") continue;
            // The window's areas serve a point inside it.
            const OcrResultPtr again = engine.RecognizeWordOnPoint(screen.Image, point, window->DetectedAreas(), {});
            EXPECT_EQ(LineAt(*again, cv::Point2f(point)), read);
        }
    }
    EXPECT_GT(lines, 40);
    EXPECT_GE(grown, 3) << "long lines were read through grown windows";
    std::printf("%lld of %d lines read differently (window | whole screen):\n  %s\n",
                static_cast<long long>(differing.size()), lines, qPrintable(differing.join(QStringLiteral("\n  "))));
}

TEST(OcrEndToEnd, SudachiResegmentsJapaneseCharacterBoxes) {
    auto& japanese = Core::Segmentation::Japanese::JapaneseSegmenterService::Instance();
    QDir().mkpath(japanese.Model().FolderPath());
    const QString dictionary = japanese.DictionaryModel().DictionaryPath();
    QFile::remove(dictionary);
    ASSERT_TRUE(QFile::link(Testing::TestDataDir() + QStringLiteral("/sudachi/system.dic"), dictionary));

    // The v4 keys hold no kana, so the engine cannot read this line: the boxes are built by hand,
    // one per character, wrapped after the fifth character.
    const QString first = QStringLiteral("東京都に住"), second = QStringLiteral("んでいる。");
    auto line = [](const QString& text, int index, float y) {
        std::vector<OcrWord> words;
        for (int i = 0; i < text.size(); ++i) {
            OcrWord::Fields f;
            f.Text = text.mid(i, 1);
            f.RotatedRect = cv::RotatedRect(cv::Point2f(10 + 20.0f * i, y + 10), cv::Size2f(20, 20), 0);
            f.LineIndex = index;
            f.WordIndex = i;
            words.emplace_back(std::move(f));
        }
        OcrLine::Fields f;
        f.Words = std::make_shared<const std::vector<OcrWord>>(std::move(words));
        f.RotatedRect = cv::RotatedRect(cv::Point2f(50, y + 10), cv::Size2f(100, 20), 0);
        f.LineIndex = index;
        return OcrLine(std::move(f));
    };
    OcrParagraph::Fields paragraph;
    paragraph.Lines = std::make_shared<const std::vector<OcrLine>>(std::vector{line(first, 0, 0), line(second, 1, 25)});
    OcrResult::Fields fields;
    fields.Paragraphs = std::make_shared<const std::vector<OcrParagraph>>(std::vector{OcrParagraph(paragraph)});
    const OcrResult result(fields);

    const OcrResult resegmented = OCR::Logic::OcrWordResegmenter::Resegment(result, japanese);
    QStringList words;
    for (const OcrLine& l : resegmented.Paragraphs()[0].Lines())
        for (const OcrWord& w : l.Words())
            words << w.Text() + (w.ContinuesOnNextLine() ? QStringLiteral("→") : QString()) +
                         (w.Analysis() ? u':' + w.Analysis()->DictionaryForm : QString());
    EXPECT_EQ(words.join(u'|'), QStringLiteral("東京:東京|都:都|に:に|住→:住む|んでいる:住む|。:。"))
        << qPrintable(words.join(u'|'));
    EXPECT_EQ(resegmented.Paragraphs()[0].Text(), QStringLiteral("東京都に住んでいる。"));
}

// The only model to be had, placed under every file name of the language table: its character list
// holds the letters of English, Indonesian, Latin and Simplified Chinese and of no other OCR
// language (the README names these). The real engine built for Japanese on it says so at the first
// lookup and reads the screen afterwards.
TEST(OcrEndToEnd, TheStandInModelReadsOnlyTheLanguagesOfItsLetters) {
    QTemporaryDir models;
    const QString data = Testing::TestDataDir() + QStringLiteral("/ocr/");
    const auto place = [&](const QString& sub, const QString& name, const QString& target) {
        QDir().mkpath(models.filePath(sub));
        const QString link = models.filePath(sub + u'/' + name);
        if (!QFile::exists(link)) ASSERT_TRUE(QFile::link(data + target, link)) << qPrintable(link);
    };
    for (const QString& name : {QStringLiteral("PP-OCRv6_det_small.onnx"), QStringLiteral("PP-OCRv6_det_tiny.onnx")})
        place(QStringLiteral("Detection"), name, QStringLiteral("ch_PP-OCRv4_det_infer.onnx"));
    QStringList read;
    for (const OcrLanguagePtr& language : OcrLanguageHelper::AvailableOcrLanguages()) {
        place(QStringLiteral("Recognition"), language->RecognitionModelFile(), QStringLiteral("ch_PP-OCRv4_rec_infer.onnx"));
        place(QStringLiteral("Dicts"), language->CharacterListFile(), QStringLiteral("ppocr_keys_v1.txt"));
        const auto coverage = OCR::Logic::RecognitionModelCoverage::Check(*language, models.path());
        EXPECT_TRUE(coverage.HasModel) << qPrintable(language->LanguageTag());
        if (coverage.ReadsLanguage()) read << language->LanguageTag();
    }
    EXPECT_EQ(read, (QStringList{"en-US", "en-GB", "zh-CN", "la", "id"}));

    QTemporaryDir folder;
    Platform::SettingsContainer container(folder.filePath(QStringLiteral("settings.json")));
    Core::Settings::SettingsController settings(container, OcrLanguageHelper::AvailableOcrLanguages());
    settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("ja-JP")));
    OcrEngineService service(settings, [&](const OcrLanguagePtr& language) {
        return std::make_unique<OcrEngine>(language, models.path());
    });
    try {
        Platform::RunSync(service.EnsureEngineAsync());
        ADD_FAILURE() << "Japanese was not told";
    } catch (const OCR::Logic::OcrEngineUnavailable& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("lacks あ い う え お"))) << qPrintable(error.Message());
    }
    Platform::RunSync(service.EnsureEngineAsync());
    const RenderedScreen screen = ScreenRenderer::MixedScreen();
    const OcrResultPtr result = Platform::RunSync(service.RecognizeAsync(screen.Image));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->Paragraphs().empty());
    service.Dispose();
}
