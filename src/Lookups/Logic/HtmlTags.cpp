/*
 * Strips chosen HTML tags from a string with case-insensitive patterns and keeps the text between
 * them; ContextText builds on this to turn context HTML into plain text.
 */
#include "Lookups/Logic/HtmlTags.h"

#include <QRegularExpression>

namespace Lexiwand::Lookups::Logic {

QString RemoveSpecificHtmlTags(const QString& html, const QStringList& tags) {
    if (tags.isEmpty() || html.isEmpty()) return html;
    QStringList escaped;
    for (const QString& tag : tags) escaped << QRegularExpression::escape(tag);
    // After the name only whitespace or ">" may follow, so removing "b" leaves "<br>" alone. Names
    // are escaped to match literally.
    const QRegularExpression pattern(QStringLiteral("</?(?:%1)(?:\\s[^>]*)?>").arg(escaped.join(u'|')),
                                     QRegularExpression::CaseInsensitiveOption);
    QString result = html;
    result.remove(pattern);
    return result;
}

QString RemoveSpanTags(const QString& html) { return RemoveSpecificHtmlTags(html, {QStringLiteral("span")}); }

QString RemoveContextTags(const QString& html) {
    thread_local const QRegularExpression tags(QStringLiteral("</?(?:span|u|b)(?:\\s[^>]*)?>"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (html.isEmpty()) return html;
    QString result = html;
    result.remove(tags);
    return result;
}

QString ContextText(const QString& contextHtml) {
    // Tags go before the entities are decoded: an escaped "&lt;b&gt;" in the text would otherwise
    // become a real tag and be lost.
    QString text = RemoveContextTags(contextHtml);
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

}  // namespace Lexiwand::Lookups::Logic
