// The whole engine on the real PP-OCRv4 models and screens rendered with Noto CJK and DejaVu fonts.
#include "FakeSessions.h"
#include "ScreenRenderer.h"
#include "support/TestSupport.h"

#include "Glyphrake/CancellationFlag.h"
#include "Glyphrake/Glyphrake.h"
#include "Glyphrake/OrtSessionFactory.h"
#include "Glyphrake/TargetPointHelpers.h"
#include "Glyphrake/UnicodeHelper.h"

#include <QFile>
#include <QTemporaryDir>
#include <opencv2/imgproc.hpp>
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <fstream>
#include <limits>
#include <set>
#include <map>

using namespace Glyphrake;
using namespace GlyphrakeTesting;
using Lexiwand::Tools::RenderedLine;
using Lexiwand::Tools::RenderedScreen;
using Lexiwand::Tools::RenderedWord;
using Lexiwand::Tools::ScreenRenderer;

namespace {

std::string ModelFile(const char* name) {
    return (Lexiwand::Testing::TestDataDir() + QStringLiteral("/ocr/") + QString::fromUtf8(name)).toStdString();
}

// Starts from the defaults and sets just the three files, so each test changes the one option it
// is about.
GlyphrakeOptions RealOptions() {
    GlyphrakeOptions options = GlyphrakeOptions::Default();
    options.DetModelPath = ModelFile("ch_PP-OCRv4_det_infer.onnx");
    options.RecModelPath = ModelFile("ch_PP-OCRv4_rec_infer.onnx");
    options.KeysPath = ModelFile("ppocr_keys_v1.txt");
    return options;
}

// The mean of the corners is also right for a tilted box.
cv::Point2f Centre(const std::array<cv::Point2f, 4>& points) {
    return (points[0] + points[1] + points[2] + points[3]) * 0.25f;
}

// The margin widens the rectangle on all four sides, in pixels; it allows for small shifts between
// rendering and detection.
bool Inside(const QRectF& rect, cv::Point2f p, qreal margin = 0) {
    return rect.adjusted(-margin, -margin, margin, margin).contains(QPointF(p.x, p.y));
}

std::u16string U16(const QString& text) { return text.toStdU16String(); }

cv::Rect BoundsOf(const std::array<cv::Point2f, 4>& points) {
    return cv::boundingRect(std::vector<cv::Point2f>(points.begin(), points.end()));
}

// The line whose box holds the point, else the one whose centre is nearest.
const OcrLine* LineAt(const OcrResult& result, cv::Point point) {
    // Stays null when the result has no lines at all, so callers check for that before using it.
    const OcrLine* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (const OcrLine& line : result.Lines) {
        // The first line that holds the point wins, even if another centre is nearer.
        if (TargetPointHelpers::IsPointInPolygon({line.Points.begin(), line.Points.end()}, point)) return &line;
        const float distance = static_cast<float>(cv::norm(Centre(line.Points) - cv::Point2f(point)));
        if (distance < best) {
            best = distance;
            nearest = &line;
        }
    }
    return nearest;
}

// The rendered line an OCR line was read from, by the centre of its box.
const RenderedLine* Source(const RenderedScreen& screen, const OcrLine& line) {
    // Rendered lines are tried in order with 4 pixels of margin, and the first match is taken.
    // Null means that the line was read where nothing was rendered.
    for (const RenderedLine& rendered : screen.Lines)
        if (Inside(rendered.Box, Centre(line.Points), 4)) return &rendered;
    return nullptr;
}

class EngineTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, because loading the models is slow. All tests of this class
    // share the engine, so none of them may initialise it with other options.
    static void SetUpTestSuite() {
        // Real sessions; the detection model's runs are counted.
        auto factory = std::make_shared<FakeFactory>();
        factory->MakeCpu = [](const std::string& path) {
            std::unique_ptr<IInferenceSession> real = OrtSessionFactory().CreateCpuSession(path);
            // Told apart by the file name, as in ch_PP-OCRv4_det_infer.onnx. Recognition sessions
            // stay unwrapped, so s_detectionRuns moves for detection alone.
            if (path.find("_det_") == std::string::npos) return real;
            return std::unique_ptr<IInferenceSession>(std::make_unique<CountingSession>(std::move(real), s_detectionRuns));
        };
        // The class has the name of its namespace, so the leading colons and both names are needed
        // to pick the class. The engine is deleted in TearDownTestSuite.
        s_engine = new ::Glyphrake::Glyphrake(std::make_shared<ModelLoader>(factory));
        s_engine->Init(RealOptions());
    }
    static void TearDownTestSuite() {
        delete s_engine;
        s_engine = nullptr;
        s_results.clear();
    }

