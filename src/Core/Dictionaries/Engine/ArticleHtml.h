#pragma once
// HTML utilities of the article renderer and of readers that take HTML over from their files.
// Pure functions; thread-safe.

#include <QRegularExpression>
#include <QString>

namespace Lexiwand::Core::Dictionaries::Engine::ArticleHtml {

// "&", "<", ">" and the double quote as entities; nothing else changes (the apostrophe stays).
QString Escape(QStringView text);

// The UTF-8 bytes of every character other than A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
QString PercentEncode(QStringView text);

// The lookup base followed by the percent-encoded headword.
QString LookupReference(QStringView headword);

// Rewrites quoted src and href values that are relative (no scheme, not "//", not "#") to the file
// base + key + "/" + the value as it stands, double-quoted.
QString LinkResources(const QString& html, const QString& key);

// Rewrites links to "entry:" and "bword:" targets into lookup links of the HTML-decoded word (a
// fragment after "#" is dropped); a target that is only a fragment becomes a link within the page.
QString LinkCrossReferences(const QString& html);

// Replaces every match of `re` in `text` by what `replace` makes of the match.
template <typename Fn>
QString ReplaceAll(const QString& text, const QRegularExpression& re, Fn&& replace) {
    QString out;
    qsizetype copied = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        out += replace(m);
        copied = m.capturedEnd();
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::ArticleHtml
