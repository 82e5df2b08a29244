// Word and character boxes: placement by time step, ink profiles, word splits, edge refinement and
// the mapping back into image pixels.
#include "Glyphrake/BoxCalculatorHelper.h"
#include "Glyphrake/InkBoundaryRefiner.h"
#include "Glyphrake/InkProfile.h"
#include "Glyphrake/WordSpaceSplitter.h"

#include <gtest/gtest.h>
#include <optional>
#include <opencv2/imgproc.hpp>

using namespace Glyphrake;
using Box = BoxCalculatorHelper::Box;

namespace {

struct Word {
    std::u16string Chars;
    std::vector<int32_t> Columns;
    WordType Type;
};

WordInfo Info(const std::vector<Word>& words, float contentColumns) {
    WordInfo info;
    for (const Word& w : words) {
        std::vector<std::u16string> chars;
        for (char16_t c : w.Chars) chars.emplace_back(1, c);
        info.WordChars.push_back(chars);
        info.WordColumns.push_back(w.Columns);
        info.WordTypes.push_back(w.Type);
    }
    info.ContentColumns = contentColumns;
    info.CharScores.assign(8, 0.9f);
    return info;
}

Box Rect(float left, float top, float right, float bottom) {
    return {cv::Point2f(left, top), cv::Point2f(right, top), cv::Point2f(right, bottom), cv::Point2f(left, bottom)};
}

const Box kCrop = Rect(0, 0, 100, 20);

// A profile with ink in the given [start, end) column ranges.
InkProfile Profile(int width, int height, const std::vector<std::pair<int, int>>& ink) {
    std::vector<uint8_t> counts(width, 0);
    for (auto [start, end] : ink)
        for (int x = start; x < end; ++x) counts[x] = 5;
    return InkProfile(counts, height);
}

}  // namespace

TEST(WordBoxes, EastAsianLinesGetCharacterBoxes) {
    // Four kanji at steps 2, 6, 10, 14 of 20 over 100 pixels: 5 pixels a step.
    const auto kanji = BoxCalculatorHelper::CalOcrWordBox(u"日本語版", kCrop,
                                                          Info({{u"日本語版", {2, 6, 10, 14}, WordType::EastAsian}}, 20),
                                                          false, nullptr);
    ASSERT_EQ(kanji.Boxes.size(), 4u) << "one box per kanji even without character boxes asked for";
    EXPECT_EQ(kanji.Texts, (std::vector<std::u16string>{u"日", u"本", u"語", u"版"}));
    for (size_t k = 0; k < 4; ++k) {
        const float centre = (kanji.Boxes[k][0].x + kanji.Boxes[k][1].x) / 2;
        EXPECT_NEAR(centre, (2 + 4 * k + 0.5f) * 5, 1.0f);
        EXPECT_EQ(kanji.Boxes[k][0].y, 0);
        EXPECT_EQ(kanji.Boxes[k][2].y, 20);
    }
    // One East Asian word makes the whole line character boxes, Latin letters included.
    const auto mixed = BoxCalculatorHelper::CalOcrWordBox(
        u"日本abc", kCrop, Info({{u"日本", {1, 4}, WordType::EastAsian}, {u"abc", {8, 10, 12}, WordType::EnNum}}, 20),
        false, nullptr);
    EXPECT_EQ(mixed.Boxes.size(), 5u);
}

TEST(WordBoxes, LatinWordsOrCharacters) {
    const WordInfo info = Info({{u"ab", {2, 4}, WordType::EnNum}, {u"cd", {10, 12}, WordType::EnNum}}, 20);
    const auto words = BoxCalculatorHelper::CalOcrWordBox(u"ab cd", kCrop, info, false, nullptr);
    ASSERT_EQ(words.Boxes.size(), 2u);
    EXPECT_EQ(words.Texts, (std::vector<std::u16string>{u"ab", u"cd"}));
    EXPECT_LT(words.Boxes[0][1].x, words.Boxes[1][0].x);
    EXPECT_FLOAT_EQ(words.Scores[0], 0.9f);
    EXPECT_EQ(BoxCalculatorHelper::CalOcrWordBox(u"ab cd", kCrop, info, true, nullptr).Boxes.size(), 4u)
        << "character boxes: the space has none";
    EXPECT_TRUE(BoxCalculatorHelper::CalOcrWordBox(u"", kCrop, info, false, nullptr).Boxes.empty());
    EXPECT_TRUE(BoxCalculatorHelper::CalOcrWordBox(u"ab cd", kCrop, Info({}, 0), false, nullptr).Boxes.empty());

    // A one-character line takes the crop's whole width as its character width.
    const auto single = BoxCalculatorHelper::CalOcrWordBox(u"a", kCrop, Info({{u"a", {5}, WordType::EnNum}}, 10), false, nullptr);
    ASSERT_EQ(single.Boxes.size(), 1u);
    EXPECT_EQ(single.Boxes[0][0].x, 5);
    EXPECT_EQ(single.Boxes[0][1].x, 100);
}

