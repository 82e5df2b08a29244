/*
 * Checks how numbered pinyin becomes pinyin with tone marks, first for single syllables through
 * MarkSyllable, then for spaced text through WithToneMarks. Both tests run tables of UTF-8 input
 * and expected output.
 */
#include "Core/Segmentation/Chinese/ChineseReading.h"

#include <gtest/gtest.h>

namespace {
using Lexiwand::Core::Segmentation::Chinese::ChineseReading;

TEST(ChineseReadingTest, MarksTheVowelThatCarriesTheTone) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Tone 5 loses its digit without gaining a mark, while 0 and 7 are no tones and leave the text
    // alone. "u:" becomes ü even without a tone.
    const Case cases[] = {
        {"zhong1", "zhōng"}, {"hao3", "hǎo"}, {"lu:4", "lǜ"},   {"liu2", "liú"},  {"gui4", "guì"},
        {"gou3", "gǒu"},     {"Er2", "Ér"},   {"de5", "de"},    {"r5", "r"},      {"you3", "yǒu"},
        {"nü3", "nǚ"},       {"nu:3", "nǚ"},  {"NU:3", "NǙ"},   {"xx7", "xx7"},   {"a", "a"},
        {"m2", "m"},         {"ng2", "ng"},   {"lu:", "lü"},    {"Zhong1", "Zhōng"}, {"hao0", "hao0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ChineseReading::MarkSyllable(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
}

TEST(ChineseReadingTest, KeepsSpacingExceptLeadingSpaces) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // "C" carries no tone number and passes through unchanged.
    const Case cases[] = {
        {"", ""},
        {" ni3 hao3", "nǐ hǎo"},
        {"ni3  hao3", "nǐ  hǎo"},
        {"ni3 hao3 ", "nǐ hǎo "},
        {"Zhong1 guo2", "Zhōng guó"},
        {"san1 C", "sān C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ChineseReading::WithToneMarks(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
}
}  // namespace
