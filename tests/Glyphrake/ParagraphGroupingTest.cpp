// Paragraph grouping on lines laid out by hand: text features, blocks, pair scores, surfaces and
// alignments.
#include "Glyphrake/Grouper.h"
#include "Glyphrake/LayoutGrouper.h"
#include "Glyphrake/TextFeatures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace Glyphrake;

namespace {

// A horizontal line at (x, y), `height` thick, 10 pixels a character; one word box per
// space-separated part.
InputLine Line(const std::u16string& text, float x, float y, float height = 20) {
    // Every character counts as 10 pixels, CJK included, so widths follow from the text length:
    // the 22 characters of "Alpha beta gamma delta" at x 0 end at 220.
    const float charWidth = 10;
    InputLine line;
    line.Text = text;
    const float right = x + text.size() * charWidth;
    line.Box = {{x, y}, {right, y}, {right, y + height}, {x, y + height}};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u' ', start);
        // The last word has no space after it. Left at npos, end + 1 would wrap to 0 and the loop
        // would start over without end.
        if (end == std::u16string::npos) end = text.size();
        // Two spaces in a row, or one at the start, give an empty part, which gets no word box.
        if (end > start) {
            const float l = x + start * charWidth, r = x + end * charWidth;
            line.Words.push_back({{{l, y}, {r, y}, {r, y + height}, {l, y + height}}, text.substr(start, end - start)});
        }
        start = end + 1;
    }
    return line;
}

std::vector<int32_t> Group(const std::vector<InputLine>& lines, std::vector<ParagraphAlignment>* alignments = nullptr,
                           const cv::Mat& image = cv::Mat()) {
    std::vector<ParagraphAlignment> local;
    // The grouper wants a vector for the alignments, so a caller that passes none gets a local one
    // that is thrown away.
    auto ids = LayoutGrouper::Group(image, {0, 0}, lines, alignments ? *alignments : local);
    return ids;
}

// Runs every stage before the union-find.
void Prepare(Grouper& grouper) {
    // The order matters: the line records come first, since the later stages work on them, and
    // blocks have to be built before they can be analysed. Score and Fit are called in these tests
    // after all four stages have run.
    grouper.BuildLines();
    grouper.PixelPass();
    grouper.BuildBlocks();
    grouper.AnalyzeBlocks();
}

}  // namespace

TEST(TextFeatures, Classify) {
    struct Case {
        const char16_t* text;
        // A pointer to member lets a row pick the one flag it checks, so the same text can appear
        // twice with different flags, as "7 dwarfs" does.
        bool TextFeatures::*feature;
        bool expected;
    } cases[] = {
        {u"7 dwarfs", &TextFeatures::StartsWithDigit, true},
        {u"7 dwarfs", &TextFeatures::StartsLower, false},
        {u"iPhone sales", &TextFeatures::StartsLower, true},
        {u"  (Quoted", &TextFeatures::StartsUpper, true},
        {u"- item", &TextFeatures::IsBulletLine, true},
        {u"-item", &TextFeatures::IsBulletLine, false},
        {u"a) text", &TextFeatures::IsBulletLine, true},
        {u"1. text", &TextFeatures::IsBulletLine, true},
        {u"\u2461 second", &TextFeatures::IsBulletLine, true},
        {u"• dot", &TextFeatures::IsBulletLine, true},
        {u"1.5 litres", &TextFeatures::IsBulletLine, false},
        {u"Price: 5", &TextFeatures::IsLabel, true},
        {u":note", &TextFeatures::IsLabel, false},
        {u"Note:", &TextFeatures::IsLabel, false},
        {u"Note:", &TextFeatures::EndsWithColon, true},
        {u"価格：", &TextFeatures::EndsWithColon, true},
        {u"Done.", &TextFeatures::EndsSentence, true},
        {u"终于。", &TextFeatures::EndsSentence, true},
        {u"well-", &TextFeatures::EndsWithHyphen, true},
        {u"non\u2011", &TextFeatures::EndsWithHyphen, false},
        {u"first,", &TextFeatures::EndsWithContinuation, true},
        {u"see (page", &TextFeatures::HasOpenBracket, true},
        {u"see (page) 4", &TextFeatures::HasOpenBracket, false},
        {u"NOTICE", &TextFeatures::AllCaps, true},
        {u"A", &TextFeatures::AllCaps, false},
        {u"123", &TextFeatures::HasLetter, false},
        {u"漢字", &TextFeatures::HasCasedLetter, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).c_str());
        EXPECT_EQ(TextFeatures::Classify(c.text).*c.feature, c.expected);
    }
    // Leading, doubled and trailing spaces add no words, so this text has two and the blank one
    // below has none.
    const TextFeatures f = TextFeatures::Classify(u"  two  words ");
    EXPECT_EQ(f.WordCount, 2);
    // Kanji, kana and Hangul all count: eight Japanese characters and two Korean ones make 10.
    EXPECT_EQ(TextFeatures::Classify(u"日本語のテキスト한국").CjkCount, 10);
    EXPECT_EQ(TextFeatures::Classify(u"   ").WordCount, 0);
    // The trailing space is skipped before the last character is judged. は and 的 leave a phrase
    // open, だ closes it, and an empty text has nothing to leave open.
    EXPECT_TRUE(TextFeatures::EndsUnfinishedCjk(u"今日は "));
    EXPECT_TRUE(TextFeatures::EndsUnfinishedCjk(u"我的"));
    EXPECT_FALSE(TextFeatures::EndsUnfinishedCjk(u"今日だ"));
    EXPECT_FALSE(TextFeatures::EndsUnfinishedCjk(u""));
}