TEST(WordBoxes, RightToLeftLinesComeOutRightmostFirstWithoutInkSplits) {
    // Word columns as the decoder leaves them for a right-to-left line: shrinking.
    const WordInfo info = Info({{u"אבגד", {16, 14, 12, 10}, WordType::EnNum}, {u"הו", {4, 2}, WordType::EnNum}}, 20);
    // Ink with a wide gap inside the first word: a left-to-right line would be split there.
    const InkProfile ink = Profile(100, 20, {{5, 30}, {45, 60}, {70, 90}});
    const auto rtl = BoxCalculatorHelper::CalOcrWordBox(u"אבגד הו", kCrop, info, false, &ink);
    ASSERT_EQ(rtl.Boxes.size(), 2u);
    EXPECT_GT(rtl.Boxes[0][0].x, rtl.Boxes[1][0].x);
}

TEST(WordBoxes, OverlapsAreSplitInHalf) {
    std::vector<Box> boxes{Rect(0, 0, 50, 20), Rect(44, 0, 90, 20)};
    BoxCalculatorHelper::AdjustBoxOverlap(boxes);
    EXPECT_EQ(boxes[0][1].x, 47);
    EXPECT_EQ(boxes[0][2].x, 47);
    EXPECT_EQ(boxes[1][0].x, 47);
    EXPECT_EQ(boxes[1][3].x, 47);
    std::vector<Box> inside{Rect(0, 0, 50, 20), Rect(44, 0, 47, 20)};
    BoxCalculatorHelper::AdjustBoxOverlap(inside);
    EXPECT_EQ(inside[1][0].x, 44) << "a box that would vanish is left alone";
    // CalcBox never returns a box without width.
    const auto boxes1 = BoxCalculatorHelper::CalcBox({3}, 0, 5, {0, 0, 100, 20});
    EXPECT_EQ(boxes1[0][1].x - boxes1[0][0].x, 1);
}

TEST(WordBoxes, VerticalCropsMapBackOntoTheColumn) {
    const Box quad = Rect(50, 50, 70, 150);  // 20 wide, 100 tall
    EXPECT_TRUE(BoxCalculatorHelper::GetBoxDirection(quad));
    EXPECT_FALSE(BoxCalculatorHelper::GetBoxDirection(Rect(0, 0, 100, 20)));
    // In the turned crop (100 x 20) the first character sits at x 0..20.
    const auto mapped = BoxCalculatorHelper::ReverseRotateCropImage(quad, {Rect(0, 0, 20, 20), Rect(80, 0, 100, 20)}, true);
    ASSERT_EQ(mapped.size(), 2u);
    const auto b0 = BoxCalculatorHelper::QuadsToRectBbox(mapped[0]);
    EXPECT_NEAR(b0[0], 50, 0.01);
    EXPECT_NEAR(b0[1], 50, 0.01);
    EXPECT_NEAR(b0[2], 70, 0.01);
    EXPECT_NEAR(b0[3], 70, 0.01);
    const auto b1 = BoxCalculatorHelper::QuadsToRectBbox(mapped[1]);
    EXPECT_NEAR(b1[1], 130, 0.01) << "the last character at the bottom of the column";
    EXPECT_EQ(mapped[0][0], cv::Point2f(50, 50)) << "corners ordered from the top-left";
    // Horizontal: a translation into the quad.
    const auto flat = BoxCalculatorHelper::ReverseRotateCropImage(Rect(10, 300, 110, 320), {Rect(5, 0, 25, 20)}, false);
    EXPECT_NEAR(flat[0][0].x, 15, 0.01);
    EXPECT_NEAR(flat[0][0].y, 300, 0.01);
}

