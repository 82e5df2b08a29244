/*
 * Converts a description to tidy plain text in up to three passes. Format picks the route: text
 * with something like a tag goes through HtmlToPlainText, which turns structural tags into line
 * breaks and bullets, drops the rest and then decodes entities; other text is only decoded. Both
 * routes end in NormalizeWhitespace, which cleans up the surplus line breaks the tag replacement
 * leaves. The compiled patterns are function-local statics, initialized on first use and shared by
 * later calls.
 */
#include "Core/Dictionaries/DictionaryDescriptionFormatter.h"

#include <QRegularExpression>

namespace Lexiwand::Core::Dictionaries {

namespace {

// Patterns are compiled once; \s matches Unicode white space.
QRegularExpression Compile(const char* pattern, bool caseInsensitive) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QString::fromLatin1(pattern), options);
}

// Needs at least one character between the brackets and a closing one: "a < b" is not taken for a
// tag, but "a < b > c" is.
const QRegularExpression& HtmlTagRegex() {
    static const QRegularExpression regex = Compile("<[^>]+>", false);
    return regex;
}
const QRegularExpression& LineBreakTagRegex() {
    static const QRegularExpression regex = Compile(R"(<\s*br\s*/?\s*>)", true);
    return regex;
}
// Attributes must be set off by white space, so "<p class=x>" matches while "<pre>" and "<param>"
// do not. The list item pattern works the same way.
const QRegularExpression& ParagraphOpenRegex() {
    static const QRegularExpression regex = Compile(R"(<\s*p(\s[^>]*)?>)", true);
    return regex;
}
const QRegularExpression& ListItemRegex() {
    static const QRegularExpression regex = Compile(R"(<\s*li(\s[^>]*)?>)", true);
    return regex;
}
const QRegularExpression& BlockCloseRegex() {
    static const QRegularExpression regex = Compile(R"(<\s*/\s*(p|div|li|ul|ol|tr|h[1-6]|blockquote)\s*>)", true);
    return regex;
}
const QRegularExpression& BlankLineRunRegex() {
    static const QRegularExpression regex = Compile("\n{3,}", false);
    return regex;
}

struct NamedEntity {
    const char16_t* name;
    const char16_t* text;
};
constexpr NamedEntity kEntities[] = {
    {u"amp", u"&"},         {u"lt", u"<"},          {u"gt", u">"},          {u"quot", u"\""},
    {u"apos", u"'"},        {u"nbsp", u" "},        {u"ndash", u"\u2013"},  {u"mdash", u"\u2014"},
    {u"hellip", u"\u2026"}, {u"copy", u"\u00A9"},   {u"reg", u"\u00AE"},    {u"trade", u"\u2122"},
    {u"laquo", u"\u00AB"},  {u"raquo", u"\u00BB"},
};

// Keeps a stray ampersand from pairing with a distant semicolon. The longest valid code point
// still fits, as "#x10FFFF" has 8 characters; a name longer than this limit added to the table
// would never be matched.
constexpr qsizetype kMaxEntityBody = 9;

bool IsBlank(const QString& text) {
    for (QChar c : text)
        if (!c.isSpace()) return false;
    return true;
}

}  // namespace

QString DictionaryDescriptionFormatter::Format(const QString& description) {
    if (IsBlank(description)) return QStringLiteral("");
    if (HtmlTagRegex().match(description).hasMatch()) return NormalizeWhitespace(HtmlToPlainText(description));
    return NormalizeWhitespace(DecodeEntities(description));
}

QString DictionaryDescriptionFormatter::HtmlToPlainText(const QString& html) {
    QString text = html;
    // The structural tags must be replaced before the generic removal below, which would otherwise
    // delete them and run paragraphs and list items together.
    text.replace(LineBreakTagRegex(), QStringLiteral("\n"));
    text.replace(ParagraphOpenRegex(), QStringLiteral("\n\n"));
    text.replace(ListItemRegex(), QStringLiteral("\n\u2022 "));
    text.replace(BlockCloseRegex(), QStringLiteral("\n"));
    text.remove(HtmlTagRegex());
    return DecodeEntities(text);
}

// Works in a single pass and never rescans its own output, so "&amp;lt;" becomes the text "&lt;"
// and not "<".
QString DictionaryDescriptionFormatter::DecodeEntities(const QString& text) {
    if (!text.contains(u'&')) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype semicolon = text.indexOf(u';', i + 1);
        if (semicolon < 0 || semicolon - i - 1 > kMaxEntityBody) {
            out.append(c);
            ++i;
            continue;
        }
        const QStringView body = QStringView(text).sliced(i + 1, semicolon - i - 1);
        bool decoded = false;
        for (const NamedEntity& entity : kEntities) {
            if (body == QStringView(entity.name)) {
                out.append(QStringView(entity.text));
                decoded = true;
                break;
            }
        }
        if (!decoded && body.size() >= 2 && body.front() == u'#') {
            if (auto value = TryParseNumericEntity(body)) {
                out.append(*value);
                decoded = true;
            }
        }
        if (decoded) {
            i = semicolon + 1;
        } else {
            // Only the ampersand is copied, not the whole body, so an entity starting inside it is
            // still found: "&&lt;" gives "&<".
            out.append(c);
            ++i;
        }
    }
    return out;
}

std::optional<QString> DictionaryDescriptionFormatter::TryParseNumericEntity(QStringView body) {
    if (body.startsWith(u'#')) body = body.sliced(1);
    bool ok = false;
    qlonglong value = 0;
    // For "#x41" the body is now "x41", the digits are "41" and the value is 65, the letter A. A
    // lone "x" takes the decimal branch and fails to parse there.
    if (body.size() > 1 && (body.front() == u'x' || body.front() == u'X')) {
        const QStringView digits = body.sliced(1).trimmed();
        // Hexadecimal takes no sign and no prefix of its own.
        if (!digits.isEmpty() && digits.front() != u'+' && digits.front() != u'-' &&
            !digits.startsWith(u"0x", Qt::CaseInsensitive))
            value = digits.toLongLong(&ok, 16);
    } else {
        value = body.trimmed().toLongLong(&ok, 10);
    }
    // Surrogates (0xD800 to 0xDFFF) are not characters by themselves, and nothing exists above
    // 0x10FFFF. An empty result makes DecodeEntities leave the entity as written.
    if (!ok || value < 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    const char32_t codePoint = char32_t(value);
    return QString::fromUcs4(&codePoint, 1);
}

QString DictionaryDescriptionFormatter::NormalizeWhitespace(const QString& text) {
    QString unified = text;
    // CR LF has to go first; replacing single CRs first would turn each CR LF into two line
    // breaks.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    QStringList lines = unified.split(u'\n');
    // Trimming comes before the collapse because a line holding only spaces would break up a run
    // of line feeds: "a\n \n \nb" becomes "a\n\n\nb" here and "a\n\nb" after the replacement.
    for (QString& line : lines) line = line.trimmed();
    QString joined = lines.join(u'\n');
    joined.replace(BlankLineRunRegex(), QStringLiteral("\n\n"));
    return joined.trimmed();
}

}  // namespace Lexiwand::Core::Dictionaries
