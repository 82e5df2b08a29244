// The word under a point, its context HTML and its boxes.
#include "OcrBuilders.h"

#include "OCR/Logic/OcrLayoutExtensions.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Testing::Ocr;
using Lexiwand::OCR::Logic::OcrLayoutExtensions;

namespace {

OcrResult OneParagraph(std::vector<OcrLine> lines) { return Result({Paragraph(std::move(lines))}); }

// The line index must exist in the result, as the pointer is used unchecked; a word index past the
// end throws. A missing context turns into a marker text, so that a table case fails with a
// readable difference.
QString Context(const OcrResult& result, int line, int word) {
    const auto context = OcrLayoutExtensions::GetOcrWordContext(result, result.GetLineByIndex(line)->Words().at(word), 1.0);
    return context ? context->ContextHtml : QStringLiteral("<none>");
}

// n words "w0 w1 …", the last ending with a full stop.
QStringList Sentence(int n, const QString& prefix) {
    // The full stop ends the sentence for the context search. Sentence(3, "s0w") gives s0w0, s0w1
    // and "s0w2."; n must be at least 1, because back() needs a word.
    QStringList words;
    for (int i = 0; i < n; ++i) words << prefix + QString::number(i);
    words.back() += u'.';
    return words;
}

int Count(const QString& html, QStringView part) { return static_cast<int>(html.count(part)); }

}  // namespace

