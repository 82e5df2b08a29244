/*
 * Draws article blocks as rich text in a text document, through one cursor that moves from start
 * to end. Render prepares the document and hands each block to AppendBlock; DrawParagraph opens a
 * paragraph for it and the inline methods fill it, with m_format as the current look. White space
 * and line breaks are only noted as pending, and Layout writes them just before the next content.
 * The cursor and m_target are set only while Render runs, so the drawing methods must be called
 * from within it. Pictures are placed empty and filled in later by LoadPicture.
 */
#include "Lookups/Rendering/ArticleNativeRenderer.h"

#include "Lookups/Rendering/ArticleTextDocument.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>

#include <algorithm>
#include <cmath>

namespace Lexiwand::Lookups::Rendering {

using namespace Core::Dictionaries::Engine;

namespace {

// Line height and indent step are multiples of the font size: before scaling a line is 16 * 1.45 =
// 23.2 high and one indent step is 16 * 1.1 = 17.6 wide.
constexpr double kFontSize = 16.0;
constexpr double kLineHeight = 1.45;
constexpr double kIndentStep = 1.1;
// Pictures whose header promises more pixels are not decoded.
constexpr qint64 kMaxPicturePixels = 40'000'000;

// True for empty text as well, so Blank treats an empty text node as blank.
bool IsWhiteSpace(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Every maximal run of white space becomes one space, at the ends too.
QString Collapse(const QString& text) {
    // The ends keep their single space because AppendText reads from it whether a gap is due
    // before or after the run: "  a \n b" becomes " a b".
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            if (!inSpace) out += u' ';
            inSpace = true;
        } else {
            out += c;
            inSpace = false;
        }
    }
    return out;
}

// The unscaled space above a paragraph. Flow gets none, so it follows the paragraph before it
// without a gap.
double Spacing(BlockRole role) {
    switch (role) {
        case BlockRole::Flow: return 0;
        case BlockRole::Sense:
        case BlockRole::Example:
        case BlockRole::Definition:
        case BlockRole::Paragraph: return 7.2;
        default: return 3.2;
    }
}

// Knows lower-case letters only; Colour lowers the text before it gets here.
std::optional<int> HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return std::nullopt;
}

// The length alone decides between #rgb (4) and #rrggbb (7). The first character is skipped
// unchecked, so the caller must have seen the '#'.
std::optional<QColor> ParseHex(const QString& text) {
    const bool shortForm = text.size() == 4;
    if (text.size() != 7 && !shortForm) return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        if (shortForm) {
            const auto d = HexDigit(text[1 + i]);
            if (!d) return std::nullopt;
            // Times 17 repeats the digit, as CSS does for the short form: f gives 255 and 8 gives
            // 136, which is 0x88.
            channels[i] = *d * 17;
        } else {
            const auto high = HexDigit(text[1 + 2 * i]);
            const auto low = HexDigit(text[2 + 2 * i]);
            if (!high || !low) return std::nullopt;
            channels[i] = *high * 16 + *low;
        }
    }
    return QColor(channels[0], channels[1], channels[2]);
}

// The keys must be lower case, because Colour looks them up with lowered text.
const QHash<QString, QColor>& NamedColours() {
    static const QHash<QString, QColor> table = {
        {QStringLiteral("red"), QColor(0xFF, 0x00, 0x00)},       {QStringLiteral("green"), QColor(0x00, 0x80, 0x00)},
        {QStringLiteral("blue"), QColor(0x00, 0x00, 0xFF)},      {QStringLiteral("darkblue"), QColor(0x00, 0x00, 0x8B)},
        {QStringLiteral("navy"), QColor(0x00, 0x00, 0x80)},      {QStringLiteral("teal"), QColor(0x00, 0x80, 0x80)},
        {QStringLiteral("purple"), QColor(0x80, 0x00, 0x80)},    {QStringLiteral("magenta"), QColor(0xFF, 0x00, 0xFF)},
        {QStringLiteral("brown"), QColor(0xA5, 0x2A, 0x2A)},     {QStringLiteral("maroon"), QColor(0x80, 0x00, 0x00)},
        {QStringLiteral("olive"), QColor(0x80, 0x80, 0x00)},     {QStringLiteral("orange"), QColor(0xFF, 0xA5, 0x00)},
        {QStringLiteral("grey"), QColor(0x80, 0x80, 0x80)},      {QStringLiteral("gray"), QColor(0x80, 0x80, 0x80)},
        {QStringLiteral("darkgreen"), QColor(0x00, 0x64, 0x00)}, {QStringLiteral("darkred"), QColor(0x8B, 0x00, 0x00)},
        {QStringLiteral("steelblue"), QColor(0x46, 0x82, 0xB4)},
    };
    return table;
}

