/*
 * Pins down how field text is reduced to the plain form used for sorting and checksums, one input
 * and expected output at a time. Stripping works in a fixed order: images and sounds become their
 * file names, other tags vanish, and only then are character references decoded. The checksum, the
 * underlined-word pattern and the decoder are also tested on their own, with no collection or
 * database involved.
 */
#include "Helpers/HtmlCharacterReferences.h"
#include "AnkiPackage/CollectionFile/InternalConverter.h"

#include <gtest/gtest.h>

#include <QRegularExpressionMatchIterator>

using Lexiwand::Helpers::HtmlCharacterReferences;
using Lexiwand::AnkiPackage::CollectionFile::InternalConverter;

namespace {

// One row of the table below; name appears in the failure message through SCOPED_TRACE.
struct TextCase {
    const char* name;
    QString input;
    QString expected;
};

TEST(FieldTextTest, FieldChecksumIsTheFirstFourBytesOfSha1) {
    // The bytes are read with the highest first: A9 99 3E 36 is 0xA9993E36, or 2845392438.
    EXPECT_EQ(InternalConverter::FieldChecksum(QStringLiteral("abc")), 2845392438);  // A9993E36
    EXPECT_EQ(InternalConverter::FieldChecksum(QString()), 0xDA39A3EE);
    // Digests from 0x80000000 up stay positive.
    EXPECT_EQ(InternalConverter::FieldChecksum(QStringLiteral("cat")), 0x9D989E8D);
    // UTF-8 without byte-order mark: "é" is C3 A9.
    EXPECT_EQ(InternalConverter::FieldChecksum(QStringLiteral("\u00e9")), 0xBF15BE71);
}

// A file name taken from an image or sound gets a space on each side, so it can't run into the
// words around it, while other tags leave nothing: "a<br>b" becomes "ab". Decoding before removing
// tags would turn "&lt;b&gt;x" into a real tag and lose it. Numbers that name no character stay as
// typed: 0xD800 is a surrogate, and 1114112 is 0x110000, one past the last code point.
TEST(FieldTextTest, StripHtml) {
    const TextCase cases[] = {
        {"bold element", QStringLiteral("<b>cat</b>"), QStringLiteral("cat")},
        {"image, double quotes", QStringLiteral("<img src=\"a.jpg\">"), QStringLiteral(" a.jpg ")},
        {"image, single quotes", QStringLiteral("<img src='a.jpg'>"), QStringLiteral(" a.jpg ")},
        {"image, unquoted", QStringLiteral("<img src=a.jpg>"), QStringLiteral(" a.jpg ")},
        {"image in text", QStringLiteral("x<img class=\"p\" src=\"a.jpg\" alt=\"\">y"), QStringLiteral("x a.jpg y")},
        {"last src= wins", QStringLiteral("<img data-src=\"b.jpg\" src=\"a.jpg\">"), QStringLiteral(" a.jpg ")},
        {"upper-case image", QStringLiteral("<IMG SRC=\"A.JPG\">"), QStringLiteral(" A.JPG ")},
        {"sound", QStringLiteral("[sound:word.mp3]"), QStringLiteral(" word.mp3 ")},
        {"upper-case sound", QStringLiteral("[SOUND:word.mp3]"), QStringLiteral(" word.mp3 ")},
        {"source ends at white space", QStringLiteral("<img src=a.jpg\u3000x>"), QStringLiteral(" a.jpg ")},
        {"lone <", QStringLiteral("a < b"), QStringLiteral("a < b")},
        {"empty pair stays", QStringLiteral("a<>b"), QStringLiteral("a<>b")},
        {"line break element", QStringLiteral("a<br>b"), QStringLiteral("ab")},
        {"tag across lines", QStringLiteral("a<span\nclass=x>b</span>"), QStringLiteral("ab")},
        {"amp", QStringLiteral("Tom &amp; Jerry"), QStringLiteral("Tom & Jerry")},
        {"nbsp", QStringLiteral("a&nbsp;b"), QStringLiteral("a\u00a0b")},
        {"unknown reference", QStringLiteral("&bogus; & &"), QStringLiteral("&bogus; & &")},
        {"decoded once", QStringLiteral("&amp;lt;"), QStringLiteral("&lt;")},
        {"decimal", QStringLiteral("&#233;&#128512;"), QStringLiteral("\u00e9\U0001F600")},
        {"hexadecimal", QStringLiteral("&#xE9;&#X1F600;"), QStringLiteral("\u00e9\U0001F600")},
        {"bad numbers stay", QStringLiteral("&#xD800;&#1114112;&#x;&#12a;"), QStringLiteral("&#xD800;&#1114112;&#x;&#12a;")},
        {"ampersand before semicolon", QStringLiteral("&a&amp;"), QStringLiteral("&a&")},
        {"named is case-sensitive", QStringLiteral("&AMP;&Eacute;&eacute;"), QStringLiteral("&AMP;\u00c9\u00e9")},
        {"tags, then references", QStringLiteral("&lt;b&gt;x"), QStringLiteral("<b>x")},
        {"not trimmed", QStringLiteral("  <i>x</i>  "), QStringLiteral("  x  ")},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InternalConverter::StripHtml(c.input), c.expected);
    }
}

TEST(FieldTextTest, HighlightedWordFindsEachUnderlinedWord) {
    // Two pairs on one string show that a match ends at the nearest closing tag instead of running
    // on to the last one. The line break inside the second word must not stop it, and the
    // upper-case pair must not match.
    const QString context = QStringLiteral("a <u>first</u> b <u>sec\nond</u> c <U>not</U>");
    QStringList found;
    for (auto it = InternalConverter::HighlightedWord().globalMatch(context); it.hasNext();)
        found << it.next().captured(0);
    EXPECT_EQ(found, (QStringList{QStringLiteral("<u>first</u>"), QStringLiteral("<u>sec\nond</u>")}));
}

TEST(FieldTextTest, DecodeLeavesTextWithoutReferencesAlone) {
    EXPECT_EQ(HtmlCharacterReferences::Decode(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(HtmlCharacterReferences::Decode(QStringLiteral("&apos;&quot;&euro;&zwnj;")),
              QStringLiteral("'\"\u20ac\u200c"));
}

}  // namespace
