/*
 * Escapes text for HTML and URLs and rewrites links in HTML taken from dictionary files. Both link
 * passes run a pattern through ReplaceAll and build addresses on the ArticleHosts bases. Each
 * skips what the other writes, so their order does not matter.
 */
#include "Core/Dictionaries/Engine/ArticleHtml.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"
#include "Core/Dictionaries/Engine/HtmlEntities.h"

#include <QRegularExpression>

namespace Lexiwand::Core::Dictionaries::Engine::ArticleHtml {

namespace {
// Groups: attribute name, opening quote, value. The lookahead refuses values with a scheme, "//"
// or "#". An empty value does not match.
const QRegularExpression& RelativeReferenceRegex() {
    static const QRegularExpression re(QStringLiteral(R"(\b(src|href)\s*=\s*(["'])(?!\w+:|//|#)((?:(?!\2)[^>])+)\2)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& CrossReferenceRegex() {
    static const QRegularExpression re(
        QStringLiteral(R"((<a\b[^>]*?href\s*=\s*)(["'])(?:entry|bword):(?://)?((?:(?!\2)[^>])*)\2)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

}  // namespace

QString Escape(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c == u'&' || c == u'<' || c == u'>' || c == u'"') break;
        ++i;
    }
    // Text without special characters is returned here; otherwise the part already scanned is
    // copied in one piece.
    if (i == n) return text.toString();
    QString out;
    out.reserve(n + 16);
    out += text.left(i);
    for (; i < n; ++i) {
        switch (text[i].unicode()) {
            case u'&': out += QLatin1String("&amp;"); break;
            case u'<': out += QLatin1String("&lt;"); break;
            case u'>': out += QLatin1String("&gt;"); break;
            case u'"': out += QLatin1String("&quot;"); break;
            default: out += text[i];
        }
    }
    return out;
}

QString PercentEncode(QStringView text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), QByteArray(), '%'));
}

QString LookupReference(QStringView headword) {
    return ArticleHosts::Base(ArticleHosts::kLookupHost) + PercentEncode(headword);
}

QString LinkResources(const QString& html, const QString& key) {
    const QString base = ArticleHosts::Base(ArticleHosts::kFileHost) + PercentEncode(key) + u'/';
    return ReplaceAll(html, RelativeReferenceRegex(), [&](const QRegularExpressionMatch& m) {
        return m.captured(1) + QLatin1String("=\"") + base + m.captured(3) + u'"';
    });
}

QString LinkCrossReferences(const QString& html) {
    return ReplaceAll(html, CrossReferenceRegex(), [](const QRegularExpressionMatch& m) {
        const QString target = m.captured(3);
        const qsizetype hash = target.indexOf(u'#');
        const QString word = hash < 0 ? target : target.left(hash);
        if (!word.isEmpty())
            return m.captured(1) + u'"' + LookupReference(HtmlEntities::Decode(word)) + u'"';
        if (hash >= 0) return m.captured(1) + u'"' + target.mid(hash) + u'"';
        return m.captured(0);
    });
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::ArticleHtml