// Moves each channel 45% of the way to 255, cutting off the fraction, so that dark colours can be
// read on a dark background: 0 becomes 114, 128 becomes 185 and 255 stays.
QColor Lighten(QColor colour) {
    auto up = [](int c) { return static_cast<int>(c + (255 - c) * 0.45); };
    return QColor(up(colour.red()), up(colour.green()), up(colour.blue()), colour.alpha());
}

// Our own icons, drawn in the colour they are asked for.
QString IconSvg(const QString& kind, const QColor& colour) {
    QString svg;
    if (kind == u"volume")
        svg = QStringLiteral(
            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M2 5.5h2.6L8.5 2.5v11l-3.9-3H2z' "
            "fill='C'/><path d='M10.6 5.6a3.2 3.2 0 0 1 0 4.8M12.4 3.6a6 6 0 0 1 0 8.8' stroke='C' stroke-width='1.3' "
            "fill='none' stroke-linecap='round'/></svg>");
    else
        svg = QStringLiteral(
                  "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='%1' stroke='C' "
                  "stroke-width='1.6' fill='none' stroke-linecap='round' stroke-linejoin='round'/></svg>")
                  .arg(kind == u"chevron-up" ? QStringLiteral("M3 10.5l5-5 5 5") : QStringLiteral("M3 5.5l5 5 5-5"));
    // The placeholder is replaced together with its quotes, so a letter C among the path commands
    // could not be hit by mistake.
    return svg.replace(QLatin1String("'C'"), u'\'' + colour.name() + u'\'');
}

// Renders an icon of `size` at the left of a transparent canvas `width` wide, at twice the size
// so that it stays sharp on high-density screens. Icons are kept for the whole process.
QImage IconImage(const QString& kind, int size, int width, const QColor& colour, int leftPad) {
    // The cache has no lock, so all calls must come from one thread.
    static QHash<QString, QImage> cache;
    const QString key = kind + u'/' + QString::number(size) + u'/' + QString::number(width) + u'/' +
                        QString::number(leftPad) + u'/' + colour.name();
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // At least one pixel each way, since an image of size zero is null and cannot be painted on. A
    // size of 16 in a width of 24 gives a canvas of 48 by 32.
    QImage image(std::max(width, 1) * 2, std::max(size, 1) * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(IconSvg(kind, colour).toUtf8());
    QPainter painter(&image);
    renderer.render(&painter, QRectF(leftPad * 2, 0, size * 2, size * 2));
    painter.end();
    // Set only after painting: with the ratio already in place the painter would scale the doubled
    // coordinates once more.
    image.setDevicePixelRatio(2);
    cache.insert(key, image);
    return image;
}

QImage DecodePicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the size the header declares, before any pixels are decoded. A format that cannot
    // tell its size gets past the limit below and is decoded.
    const QSize declared = reader.size();
    // Widened before multiplying, since the product may not fit an int: 100,000 by 100,000 is
    // 10,000,000,000. A picture of 8000 by 5000 just meets the limit and is still decoded.
    if (declared.isValid() && static_cast<qint64>(declared.width()) * declared.height() > kMaxPicturePixels) return {};
    return reader.read();
}

// Finds the picture by its name instead of a remembered position, because the text after it was
// still being inserted when it was placed.
void ResizePicture(QTextDocument& document, const QString& name, QSizeF size) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat() || format.toImageFormat().name() != name) continue;
            QTextImageFormat image = format.toImageFormat();
            image.setWidth(size.width());
            image.setHeight(size.height());
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
            // AppendPicture gives each picture in a document its own name, so there is no second
            // match. Going on would also use an iterator over a block that was just changed.
            return;
        }
    }
}