TEST(InkProfile, BuildNeedsSizeAndContrast) {
    cv::Mat crop(6, 8, CV_8UC3, cv::Scalar(255, 255, 255));
    crop.colRange(2, 4).setTo(cv::Scalar(0, 0, 0));
    const auto profile = InkProfile::Build(crop);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->FirstInk(), 2);
    EXPECT_EQ(profile->LastInk(), 3);
    EXPECT_TRUE(profile->HasInk());
    EXPECT_EQ(profile->InkCounts()[2], 6);
    cv::Mat inverted;
    cv::bitwise_not(crop, inverted);
    EXPECT_EQ(InkProfile::Build(inverted)->InkCounts(), profile->InkCounts()) << "light text on dark gives the same";
    EXPECT_FALSE(InkProfile::Build(crop.colRange(0, 7))) << "7 columns";
    EXPECT_FALSE(InkProfile::Build(crop.rowRange(0, 5))) << "5 rows";
    EXPECT_FALSE(InkProfile::Build(cv::Mat(20, 40, CV_8UC1, cv::Scalar(128)))) << "flat";
    EXPECT_FALSE(Profile(10, 10, {{4, 5}}).HasInk()) << "ink in one column only";
}

TEST(WordSpaceSplitter, SplitsWordsAtWideBlankRuns) {
    // "helloworld" as one word, 4 pixels a step; one-column gaps between letters, a 7-column gap
    // between "hello" and "world".
    const std::vector<int32_t> columns{0, 2, 4, 6, 8, 11, 13, 15, 17, 19};
    std::vector<std::pair<int, int>> ink;
    int from = 0;
    for (int blank : {6, 14, 22, 30, 37, 50, 58, 66, 74}) {
        ink.emplace_back(from, blank);
        from = blank == 37 ? 44 : blank + 1;
    }
    ink.emplace_back(from, 82);
    const InkProfile profile = Profile(82, 20, ink);
    std::vector<int> positions;
    ASSERT_EQ(WordSpaceSplitter::FindSpaces(profile, columns, 4, 0, 0, positions), 1);
    EXPECT_EQ(positions[0], 5);
    EXPECT_EQ(WordSpaceSplitter::FindSpaces(profile, {0, 2, 4}, 4, 0, 0, positions), 0) << "three characters";
    EXPECT_EQ(WordSpaceSplitter::FindSpaces(profile, columns, 4, 0, 10, positions), 0)
        << "a reported space of 10 raises the bar above 7";
    EXPECT_FLOAT_EQ(WordSpaceSplitter::MeasureReportedSpaces(profile, {{0, 2, 4, 6, 8}, {11, 13}}, 4, 0), 7);
}

TEST(WordSpaceSplitter, FourCharactersSplitOnlyInTheMiddle) {
    const std::vector<int32_t> columns{0, 2, 4, 6};  // place centres 6, 14, 22 at 4 pixels a step
    std::vector<int> positions;
    const InkProfile first = Profile(28, 8, {{0, 3}, {10, 28}});  // wide gap at place 0
    EXPECT_EQ(WordSpaceSplitter::FindSpaces(first, columns, 4, 0, 0, positions), 0);
    const InkProfile middle = Profile(28, 8, {{0, 11}, {18, 28}});  // wide gap at place 1
    ASSERT_EQ(WordSpaceSplitter::FindSpaces(middle, columns, 4, 0, 0, positions), 1);
    EXPECT_EQ(positions[0], 2);
}

TEST(WordSpaceSplitter, TheNearerPlaceKeepsASharedRun) {
    const std::vector<int32_t> columns{0, 2, 4, 6, 8};  // place centres 6, 14, 22, 30
    std::vector<int> positions;
    const InkProfile nearFirst = Profile(40, 8, {{0, 15}, {19, 40}});
    ASSERT_EQ(WordSpaceSplitter::FindSpaces(nearFirst, columns, 4, 0, 0, positions), 1);
    EXPECT_EQ(positions[0], 2);
    const InkProfile nearSecond = Profile(40, 8, {{0, 17}, {21, 40}});
    ASSERT_EQ(WordSpaceSplitter::FindSpaces(nearSecond, columns, 4, 0, 0, positions), 1);
    EXPECT_EQ(positions[0], 3);
}

