// Descriptions of dictionary files turned into plain text.

#include "Core/Dictionaries/DictionaryDescriptionFormatter.h"

#include <gtest/gtest.h>

namespace {
using Lexiwand::Core::Dictionaries::DictionaryDescriptionFormatter;

// Runs whole descriptions through Format. The cases also fix the order of its steps: tags are
// removed before entities are decoded, so an encoded tag survives as text, and decoding happens
// once, so "&amp;lt;" ends as "&lt;" and not as "<".
TEST(DictionaryDescriptionFormatterTest, FormatsDescriptions) {
    struct Case {
        const char* name;
        QString input;
        QString expected;
    };
    // Entities that can't be decoded stay exactly as written, including the ampersand and the
    // semicolon. Numeric ones may be hexadecimal or decimal: &#x41; is 4 * 16 + 1 = 65, "A", and
    // &#66; is "B". In the angle bracket case everything from "<" to ">" goes, and the spaces on
    // both sides remain, which gives two between "a" and "d".
    const Case cases[] = {
        {"empty", QString(), QStringLiteral("")},
        {"blank lines only", QStringLiteral("  \n\r\n \t "), QStringLiteral("")},
        {"paragraphs", QStringLiteral("<p>One</p><p>Two</p>"), QStringLiteral("One\n\nTwo")},
        {"line breaks any case", QStringLiteral("Line<br/>next<BR>last"), QStringLiteral("Line\nnext\nlast")},
        // Each closing tag and the next item both break the line, so one empty line separates items.
        {"list items", QStringLiteral("<ul><li>a</li><li>b</li></ul>"), QStringLiteral("\u2022 a\n\n\u2022 b")},
        {"entity without tags", QStringLiteral("Tom &amp; Jerry"), QStringLiteral("Tom & Jerry")},
        {"numeric entities", QStringLiteral("&#x41;&#66;&#x1F600;"), QStringLiteral("AB") + QString::fromUcs4(U"\U0001F600")},
        {"surrogate, negative, empty number", QStringLiteral("&#xD800;&#-1;&#;"), QStringLiteral("&#xD800;&#-1;&#;")},
        {"names are case-sensitive", QStringLiteral("&AMP;"), QStringLiteral("&AMP;")},
        {"body of 10 characters", QStringLiteral("&abcdefghij;"), QStringLiteral("&abcdefghij;")},
        {"body of 9 characters that is no name", QStringLiteral("&abcdefghi;x"), QStringLiteral("&abcdefghi;x")},
        {"angle brackets count as a tag", QStringLiteral("a < b and c > d"), QStringLiteral("a  d")},
        {"nbsp is an ordinary space", QStringLiteral("x&nbsp;y"), QStringLiteral("x y")},
        {"four line feeds become two", QStringLiteral("a\n\n\n\nb"), QStringLiteral("a\n\nb")},
        {"decoded once only", QStringLiteral("&amp;lt;"), QStringLiteral("&lt;")},
        {"encoded tag stays text", QStringLiteral("<i>x</i> &lt;b&gt;"), QStringLiteral("x <b>")},
        {"CR LF and CR, lines trimmed", QStringLiteral(" a \r\n\u00A0b\rc "), QStringLiteral("a\nb\nc")},
        {"spaces inside a line stay", QStringLiteral("a   b"), QStringLiteral("a   b")},
        {"ampersand without semicolon", QStringLiteral("R&D dept"), QStringLiteral("R&D dept")},
        {"attributes dropped with the tag", QStringLiteral("<p class=\"x\">A</p><div id=1>B</div>"), QStringLiteral("A\nB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString result = DictionaryDescriptionFormatter::Format(c.input);
        EXPECT_EQ(result, c.expected);
        // Qt treats a null string and an empty one as equal, so the comparison above would accept
        // either. This check requires an empty result to be a real, non-null string.
        EXPECT_FALSE(result.isNull());
    }
}

// The argument is what stands between the ampersand and the semicolon, with the "#" included. The
// result is the decoded character, or nullopt when the body gives no valid one, which is how
// Format's callers come to see such entities unchanged.
TEST(DictionaryDescriptionFormatterTest, ParsesNumericEntityBodies) {
    EXPECT_EQ(DictionaryDescriptionFormatter::TryParseNumericEntity(u"#x41"), QStringLiteral("A"));
    // The hexadecimal marker may be in either case, unlike the named entities, where "&AMP;" is
    // not recognised.
    EXPECT_EQ(DictionaryDescriptionFormatter::TryParseNumericEntity(u"#X41"), QStringLiteral("A"));
    // Decimal numbers may have spaces around them and, as in the next line, a plus sign.
    EXPECT_EQ(DictionaryDescriptionFormatter::TryParseNumericEntity(u"# 66 "), QStringLiteral("B"));
    EXPECT_EQ(DictionaryDescriptionFormatter::TryParseNumericEntity(u"#+66"), QStringLiteral("B"));
    EXPECT_EQ(DictionaryDescriptionFormatter::TryParseNumericEntity(u"#x"), std::nullopt);  // "x" alone is decimal
    // One past U+10FFFF, the last Unicode code point.
    EXPECT_EQ(DictionaryDescriptionFormatter::TryParseNumericEntity(u"#x110000"), std::nullopt);
    // The last of the surrogates, D800 to DFFF, which are halves of UTF-16 pairs and no characters
    // on their own.
    EXPECT_EQ(DictionaryDescriptionFormatter::TryParseNumericEntity(u"#xDFFF"), std::nullopt);
    // A minus sign is refused after the "x" as well, so the digits 41 behind it are not read as
    // "A".
    EXPECT_EQ(DictionaryDescriptionFormatter::TryParseNumericEntity(u"#x-41"), std::nullopt);
}

}  // namespace
