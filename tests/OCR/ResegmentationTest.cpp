// Re-cutting the engine's words along analyzer words, and joining words cut by a wrap hyphen.
#include "FakeAnalyzer.h"
#include "OcrBuilders.h"

#include "OCR/Logic/OcrHyphenWrapJoiner.h"
#include "OCR/Logic/OcrWordResegmenter.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Testing::Ocr;
using Lexiwand::Core::Segmentation::AnalyzedWord;
using Lexiwand::OCR::Logic::OcrHyphenWrapJoiner;
using Lexiwand::OCR::Logic::OcrWordResegmenter;

namespace {

// One-character boxes of 20 px side by side.
OcrLine Characters(const QString& text, int lineIndex, float y = 0) {
    // Each character becomes a word of its own, so a longer word in a result shows that the
    // resegmenter joined boxes.
    QStringList characters;
    for (QChar c : text) characters << QString(c);
    // The last three arguments are height, width and gap. A gap of 0 makes the boxes touch, so
    // five characters fill x from 0 to 100.
    return Line(characters, lineIndex, 0, y, 20, 20, 0);
}

// Begin is the first character and End is one past the last, so Span(0, 2) covers two characters.
// No range check happens here, which lets a test build broken spans on purpose.
AnalyzedWord Span(int begin, int end) {
    AnalyzedWord word;
    word.Begin = begin;
    word.End = end;
    word.Analysis.Surface = QStringLiteral("s%1").arg(begin);
    return word;
}

}  // namespace

TEST(Resegmentation, FiveCharactersBecomeOneWordWithItsCharacters) {
    FakeAnalyzer analyzer(QStringList{"たべものや"});
    const OcrParagraph paragraph = Paragraph({Characters("たべものや", 3)});
    const auto lines = OcrWordResegmenter::ResegmentParagraph(paragraph, analyzer);
    // An empty optional stands for a paragraph that needs no change, so this has to stop the test
    // before the dereferences below.
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    const OcrWord& word = lines->front().Words().at(0);
    EXPECT_EQ(WordTexts(*lines), QStringLiteral("たべものや"));
    ASSERT_TRUE(word.Analysis());
    EXPECT_EQ(word.Analysis()->Reading, QStringLiteral("r:たべものや"));
    EXPECT_EQ(word.Characters().size(), 5u);
    // The line keeps the index 3 it came with, although it is the only line of its paragraph,
    // while word indexes are counted anew from 0.
    EXPECT_EQ(word.LineIndex(), 3);
    EXPECT_EQ(word.WordIndex(), 0);
    const cv::Size2f size = word.RotatedRect().size;  // minAreaRect may turn the box by 90°
    // Five boxes of 20 px side by side give 5 × 20 = 100 px, with the centre at 50.
    EXPECT_NEAR(std::max(size.width, size.height), 100, 1e-3) << "union of the five boxes";
    EXPECT_NEAR(std::min(size.width, size.height), 20, 1e-3);
    EXPECT_NEAR(word.RotatedRect().center.x, 50, 1e-3);
    EXPECT_EQ(lines->front().LineIndex(), 3);
}

// The analyzer sees one text for the whole paragraph, but a word can't span two lines. Its five
// characters are therefore split 3 + 2 at the line end, and the arrow in the expected text marks
// the half that continues on the next line.
TEST(Resegmentation, WordCutByALineWrapBecomesOneWordPerLine) {
    FakeAnalyzer analyzer(QStringList{"たべものや"});
    const OcrParagraph paragraph = Paragraph({Characters("たべも", 0), Characters("のや", 1, 25)});
    const auto lines = OcrWordResegmenter::ResegmentParagraph(paragraph, analyzer);
    ASSERT_TRUE(lines);
    EXPECT_EQ(analyzer.LastText, QStringLiteral("たべものや")) << "lines join without a space";
    EXPECT_EQ(WordTexts(*lines), QStringLiteral("たべも→ / のや"));
    const OcrWord& first = lines->at(0).Words().at(0);
    const OcrWord& second = lines->at(1).Words().at(0);
    EXPECT_EQ(first.Characters().size(), 3u);
    EXPECT_EQ(second.Characters().size(), 2u);
    EXPECT_EQ(first.Analysis(), second.Analysis());
    // Two missing analyses would also compare equal, so the check above needs this one beside it.
    EXPECT_TRUE(first.Analysis());
    EXPECT_EQ(second.LineIndex(), 1);
    // A paragraph rebuilt from the new lines must read as before: the continuation mark keeps the
    // halves together and adds no character.
    EXPECT_EQ(Paragraph(*lines).Text(), QStringLiteral("たべものや"));
}