// Fills in a picture placed empty by the renderer. The renderer is gone by now: only what was
// copied in is used, and the document may have been destroyed meanwhile. Failures leave it empty.
Platform::Task<void> LoadPicture(QPointer<QTextDocument> document, QString name, QString path,
                                 std::function<Platform::Task<QByteArray>(const QString&)> loadBytes, double zoom) {
    try {
        const QByteArray bytes = co_await loadBytes(path);
        // The document is tested again after each wait, because it may be destroyed during either
        // of them.
        if (bytes.isEmpty() || !document) co_return;
        // Only the bytes go to the pool; the document must not be touched from there.
        const QImage image = co_await Platform::RunOnPool([bytes] { return DecodePicture(bytes); });
        if (image.isNull() || !document) co_return;
        // The picture replaces the empty resource first; the new size then makes the layout draw
        // it. In the other order the space would open with nothing to show.
        document->addResource(QTextDocument::ImageResource, QUrl(name), image);
        ResizePicture(*document, name, ArticleNativeRenderer::PictureSize(image.size(), zoom));
    } catch (...) {
        // A picture that cannot be had stays empty.
    }
}

}  // namespace

bool ArticleNativeRenderer::CanDraw(const Article& article) {
    // Needed because all_of is true for an empty list, which would pass an article with nothing to
    // draw.
    if (article.Sections.empty()) return false;
    // A section with ready HTML is written as HTML even when it also has blocks.
    return std::all_of(article.Sections.begin(), article.Sections.end(),
                       [](const ArticleSection& s) { return s.Blocks.has_value() && !s.Html.has_value(); });
}

// Returns nothing when the text should keep the colour it already has: for a missing, empty or
// unknown colour and for the plain ones below.
std::optional<QColor> ArticleNativeRenderer::Colour(const std::optional<QString>& text, bool dark) {
    if (!text || text->isEmpty()) return std::nullopt;
    const QString value = text->trimmed().toLower();
    // These names stand for ordinary text or background, and taken literally could vanish against
    // one of the themes. Only the names are caught: #000000 is kept, and in the dark theme is
    // lightened to 114, 114, 114.
    if (value == u"black" || value == u"white" || value == u"windowtext") return std::nullopt;
    std::optional<QColor> colour;
    if (value.startsWith(u'#')) colour = ParseHex(value);
    if (!colour) {
        const auto it = NamedColours().constFind(value);
        if (it != NamedColours().constEnd()) colour = *it;
    }
    if (colour && dark) colour = Lighten(*colour);
    return colour;
}

// Decides whether a link target from the article may become clickable: an absolute http or https
// address with a host.
bool ArticleNativeRenderer::IsOpenableUrl(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    return url.scheme() == u"http" || url.scheme() == u"https";
}

// One picture pixel takes one document pixel at zoom 1, so 200 by 100 at zoom 1.5 is shown as 300
// by 150.
QSizeF ArticleNativeRenderer::PictureSize(QSize pixels, double zoom) {
    return {pixels.width() * zoom, pixels.height() * zoom};
}

// Each call starts a new document and numbers the senses from 1 again. The caller owns the result.
std::unique_ptr<ArticleTextDocument> ArticleNativeRenderer::Render(const Blocks& blocks) {
    auto target = std::make_unique<ArticleTextDocument>();
    m_target = target.get();
    QTextDocument* document = target.get();
    // Drawn text is never edited: recording every insertion for undo would only cost time.
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    m_cursor = QTextCursor(document);
    m_firstParagraph = true;
    m_senseCounter = 0;
    for (const ArticleBlock& block : blocks) AppendBlock(block);
    // From here on the document belongs to the caller and may go at any time, so nothing may keep
    // pointing into it.
    m_cursor = QTextCursor();
    m_target = nullptr;
    return target;
}

QTextCharFormat ArticleNativeRenderer::BaseFormat() const {
    QTextCharFormat format;
    format.setForeground(Palette.Text);
    // Never below one pixel, because a very small zoom would round to 0, which is no valid font
    // size.
    format.setProperty(QTextFormat::FontPixelSize, std::max(1, qRound(Px(kFontSize))));
    format.setFontWeight(QFont::Normal);
    return format;
}

void ArticleNativeRenderer::StartParagraph(const QTextBlockFormat& block, const QTextCharFormat& chars) {
    // A new document already holds one empty block. The first paragraph takes it over; inserting
    // one instead would leave an empty line at the top.
    if (m_firstParagraph) {
        m_cursor.setBlockFormat(block);
        m_cursor.setBlockCharFormat(chars);
        m_firstParagraph = false;
    } else {
        m_cursor.insertBlock(block, chars);
    }
    m_format = chars;
}