TEST(InkBoundaryRefiner, MovesEdgesOntoTheInk) {
    const InkProfile profile = Profile(100, 20, {{10, 40}, {50, 90}});
    std::vector<Box> boxes{Rect(8, 0, 42, 20), Rect(47, 0, 92, 20)};
    InkBoundaryRefiner::Refine(profile, boxes);
    EXPECT_EQ(boxes[0][0].x, 10);
    EXPECT_EQ(boxes[0][1].x, 40);
    EXPECT_EQ(boxes[1][0].x, 50);
    EXPECT_EQ(boxes[1][2].x, 90);

    std::vector<Box> rtl{Rect(47, 0, 92, 20), Rect(8, 0, 42, 20)};
    InkBoundaryRefiner::Refine(profile, rtl);
    EXPECT_EQ(rtl[1][1].x, 40) << "right-to-left lists are refined from their last box";
    EXPECT_EQ(rtl[0][0].x, 50);

    std::vector<Box> far{Rect(0, 0, 42, 20)};
    InkBoundaryRefiner::Refine(profile, far);
    EXPECT_EQ(far[0][0].x, 0) << "10 pixels from the first ink is beyond 0.4 x the height";
}

namespace {

// A drawn line for the splitter: every character 8 pixels of ink, letters 2 pixels apart. '_' is a
// word gap of 8 pixels that recognition missed, ' ' one it reported (it ends a recognised word);
// '=' a missed gap of 6 pixels and '^' one of 5, as a letter's reach leaves it.
// Time steps are 4 pixels wide; a character's step sits at its centre.
struct DrawnLine {
    std::optional<InkProfile> Profile;
    std::vector<std::vector<int32_t>> Columns;
    std::vector<std::vector<std::u16string>> Chars;
};

DrawnLine Draw(std::u16string_view text, int wideLetterAt = -1) {
    DrawnLine line{std::nullopt, {{}}, {{}}};
    std::vector<std::pair<int, int>> ink;
    int x = 6;
    int index = 0;
    for (char16_t c : text) {
        if (c == u'=' || c == u'^') {
            x += c == u'=' ? 4 : 3;
            continue;
        }
        if (c == u'_' || c == u' ') {
            x += 6;
            if (c == u' ') {
                line.Columns.emplace_back();
                line.Chars.emplace_back();
            }
            continue;
        }
        ink.emplace_back(x, x + 8);
        line.Columns.back().push_back((x + 4) / 4);
        line.Chars.back().push_back(std::u16string(1, c));
        x += 10 + (index++ == wideLetterAt ? 2 : 0);
    }
    line.Profile = Profile(x + 6, 40, ink);  // as tall as a crop where a quarter of the height exceeds the gaps
    return line;
}

// The line split with its own measures, or with `given` ones.
std::string SplitText(const DrawnLine& line, const WordSpaceSplitter::SpaceModel* given = nullptr) {
    const auto model = given ? *given : WordSpaceSplitter::MeasureLine(*line.Profile, line.Columns, 4, 0);
    std::string out;
    std::vector<int> positions;
    for (size_t w = 0; w < line.Columns.size(); ++w) {
        WordSpaceSplitter::FindSpaces(*line.Profile, line.Columns[w], line.Chars[w], 4, 0, model, positions);
        for (size_t k = 0, p = 0; k < line.Chars[w].size(); ++k) {
            if (p < positions.size() && positions[p] == static_cast<int>(k)) {
                out += '|';
                ++p;
            }
            out += static_cast<char>(line.Chars[w][k][0]);
        }
        out += ' ';
    }
    out.pop_back();
    return out;
}

}  // namespace