    // Each screen is rendered and recognised once for the whole suite.
    static const std::pair<RenderedScreen, OcrResult>& Recognised(const QString& name,
                                                                  RenderedScreen (*render)()) {
        // The name alone is the key, so a name must stand for the same render function in all
        // tests.
        auto it = s_results.find(name);
        if (it == s_results.end()) {
            RenderedScreen screen = render();
            OcrResult result = s_engine->Detect(screen.Image);
            // A map keeps its elements in place when others are added, so references returned
            // earlier stay valid until the suite ends.
            it = s_results.emplace(name, std::make_pair(std::move(screen), std::move(result))).first;
        }
        return it->second;
    }

    static ::Glyphrake::Glyphrake* s_engine;
    static std::atomic<int> s_detectionRuns;
    static std::map<QString, std::pair<RenderedScreen, OcrResult>> s_results;
};

::Glyphrake::Glyphrake* EngineTest::s_engine = nullptr;
std::atomic<int> EngineTest::s_detectionRuns{0};
std::map<QString, std::pair<RenderedScreen, OcrResult>> EngineTest::s_results;

}  // namespace

TEST_F(EngineTest, RendersALineExactly) {
    const RenderedScreen screen = ScreenRenderer::SingleLine(QStringLiteral("我们需要在二月底之前完成所有的测试工作。"));
    const OcrResult result = s_engine->Detect(screen.Image);
    // Stops the test on a wrong count, since everything below indexes the first line.
    ASSERT_EQ(result.Lines.size(), 1u);
    const OcrLine& line = result.Lines[0];
    EXPECT_EQ(line.Text, U16(screen.Lines[0].Text));
    EXPECT_GE(line.Score, 0.9f);
    EXPECT_GE(line.DetectionScore, 0.8f);
    EXPECT_EQ(line.ParagraphId, 0);
    // Equal counts are needed before the loop pairs box k with glyph k.
    ASSERT_EQ(line.Words.size(), screen.Lines[0].Glyphs.size()) << "Chinese lines get one box per character";
    for (size_t k = 0; k < line.Words.size(); ++k)
        EXPECT_TRUE(Inside(screen.Lines[0].Glyphs[k], Centre(line.Words[k].Points), 2)) << k;
    EXPECT_FALSE(result.IsPointFiltered);
}

TEST_F(EngineTest, FourKanjiGiveFourCharacterBoxes) {
    const RenderedScreen screen = ScreenRenderer::SingleLine(QStringLiteral("学习汉语"), 36);
    const OcrResult result = s_engine->Detect(screen.Image);
    ASSERT_EQ(result.Lines.size(), 1u);
    EXPECT_EQ(result.Lines[0].Text, u"学习汉语");
    ASSERT_EQ(result.Lines[0].Words.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        // Each of these characters is one UTF-16 unit, so indexing the literal gives a whole
        // character.
        EXPECT_EQ(result.Lines[0].Words[k].Text, std::u16string(1, u"学习汉语"[k]));
        EXPECT_TRUE(Inside(screen.Lines[0].Glyphs[k], Centre(result.Lines[0].Words[k].Points), 1)) << k;
    }
}

TEST_F(EngineTest, WordBoxesSitOnTheirWords) {
    // Binds to the cached pair without copying it; tests that ask for the same name share one
    // recognition.
    const auto& [screen, result] = Recognised(QStringLiteral("dark"), ScreenRenderer::DarkBackground);
    ASSERT_EQ(result.Lines.size(), 2u) << "light text on a dark panel";
    for (const OcrLine& line : result.Lines) {
        const RenderedLine* source = Source(screen, line);
        ASSERT_NE(source, nullptr) << UnicodeHelper::ToUtf8(line.Text);
        // A line rendered as one word has no spaces and is split into characters, so one box per
        // glyph is expected. Otherwise there is one box per word.
        EXPECT_EQ(line.Words.size(), source->Words.size() == 1 ? source->Glyphs.size() : source->Words.size());
        for (const OcrWord& word : line.Words) {
            const cv::Point2f centre = Centre(word.Points);
            // Tells whether the box's centre lies on some glyph of the line. A box over a gap
            // between words fails even if its text is right.
            bool onInk = false;
            for (const QRectF& glyph : source->Glyphs) onInk = onInk || Inside(glyph, centre, 1);
            // Boxes are matched to rendered words by text. A word that occurred twice in a line
            // would have to lie in both places, so the words of a line on this screen need to
            // differ.
            for (const auto& rendered : source->Words)
                if (U16(rendered.Text) == word.Text) {
                    EXPECT_TRUE(Inside(rendered.Box, centre)) << UnicodeHelper::ToUtf8(word.Text);
                }
            EXPECT_TRUE(onInk) << UnicodeHelper::ToUtf8(word.Text);
        }
    }
}

