#pragma once
// Draws offline articles natively: decides whether an article can be drawn without the web view
// (CanDraw) and turns the blocks of one article section into one rich text block (Render).
//
// Text keeps HTML-like spacing: runs of white space become one space, spaces and line breaks at
// the start of a paragraph vanish, a line break swallows a pending space and, inside a link,
// becomes a space. Sense blocks are numbered through the whole section. Colours an article gives
// are kept unless they are black, white or the window text colour, and are lightened on a dark
// card. Nesting deeper than kMaxDepth (blocks or inline containers) is drawn flat at that depth,
// so an article built from a hostile file cannot exhaust the stack.
//
// A renderer serves one drawing of one article and is used on the UI thread only. The documents it
// returns run the callbacks when their links are clicked, so whatever the callbacks capture must
// outlive the documents; pictures arrive later through LoadBytes and fill in while the document
// lives (an empty one until then, or for good when the bytes never come or do not decode).

#include "Core/Dictionaries/Engine/Article.h"
#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Lookups/Rendering/ArticlePalette.h"
#include "Platform/Tasks.h"

#include <QByteArray>
#include <QColor>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Lexiwand::Lookups::Rendering {

class ArticleTextDocument;

class ArticleNativeRenderer {
public:
    using Blocks = std::vector<Core::Dictionaries::Engine::ArticleBlock>;
    static constexpr int kMaxDepth = Core::Dictionaries::Engine::ArticleLimits::kMaxNesting;

    ArticlePalette Palette = ArticlePalette::Light();
    // A lookup link was clicked: its target word.
    std::function<void(const QString&)> OnLookup;
    // A sound link or button was clicked: the resource path.
    std::function<void(const QString&)> OnAudio;
    // An http or https link was clicked. Other schemes never get here.
    std::function<void(const QUrl&)> OnUrl;
    // Fetches a picture's bytes by resource path (empty: none). Called on the UI thread.
    std::function<Platform::Task<QByteArray>(const QString&)> LoadBytes;
    // The hidden-parts toggle was clicked.
    std::function<void()> OnToggleHidden;
    double Zoom = 1.0;
    bool ShowHidden = false;
    // Texts of the hidden-parts toggle.
    QString ExpandText = QStringLiteral("Show more");
    QString CollapseText = QStringLiteral("Show less");

    // True when the article has a section and every section has blocks (no section is ready HTML).
    static bool CanDraw(const Core::Dictionaries::Engine::Article& article);
    // Draws one section's blocks; sense numbers start again at 1. Show it in an ArticleTextBlock.
    std::unique_ptr<ArticleTextDocument> Render(const Blocks& blocks);

    // A dictionary's CSS colour as a display colour, or nothing (absent, black, white, windowtext,
    // unknown or malformed); lightened when `dark`.
    static std::optional<QColor> Colour(const std::optional<QString>& text, bool dark);
    // Whether a Url link's target may be opened: an absolute http or https address with a host.
    static bool IsOpenableUrl(const QString& target);
    // Fits a picture of `pixels` into at most pixels × zoom, keeping its aspect.
    static QSizeF PictureSize(QSize pixels, double zoom);

private:
    void AppendBlock(const Core::Dictionaries::Engine::ArticleBlock& block);
    void AppendInlines(const Core::Dictionaries::Engine::InlineList& inlines, bool insideLink, int depth);
    void AppendInline(const Core::Dictionaries::Engine::ArticleInline& node, bool insideLink, int depth);
    void AppendFlat(const Core::Dictionaries::Engine::ArticleContainer& container, bool insideLink);
    void AppendText(const QString& text, bool insideLink);
    void AppendLink(const Core::Dictionaries::Engine::ArticleLink& link, bool insideLink, int depth);
    void AppendPicture(const QString& path);
    void AppendSoundButton(const QString& path);
    void AppendFoldControl(double leftMargin);
    void Layout(bool insideLink);
    void Write(const QString& text);
    void StartParagraph(const QTextBlockFormat& block, const QTextCharFormat& chars);
    void DrawParagraph(const Core::Dictionaries::Engine::ArticleBlock& block, int depth);
    QString Icon(const QString& kind, double size, double width, const QColor& colour);
    bool Blank(const Core::Dictionaries::Engine::InlineList& inlines) const;
    void ApplyRole(QTextCharFormat& format, Core::Dictionaries::Engine::InlineRole role) const;
    QTextCharFormat BaseFormat() const;
    double Px(double size) const { return size * Zoom; }

    ArticleTextDocument* m_target = nullptr;
    QTextCursor m_cursor;
    QTextCharFormat m_format;  // of the run being written
    bool m_firstParagraph = true;
    int m_senseCounter = 0;     // last sense number of the section
    int m_pendingBreaks = 0;    // line breaks met and not yet written
    bool m_pendingSpace = false;  // a space is owed before the next text
    bool m_hasContent = false;  // the paragraph being filled already shows something
};

}  // namespace Lexiwand::Lookups::Rendering