TEST(WordAtPoint, HitsOnlyInsideTheRotatedBoxOfAWordInsideItsLine) {
    // Turned by 30°, the box has bounds of about 154..246 by 21..79. The point (245, 35) lies
    // within them, yet it is some 35 px off the long axis, where the box reaches only 5 px to each
    // side. A test against the bounds alone would wrongly hit it.
    const cv::RotatedRect tilted(cv::Point2f(200, 50), cv::Size2f(100, 10), 30);
    const OcrWord tall = Word("tall", Box(20, 10, 40, 80), 0, 1);  // sticks out of its line (30..70)
    // The tall word covers y 10..90 but its line only 30..70. A point has to be inside both, so
    // (40, 20) misses and (40, 50) hits.
    const OcrResult result = OneParagraph({LineOf({Word("flat", Box(100, 30, 40, 40), 0, 0), tall, Word("tilt", tilted, 0, 2)},
                                                  Box(0, 30, 300, 40), 0)});
    struct Case {
        const char* name;
        cv::Point2f point;
        QString expected;
    };
    const Case cases[] = {
        {"inside a word", {120, 50}, "flat"},
        {"on its edge", {100, 30}, "flat"},
        {"inside the tilted box", {200, 50}, "tilt"},
        {"bounding box corner outside the tilt", {245, 35}, "<none>"},
        {"part of a word outside its line", {40, 20}, "<none>"},
        {"part of the same word inside the line", {40, 50}, "tall"},
        {"between words", {90, 50}, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OcrWord* word = OcrLayoutExtensions::GetWordAtPoint(result, c.point);
        EXPECT_EQ(word ? word->Text() : QStringLiteral("<none>"), c.expected);
    }
    Lexiwand::Platform::CancellationTokenSource cancelled;
    // Cancelled before either call, so the outcome doesn't depend on timing. The token matters
    // only once a line spans the point.
    cancelled.Cancel();
    EXPECT_THROW(OcrLayoutExtensions::GetWordAtPoint(result, {120, 50}, cancelled.Token()), Lexiwand::Platform::OperationCanceled);
    EXPECT_EQ(OcrLayoutExtensions::GetWordAtPoint(result, {120, 500}, cancelled.Token()), nullptr)
        << "no line spans the point: nothing to cancel";
}

TEST(WordContext, SentencesSpansUnderlinesAndBreaks) {
    // The word is marked as going on in the next line; its index 2 must match its place behind
    // "An" and "odd".
    const OcrWord cut = WithFlags(Word("exam-", Box(100, 0, 40, 20), 0, 2), true);
    struct Case {
        const char* name;
        std::vector<OcrLine> lines;
        int line, word;
        QString expected;
    };
    // The sentences here are short, so the neighbouring one comes along with the target. In the
    // wrap case only the half that was looked up is underlined, though the text reads "example".
    // Recognised text is escaped before the tags are added: an ampersand entity seen on screen has
    // its own ampersand escaped again, so it shows as it was read.
    const Case cases[] = {
        {"two short sentences, target in the second", {Line({"One", "two.", "Three", "four."}, 0, 0, 0)}, 0, 2,
         "<span>One two. <u>Three</u> four.</span>"},
        {"full stop at a line end gives a line break",
         {Line({"One", "two."}, 0, 0, 0), Line({"Three", "four."}, 1, 0, 25)}, 1, 0,
         "<span>One two.\r\n<u>Three</u> four.</span>"},
        {"wrap hyphen dropped", {LineOf({Word("An", Box(0, 0, 40, 20), 0, 0), Word("odd", Box(50, 0, 40, 20), 0, 1), cut},
                                        Box(0, 0, 140, 20), 0),
                                 Line({"ple", "here."}, 1, 0, 25)},
         1, 0, "<span>An odd exam<u>ple</u> here.</span>"},
        {"screen markup stays text", {Line({"<b>bold</b>", "&amp;", "x"}, 0, 0, 0)}, 0, 0,
         "<span><u>&lt;b&gt;bold&lt;/b&gt;</u> &amp;amp; x</span>"},
        {"Chinese words join without spaces", {Line({"我", "是", "学生"}, 0, 0, 0)}, 0, 2, "<span>我是<u>学生</u></span>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Context(OneParagraph(c.lines), c.line, c.word), c.expected);
    }
}

// Whole sentences are added around the target while the sum stays within fifty words; a sentence
// is never cut to fit.
TEST(WordContext, RangeGrowsToFiftyWords) {
    struct Case {
        const char* name;
        std::vector<int> sentences;  // word counts; the target is the first word of `target`
        int target;
        int spanWords;
        bool spanStartsAtTarget;
    };
    // 60 words are over the limit already, so nothing is added and nothing removed. With 15, 30,
    // 15 the one before gives 45, and the one after would make 60. With 25, 30, 25 either
    // neighbour would make 55.
    const Case cases[] = {
        {"a 60-word target sentence alone", {10, 60, 10}, 1, 60, true},
        {"30 between 15 and 15 takes the one before", {15, 30, 15}, 1, 45, false},
        {"30 between 25 and 25 stays alone", {25, 30, 25}, 1, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OcrLine> lines;
        // Each sentence gets a line of its own, with a prefix that keeps its words apart from the
        // others. Words 4 px wide with a 1 px gap keep even 60 of them within about 300 px.
        for (size_t i = 0; i < c.sentences.size(); ++i)
            lines.push_back(Line(Sentence(c.sentences[i], QStringLiteral("s%1w").arg(i)), static_cast<int>(i), 0, 25.0f * i, 20, 4, 1));
        const QString html = Context(OneParagraph(lines), c.target, 0);
        // Cut from the opening tag up to the closing one, so that nothing outside the span is
        // counted.
        const QString span = html.mid(html.indexOf(u"<span>"), html.indexOf(u"</span>") - html.indexOf(u"<span>"));
        // Words are separated by a space, or by a line break where a sentence ends its line. For
        // 15 + 30 words that is 14 + 29 spaces and one break, 44 separators, so 45 words.
        EXPECT_EQ(Count(span, u" ") + Count(span, u"\r\n") + 1, c.spanWords) << qPrintable(html);
        // The target is the first word of its sentence, so the underline opens the span exactly
        // when no earlier sentence was added.
        EXPECT_EQ(span.startsWith(QStringLiteral("<span><u>")), c.spanStartsAtTarget) << qPrintable(html);
        EXPECT_EQ(Count(html, u"<u>"), 1);
    }
}

TEST(WordContext, PhraseInReadingOrderWithOneUnderline) {
    const OcrResult result = OneParagraph({Line({"the", "quick", "brown", "fox."}, 0, 0, 0)});
    const auto& words = result.GetLineByIndex(0)->Words();
    // The order of a selection made from right to left; the helper has to sort it back.
    const std::vector<OcrWord> rightToLeft{words[3], words[2], words[1]};
    const auto phrase = OcrLayoutExtensions::GetOcrPhraseContext(result, rightToLeft, 2.0);
    ASSERT_TRUE(phrase);
    EXPECT_EQ(phrase->TrimmedWord, QStringLiteral("quick brown fox"));
    // The phrase is represented by its first word in reading order, which was passed in last.
    EXPECT_EQ(phrase->Word.Text(), QStringLiteral("quick"));
    EXPECT_EQ(phrase->ContextHtml, QStringLiteral("<span>the <u>quick brown fox.</u></span>"));
    // Default words are 40 px wide and 10 px apart, so "quick" starts at 50 and "fox." ends at
    // 190. The view scale of 2 divides position and size alike.
    const cv::Rect2f expected(50 / 2.0f, 0, (191 - 50) / 2.0f, 21 / 2.0f);  // boxes 50..190 (+1), height 21
    EXPECT_EQ(phrase->WordViewBoxRect, expected);
    // A phrase keeps its full box here, although the trimmed text has lost the full stop.
    EXPECT_EQ(phrase->TrimmedWordViewBoxRect, expected);
    // None of these words has an analysis, so there is no reading to show.
    EXPECT_FALSE(phrase->ContextReadingHtml);
}

TEST(WordContext, ReadingsAsRuby) {
    // The analysis is set on a copy of the word's stored fields, from which a new word is built
    // below.
    OcrWord::Fields kanji = Word("猫", Box(0, 0, 20, 20), 0, 0).Stored();
    kanji.Analysis = WordAnalysis{QStringLiteral("ja"), QStringLiteral("猫"), QStringLiteral("ねこ"), QStringLiteral("猫"), QStringLiteral("ねこ")};
    const OcrResult result = OneParagraph({LineOf({OcrWord(kanji), Word("が", Box(20, 0, 20, 20), 0, 1)}, Box(0, 0, 40, 20), 0)});
    const auto context = OcrLayoutExtensions::GetOcrWordContext(result, result.GetLineByIndex(0)->Words()[1], 1.0);
    // Both optionals are dereferenced below, so both are checked first.
    ASSERT_TRUE(context && context->ContextReadingHtml);
    EXPECT_EQ(*context->ContextReadingHtml, QStringLiteral("<span><ruby>猫<rt>ねこ</rt></ruby><u>が</u></span>"));
    // The plain context stays free of readings; only the second HTML carries them.
    EXPECT_EQ(context->ContextHtml, QStringLiteral("<span>猫<u>が</u></span>"));
}

TEST(WordContext, AWrapCutWordShowsItsReadingOnce) {
    const WordAnalysis study{QStringLiteral("ja"), QStringLiteral("勉強"), QStringLiteral("べんきょう"), QStringLiteral("勉強"),
                             QStringLiteral("べんきょう")};
    // Both halves get a copy of the same analysis, as after resegmenting. Only the first is marked
    // as continued, and that ties it to the second.
    auto analysed = [&](OcrWord word) {
        OcrWord::Fields fields = word.Stored();
        fields.Analysis = study;
        return OcrWord(std::move(fields));
    };
    const OcrWord first = analysed(WithFlags(Word("勉", Box(40, 0, 20, 20), 0, 1), true));
    const OcrWord second = analysed(Word("強", Box(0, 25, 20, 20), 1, 0));
    const OcrResult result = OneParagraph({LineOf({Word("毎日", Box(0, 0, 40, 20), 0, 0), first}, Box(0, 0, 60, 20), 0),
                                           LineOf({second, Word("する", Box(20, 25, 40, 20), 1, 1)}, Box(0, 25, 60, 20), 1)});
    struct Case {
        const char* name;
        const OcrWord& at;
        QString expected;
    };
    // The reading belongs to the whole word, so one ruby encloses both halves and the reading
    // follows once. The underline goes inside the ruby when one half is the target; otherwise the
    // halves simply run together.
    const Case cases[] = {
        {"one half looked up", second, QStringLiteral("<span>毎日<ruby>勉<u>強</u><rt>べんきょう</rt></ruby>する</span>")},
        {"a neighbour looked up", result.GetLineByIndex(1)->Words()[1],
         QStringLiteral("<span>毎日<ruby>勉強<rt>べんきょう</rt></ruby><u>する</u></span>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The word "second" is a copy outside the result, so comparing addresses would not find it
        // there.
        const auto context = OcrLayoutExtensions::GetOcrWordContext(result, c.at, 1.0);
        ASSERT_TRUE(context && context->ContextReadingHtml);
        EXPECT_EQ(*context->ContextReadingHtml, c.expected);
    }
}

TEST(WordContext, VerticalLinesAndTheirViewBoxes) {
    struct Case {
        const char* name;
        OcrLine line;
        bool vertical;
    };
    // A single word is judged by its shape. With the pixel OpenCV adds, 33 / 21 is about 1.57 and
    // 31 / 21 about 1.48, either side of 1.5. With two words the direction from one to the next
    // decides: 30 px down against 2 across, or the reverse.
    const Case cases[] = {
        {"one word, just over 1.5 times taller than wide", LineOf({Word("縦", Box(0, 0, 20, 32))}, Box(0, 0, 20, 32), 0), true},
        {"one word, just under", LineOf({Word("横", Box(0, 0, 20, 30))}, Box(0, 0, 20, 30), 0), false},
        {"words going down", LineOf({Word("上", Box(0, 0, 20, 20)), Word("下", Box(2, 30, 20, 20), 0, 1)}, Box(0, 0, 22, 50), 0),
         true},
        {"words going across", LineOf({Word("左", Box(0, 0, 20, 20)), Word("右", Box(30, 2, 20, 20), 0, 1)}, Box(0, 0, 50, 22), 0),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OcrLayoutExtensions::IsLineVertical(c.line), c.vertical);
    }
    // In a vertical line the box spans the line's width plus 15 % each side and reaches halfway
    // into the gaps above and below; at the line's end it gets the pad instead.
    const std::vector<OcrLine> lines{LineOf({Word("日", Box(0, 0, 20, 20), 0, 0), Word("本", Box(0, 30, 20, 20), 0, 1),
                                             Word("語", Box(0, 60, 20, 20), 0, 2)},
                                            Box(0, 0, 20, 80), 0)};
    const auto& words = lines[0].Words();
    const cv::Rect2f middle = OcrLayoutExtensions::CalculateOcrWordViewBox(words[1], lines);
    const cv::Rect2f last = OcrLayoutExtensions::CalculateOcrWordViewBox(words[2], lines);
    // Both measures come out as 21 for a 20 px box, so the gap is 30 − 21 = 9 and the pad 0.15 ×
    // 21 = 3.15. The middle box then runs from y 25.5 for 30 px. Its x of −3.15 shows that this
    // step doesn't clip to the image.
    const float line = static_cast<float>(lines[0].BoundingRect().width), word = static_cast<float>(words[1].BoundingRect().height);
    const float gap = 30 - word, pad = 0.15f * line;
    EXPECT_NEAR(middle.width, 1.3f * line, 1e-3);
    EXPECT_NEAR(middle.x, -pad, 1e-3);
    EXPECT_NEAR(middle.y, 30 - gap / 2, 1e-3);
    EXPECT_NEAR(middle.height, word + gap, 1e-3);
    // No word follows, so the bottom edge is 60 + 21 + 3.15 = 84.15.
    EXPECT_NEAR(last.y + last.height, 60 + word + pad, 1e-3);
}

TEST(WordContext, TrimmedWordAndBoxes) {
    // "(hello)," between neighbours 10 px away on each side; line height 20 → pad 3.
    const OcrResult result =
        OneParagraph({Line({"a", "(hello),", "b"}, 0, 0, 0, 20, 100, 10)});
    const OcrWord& word = result.GetLineByIndex(0)->Words()[1];
    const auto context = OcrLayoutExtensions::GetOcrWordContext(result, word, 1.0);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->TrimmedWord, QStringLiteral("hello"));
    // The word's box 110..210 (bounding width 101) grows by half of each 9 px gap; 21 + 2 × 3.15 tall.
    const cv::Rect2f box = OcrLayoutExtensions::CalculateOcrWordViewBox(word, result.Paragraphs()[0].Lines());
    EXPECT_FLOAT_EQ(box.x, 110 - 4.5f);
    EXPECT_FLOAT_EQ(box.width, 101 + 9.0f);
    EXPECT_FLOAT_EQ(box.height, 21 + 2 * 3.15f);
    // The width is shared out by character: one unit for each of the five letters and 0.35 for
    // each of the three marks, 5 + 3 × 0.35 = 6.05. The bracket in front moves the left edge by
    // 0.35, and all three marks together take 1.05 off the width, which leaves about 90.9 px for
    // "hello".
    const float unit = box.width / 6.05f;
    EXPECT_NEAR(context->TrimmedWordViewBoxRect.x, box.x + 0.35f * unit, 1e-3);
    EXPECT_NEAR(context->TrimmedWordViewBoxRect.width, box.width - 1.05f * unit, 1e-3);
    // This is the plain bounding rectangle; the padding and half gaps worked out above aren't in
    // it.
    EXPECT_EQ(context->WordViewBoxRect, cv::Rect2f(110, 0, 101, 21));
    EXPECT_EQ(context->ContextBoundingRect, result.Paragraphs()[0].BoundingRect());

    const auto scaled = OcrLayoutExtensions::GetOcrWordContext(result, word, 2.0);
    EXPECT_EQ(scaled->WordViewBoxRect, cv::Rect2f(55, 0, 50.5f, 10.5f));
}

TEST(WordContext, WordsFromElsewhereGetNoContext) {
    const OcrResult result = OneParagraph({Line({"a", "b"}, 0, 0, 0)});
    EXPECT_FALSE(OcrLayoutExtensions::GetOcrWordContext(result, Word("x", Box(0, 0, 5, 5), 9, 0), 1.0));
    EXPECT_FALSE(OcrLayoutExtensions::GetOcrPhraseContext(result, {}, 1.0));
    // A word index past the line's end still gets a box (its own neighbours are unknown).
    const OcrWord stray = Word("z", Box(500, 0, 10, 20), 0, 7);
    const cv::Rect2f box = OcrLayoutExtensions::CalculateOcrWordViewBox(stray, result.Paragraphs()[0].Lines());
    // The bounding width is 10 + 1 = 11, so anything above that shows the sides were still padded.
    EXPECT_GT(box.width, 11);
}
