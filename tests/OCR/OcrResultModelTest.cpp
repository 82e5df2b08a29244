// The recognised-text records: derived members, identity equality of lists, copies, lookups.
#include "OcrBuilders.h"

#include "OCR/Models/OcrGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Lexiwand::Testing::Ocr;

// The three conditions are tested one at a time: each false row breaks just one of them.
TEST(OcrResultModel, WrapHyphenNeedsContinuationMoreThanOneCharacterAndAHyphen) {
    struct Case {
        const char* name;
        QString text;
        bool continues;
        bool expected;
    };
    // The lone hyphen has nothing before it to join to the next line. The en dash looks alike but
    // is punctuation, so it does not count as a wrap hyphen, while U+2010 and U+2011 do.
    const Case cases[] = {
        {"hyphen-minus", QStringLiteral("ab-"), true, true},
        {"U+2010", QStringLiteral("ab\u2010"), true, true},
        {"U+2011", QStringLiteral("ab\u2011"), true, true},
        {"lone hyphen", QStringLiteral("-"), true, false},
        {"not continued", QStringLiteral("ab-"), false, false},
        {"en dash", QStringLiteral("ab\u2013"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithFlags(Word(c.text, Box(0, 0, 10, 10)), c.continues).EndsWithWrapHyphen(), c.expected);
    }
}

TEST(OcrResultModel, EmptyParagraphAndLineLookups) {
    // A paragraph without lines has no points to enclose, so its geometry must come out as zeros
    // and not as an error or NaN.
    const OcrParagraph empty = Paragraph({});
    EXPECT_EQ(empty.BoundingRect(), cv::Rect(0, 0, 0, 0));
    EXPECT_EQ(empty.RotatedRect().size.width, 0);
    EXPECT_EQ(empty.RotatedRect().center.x, 0);
    EXPECT_EQ(empty.RotatedRect().angle, 0);
    EXPECT_EQ(empty.Text(), QString());

    // The line numbers have gaps and 7 is larger than the count of lines, so a lookup by position
    // in the list would fail. Lookups must match the stored number and search through every
    // paragraph.
    const OcrResult result = Result({Paragraph({Line({"a"}, 0, 0, 0), Line({"b"}, 4, 0, 30)}, 1),
                                     Paragraph({Line({"c"}, 7, 0, 100, 20, 40, 10, 2)}, 2)});
    // The null check has to stop the test before the pointer is used on the next line.
    ASSERT_NE(result.GetLineByIndex(7), nullptr);
    EXPECT_EQ(result.GetLineByIndex(7)->Text(), QStringLiteral("c"));
    EXPECT_EQ(result.GetLineByIndex(5), nullptr);
    ASSERT_NE(result.GetParagraphById(2), nullptr);
    EXPECT_EQ(result.GetParagraphById(2)->Text(), QStringLiteral("c"));
    EXPECT_EQ(result.GetParagraphById(3), nullptr);
    // Line b starts at y 30, so the height of 51 can only come from joining both lines. The odd 1
    // arises because a bounding rectangle counts the pixels on both edges.
    EXPECT_EQ(result.Paragraphs()[0].BoundingRect(), cv::Rect(0, 0, 41, 51)) << "union of both lines";
}

TEST(OcrResultModel, ListsCompareByIdentityDerivedMembersNever) {
    // Each call allocates a new vector with equal contents, which separates equality of value from
    // identity of the list.
    auto characters = [] {
        return std::make_shared<const std::vector<OcrCharacter>>(std::vector{OcrCharacter{QStringLiteral("x"), Box(0, 0, 5, 5)}});
    };
    OcrWord::Fields fields;
    fields.Text = QStringLiteral("x");
    fields.RotatedRect = Box(1, 2, 30, 40);
    fields.Characters = characters();
    const OcrWord a(fields);
    fields.Characters = characters();
    const OcrWord separatelyBuilt(fields);
    // The two words agree in every value and differ only in which list they point to, and that is
    // enough to make them unequal.
    EXPECT_NE(a, separatelyBuilt);

    // Stored() hands over the same list pointer, so the copy stays equal to its source.
    const OcrWord copy(a.Stored());
    (void)a.BoundingRect();  // read on one side only
    EXPECT_EQ(copy, a);
    // Equal words must hash alike to work as keys in QHash or QSet, whether or not a derived
    // member has been read.
    EXPECT_EQ(qHash(copy), qHash(a));

    OcrWord::Fields changed = a.Stored();
    changed.WordIndex = 3;
    const OcrWord moved(changed);
    // A changed plain field makes the words unequal even though the list is still shared.
    EXPECT_NE(moved, a);
    EXPECT_EQ(&moved.Characters(), &a.Characters()) << "a copy with changes shares the list";

    const OcrLine line = Line({"a", "b"}, 0, 0, 0);
    // Lines follow the same rule as words: rebuilding from Stored() keeps the list and the
    // equality, while building again from equal words does not.
    EXPECT_EQ(OcrLine(line.Stored()), line);
    EXPECT_NE(Line({"a", "b"}, 0, 0, 0), line) << "equal words in a new list";
    EXPECT_TRUE(OcrResult() == OcrResult()) << "defaults share the empty list";
}

TEST(OcrResultModel, SplitCharactersYieldsOneWordPerCharacter) {
    // Text alone is not enough to split a word: without character boxes the result is empty, and
    // callers must be ready for that.
    EXPECT_TRUE(Word(QStringLiteral("abc"), Box(0, 0, 30, 10)).SplitCharacters().empty());

    OcrWord::Fields f;
    f.Text = QStringLiteral("日本語");
    f.RotatedRect = Box(0, 0, 30, 10);
    f.LineIndex = 4;
    f.WordIndex = 2;
    // Set to true so that the false expected of each part shows that the flag is dropped, not
    // merely left at its default.
    f.ContinuesOnNextLine = true;
    f.Characters = std::make_shared<const std::vector<OcrCharacter>>(std::vector<OcrCharacter>{
        {QStringLiteral("日"), Box(0, 0, 10, 10)}, {QStringLiteral("本"), Box(10, 0, 10, 10)}, {QStringLiteral("語"), Box(20, 0, 10, 10)}});
    const auto split = OcrWord(f).SplitCharacters();
    // The loop below indexes three parts, so a wrong size must end the test first.
    ASSERT_EQ(split.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(split[i].Text(), f.Characters->at(i).Text);
        EXPECT_EQ(split[i].CharacterIndex(), i);
        EXPECT_EQ(split[i].LineIndex(), 4);
        EXPECT_EQ(split[i].WordIndex(), 2);
        EXPECT_FALSE(split[i].ContinuesOnNextLine());
        EXPECT_FALSE(split[i].Analysis().has_value());
        // A part carries no character list of its own, so splitting it again would give nothing.
        EXPECT_TRUE(split[i].Characters().empty());
    }
    // The box runs from x 10 to x 20 with both edge pixels counted, hence 11 and not 10.
    EXPECT_EQ(split[1].BoundingRect(), cv::Rect(10, 0, 11, 11));
}

TEST(OcrResultModel, RotatedRectThroughThreeCorners) {
    struct Case {
        const char* name;
        cv::Point2f p1, p2, p3;
        float width, height, angle;
    };
    // The side p1 to p2 gives width and angle, p2 to p3 the height, and the centre is halfway from
    // p1 to p3. In the last row the sides are (100, 3) and (-2, 20), so the angle is atan(3/100),
    // about 1.718 degrees. OpenCV's own three-point constructor asserts a right angle, which such
    // corners do not have. A width side pointing straight down is expected as -90, not 90, and
    // three equal points must give zeros.
    const Case cases[] = {
        {"upright box", {0, 0}, {100, 0}, {100, 20}, 100, 20, 0},
        {"tilted 45 degrees", {0, 0}, {10, 10}, {0, 20}, std::sqrt(200.0f), std::sqrt(200.0f), 45},
        {"vertical width side", {0, 0}, {0, 10}, {0, 30}, 10, 20, -90},
        {"degenerate", {5, 5}, {5, 5}, {5, 5}, 0, 0, 0},
        {"not perpendicular", {0, 0}, {100, 3}, {98, 23}, std::hypot(100.0f, 3.0f), std::hypot(2.0f, 20.0f), 1.7184f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::RotatedRect r = RotatedRectThrough(c.p1, c.p2, c.p3);
        EXPECT_FALSE(std::isnan(r.angle));
        EXPECT_NEAR(r.size.width, c.width, 1e-3);
        EXPECT_NEAR(r.size.height, c.height, 1e-3);
        EXPECT_NEAR(r.angle, c.angle, 1e-2);
        EXPECT_EQ(r.center, (c.p1 + c.p3) * 0.5f);
    }
}

TEST(OcrResultModel, DiagnosticText) {
    OcrDetectedArea area{{cv::Point2f(10, 20), cv::Point2f(110, 20), cv::Point2f(110, 40), cv::Point2f(10, 40)}, 0.93f};
    // Fixes the format: the score with two decimals, then the corners in their stored order.
    EXPECT_EQ(area.ToString(), QStringLiteral("TextBox[score(0.93),[x: 10, y: 20], [x: 110, y: 20], [x: 110, y: 40], [x: 10, y: 40]]"));
    // Only the start is checked, so the fields that follow may change without failing here.
    EXPECT_TRUE(Word(QStringLiteral("ab"), Box(0, 0, 2, 2)).ToString().startsWith(QStringLiteral("OcrWord { RotatedRect = ")));
}
