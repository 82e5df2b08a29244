/*
 * Builds the HTML page around an article as one string, together with the scripts that later zoom
 * and measure it. Build writes the head in a fixed order (policy, theme mark, stylesheet, labels)
 * and then the wrapper with the article's HTML in it. ZoomScript and MeasureScript find that
 * wrapper by its id, so the id must be the same in all three.
 */
#include "Lookups/Rendering/ArticleDocument.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"

#include <QLocale>

namespace Lexiwand::Lookups::Rendering {

namespace Hosts = Core::Dictionaries::Engine::ArticleHosts;

const QString& ArticleDocument::ContentSecurityPolicy() {
    static const QString policy = QStringLiteral(
        "default-src 'none'; img-src lexiwand: data:; media-src lexiwand:; style-src lexiwand: 'unsafe-inline'; "
        "font-src lexiwand: data:; script-src 'none'; frame-src 'none'; object-src 'none'; base-uri 'none'; "
        "form-action 'none'");
    return policy;
}

QString ArticleDocument::Build(const QString& html, bool dark, double zoom, const QString& expandLabel,
                               const QString& collapseLabel) {
    QString page;
    // Leaves room for the fixed markup and labels, so that appending seldom moves a long article
    // in memory.
    page.reserve(html.size() + 1024);
    page += QLatin1String("<!DOCTYPE html>\n<html><head>\n<meta charset=\"utf-8\">\n");
    // First in the head: it must govern everything after it.
    page += QLatin1String("<meta http-equiv=\"Content-Security-Policy\" content=\"") + ContentSecurityPolicy() +
            QLatin1String("\">\n");
    page += QLatin1String("<meta name=\"lexiwand-theme\" content=\"") +
            (dark ? QLatin1String("dark") : QLatin1String("light")) + QLatin1String("\">\n");
    page += QLatin1String("<link rel=\"stylesheet\" href=\"") + Hosts::Base(Hosts::kAssetHost) +
            QLatin1String("Styles/article-style.css\">\n");
    page += QLatin1String("<style>:root { --expand-label: ") + ToCssString(expandLabel) +
            QLatin1String("; --collapse-label: ") + ToCssString(collapseLabel) + QLatin1String("; }</style>\n");
    if (!dark) page += QLatin1String("<!-- White Reader -->\n");
    page += QLatin1String("</head><body><div id=\"rootwrapper\" style=\"zoom: ") + FormatZoom(zoom) +
            QLatin1String("\">");
    page += html;
    page += QLatin1String("</div></body></html>\n");
    return page;
}

QString ArticleDocument::ToCssString(const QString& text) {
    QString escaped = text;
    // Backslashes go first: done second, this step would also double the backslash put before a
    // quote. The text a"b\c becomes "a\"b\\c".
    escaped.replace(u'\\', QLatin1String("\\\\"));
    escaped.replace(u'"', QLatin1String("\\\""));
    return u'"' + escaped + u'"';
}

QString ArticleDocument::FormatZoom(double zoom) {
    // The C locale keeps the point as decimal sign; a comma would make the CSS value invalid.
    return QLocale::c().toString(zoom, 'g', QLocale::FloatingPointShortest);
}

QString ArticleDocument::ZoomScript(double zoom) {
    return QLatin1String("(function(){ var el = document.getElementById('rootwrapper'); if (el) el.style.zoom = '") +
           FormatZoom(zoom) + QLatin1String("'; })();");
}

// Rounds up so that no part of a pixel is cut off, and takes a zoom that is not a number as 1. A
// box of 200.3 at zoom 1.25 gives 250.375, answered as 251.
const QString& ArticleDocument::MeasureScript() {
    // This Chromium answers an element's own CSS zoom out of its bounding box: multiply it back.
    static const QString script = QStringLiteral(
        "(function(){ var el = document.getElementById('rootwrapper'); return el ? "
        "Math.ceil(el.getBoundingClientRect().height * (parseFloat(getComputedStyle(el).zoom) || 1)) : 0; })();");
    return script;
}

}  // namespace Lexiwand::Lookups::Rendering