TEST_F(EngineTest, ParagraphsMatchTheLayout) {
    struct Case {
        QString name;
        RenderedScreen (*render)();
        // Paragraphs that are not listed are checked for their grouping only, so an empty map
        // leaves the alignment open.
        std::map<int, ParagraphAlignment> alignments;  // by rendered paragraph
    } cases[] = {
        {QStringLiteral("prose"), ScreenRenderer::Prose, {{0, ParagraphAlignment::Left}}},
        {QStringLiteral("bullets"), ScreenRenderer::BulletedList, {}},
        {QStringLiteral("bubbles"), ScreenRenderer::SpeechBubbles, {}},
        {QStringLiteral("labels"), ScreenRenderer::LabelRows, {}},
        {QStringLiteral("caption"), ScreenRenderer::CentredCaption, {{0, ParagraphAlignment::Centre}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto& [screen, result] = Recognised(c.name, c.render);
        ASSERT_EQ(result.Lines.size(), screen.Lines.size());
        std::vector<const RenderedLine*> sources;
        for (const OcrLine& line : result.Lines) {
            sources.push_back(Source(screen, line));
            ASSERT_NE(sources.back(), nullptr) << UnicodeHelper::ToUtf8(line.Text);
        }
        // The engine's paragraph numbers need not equal the rendered ones. What must agree, for
        // each pair of lines, is whether the two belong together: ids 3 and 3 match rendered
        // paragraphs 1 and 1.
        for (size_t i = 0; i < sources.size(); ++i) {
            for (size_t j = i + 1; j < sources.size(); ++j) {
                EXPECT_EQ(result.Lines[i].ParagraphId == result.Lines[j].ParagraphId,
                          sources[i]->Paragraph == sources[j]->Paragraph)
                    << UnicodeHelper::ToUtf8(result.Lines[i].Text) << " / " << UnicodeHelper::ToUtf8(result.Lines[j].Text);
            }
            const auto alignment = c.alignments.find(sources[i]->Paragraph);
            if (alignment != c.alignments.end()) {
                EXPECT_EQ(result.Lines[i].Alignment, alignment->second);
            }
        }
    }
}

TEST_F(EngineTest, VerticalColumnsMapBackOntoTheColumn) {
    const auto& [screen, result] = Recognised(QStringLiteral("vertical"), ScreenRenderer::VerticalColumns);
    const RenderedLine& column = screen.Lines[0];
    const OcrLine* line = nullptr;
    // Chosen by its exact text, so finding the line already shows that it was read in the right
    // order.
    for (const OcrLine& l : result.Lines)
        if (l.Text == U16(column.Text)) line = &l;
    ASSERT_NE(line, nullptr) << "the right-hand column is read top to bottom";
    ASSERT_EQ(line->Words.size(), column.Glyphs.size());
    // Boxes have to come back in screen coordinates: the centre of box k lies on glyph k, counted
    // down the column.
    for (size_t k = 0; k < line->Words.size(); ++k)
        EXPECT_TRUE(Inside(column.Glyphs[k], Centre(line->Words[k].Points), 2)) << k;
}

TEST_F(EngineTest, TargetPointKeepsItsClusterAndAllAreas) {
    const auto& [screen, full] = Recognised(QStringLiteral("prose"), ScreenRenderer::Prose);
    const RenderedLine& target = screen.Lines[4];  // second line of the second paragraph
    const cv::Point point(static_cast<int>(target.Box.center().x()), static_cast<int>(target.Box.center().y()));
    const OcrResult around = s_engine->Detect(screen.Image, point);
    EXPECT_TRUE(around.IsPointFiltered);
    // The point limits what is recognised, not what is detected, so the areas equal those of a
    // call without a point.
    EXPECT_EQ(around.DetectedAreas, full.DetectedAreas) << "every area of the screen is returned";
    ASSERT_EQ(around.Lines.size(), 2u) << "only the second paragraph is read";
    for (const OcrLine& line : around.Lines) EXPECT_EQ(Source(screen, line)->Paragraph, 1);

    EXPECT_EQ(around.DetectedRegion, cv::Rect(0, 0, screen.Image.cols, screen.Image.rows));
    // Taken right before the call, so that the comparison covers that one call.
    const int runs = s_detectionRuns;
    const OcrResult again = s_engine->Detect(screen.Image, point, &around.DetectedAreas);
    EXPECT_EQ(s_detectionRuns, runs) << "given areas skip detection";
    // An empty region says that no detection was made. The caller already knows which part of the
    // screen its areas cover.
    EXPECT_TRUE(again.DetectedRegion.empty()) << "the areas' region is the caller's to keep";
    ASSERT_EQ(again.Lines.size(), around.Lines.size());
    for (size_t i = 0; i < again.Lines.size(); ++i) {
        EXPECT_EQ(again.Lines[i].Text, around.Lines[i].Text);
        EXPECT_EQ(again.Lines[i].Points, around.Lines[i].Points);
    }
    // There is no area to build a cluster from, so the filter is dropped and the flag says so.
    const OcrResult nowhere = s_engine->Detect(screen.Image, cv::Point(5, 5), &around.DetectedAreas);
    EXPECT_FALSE(nowhere.IsPointFiltered);
    EXPECT_EQ(nowhere.Lines.size(), full.Lines.size()) << "a point outside every area reads everything";
    // An empty list is not the same as no list: it says that the screen has no text, so nothing is
    // read. A null pointer makes the engine detect.
    const std::vector<DetectedArea> none;
    const OcrResult empty = s_engine->Detect(screen.Image, point, &none);
    EXPECT_TRUE(empty.Lines.empty());
    EXPECT_TRUE(empty.DetectedAreas.empty());
}

TEST_F(EngineTest, PointWindowReadsTheSameLineAsTheWholeScreen) {
    // The detection model pools over its whole input (squeeze-and-excitation), so a window's text
    // regions come out a pixel or two thicker or thinner than the whole screen's, and the recogniser
    // reads a few of these crops differently (a space, a last character). These lines may differ.
    const std::set<std::pair<QString, int>> knownDifferences{
        {QStringLiteral("bullets"), 0}, {QStringLiteral("labels"), 1}, {QStringLiteral("heading"), 0},
        {QStringLiteral("heading"), 1}, {QStringLiteral("mixed"), 2},  {QStringLiteral("mixed"), 4},
        {QStringLiteral("mixed"), 8},   {QStringLiteral("mixed"), 14}, {QStringLiteral("mixed"), 16}};
    for (const RenderedScreen& screen : ScreenRenderer::All()) {
        // One detection per screen. Its areas are passed to the whole-screen calls below, so they
        // recognise without detecting again.
        const std::vector<DetectedArea> everything = s_engine->Detect(screen.Image).DetectedAreas;
        for (size_t i = 0; i < screen.Lines.size(); ++i) {
            const RenderedLine& rendered = screen.Lines[i];
            // The middle glyph, index 2 of 5 for example, so the point lies on a character and not
            // on a space.
            const QPointF glyph = rendered.Glyphs[rendered.Glyphs.size() / 2].center();
            const cv::Point point(static_cast<int>(glyph.x()), static_cast<int>(glyph.y()));
            SCOPED_TRACE(testing::Message() << screen.Name.toStdString() << " line " << i << " at " << point.x << ","
                                            << point.y);
            const int runs = s_detectionRuns;
            const OcrResult around = s_engine->DetectAroundPoint(screen.Image, point);
            // At least one run, since a call may need more than one window.
            EXPECT_GE(s_detectionRuns - runs, 1);
            EXPECT_TRUE(around.IsPointFiltered);
            EXPECT_TRUE(around.DetectedRegion.contains(point));
            const OcrResult full = s_engine->Detect(screen.Image, point, &everything);
            // The result may hold every line of the cluster around the point, so the one under the
            // point is looked up in both results.
            const OcrLine* a = LineAt(around, point);
            const OcrLine* f = LineAt(full, point);
            ASSERT_NE(f, nullptr);
            ASSERT_NE(a, nullptr);
            const cv::Rect boxA = BoundsOf(a->Points), boxF = BoundsOf(f->Points);
            // Shared area against covered area. Two boxes of 200 by 30 that are 5 pixels apart in
            // height share 5000 of 7000, or 0.71, and pass; neighbouring lines share next to
            // nothing.
            EXPECT_GE((boxA & boxF).area(), 0.6 * (boxA | boxF).area()) << "the same visual line";
            if (!knownDifferences.count({screen.Name, static_cast<int>(i)})) {
                EXPECT_EQ(UnicodeHelper::ToUtf8(a->Text), UnicodeHelper::ToUtf8(f->Text));
            }

            // The window's areas serve later points inside it, without detecting again.
            const int before = s_detectionRuns;
            // Gives the window's own areas back to the engine with the same point, as a caller
            // would that keeps them for the next point.
            const OcrResult reused = s_engine->Detect(screen.Image, point, &around.DetectedAreas);
            EXPECT_EQ(s_detectionRuns, before);
            const OcrLine* r = LineAt(reused, point);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->Text, a->Text);
        }
    }
}

TEST_F(EngineTest, PointOnNothingDetectsTheWholeScreen) {
    const auto& [screen, full] = Recognised(QStringLiteral("prose"), ScreenRenderer::Prose);
    // No text lies near this point, so a window around it cannot answer. The result must equal a
    // plain detection of the screen, region included.
    const OcrResult around = s_engine->DetectAroundPoint(screen.Image, cv::Point(5, 5));
    EXPECT_FALSE(around.IsPointFiltered);
    EXPECT_EQ(around.DetectedRegion, cv::Rect(0, 0, screen.Image.cols, screen.Image.rows));
    EXPECT_EQ(around.DetectedAreas, full.DetectedAreas);
    EXPECT_EQ(around.Lines.size(), full.Lines.size()) << "a point outside every area reads everything";
}

TEST_F(EngineTest, LatinWordsComeOutWithTheirSpaces) {
    // The recogniser drops many spaces in 12-44 px Latin text; the ink between the letters puts
    // them back. Each line must come out word for word, every box on its word.
    const char* river = "The river was wide and slow in the summer";
    const char* visible = "This is the total number of visible words on the page";
    const char* feedback = "Please send your feedback to the design team by Friday";
    const char* children = "children spent whole afternoons on its banks building";
    const char* living = "This is the total number of visible (i.e., living) cells in a sample";
    const char* market = "It was a cold day, and I went to the market at noon with a friend of mine";
    const char* numbers = "Results for 2023 show 18 percent more users than in 2021";
    QString quickFox;
    const QStringList fox = QStringLiteral("the quick brown fox jumps over lazy dogs while seven small birds sing").split(u' ');
    // Repeats the 13 words up to a total of 72, which is 5 rounds and 7 words, and puts no space
    // after the last one. This makes a line far longer than the others.
    for (int i = 0; i < 72; ++i) quickFox += fox[i % fox.size()] + (i < 71 ? QStringLiteral(" ") : QString());
    const QString dejaVu = QStringLiteral("DejaVu Sans"), dejaVuSerif = QStringLiteral("DejaVu Serif");
    const QString notoSans = QStringLiteral("Noto Sans CJK SC"), notoSerif = QStringLiteral("Noto Serif CJK SC");
    struct Case {
        QString font;
        int pixels;
        bool dark;
        QString text;
    } cases[] = {
        {dejaVu, 12, false, river},        {dejaVu, 14, false, feedback},     {dejaVu, 20, false, river},
        {dejaVu, 20, true, living},        {dejaVu, 28, false, visible},      {dejaVu, 36, true, feedback},
        {dejaVu, 44, true, river},         {dejaVu, 14, true, market},        {dejaVu, 20, false, numbers},
        {dejaVuSerif, 12, true, feedback}, {dejaVuSerif, 20, false, market},  {dejaVuSerif, 24, false, living},
        {dejaVuSerif, 44, true, river},    {notoSans, 12, false, river},      {notoSans, 14, false, river},
        {notoSans, 20, false, feedback},   {notoSans, 24, false, children},   {notoSans, 28, false, river},
        {notoSans, 28, false, market},     {notoSans, 36, false, river},      {notoSans, 44, true, river},
        {notoSerif, 14, true, children},   {notoSerif, 14, false, market},    {notoSerif, 20, true, living},
        {notoSerif, 28, false, numbers},   {notoSerif, 44, true, river},      {dejaVu, 22, false, quickFox},
        {notoSerif, 22, false, quickFox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.font.toStdString() << " " << c.pixels << " px" << (c.dark ? " dark" : "")
                                        << ": " << c.text.left(40).toStdString());
        const RenderedScreen screen = ScreenRenderer::TextLine(c.text, c.font, c.pixels, c.dark);
        const OcrResult result = s_engine->Detect(screen.Image);
        // A line that is split in two by a wide gap between words would already fail here.
        ASSERT_EQ(result.Lines.size(), 1u);
        const std::vector<RenderedWord>& expected = screen.Lines[0].Words;
        const std::vector<OcrWord>& words = result.Lines[0].Words;
        // The bar after each word shows where the breaks are: "a|cold|" differs from "acold|",
        // although the letters are the same.
        std::string read, wanted;
        for (const OcrWord& word : words) read += UnicodeHelper::ToUtf8(word.Text) + "|";
        for (const RenderedWord& word : expected) wanted += word.Text.toStdString() + "|";
        // Also guarantees that both lists are equally long, so expected[k] exists in the loop
        // below.
        ASSERT_EQ(read, wanted);
        for (size_t k = 0; k < words.size(); ++k) {
            const cv::Rect box = BoundsOf(words[k].Points);
            const QRectF& truth = expected[k].Box;
            // The horizontal stretch that both boxes share; it is negative when they lie apart.
            const double overlap = std::min<double>(box.br().x, truth.right()) - std::max<double>(box.x, truth.left());
            // Sixty percent of the word, less a tenth of the font size. At 20 pixels a word 100
            // wide needs 58, while a narrow letter 6 wide needs 1.6, since one pixel counts for
            // much more there.
            EXPECT_GE(overlap, 0.6 * truth.width() - 0.1 * c.pixels) << expected[k].Text.toStdString();
            // Takes the height from the rendered word, so just the horizontal centre of the box is
            // tested.
            EXPECT_TRUE(truth.contains(QPointF(box.x + box.width / 2.0, truth.center().y())))
                << expected[k].Text.toStdString();
            // The box may reach into the next word by at most 0.15 of the font size, which is 3
            // pixels at 20.
            if (k + 1 < words.size()) {
                EXPECT_LE(box.br().x, expected[k + 1].Box.left() + 0.15 * c.pixels) << expected[k].Text.toStdString();
            }
        }
    }
}

// A screen capture (BGRA) is read as it is: the same lines, scores and boxes as its BGR copy,
// the white padding around it included, and the capture is left as it was.
TEST_F(EngineTest, ReadsABgraCaptureAsItsBgrCopy) {
    const RenderedScreen screen = ScreenRenderer::Prose();
    cv::Mat bgr, bgra;
    // White becomes 255, 204 and about 128 in blue, green and red, so the background no longer
    // equals white padding and a swapped channel order changes the input.
    cv::multiply(screen.Image, cv::Scalar(1.0, 0.8, 0.5), bgr);  // channels that differ: their order counts
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    // Assigning a cv::Mat shares its pixels, so a real copy is needed to notice writes into the
    // capture.
    const cv::Mat untouched = bgra.clone();
    const QPointF glyph = screen.Lines[1].Glyphs[2].center();
    const cv::Point point(static_cast<int>(glyph.x()), static_cast<int>(glyph.y()));
    // Both entry points are compared, since each takes its own way to the pixels that are given to
    // the model.
    for (const bool around : {false, true}) {
        const OcrResult a = around ? s_engine->DetectAroundPoint(bgra, point) : s_engine->Detect(bgra);
        const OcrResult b = around ? s_engine->DetectAroundPoint(bgr, point) : s_engine->Detect(bgr);
        ASSERT_FALSE(b.Lines.empty());
        ASSERT_EQ(a.Lines.size(), b.Lines.size()) << around;
        for (size_t i = 0; i < a.Lines.size(); ++i) {
            EXPECT_EQ(a.Lines[i].Text, b.Lines[i].Text) << around << " line " << i;
            // Compared for exact equality: both formats must give the models the very same input,
            // so not even rounding may differ.
            EXPECT_EQ(a.Lines[i].Score, b.Lines[i].Score) << around << " line " << i;
            EXPECT_EQ(a.Lines[i].Points, b.Lines[i].Points) << around << " line " << i;
        }
        EXPECT_EQ(a.DetectedRegion, b.DetectedRegion) << around;
    }
    // The largest difference in any channel of any pixel; zero means that no value was changed,
    // the fourth channel included.
    EXPECT_EQ(cv::norm(bgra, untouched, cv::NORM_INF), 0.0);
}

TEST_F(EngineTest, BlankScreenAndWordBoxesOff) {
    const cv::Mat blank(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    // A screen without text is a normal case with an empty result. Unusable images are errors, as
    // the three calls below show.
    const OcrResult nothing = s_engine->Detect(blank);
    EXPECT_TRUE(nothing.Lines.empty());
    EXPECT_TRUE(nothing.DetectedAreas.empty());
    EXPECT_THROW(s_engine->Detect(cv::Mat()), GlyphrakeError);
    // One channel is refused here and 16-bit values in the next line, so the number of channels
    // and the depth are both checked.
    EXPECT_THROW(s_engine->Detect(cv::Mat(30, 30, CV_8UC1)), GlyphrakeError) << "grey images are not screens";
    EXPECT_THROW(s_engine->Detect(cv::Mat(30, 30, CV_16UC3)), GlyphrakeError);

    ::Glyphrake::Glyphrake plain;
    // Uses an engine of its own, because Init with this option would change the shared one for the
    // other tests.
    GlyphrakeOptions options = RealOptions();
    options.WordBoxes = false;
    plain.Init(options);
    const OcrResult result = plain.Detect(ScreenRenderer::SingleLine(QStringLiteral("学习汉语"), 36).Image);
    ASSERT_EQ(result.Lines.size(), 1u);
    // The line is still read; it just has no word boxes.
    EXPECT_TRUE(result.Lines[0].Words.empty());
}

TEST(EngineInit, MissingOrMismatchedFiles) {
    ::Glyphrake::Glyphrake engine;
    GlyphrakeOptions options = RealOptions();
    options.DetModelPath = "/nonexistent/det.onnx";
    try {
        engine.Init(options);
        FAIL() << "expected a missing file";
    } catch (const FileNotFoundError& e) {
        // The exception carries the path by itself, so a caller can name the missing file without
        // taking the message apart.
        EXPECT_EQ(e.Path(), "/nonexistent/det.onnx");
    }
    // Starts again from good options, so that a single file is wrong in each step.
    options = RealOptions();
    // The separate model for the CPU is checked during Init too, although the main detection model
    // is present.
    options.DetModelPathOnCPU = "/nonexistent/det_cpu.onnx";
    EXPECT_THROW(engine.Init(options), FileNotFoundError);

    QTemporaryDir dir;
    const std::string keys = dir.filePath(QStringLiteral("keys.txt")).toStdString();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Init reads it. Three keys cannot match what the recognition model puts out.
    std::ofstream(keys) << "a\nb\nc\n";
    options = RealOptions();
    options.KeysPath = keys;
    try {
        engine.Init(options);
        FAIL() << "expected a mismatch";
    } catch (const ModelError& e) {
        // Both names are needed, as either file may be the wrong one of the pair.
        EXPECT_NE(std::string(e.what()).find(keys), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("ch_PP-OCRv4_rec_infer.onnx"), std::string::npos) << e.what();
    }
}

TEST(EngineRuns, CancellationStopsARunningModel) {
    // The detector's session cancels as its run starts; the real runtime must then stop the run.
    struct CancelOnRun final : IInferenceSession {
        // The session owns the real one and borrows the flag and the result variable. Both are
        // declared before the engine in this test and so outlive it.
        std::unique_ptr<IInferenceSession> Inner;
        CancellationFlag* Flag;
        bool* InnerFailed;
        std::vector<std::string> InputNames() const override { return Inner->InputNames(); }
        std::vector<std::string> OutputNames() const override { return Inner->OutputNames(); }
        std::vector<int64_t> OutputShape(size_t i) const override { return Inner->OutputShape(i); }
        std::vector<Ort::Value> Run(const Ort::RunOptions& o, const std::string& n, Ort::Value& in,
                                    const std::vector<std::string>& out) override {
            // Cancels before the real run begins, so the engine's own check before the run has
            // already passed. The run can then be stopped only through the runtime.
            Flag->Cancel();
            try {
                return Inner->Run(o, n, in, out);
            } catch (const ModelError&) {
                *InnerFailed = true;
                throw;
            }
        }
    };
    CancellationFlag flag;
    bool innerFailed = false;
    auto factory = std::make_shared<FakeFactory>();
    OrtSessionFactory real;
    // Wraps every session that the engine creates, whatever the model. Cancellation comes with the
    // first one that runs, which is the detector's.
    factory->MakeCpu = [&](const std::string& path) -> std::unique_ptr<IInferenceSession> {
        auto session = std::make_unique<CancelOnRun>();
        session->Inner = real.CreateCpuSession(path);
        session->Flag = &flag;
        session->InnerFailed = &innerFailed;
        return session;
    };
    ::Glyphrake::Glyphrake engine(std::make_shared<ModelLoader>(factory));
    engine.Init(RealOptions());
    const RenderedScreen screen = ScreenRenderer::SingleLine(QStringLiteral("学习汉语"), 36);
    // The inner session fails with a ModelError, but the caller must see a cancellation and not a
    // broken model.
    EXPECT_THROW(engine.Detect(screen.Image, std::nullopt, nullptr, flag), OperationCanceledError);
    EXPECT_TRUE(innerFailed) << "the runtime was told to terminate the run";

    CancellationFlag before;
    before.Cancel();
    // The first part has set it to true, so it must be cleared or the last check would see the old
    // value.
    innerFailed = false;
    EXPECT_THROW(engine.Detect(screen.Image, std::nullopt, nullptr, before), OperationCanceledError);
    EXPECT_FALSE(innerFailed) << "nothing ran";
}

TEST(EngineRuns, DetectorLeavesAFailingGpuForTheCpu) {
    auto factory = std::make_shared<FakeFactory>();
    auto sink = std::make_shared<RecordingSink>();
    OrtSessionFactory real;
    // One adapter in the list gives the loader a GPU to choose. The sessions behind it are CPU
    // sessions, so the test needs no graphics hardware.
    factory->Adapters = {Gpu(0, 8, true)};
    factory->MakeCpu = [&](const std::string& path) { return real.CreateCpuSession(path); };
    // "GPU" sessions that fail every detection run; recognition runs succeed.
    factory->MakeGpu = [&](const std::string& path) -> std::unique_ptr<IInferenceSession> {
        // A thousand failures are far more than the runs made here, so the detector never
        // recovers. With 0 the recognition session works from its first run.
        const bool detector = path.find("_det_") != std::string::npos;
        return std::make_unique<FailingSession>(real.CreateCpuSession(path), detector ? 1000 : 0);
    };
    ::Glyphrake::Glyphrake engine(std::make_shared<ModelLoader>(factory, sink));
    GlyphrakeOptions options = RealOptions();
    options.PreprocessSrcResize = 200;  // would shrink the test line; the CPU size keeps it whole
    engine.Init(options);
    // Checked before the first detection: creating the session succeeds, and the failure shows
    // only when it runs.
    EXPECT_TRUE(engine.IsDetectorOnGpu());
    const RenderedScreen screen = ScreenRenderer::SingleLine(QStringLiteral("学习汉语"), 36);
    const OcrResult result = engine.Detect(screen.Image);
    // The call that met the failure still returns the text, so the detection was repeated on the
    // CPU within the same call.
    ASSERT_EQ(result.Lines.size(), 1u);
    EXPECT_EQ(result.Lines[0].Text, u"学习汉语");
    EXPECT_FALSE(engine.IsDetectorOnGpu());
    // The recognition session did not fail and reports nothing, so this is the detector's fallback
    // alone.
    ASSERT_EQ(sink->Events.size(), 1u);
    EXPECT_EQ(sink->Events[0], "Ocr.GpuFallback.Detection: device removed");
    // The factory records the calls made to it. An unchanged count shows that no session is
    // created again for the second screen.
    const size_t calls = factory->Calls.size();
    engine.Detect(screen.Image);
    EXPECT_EQ(factory->Calls.size(), calls) << "later calls stay on the CPU";
}

// Four threads per run are best on eight cores; a process allowed fewer cores runs as many threads
// as it has (more of them spin against each other).
// A run takes every core of a small machine, and leaves two for the UI thread and the X server
// on a larger one, with six threads at most.
TEST(OrtSessions, RunNoMoreThreadsThanTheProcessMayUse) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // The allowed processors need not start at 0 or be consecutive, so their numbers are collected
    // instead of assuming a range.
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    // Up to four cores all are used. Above that it is cores minus two, but at least 4 and at most
    // 6: 5 cores give 4, 7 give 5, and 12 give 6.
    const std::map<int, int> expected{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 4}, {7, 5}, {8, 6}, {12, 6}};
    for (const auto& [cores, threads] : expected) {
        // The map is in ascending order, so the first entry that is too large ends the test. A
        // smaller machine checks fewer rows.
        if (cores > static_cast<int>(cpus.size())) break;
        // Affinity set for process id 0 applies to the calling thread, so the limit ends with this
        // thread and the test's own thread keeps its cores. The initialisers are there because
        // C++17 lambdas cannot capture structured bindings by name.
        std::thread narrowed([&, cores = cores, threads = threads] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (int i = 0; i < cores; ++i) CPU_SET(cpus[i], &some);
            ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
            EXPECT_EQ(OrtSessionFactory::DefaultIntraOpThreads(), threads) << cores << " cores";
        });
        // Waits before the next round, since the thread uses variables of this loop by reference.
        narrowed.join();
    }
}