void ArticleNativeRenderer::AppendBlock(const ArticleBlock& root) {
    // Depth-first without recursion: a hostile file may nest blocks thousands deep.
    std::vector<std::pair<const ArticleBlock*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        // Copied, not referenced, because pop_back destroys the element.
        const auto [block, depth] = pending.back();
        pending.pop_back();
        // The limit only stops the indent from growing; deeper blocks are still drawn.
        DrawParagraph(*block, std::min(depth, kMaxDepth));
        // Pushed last to first, so that the first child is taken next and is drawn with all its
        // descendants before its sibling.
        for (auto child = block->Children.rbegin(); child != block->Children.rend(); ++child)
            pending.emplace_back(&*child, depth + 1);
    }
}

void ArticleNativeRenderer::DrawParagraph(const ArticleBlock& block, int depth) {
    // A skipped block leaves no gap and uses up no sense number. A blank block with children still
    // gets its paragraph.
    if (block.Children.empty() && Blank(block.Inlines)) return;
    // Own indent and nesting add up, and a negative indent counts as 0: Indent 1 at depth 2 gives
    // 1.1 + 2.2 = 3.3 font sizes.
    const double left = (std::max(block.Indent, 0) * kIndentStep + depth * kIndentStep) * Px(kFontSize);
    QTextBlockFormat paragraph;
    paragraph.setLeftMargin(left);
    paragraph.setTopMargin(Px(Spacing(block.Role)));
    QTextCharFormat chars = BaseFormat();
    double lineHeight = Px(kFontSize) * kLineHeight;
    switch (block.Role) {
        case BlockRole::Headword:
            chars.setFontWeight(QFont::DemiBold);
            chars.setProperty(QTextFormat::FontPixelSize, qRound(Px(kFontSize * 1.25)));
            // The line must grow with the larger font, as its height is fixed: before scaling, 16
            // * 1.25 = 20 and 20 * 1.45 = 29.
            lineHeight = Px(kFontSize * 1.25) * kLineHeight;
            paragraph.setBottomMargin(Px(8));
            break;
        case BlockRole::Grammar:
        case BlockRole::Pronunciation: chars.setForeground(Palette.Secondary); break;
        case BlockRole::Example:
            chars.setFontItalic(true);
            chars.setForeground(Palette.Secondary);
            break;
        default: break;
    }
    // A fixed height keeps the lines evenly spaced whatever fonts or icons they hold.
    // AppendPicture loosens it for paragraphs with a picture.
    paragraph.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    StartParagraph(paragraph, chars);
    // Drops a space or break left over at the end of the previous paragraph, so that it cannot
    // show up in this one.
    m_pendingBreaks = 0;
    m_pendingSpace = false;
    m_hasContent = false;
    if (block.Role == BlockRole::Sense) {
        // The counter runs through the whole document, nested senses included. The number is
        // written with its own format, so m_format stays as it is for the sense's text.
        QTextCharFormat number = m_format;
        number.setForeground(Palette.Secondary);
        m_cursor.insertText(QString::number(++m_senseCounter) + QLatin1String(". "), number);
        m_hasContent = true;
    }
    AppendInlines(block.Inlines, false, 0);
    // Fold controls come after the whole text, each in a paragraph of its own. Only expanders
    // directly in the block count; one inside a span or link draws nothing.
    for (const auto& node : block.Inlines)
        if (node && node->NodeKind() == InlineKind::Expander) AppendFoldControl(left);
}

void ArticleNativeRenderer::AppendInlines(const InlineList& inlines, bool insideLink, int depth) {
    for (const auto& node : inlines)
        if (node) AppendInline(*node, insideLink, depth);
}