TEST(Grouper, MedianAndMeanDeviation) {
    // Input need not be sorted. An even count gives the mean of the two middle values, here (2 +
    // 3) / 2 = 2.5, and an empty list gives 0 instead of failing.
    EXPECT_EQ(Grouper::Median({}), 0);
    EXPECT_EQ(Grouper::Median({3, 1, 2}), 2);
    EXPECT_EQ(Grouper::Median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(Grouper::MeanDev({}), 0);
    // The mean of 1 and 3 is 2 and both lie 1 away from it, so the result is 1.
    EXPECT_FLOAT_EQ(Grouper::MeanDev({1, 3}), 1);
}

TEST(Grouper, LinesAndOrientation) {
    const cv::Mat none;
    // Both boxes are 40 wide and 200 high, so shape alone cannot decide the direction; the text
    // does.
    std::vector<InputLine> lines{
        {{{0, 0}, {40, 0}, {40, 200}, {0, 200}}, u"あいう", {}},
        {{{100, 0}, {140, 0}, {140, 200}, {100, 200}}, u"abc", {}},
    };
    Grouper grouper(none, {5, 7}, lines);
    grouper.BuildLines();
    const auto& l = grouper.Lines();
    EXPECT_TRUE(l[0].Vertical) << "tall with kana";
    EXPECT_FALSE(l[1].Vertical) << "the same box with Latin text";
    // The offset is (5, 7). A vertical line takes its start from Y, 0 + 7 = 7, while the
    // horizontal one takes it from X, 100 + 5 = 105.
    EXPECT_EQ(l[0].Start, 7) << "vertical lines run along Y, shifted by the offset";
    EXPECT_LT(l[0].Top, 0) << "columns read right to left: Top grows leftwards";
    EXPECT_EQ(l[1].Start, 105);
}

TEST(Grouper, ScoresOutsideAndInsideAProseBlock) {
    const cv::Mat none;
    // Lines 0 and 1 overlap too little to share a block (90 of 210 pixels).
    std::vector<InputLine> apart{Line(u"Alpha beta gamma delta", 0, 0), Line(u"Omega psi chi phi tau", 130, 26)};
    Grouper outside(none, {0, 0}, apart);
    Prepare(outside);
    EXPECT_NE(outside.Lines()[0].BlockIndex, outside.Lines()[1].BlockIndex);
    // The sign of a score decides: above zero keeps two lines apart, below zero joins them, as the
    // -3 further down does.
    EXPECT_FLOAT_EQ(outside.Score(0, 1), 1.5f) << "no shared block: stays apart";

    // A prose block: the second line stops short although the third line's first word would not fit.
    std::vector<InputLine> prose{Line(u"Word word word word word word word", 0, 0),
                                 Line(u"Word word word word word word wo", 0, 26),
                                 Line(u"Words word word word word word w", 0, 52)};
    Grouper inside(none, {0, 0}, prose);
    Prepare(inside);
    // Must hold before Blocks()[0] is read below, hence ASSERT and not EXPECT.
    ASSERT_EQ(inside.Blocks().size(), 1u);
    EXPECT_EQ(inside.Blocks()[0].Kind, Grouper::BlockKind::Prose);
    // The first line is 34 characters, 340 pixels, and the second ends at 320. "Words" needs 50
    // pixels and 20 are left, so the break was forced by the width and says nothing about a new
    // paragraph.
    EXPECT_EQ(inside.Fit(inside.Blocks()[0], 1, 2), Grouper::FitResult::DoesNotFit);
    EXPECT_FLOAT_EQ(inside.Score(1, 2), -3.0f);
    // The same lines through the whole grouper, to tie the single score to the ids a caller sees.
    EXPECT_EQ(Group(prose), (std::vector<int32_t>{0, 0, 0}));
}

// Unless a case says otherwise, lines are 20 thick and 26 apart, which leaves a gap of 6. The
// heading keeps that gap (0 to 30, then 36), so its thickness is what separates it, while the wide
// gap is 40, twice the line height. The bullet's continuation starts at x 20, right under the text
// after "• ". Ids count from 0 in input order, not by position on the screen: "Elsewhere" comes
// second in the list and so gets 1.
TEST(Grouper, ParagraphCases) {
    struct Case {
        const char* name;
        std::vector<InputLine> lines;
        std::vector<int32_t> ids;
    } cases[] = {
        {"one line", {Line(u"Alone", 0, 0)}, {0}},
        {"a lower-case start continues",
         {Line(u"The quick brown fox jumps over", 0, 0), Line(u"the lazy dog in the yard", 0, 26)},
         {0, 0}},
        {"ids follow first appearance",
         {Line(u"The quick brown fox jumps over", 0, 0), Line(u"Elsewhere", 800, 500),
          Line(u"the lazy dog in the yard", 0, 26)},
         {0, 1, 0}},
        {"bullets start new paragraphs",
         {Line(u"• Warm socks", 0, 0), Line(u"• Two maps", 0, 26), Line(u"• A torch", 0, 52)},
         {0, 1, 2}},
        {"bullet continuation joins its item",
         {Line(u"• First item that wraps onto", 0, 0), Line(u"the next line here", 20, 26), Line(u"• Second item", 0, 52)},
         {0, 0, 1}},
        {"label rows stay apart",
         {Line(u"Name: Alice", 0, 0), Line(u"Room: 214", 0, 26), Line(u"Phone: 555", 0, 52)},
         {0, 1, 2}},
        {"a heading 1.5 times as thick",
         {Line(u"Harbour News", 0, 0, 30), Line(u"the ferry starts in spring and", 0, 36)},
         {0, 1}},
        {"a wide gap separates",
         {Line(u"The quick brown fox", 0, 0), Line(u"the lazy dog", 0, 60)},
         {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Group(c.lines), c.ids);
    }
}

TEST(Grouper, HeadingSizeRatioAndUnfinishedJapanese) {
    const cv::Mat none;
    std::vector<InputLine> heading{Line(u"Harbour News", 0, 0, 30), Line(u"Body text here", 0, 36)};
    Grouper g(none, {0, 0}, heading);
    Prepare(g);
    // Box thickness 30 over 20. The tolerance leaves room for a thickness that is not taken
    // exactly from the box.
    EXPECT_NEAR(g.SizeRatio(0, 1), 1.5f, 0.1f);

    // The score of two stacked lines with the upper text `a` minus that with `b`.
    auto difference = [&](const std::u16string& upperA, const std::u16string& lowerA, const std::u16string& upperB,
                          const std::u16string& lowerB) {
        // Both pairs are placed alike, so what position adds to the score cancels out and the
        // difference shows what the wording changes.
        const std::vector<InputLine> first{Line(upperA, 0, 0), Line(lowerA, 0, 26)};
        const std::vector<InputLine> second{Line(upperB, 0, 0), Line(lowerB, 0, 26)};
        Grouper a(none, {0, 0}, first), b(none, {0, 0}, second);
        Prepare(a);
        Prepare(b);
        return a.Score(0, 1) - b.Score(0, 1);
    };
    // だ and は give boxes of the same width, so the ending is all that differs. Positive means the
    // finished line is held apart more strongly, by 3.
    EXPECT_FLOAT_EQ(difference(u"今日だ", u"晴れです", u"今日は", u"晴れです"), 3.0f)
        << "an upper line ending in は invites the next";
    // Dropping the colons shortens both lines by one character, so they still end 20 pixels apart
    // and the 3 comes from the labels.
    EXPECT_FLOAT_EQ(difference(u"Name: Alice", u"Room: 214", u"Name Alice", u"Room 214"), 3.0f) << "two label lines";
}

TEST(Grouper, Alignments) {
    // The grouper gives one alignment per paragraph, not per line. In the first group the lines
    // span 100 to 370, 90 to 380 and 175 to 295, all centred on 235.
    std::vector<ParagraphAlignment> alignments;
    // Centres agree, starts spread.
    Group({Line(u"a quiet evening on the lake", 100, 0), Line(u"with hills in the still water", 90, 26),
           Line(u"and one boat", 175, 52)},
          &alignments);
    EXPECT_EQ(alignments, (std::vector<ParagraphAlignment>{ParagraphAlignment::Centre}));
    Group({Line(u"a left aligned paragraph with", 0, 0), Line(u"ragged ends of different", 0, 26),
           Line(u"lengths", 0, 52)},
          &alignments);
    EXPECT_EQ(alignments, (std::vector<ParagraphAlignment>{ParagraphAlignment::Left}));
    // The lines start at 0, 90 and 230 but all end at 300: 30, 21 and 7 characters of 10 pixels.
    Group({Line(u"a right aligned paragraph with", 0, 0), Line(u"ragged starts of many", 90, 26),
           Line(u"lengths", 230, 52)},
          &alignments);
    EXPECT_EQ(alignments, (std::vector<ParagraphAlignment>{ParagraphAlignment::Right}));
    // With a single line the starts, centres and ends agree trivially, and Left is the answer.
    Group({Line(u"Alone", 0, 0)}, &alignments);
    EXPECT_EQ(alignments, (std::vector<ParagraphAlignment>{ParagraphAlignment::Left}));
    // The vector still holds Left from the call above, so this also checks that old entries are
    // cleared when there are no lines.
    EXPECT_TRUE(Group({}, &alignments).empty());
    EXPECT_TRUE(alignments.empty());
}

TEST(Grouper, PixelPassMeasuresInkAndSurfaces) {
    // Two outlined bubbles, one above the other, each holding one line of dark "ink".
    cv::Mat image(320, 600, CV_8UC3, cv::Scalar(255, 255, 255));
    // This bubble reaches from y 30 to 150 and the next from 155 to 275. The lines, at y 120 and
    // 170, sit close to the facing edges, near enough to be compared as neighbours though two
    // outlines run between them.
    cv::ellipse(image, {300, 90}, {220, 60}, 0, 0, 360, cv::Scalar(0, 0, 0), 3);
    cv::ellipse(image, {300, 215}, {220, 60}, 0, 0, 360, cv::Scalar(0, 0, 0), 3);
    for (int y : {120, 170})
        for (int x = 230; x < 370; x += 12) cv::rectangle(image, cv::Rect(x, y + 3, 8, 10), cv::Scalar(20, 20, 160), cv::FILLED);
    std::vector<InputLine> lines{Line(u"Come here now", 230, 120, 16), Line(u"Not yet my dear", 230, 170, 16)};
    Grouper g(image, {0, 0}, lines);
    Prepare(g);
    const auto& l = g.Lines();
    // The strokes fill 10 rows of a box 16 high, starting 3 rows down.
    EXPECT_NEAR(l[0].InkThickness, 10, 2) << "the ink rows, not the box";
    ASSERT_TRUE(l[0].HasInkColour);
    // Channels are in BGR order, so index 2 is red, painted as 160, and index 0 is blue, painted
    // as 20. White background mixed into the mean would push the blue up.
    EXPECT_GT(l[0].InkColour[2], 100) << "mean red of the ink";
    EXPECT_LT(l[0].InkColour[0], 60);
    // A surface that was found has an id above 0. Without this check two unmeasured lines could
    // confuse the comparison that follows.
    ASSERT_GT(l[0].SurfaceId, 0);
    ASSERT_GT(l[1].SurfaceId, 0);
    EXPECT_NE(l[0].SurfaceId, l[1].SurfaceId) << "each line on its own bubble";
    EXPECT_TRUE(l[0].OnSmallSurface && l[1].OnSmallSurface);
    EXPECT_TRUE(l[0].InsideSurface && l[1].InsideSurface);
    // The surface is looked for near the text only: its rectangle is the bubble's inside, clipped.
    const cv::Rect bubble(80, 30, 440, 120);
    // A rectangle equals its intersection with another exactly when it lies inside it. The next
    // check uses the same test the other way round.
    EXPECT_EQ(l[0].SurfaceRect & bubble, l[0].SurfaceRect);
    EXPECT_EQ(l[0].SurfaceRect & cv::Rect(230, 120, 140, 16), cv::Rect(230, 120, 140, 16)) << "it holds the line";
    // The score is taken twice with nothing changed in between but the second line's surface id,
    // so the difference is the cost of separate bubbles.
    const float apart = g.Score(0, 1);
    // l refers to this same vector, so the checks on the measured ids have to come before this
    // write.
    g.Lines()[1].SurfaceId = l[0].SurfaceId;
    EXPECT_FLOAT_EQ(apart - g.Score(0, 1), 3.0f) << "lines on different small bubbles";

    // A grey image is not measured.
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    // Same lines and picture, but one channel. The fields keep their unmeasured values: thickness
    // 0, surface -1 and no ink colour.
    Grouper flat(grey, {0, 0}, lines);
    Prepare(flat);
    EXPECT_EQ(flat.Lines()[0].InkThickness, 0);
    EXPECT_EQ(flat.Lines()[0].SurfaceId, -1);
    EXPECT_FALSE(flat.Lines()[0].HasInkColour);
}