// Setup rewrites the published models into fewer, larger steps (folded affines, hard swish as
// HardSigmoid * x). The rewrite is exact algebra: the engine must read every screen as the
// published models read it, with scores and boxes equal up to float rounding.
TEST(FoldedModels, ReadEveryScreenAsThePublishedModelsDo) {
    const QString published = Lexiwand::Testing::TestDataDir() + QStringLiteral("/ocr/published");
    if (!QFile::exists(published + QStringLiteral("/ch_PP-OCRv4_rec_infer.onnx")))
        GTEST_SKIP() << "setup keeps the published models in " << published.toStdString();
    // Keeps the same keys and settings and changes the two model paths, so any difference comes
    // from the models.
    GlyphrakeOptions original = RealOptions();
    original.DetModelPath = (published + QStringLiteral("/ch_PP-OCRv4_det_infer.onnx")).toStdString();
    original.RecModelPath = (published + QStringLiteral("/ch_PP-OCRv4_rec_infer.onnx")).toStdString();
    ::Glyphrake::Glyphrake folded, reference;
    folded.Init(RealOptions());
    reference.Init(original);
    for (const RenderedScreen& screen : ScreenRenderer::All()) {
        const OcrResult a = folded.Detect(screen.Image);
        const OcrResult b = reference.Detect(screen.Image);
        ASSERT_EQ(a.Lines.size(), b.Lines.size());
        // Two empty results would agree without having compared anything.
        ASSERT_FALSE(a.Lines.empty());
        for (size_t i = 0; i < a.Lines.size(); ++i) {
            EXPECT_EQ(a.Lines[i].Text, b.Lines[i].Text) << i;
            EXPECT_NEAR(a.Lines[i].Score, b.Lines[i].Score, 1e-3) << i;
            EXPECT_NEAR(a.Lines[i].DetectionScore, b.Lines[i].DetectionScore, 1e-3) << i;
            // Corners are compared one by one, so their order must agree as well, and each may be
            // off by one pixel at most.
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(cv::norm(a.Lines[i].Points[k] - b.Lines[i].Points[k]), 1.0) << i << " corner " << k;
        }
    }
}
