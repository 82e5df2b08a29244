#pragma once
// The page an article is shown in by the web article view: the article HTML unchanged inside the
// element "rootwrapper", behind a Content-Security-Policy that lets the page load only from the
// lexiwand scheme (and data: pictures and fonts) and run none of its own scripts. The program's
// page scripts (resize observer, expander, sounds, dark theme) run in an isolated world and are
// not part of the page. Pure functions; thread-safe.

#include <QString>

namespace Lexiwand::Lookups::Rendering {

class ArticleDocument {
public:
    static const QString& ContentSecurityPolicy();

    // The whole page. `zoom` goes into the wrapper's CSS zoom; `dark` marks the page for the dark
    // theme script; the labels become the custom properties --expand-label and --collapse-label.
    static QString Build(const QString& html, bool dark, double zoom, const QString& expandLabel,
                         const QString& collapseLabel);
    // A CSS string literal of the text: backslashes doubled, double quotes escaped, in double quotes.
    static QString ToCssString(const QString& text);
    // The zoom as the page writes it, whatever the user's locale: "1", "1.25", "0.5".
    static QString FormatZoom(double zoom);
    // Sets the wrapper's zoom in a shown page.
    static QString ZoomScript(double zoom);
    // Answers the wrapper's height in whole pixels (0 without a wrapper).
    static const QString& MeasureScript();
};

}  // namespace Lexiwand::Lookups::Rendering
