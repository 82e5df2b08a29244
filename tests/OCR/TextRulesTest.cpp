// Line and paragraph text: spaces between scripts, hard breaks, headers, list items, wrap joins.
#include "OcrBuilders.h"

#include "OCR/Logic/ParagraphTextExtractorHelper.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Testing::Ocr;
using Lexiwand::OCR::Logic::ParagraphTextExtractorHelper;

// Whether a space goes between two words depends on the characters that meet there. Hangul takes
// spaces like Latin, while ideographs, kana and Thai don't, and a change from Japanese to Latin
// does.
TEST(TextRules, WordsJoinWithSpacesWhereTheScriptsWantThem) {
    struct Case {
        const char* name;
        QStringList words;
        QString expected;
    };
    // Quotes, dashes and ellipses serve several scripts, so their neighbours decide. In "他说“"
    // before "hello”" the quote leans on the Chinese before it and no space follows; between
    // "said" and "“hello”" the neighbours are Latin and the space stays. An empty word takes the
    // space away on both sides, so "a" and "b" end up touching.
    const Case cases[] = {
        {"Latin", {"hello", "world"}, "hello world"},
        {"Japanese", {"日本", "語"}, "日本語"},
        {"Japanese then Latin", {"日本", "OCR"}, "日本 OCR"},
        {"Hangul keeps spaces", {"한국", "어"}, "한국 어"},
        {"full-width punctuation", {"中文", "，"}, "中文，"},
        {"Thai", {"ภาษา", "ไทย"}, "ภาษาไทย"},
        {"an empty word takes no space", {"a", "", "b"}, "ab"},
        {"one word", {"x"}, "x"},
        {"quotes between ideographs", {"但", "“", "”", "现在", "被看做", "“", "”", "的"}, "但“”现在被看做“”的"},
        {"quotes inside Chinese words", {"但“", "”现在"}, "但“”现在"},
        {"a quote leaning on Chinese before Latin", {"他说“", "hello”"}, "他说“hello”"},
        {"an ellipsis and a dash after kana", {"です", "…", "——", "と"}, "です…——と"},
        {"a middle dot in a Chinese name", {"马丁", "·", "路德"}, "马丁·路德"},
        {"quotes between Latin words keep spaces", {"said", "“hello”", "to", "me"}, "said “hello” to me"},
        {"a dash between Latin words keeps spaces", {"word", "—", "word"}, "word — word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Line(c.words, 0, 0, 0).Text(), c.expected);
    }
    // An empty list has no first word to start from, so it is tried apart from the table.
    EXPECT_EQ(OcrLine::JoinWords({}), QString());
}

TEST(TextRules, ParagraphTextKeepsHardBreaksAndJoinsWraps) {
    // The flag is set by hand to the state the wrap joiner leaves behind: hyphen still in the
    // text, word marked as going on. The text rules are thus tested without the joiner.
    const OcrWord cut = WithFlags(Word("exam-", Box(0, 0, 40, 20), 0, 1), true);
    const OcrLine wrapped = LineOf({Word("an", Box(0, 0, 20, 20), 0, 0), cut}, Box(0, 0, 60, 20), 0);
    struct Case {
        const char* name;
        std::vector<OcrLine> lines;
        QString expected;
    };
    // In the first case " a " and "b " join to " a  b ", with one space from the word and one from
    // the join; trimming touches the ends only. "NOTICE BOARD" has 12 characters, more than the
    // lines below, so its capitals and not its length make it a header. In the gap case the lines
    // start 60 px apart at 20 px height, leaving 40 px between them instead of 5.
    const Case cases[] = {
        {"single line trimmed", {Line({" a ", "b "}, 0, 0, 0)}, "a  b"},
        {"wrap hyphen dropped, no space",
         {wrapped, Line({"ple", "here"}, 1, 0, 25), Line({"and", "more"}, 2, 0, 50)}, "an example here and more"},
        {"all-capitals header",
         {Line({"NOTICE", "BOARD"}, 0, 0, 0), Line({"some", "words"}, 1, 0, 25), Line({"other", "words"}, 2, 0, 50)},
         "NOTICE BOARD\nsome words other words"},
        {"bullet item", {Line({"first", "words", "here"}, 0, 0, 0), Line({"•", "item"}, 1, 0, 25)},
         "first words here\n• item"},
        {"numbered item", {Line({"first", "words", "here"}, 0, 0, 0), Line({"2.", "item"}, 1, 0, 25)},
         "first words here\n2. item"},
        {"large gap", {Line({"one", "two", "three"}, 0, 0, 0), Line({"four", "five", "six"}, 1, 0, 60)},
         "one two three\nfour five six"},
        {"CJK lines join without a space", {Line({"日本", "語の"}, 0, 0, 0), Line({"文章", "です"}, 1, 0, 25)},
         "日本語の文章です"},
        {"a quote at a CJK line end", {Line({"但是", "他说", "“"}, 0, 0, 0), Line({"”", "现在"}, 1, 0, 25)}, "但是他说“”现在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParagraphTextExtractorHelper::ReconstructText(c.lines), c.expected);
        // The paragraph's own text must agree with the helper, so a change to one path alone shows
        // up here.
        EXPECT_EQ(Paragraph(c.lines).Text(), c.expected);
    }
}

TEST(TextRules, HeaderByLengthOrHeight) {
    // The space counts: 5 + 1 + 5 = 11.
    const OcrLine body1 = Line({"aaaaa", "bbbbb"}, 1, 0, 40);  // 11 characters
    const OcrLine body2 = Line({"ccccc", "ddddd"}, 2, 0, 65);
    struct Case {
        const char* name;
        OcrLine first;
        bool header;
    };
    // The mean leaves the first line out: with it, (7 + 11 + 11) / 3 × 0.7 is about 6.8 and the 7
    // characters of "abcd ef" would fail. The two height cases use 11 characters, so the length
    // rule can't decide them: 24.2 / 20 is 1.21, while 23 / 20 is 1.15.
    const Case cases[] = {
        {"at most 70 % of the mean length", Line({"abcd", "ef"}, 0, 0, 15), true},  // 7 ≤ 0.7 × 11
        {"longer than 70 %", Line({"abcd", "efg"}, 0, 0, 15), false},
        {"20 % taller", Line({"abcde", "fghij"}, 0, 0, 0, 24.2f), true},
        {"taller by less", Line({"abcde", "fghij"}, 0, 0, 0, 23), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParagraphTextExtractorHelper::CheckIfFirstLineIsHeader(std::vector{c.first, body1, body2}), c.header);
    }
    // A single line has no body to be compared with, so it is no header.
    EXPECT_FALSE(ParagraphTextExtractorHelper::CheckIfFirstLineIsHeader(std::vector{body1}));
}

TEST(TextRules, ListPrefixes) {
    struct Case {
        QString text;
        bool expected;
    };
    // Blanks in front are skipped and a bullet needs none behind it, but a number or letter needs
    // its mark directly after it: "1 ) a" fails. The full-width １ is not taken as a digit here,
    // and a bare "1" is plain text.
    const Case cases[] = {{"* a", true},  {"- a", true},  {"> a", true},   {"•a", true},  {"  1) a", true},
                          {"b. c", true}, {"1 ) a", false}, {"１. a", false}, {"", false},   {"   ", false},
                          {"1", false},   {"a", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        EXPECT_EQ(ParagraphTextExtractorHelper::IsListPrefix(c.text), c.expected);
    }
}