void ArticleNativeRenderer::AppendInline(const ArticleInline& node, bool insideLink, int depth) {
    const InlineKind kind = node.NodeKind();
    // Ends the recursion for deeply nested containers; from here AppendFlat goes on with a list of
    // its own instead of the call stack.
    if (depth >= kMaxDepth && IsContainer(kind)) {
        // Hidden must be tested here, because AppendFlat goes straight to the contents and never
        // looks at the kind of the container it is given.
        if (kind != InlineKind::Hidden || ShowHidden) AppendFlat(static_cast<const ArticleContainer&>(node), insideLink);
        return;
    }
    switch (kind) {
        case InlineKind::Text: {
            const QString& text = static_cast<const ArticleText&>(node).Text;
            if (!text.isEmpty()) AppendText(text, insideLink);
            break;
        }
        // Only counted here; Layout writes the breaks once more content follows, so none are left
        // at the end of a paragraph.
        case InlineKind::LineBreak:
        case InlineKind::ParagraphBreak: ++m_pendingBreaks; break;
        case InlineKind::Span: {
            const auto& span = static_cast<const ArticleSpan&>(node);
            // Inner spans start from the outer look and add to it; putting the copy back ends the
            // span's effect.
            const QTextCharFormat saved = m_format;
            ApplyRole(m_format, span.Role);
            // Set after the role, so the article's own colour wins over the role's.
            if (const auto colour = Colour(span.Color, Palette.Dark)) m_format.setForeground(*colour);
            if (span.Title && !span.Title->isEmpty()) m_format.setToolTip(*span.Title);
            AppendInlines(span.Inlines, insideLink, depth + 1);
            m_format = saved;
            break;
        }
        case InlineKind::Hidden:
            if (ShowHidden) AppendInlines(static_cast<const ArticleHidden&>(node).Inlines, insideLink, depth + 1);
            break;
        case InlineKind::Link: AppendLink(static_cast<const ArticleLink&>(node), insideLink, depth); break;
        case InlineKind::Image:
            // Pictures inside a link are left out. An audio link holding nothing else therefore
            // gets the sound button from AppendLink.
            if (insideLink) break;
            Layout(false);
            AppendPicture(static_cast<const ArticleImage&>(node).Source);
            m_hasContent = true;
            break;
        case InlineKind::Raw: AppendInlines(static_cast<const ArticleRaw&>(node).Inlines, insideLink, depth + 1); break;
        // Drawn by DrawParagraph once the paragraph's text is complete.
        case InlineKind::Expander: break;
    }
}

void ArticleNativeRenderer::AppendFlat(const ArticleContainer& container, bool insideLink) {
    // Below the depth limit containers lose their look and behaviour; their text stays.
    std::vector<std::pair<const InlineList*, size_t>> pending{{&container.Inlines, 0}};
    while (!pending.empty()) {
        // Both are references into the vector. The index is moved on before emplace_back, which
        // may move the elements and leave the references dangling.
        auto& [list, index] = pending.back();
        if (index >= list->size()) {
            pending.pop_back();
            continue;
        }
        const ArticleInline* node = (*list)[index++].get();
        if (!node) continue;
        switch (node->NodeKind()) {
            case InlineKind::Hidden:
                if (!ShowHidden) break;
                [[fallthrough]];
            case InlineKind::Span:
            case InlineKind::Link:
            case InlineKind::Raw: pending.emplace_back(&static_cast<const ArticleContainer*>(node)->Inlines, 0); break;
            // What arrives here is never a container, so AppendInline does not recurse and the
            // depth of 0 does no harm.
            default: AppendInline(*node, insideLink, 0); break;
        }
    }
}

void ArticleNativeRenderer::AppendText(const QString& text, bool insideLink) {
    const QString collapsed = Collapse(text);
    const bool leading = collapsed.startsWith(u' ');
    const bool trailing = collapsed.endsWith(u' ');
    const QString run = leading || trailing ? collapsed.trimmed() : collapsed;
    // White space alone writes nothing but still separates its neighbours: "a", " ", "b" in three
    // nodes gives "a b".
    if (run.isEmpty()) {
        m_pendingSpace = true;
        return;
    }
    // A gap asked for from both sides is written once: "foo " followed by " bar" gives "foo bar".
    if (leading) m_pendingSpace = true;
    Layout(insideLink);
    Write(run);
    // Must follow Layout, which clears the flag.
    m_pendingSpace = trailing;
    m_hasContent = true;
}

void ArticleNativeRenderer::Layout(bool insideLink) {
    // At the start of a paragraph pending gaps are dropped unwritten. After a sense number they
    // count, because DrawParagraph marks the number as content.
    if (m_hasContent) {
        if (insideLink) {
            // Link text stays on one line: any number of breaks becomes a single space.
            if (m_pendingBreaks > 0 || m_pendingSpace) Write(QStringLiteral(" "));
        } else if (m_pendingBreaks > 0) {
            // Breaks win over a pending space. Line separators stay within the paragraph and so
            // add no paragraph margin; two of them leave one empty line.
            Write(QString(m_pendingBreaks, QChar::LineSeparator));
        } else if (m_pendingSpace) {
            Write(QStringLiteral(" "));
        }
    }
    m_pendingBreaks = 0;
    m_pendingSpace = false;
}

