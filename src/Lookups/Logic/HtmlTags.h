#pragma once
// Tag removal for the card's context texts (context HTML marks the word with <u>, readings with
// <ruby>/<rt> and the sentences with one <span>; text in it is escaped). Pure functions.

#include <QString>
#include <QStringList>

namespace Lexiwand::Lookups::Logic {

// `html` without the opening and closing tags named in `tags` (their contents stay).
QString RemoveSpecificHtmlTags(const QString& html, const QStringList& tags);
QString RemoveSpanTags(const QString& html);
// `html` without span, u and b tags: the context HTML's own markup. Its pattern is compiled once per
// thread, as a search runs this over every saved card.
QString RemoveContextTags(const QString& html);
// The context as plain text: span, u and b tags removed, then "&lt;", "&gt;", "&quot;", "&#39;"
// and "&amp;" decoded (in that order, so "&amp;lt;" stays "&lt;").
QString ContextText(const QString& contextHtml);

}  // namespace Lexiwand::Lookups::Logic
