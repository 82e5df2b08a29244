// The engine's lines become the program's result: paragraphs by id in first-seen order, lines in
// reading order, noise dropped, indices kept from the engine's list.
#include "FakeAnalyzer.h"

#include "OCR/Logic/OcrEngine.h"

#include <gtest/gtest.h>

using namespace Lexiwand;
using OCR::Logic::OcrEngine;

namespace {

// Corners run from the top left to the top right, bottom right and bottom left, with y growing
// downwards.
std::array<cv::Point2f, 4> Quad(float x, float y, float w, float h) {
    return {cv::Point2f(x, y), cv::Point2f(x + w, y), cv::Point2f(x + w, y + h), cv::Point2f(x, y + h)};
}

// Words start every 60 units and are 50 wide, which leaves gaps of 10. The line's own quad spans
// 60 per word, so it ends 10 past the last word, and it has no width when the list is empty.
Glyphrake::OcrLine EngineLine(const QStringList& words, float y, int paragraph) {
    Glyphrake::OcrLine line;
    line.Points = Quad(0, y, 60.0f * words.size(), 20);
    line.ParagraphId = paragraph;
    line.Alignment = Glyphrake::ParagraphAlignment::Centre;
    for (int i = 0; i < words.size(); ++i) {
        Glyphrake::OcrWord word;
        word.Text = words[i].toStdU16String();
        word.Points = Quad(60.0f * i, y, 50, 20);
        line.Words.push_back(word);
    }
    return line;
}

}  // namespace

TEST(OcrConvert, ParagraphsLinesAndIndices) {
    EXPECT_EQ(OcrEngine::Convert(nullptr), nullptr);

    Glyphrake::OcrResult empty;
    empty.IsPointFiltered = true;
    const auto none = OcrEngine::Convert(&empty);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->Paragraphs().empty());
    EXPECT_FALSE(none->DetectedAreas()) << "no lines: no area list";
    EXPECT_TRUE(none->IsPointFiltered());

    Glyphrake::OcrResult found;
    // Positions in this list are the line indices checked below. Paragraph 7 appears first, at
    // position 0, so it precedes 3; its upper row (y = 10) comes only at position 3, after the
    // lower one (y = 40) at position 0. Position 2 has no words, and 4 and 5 are the noise.
    found.Lines = {EngineLine({"second", "row"}, 40, 7), EngineLine({"other"}, 200, 3), EngineLine({}, 300, 3),
                   EngineLine({"first", "row"}, 10, 7), EngineLine({"-", "42"}, 400, 9), EngineLine({"", "x"}, 500, 11)};
    found.DetectedAreas = {{Quad(1, 2, 3, 4), 0.9f}};
    const auto result = OcrEngine::Convert(&found);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->Paragraphs().size(), 2u) << "noise (\"- 42\", a lone \"x\") is dropped";
    const auto& seven = result->Paragraphs()[0];
    EXPECT_EQ(seven.ParagraphId(), 7);
    EXPECT_EQ(seven.Alignment(), Glyphrake::ParagraphAlignment::Centre);
    EXPECT_EQ(seven.Text(), QStringLiteral("first row second row")) << "reading order";
    // The upper row is now first in its paragraph but keeps 3, its position in found.Lines, and
    // its words carry the same number.
    EXPECT_EQ(seven.Lines()[0].LineIndex(), 3);
    EXPECT_EQ(seven.Lines()[0].Words()[1].LineIndex(), 3);
    EXPECT_EQ(seven.Lines()[0].Words()[1].WordIndex(), 1);
    EXPECT_EQ(result->Paragraphs()[1].ParagraphId(), 3);
    EXPECT_EQ(result->Paragraphs()[1].Lines().size(), 1u) << "a line without words is skipped";
    // Index 2 belonged to the line without words; the later lines were not renumbered to fill the
    // hole.
    EXPECT_EQ(result->GetLineByIndex(2), nullptr);
    ASSERT_TRUE(result->DetectedAreas());
    EXPECT_EQ(result->DetectedAreas()->at(0).Score, 0.9f);
    // The word covers x from 0 to 50 and y from 10 to 30, and the bounding rectangle counts both
    // end pixels: 51 by 21.
    EXPECT_EQ(seven.Lines()[0].Words()[0].BoundingRect(), cv::Rect(0, 10, 51, 21));
}

TEST(OcrConvert, BuildWordsJoinsWrapsAndResegmentsWithAnAnalyzer) {
    Glyphrake::OcrResult found;
    // The hyphen at the end of the first row marks a wrapped word, so "exam-" and "ple" become
    // "example" even without an analyzer.
    found.Lines = {EngineLine({"an", "exam-"}, 10, 1), EngineLine({"ple", "here"}, 35, 1)};
    const auto converted = OcrEngine::Convert(&found);
    const auto joined = OcrEngine::BuildWords(converted, nullptr);
    EXPECT_EQ(joined->Paragraphs()[0].Text(), QStringLiteral("an example here"));

    Glyphrake::OcrResult chinese;
    // The engine gives one box per character. The analyzer finds the surface at 0 to 2, a span
    // over both boxes, so they become a single word.
    chinese.Lines = {EngineLine({"学", "生"}, 10, 1)};
    Testing::Ocr::FakeAnalyzer analyzer(QStringList{"学生"});
    const auto words = OcrEngine::BuildWords(OcrEngine::Convert(&chinese), &analyzer);
    ASSERT_EQ(words->Paragraphs()[0].Lines()[0].Words().size(), 1u);
    EXPECT_EQ(words->Paragraphs()[0].Lines()[0].Words()[0].Text(), QStringLiteral("学生"));

    const auto plain = OcrEngine::Convert(&chinese);
    // Built without arguments, the analyzer returns nullopt. The check below compares pointers, so
    // BuildWords has to hand back the very object it was given and not an equal copy.
    Testing::Ocr::FakeAnalyzer failing;
    EXPECT_EQ(OcrEngine::BuildWords(plain, &failing), plain) << "nothing changed: the same result";
}