void ArticleNativeRenderer::Write(const QString& text) { m_cursor.insertText(text, m_format); }

void ArticleNativeRenderer::AppendLink(const ArticleLink& link, bool insideLink, int depth) {
    if (insideLink) {
        // Links do not nest: the inner one is plain content of the outer.
        AppendInlines(link.Inlines, true, depth + 1);
        return;
    }
    // Comes before the format changes and before the start position is taken, so the gap in front
    // of a link is neither coloured nor clickable.
    Layout(false);
    std::function<void()> action;
    // Each action holds copies of the callback and target, so a later click needs neither the
    // renderer nor the article. Without an action the link keeps its accent colour but cannot be
    // clicked.
    switch (link.Kind) {
        case LinkKind::Lookup:
            if (OnLookup) action = [fn = OnLookup, target = link.Target] { fn(target); };
            break;
        case LinkKind::Audio:
            if (OnAudio) action = [fn = OnAudio, target = link.Target] { fn(target); };
            break;
        case LinkKind::Url:
            if (OnUrl && IsOpenableUrl(link.Target))
                action = [fn = OnUrl, url = QUrl(link.Target, QUrl::StrictMode)] { fn(url); };
            break;
        case LinkKind::Video: break;
    }
    const QTextCharFormat saved = m_format;
    m_format.setForeground(Palette.Accent);
    m_format.setFontUnderline(false);
    // Set on the current format, so spans inside the link, which start from a copy of it, carry
    // the same anchor.
    if (action) {
        m_format.setAnchor(true);
        m_format.setAnchorHref(m_target->AddAction(std::move(action)));
    }
    const int start = m_cursor.position();
    AppendInlines(link.Inlines, true, depth + 1);
    m_format = saved;
    // An unmoved cursor means the link wrote nothing. An audio link would then be invisible, so it
    // gets a speaker to click.
    if (m_cursor.position() == start && link.Kind == LinkKind::Audio) {
        AppendSoundButton(link.Target);
        m_hasContent = true;
    }
}

QString ArticleNativeRenderer::Icon(const QString& kind, double size, double width, const QColor& colour) {
    const int side = std::max(1, qRound(size));
    const int canvas = std::max(side, qRound(width));
    // The speaker is centred in its canvas: a side of 16 in 24 gives 4 on the left. Chevrons stay
    // at the left, and the spare width separates them from the label.
    const int pad = kind == u"volume" ? (canvas - side) / 2 : 0;
    // The name holds everything the picture depends on; the padding follows from kind, side and
    // canvas. Equal icons in a document therefore share one resource.
    const QString name = QStringLiteral("lexiwand-icon:%1/%2/%3/%4").arg(kind).arg(side).arg(canvas).arg(colour.name());
    QTextDocument* document = m_cursor.document();
    if (document->resource(QTextDocument::ImageResource, QUrl(name)).isNull())
        document->addResource(QTextDocument::ImageResource, QUrl(name), IconImage(kind, side, canvas, colour, pad));
    return name;
}

void ArticleNativeRenderer::AppendSoundButton(const QString& path) {
    QTextImageFormat image;
    image.setName(Icon(QStringLiteral("volume"), Px(kFontSize), Px(kFontSize) + 8, Palette.Secondary));
    image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    // Without a handler the speaker is still drawn, but does nothing when clicked.
    if (OnAudio) {
        image.setAnchor(true);
        image.setAnchorHref(m_target->AddAction([fn = OnAudio, path] { fn(path); }));
    }
    m_cursor.insertImage(image);
}

void ArticleNativeRenderer::AppendPicture(const QString& path) {
    QTextDocument* document = m_cursor.document();
    // The count is kept on the document itself. A property not yet set reads as 0, so the names
    // run lexiwand-picture:0, lexiwand-picture:1 and so on.
    const QString name = QStringLiteral("lexiwand-picture:%1").arg(document->property("lexiwandPictures").toInt());
    document->setProperty("lexiwandPictures", document->property("lexiwandPictures").toInt() + 1);
    // Empty until its bytes arrive; an empty resource keeps the browser from looking for a file.
    document->addResource(QTextDocument::ImageResource, QUrl(name), QImage());
    QTextImageFormat image;
    image.setName(name);
    // Takes no room until ResizePicture sets the real size; a picture that fails to load leaves no
    // gap.
    image.setWidth(0);
    image.setHeight(0);
    image.setProperty(QTextFormat::UserProperty, path);
    m_cursor.insertImage(image);
    // A fixed line height would draw the picture over the lines above it.
    QTextBlockFormat paragraph = m_cursor.blockFormat();
    // The height is now only a minimum, so the line can grow when the picture arrives.
    paragraph.setLineHeight(0, QTextBlockFormat::MinimumHeight);
    m_cursor.setBlockFormat(paragraph);
    // Rendering does not wait for the picture. With no loader set, it stays empty.
    if (LoadBytes) Platform::FireAndForget(LoadPicture(document, name, path, LoadBytes, Zoom), QStringLiteral("LoadPicture"));
}