TEST(WordSpaceSplitter, TheLinesOwnGapsFindMissedSpaces) {
    std::u16string fox;
    for (int i = 0; i < 12; ++i) fox += u"the_quick_brown_fox_";
    fox.pop_back();
    std::string foxSplit;
    for (int i = 0; i < 12; ++i) foxSplit += "the|quick|brown|fox|";
    foxSplit.pop_back();
    struct Case {
        const char* name;
        std::u16string text;
        int wideLetterAt;
        std::string expected;
    } cases[] = {
        {"one recognised word", u"The_river_was_wide", -1, "The|river|was|wide"},
        {"reported spaces show the word gap", u"The river_was wide", -1, "The river|was wide"},
        {"a one-letter word", u"with_a_friend", -1, "with|a|friend"},
        {"never between two digits", u"in_19_84_we_met", -1, "in|1984|we|met"},
        {"a single word with one wider letter gap", u"afternoons", 4, "afternoons"},
        {"words of any length", fox, -1, foxSplit},
        {"a one-digit word", u"in_section_7_below", -1, "in|section|7|below"},
        {"a small letter needs only word gaps", u"with=a=friend_on_the_river", -1, "with|a|friend|on|the|river"},
        {"a capital needs typical ones", u"T=he_river_was_wide_and_slow", -1, "The|river|was|wide|and|slow"},
        {"a diagonal capital stands alone", u"river_A^friend_on_the_bank", -1, "river|A|friend|on|the|bank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitText(Draw(c.text, c.wideLetterAt)), c.expected);
    }
}

TEST(WordSpaceSplitter, ALettersReachNarrowsAWordGap) {
    // A word gap of 6 pixels, letter gaps mostly 2: a gap of 5 next to an f's hook or a t's bar is a
    // word gap, next to other letters it is not; gaps as common as the letters' are never widened.
    WordSpaceSplitter::SpaceModel model;
    model.WordGap = 6;
    model.TypicalWordGap = 8;
    model.CommonGap = 2;
    EXPECT_EQ(SplitText(Draw(u"of^the_river"), &model), "of|the|river");
    EXPECT_EQ(SplitText(Draw(u"put^on_his"), &model), "put|on|his");
    EXPECT_EQ(SplitText(Draw(u"in^his_river"), &model), "inhis|river");
    model.CommonGap = 5;
    EXPECT_EQ(SplitText(Draw(u"of^the_river"), &model), "ofthe|river");
}

TEST(WordSpaceSplitter, WordGapsNeedTwoKindsClearlyApart) {
    // Letter gaps of 1-2 pixels and word gaps of 7-8; characters 10 pixels apart.
    const std::vector<float> letters{1, 2, 1, 1, 2, 1, 2, 1, 1, 2};
    std::vector<float> gaps = letters;
    gaps.insert(gaps.end(), {7, 8, 8});
    const auto model = WordSpaceSplitter::MeasureWordGaps(gaps, {}, 10);
    EXPECT_FLOAT_EQ(model.WordGap, 4.5f);
    EXPECT_FLOAT_EQ(model.TypicalWordGap, 8);
    EXPECT_EQ(WordSpaceSplitter::MeasureWordGaps(letters, {}, 10).WordGap, 0) << "letters only";
    std::vector<float> close = letters;
    close.insert(close.end(), {3, 3, 3});
    EXPECT_EQ(WordSpaceSplitter::MeasureWordGaps(close, {}, 10).WordGap, 0) << "gaps of 3 stay under a third of the pitch";
    EXPECT_EQ(WordSpaceSplitter::MeasureWordGaps({1, 8, 8, 8, 1, 8}, {}, 10).WordGap, 0) << "more wide gaps than narrow ones";
    EXPECT_FLOAT_EQ(WordSpaceSplitter::MeasureWordGaps(gaps, {12, 12, 12, 12}, 10).WordGap, 10.2f)
        << "reported spaces of 12 raise the bar to 0.85 x 12";

    // Word gaps narrowed by reaching letters (5, 6) lie between the letters' 3 and the open gaps:
    // Otsu splits 5|6 among them, the largest step 3|5 splits the kinds.
    const std::vector<float> narrowed{0, 0, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 5, 6, 7, 8, 9};
    const auto stepped = WordSpaceSplitter::MeasureWordGaps(narrowed, {}, 14.5f);
    EXPECT_FLOAT_EQ(stepped.WordGap, 0.35f * 14.5f);
    EXPECT_FLOAT_EQ(stepped.CommonGap, 3);
    const std::vector<float> capitals{0, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 6, 7, 8, 9, 9, 11};
    EXPECT_EQ(WordSpaceSplitter::MeasureWordGaps(capitals, {}, 15).WordGap, 0) << "no step of 1.3 times";
}