TEST(Resegmentation, GroupsKeepsAndLeavesAlone) {
    struct Case {
        const char* name;
        std::vector<OcrLine> lines;
        // Built without arguments the fake fails its analysis; built from an empty list it
        // succeeds but finds no words. Both must leave the paragraph alone.
        FakeAnalyzer analyzer;
        QString expected;  // words by line, "?" after one without analysis; "unchanged"
    };
    // In the last case the text has 3 characters. (1, 1) is empty, (-3, 1) starts before the text
    // and (2, 9) ends after it, so all three go. (0, 2) is taken, (1, 3) starts inside it and goes
    // too, and (2, 3) fits behind it, which leaves two words.
    Case cases[] = {
        {"engine word over two analyzer words has no analysis",
         {Line({"日本語", "です"}, 0, 0, 0)}, FakeAnalyzer(QStringList{"日本", "語", "です"}), "日本語?|です"},
        {"boxes outside analyzer words keep their words, renumbered",
         {Characters("「猫」", 0)}, FakeAnalyzer(QStringList{"猫"}), "「?|猫|」?"},
        {"single one-character word", {Characters("猫", 0)}, FakeAnalyzer(QStringList{"猫"}), "unchanged"},
        {"failed analysis", {Characters("猫犬", 0)}, FakeAnalyzer(), "unchanged"},
        {"no analyzer words", {Characters("猫犬", 0)}, FakeAnalyzer(QStringList{}), "unchanged"},
        {"empty, out-of-range and backward spans are dropped",
         {Characters("猫犬鳥", 0)},
         FakeAnalyzer(std::vector{Span(1, 1), Span(-3, 1), Span(2, 9), Span(0, 2), Span(1, 3), Span(2, 3)}),
         "猫犬|鳥"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = OcrWordResegmenter::ResegmentParagraph(Paragraph(c.lines), c.analyzer);
        // No new lines come back when nothing changes, not even an equal copy, so callers can tell
        // that the old paragraph still holds.
        if (c.expected == u"unchanged") {
            EXPECT_FALSE(lines);
            continue;
        }
        ASSERT_TRUE(lines);
        QStringList words;
        for (const OcrLine& line : *lines)
            for (size_t i = 0; i < line.Words().size(); ++i) {
                const OcrWord& w = line.Words()[i];
                // The index must match the position in the new line: 「猫」 gives 0, 1, 2, counting
                // the brackets that have no analysis.
                EXPECT_EQ(w.WordIndex(), static_cast<int>(i));
                words << w.Text() + (w.Analysis() ? QString() : QStringLiteral("?"));
            }
        EXPECT_EQ(words.join(u'|'), c.expected);
    }
}

// Only the first paragraph can be regrouped. The second must come through with its line list
// shared rather than copied, and the paragraph id and detected areas must survive the rebuild.
TEST(Resegmentation, ResultSharesUnchangedParagraphs) {
    FakeAnalyzer analyzer(QStringList{"猫犬"});
    const OcrResult result = Result({Paragraph({Characters("猫犬", 0)}, 1), Paragraph({Characters("鳥", 1, 100)}, 2)});
    const OcrResult resegmented = OcrWordResegmenter::Resegment(result, analyzer);
    EXPECT_NE(resegmented, result);
    EXPECT_EQ(resegmented.Paragraphs()[1], result.Paragraphs()[1]) << "same line list";
    EXPECT_EQ(resegmented.Paragraphs()[0].ParagraphId(), 1);
    EXPECT_EQ(resegmented.DetectedAreas(), result.DetectedAreas());

    // With no paragraph to change, both steps must give back a result equal to their input.
    const OcrResult untouched = Result({Paragraph({Characters("鳥", 0)})});
    EXPECT_EQ(OcrWordResegmenter::Resegment(untouched, analyzer), untouched);
    EXPECT_EQ(OcrHyphenWrapJoiner::Join(untouched), untouched);
}

TEST(WrapJoin, MarksWordsCutByAWrapHyphen) {
    struct Case {
        const char* name;
        QString before, after;
        bool wrapped;
    };
    // A join needs a letter on both sides of the hyphen, and a capital may only follow a capital:
    // "EXAM-" and "PLE" join, but "exam-" and "Ple" don't, as the m before the hyphen is lower
    // case.
    const Case cases[] = {
        {"lower case continues", "exam-", "ple", true},
        {"U+2010", "exam\u2010", "ple", true},
        {"capital after lower case", "exam-", "Ple", false},
        {"capitals continue capitals", "EXAM-", "PLE", true},
        {"digit after", "exam-", "2", false},
        {"digit before", "12-", "ple", false},
        {"lone hyphen", "-", "ple", false},
        {"ideograph after", "exam-", "例", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OcrHyphenWrapJoiner::IsWrapped(c.before, c.after), c.wrapped);
        // The pair sits where a wrap would put it: last word of one line, first word of the next.
        // The lines are 20 px high and start 25 px apart, so the 5 px between them is no paragraph
        // gap.
        const auto joined = OcrHyphenWrapJoiner::JoinParagraph(
            {Line({"an", c.before}, 0, 0, 0), Line({c.after, "here"}, 1, 0, 25)});
        EXPECT_EQ(joined.has_value(), c.wrapped);
        // Joining only marks the first half. Its hyphen stays in the word's text and is dropped
        // later, when the paragraph text is put together.
        if (joined) EXPECT_EQ(WordTexts(*joined), "an|" + c.before + "→ / " + c.after + "|here");
    }
    EXPECT_FALSE(OcrHyphenWrapJoiner::JoinParagraph(
        {Line({"ITEMS", "LONG-"}, 0, 0, 0), Line({"ple", "here"}, 1, 0, 25)}))
        << "a hard break follows a header line";
}
