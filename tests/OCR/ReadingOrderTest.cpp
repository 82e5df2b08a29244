// Reading order of a paragraph's lines and the noise filter.
#include "OcrBuilders.h"

#include "OCR/Logic/OcrNoiseFilterHelper.h"
#include "OCR/Logic/OcrSorterHelper.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Lexiwand::Testing::Ocr;
using Lexiwand::OCR::Logic::OcrNoiseFilterHelper;
using Lexiwand::OCR::Logic::OcrSorterHelper;

namespace {

// A one-word line whose box is centred on (cx, cy).
OcrLine At(const QString& text, float cx, float cy, float w, float h, float angle = 0) {
    const cv::RotatedRect box(cv::Point2f(cx, cy), cv::Size2f(w, h), angle);
    // The word and its line share one box, so position, size and angle are the same at both
    // levels.
    return LineOf({Word(text, box)}, box, 0);
}

// Takes the lines by value because the sort works in place; the joined texts then spell out the
// resulting order.
QString Order(std::vector<OcrLine> lines) {
    OcrSorterHelper::SortParagraphLines(lines);
    QString order;
    for (const OcrLine& line : lines) order += line.Text();
    return order;
}

}  // namespace

TEST(ReadingOrder, SortsRowsColumnsAndScripts) {
    // The letters mark the row as right-to-left; the digit added to them tells the two lines
    // apart.
    const QString alef = QStringLiteral("\u0627\u0628\u062A");  // Arabic letters
    struct Case {
        const char* name;
        std::vector<OcrLine> lines;
        QString expected;
    };
    const Case cases[] = {
        {"rows top to bottom", {At("c", 50, 80, 100, 20), At("a", 50, 20, 100, 20), At("b", 50, 50, 100, 20)}, "abc"},
        {"6 px apart is one row, left to right", {At("b", 200, 106, 100, 20), At("a", 50, 100, 100, 20)}, "ab"},
        {"11 px apart are two rows", {At("a", 200, 100, 100, 20), At("b", 50, 111, 100, 20)}, "ab"},
        {"Arabic row right to left", {At(alef + "1", 50, 100, 100, 20), At(alef + "2", 200, 100, 100, 20)},
         alef + "2" + alef + "1"},
        {"vertical columns right to left, each top down",
         {At("a", 100, 150, 40, 300), At("c", 300, 150, 40, 300), At("b", 200, 150, 40, 300)}, "cba"},
        {"two of four vertical is horizontal",
         {At("b", 50, 60, 40, 300), At("a", 50, 10, 100, 20), At("d", 50, 200, 100, 20), At("c", 50, 100, 40, 300)},
         "abcd"},
        {"three of four vertical is vertical",
         {At("x", 50, 10, 100, 20), At("b", 100, 150, 40, 300), At("a", 300, 150, 40, 300), At("c", 20, 150, 40, 300)},
         "abxc"},
        {"one line stays", {At("a", 0, 0, 10, 10)}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Order(c.lines), c.expected);
    }
}

TEST(ReadingOrder, TiltedParagraphSortsAsIfUpright) {
    // Three rows on a 10° slope, shifted along it: by raw y the first row's centre lies below the
    // second row's.
    const float angle = 10;
    // The standard functions take radians, while the box angle is in degrees.
    const double t = angle * M_PI / 180;
    std::vector<OcrLine> lines;
    const char* names[] = {"a", "b", "c"};
    const double shifts[] = {250, -250, 0};
    // Added in the order c, b, a, so a sort that did nothing would fail. Row a has its centre at y
    // 300 + 250 sin 10°, about 343, and row b at about 286, so raw y would put b first. Turned
    // back by the slope, the rows lie at 0, 30 and 60.
    for (int i = 2; i >= 0; --i) {
        const double along = shifts[i], across = i * 30.0;
        const float cx = static_cast<float>(500 + along * std::cos(t) - across * std::sin(t));
        const float cy = static_cast<float>(300 + along * std::sin(t) + across * std::cos(t));
        lines.push_back(At(names[i], cx, cy, 600, 20, angle));
    }
    EXPECT_EQ(Order(lines), QStringLiteral("abc"));
}

TEST(ReadingOrder, MedianAngleIsTheUpperMiddle) {
    // Sorted, the angles are 1, 2, 3, 5, and index 4 / 2 = 2 holds 3. The two middle values are
    // not averaged to 2.5, so the result is an angle that some line really has.
    EXPECT_EQ(OcrSorterHelper::GetMedianAngle({At("a", 0, 0, 9, 9, 1), At("b", 0, 0, 9, 9, 5), At("c", 0, 0, 9, 9, 3),
                                               At("d", 0, 0, 9, 9, 2)}),
              3.0f);
}

TEST(NoiseFilter, DropsSymbolsDigitsAndLoneLatinOrCyrillicLetters) {
    struct Case {
        const char* name;
        QString text;
        bool noise;
    };
    // A text is noise when it has no letter at all, or just one and that one is Latin or Cyrillic;
    // digits and symbols do not count. Accented letters belong to Latin. The last row takes two
    // UTF-16 units, so it must be read as a code point, because half of a pair is not a letter.
    const Case cases[] = {
        {"dash", "-", true},
        {"digits", "12 345", true},
        {"one Latin letter", "a", true},
        {"one Latin letter with digits and symbols", "(3a)", true},
        {"one Cyrillic letter", "Ж", true},
        {"accented Latin letter", "é1", true},
        {"two letters", "ab", false},
        {"one Chinese character", "中", false},
        {"one Greek letter", "λ", false},
        {"one Arabic letter", "\u0628", false},
        {"letter beyond the basic plane", "𠀋", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OcrNoiseFilterHelper::IsNoiseParagraph({At(c.text, 0, 0, 10, 10)}), c.noise);
    }
    // Either line alone would be noise; together they have two letters and are kept.
    EXPECT_FALSE(OcrNoiseFilterHelper::IsNoiseParagraph({At("a", 0, 0, 10, 10), At("b", 0, 20, 10, 10)}))
        << "letters count across lines";
}