void ArticleNativeRenderer::AppendFoldControl(double leftMargin) {
    QTextBlockFormat paragraph;
    paragraph.setLeftMargin(leftMargin);
    paragraph.setBottomMargin(Px(8));
    StartParagraph(paragraph, BaseFormat());
    // One action serves icon and label, so a click on either toggles. Without a handler the href
    // is empty and both are drawn as plain content.
    const QString href = OnToggleHidden ? m_target->AddAction(OnToggleHidden) : QString();
    QTextImageFormat icon;
    // The chevron points up while hidden parts are shown and down while they are folded away. Its
    // canvas is 8 wider than the icon, before scaling, to keep the label off it.
    icon.setName(Icon(ShowHidden ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"), Px(12), Px(12 + 8),
                      Palette.Text));
    icon.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    QTextCharFormat text = BaseFormat();
    text.setProperty(QTextFormat::FontPixelSize, std::max(1, qRound(Px(kFontSize * 0.85))));
    if (!href.isEmpty()) {
        icon.setAnchor(true);
        icon.setAnchorHref(href);
        text.setAnchor(true);
        text.setAnchorHref(href);
    }
    m_cursor.insertImage(icon);
    m_cursor.insertText(ShowHidden ? CollapseText : ExpandText, text);
    m_format = BaseFormat();
}

// Tells whether a block has nothing to show. It walks nested containers with its own list, as they
// may be very deep; the order does not matter, since the first visible node settles the answer.
bool ArticleNativeRenderer::Blank(const InlineList& inlines) const {
    std::vector<const InlineList*> pending{&inlines};
    while (!pending.empty()) {
        const InlineList* list = pending.back();
        pending.pop_back();
        for (const auto& node : *list) {
            if (!node) return false;
            switch (node->NodeKind()) {
                case InlineKind::Text:
                    if (!IsWhiteSpace(static_cast<const ArticleText&>(*node).Text)) return false;
                    break;
                case InlineKind::LineBreak:
                case InlineKind::ParagraphBreak: break;
                case InlineKind::Hidden:
                    // Folded text does not count, so a block holding nothing else is skipped until
                    // hidden parts are shown.
                    if (ShowHidden) pending.push_back(&static_cast<const ArticleContainer&>(*node).Inlines);
                    break;
                case InlineKind::Span:
                case InlineKind::Link:
                case InlineKind::Raw: pending.push_back(&static_cast<const ArticleContainer&>(*node).Inlines); break;
                // An expander counts as content, because the block must be drawn for its fold
                // control to appear.
                case InlineKind::Image:
                case InlineKind::Expander: return false;
            }
        }
    }
    return true;
}

// Changes only the property the role stands for, so nested roles combine: bold inside italic is
// both. Roles not listed leave the format alone.
void ArticleNativeRenderer::ApplyRole(QTextCharFormat& format, InlineRole role) const {
    switch (role) {
        case InlineRole::Headword: format.setFontWeight(QFont::DemiBold); break;
        case InlineRole::Comment:
        case InlineRole::Transcription:
        case InlineRole::Grammar:
        case InlineRole::Usage:
        case InlineRole::Abbreviation:
        case InlineRole::ExampleSource:
        case InlineRole::Unknown: format.setForeground(Palette.Secondary); break;
        case InlineRole::Stress:
        case InlineRole::ExampleMarked:
        case InlineRole::Bold: format.setFontWeight(QFont::Medium); break;
        case InlineRole::Example:
        case InlineRole::Italic: format.setFontItalic(true); break;
        case InlineRole::Underline: format.setFontUnderline(true); break;
        default: break;
    }
}

}  // namespace Lexiwand::Lookups::Rendering
