/*
 * Paints text and records the boxes of its lines, words and glyphs from the same font metrics and
 * coordinates, so the picture and its ground truth agree by construction. A function for a single
 * screen creates a Canvas, adds lines with their paragraph numbers and ends with Finish, which
 * converts the picture and hands over the recorded lines. A Canvas therefore serves one screen and
 * takes no drawing after Finish. Coordinates are pixels from the top left corner.
 */
#include "ScreenRenderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <opencv2/imgproc.hpp>

namespace Lexiwand::Tools {

namespace {

// When a family is not installed Qt substitutes another font, and the boxes then follow the
// substitute's metrics.
const QString kLatin = QStringLiteral("DejaVu Sans");
const QString kCjk = QStringLiteral("Noto Sans CJK SC");

// Sizes are in pixels, so the result does not depend on the screen's resolution setting. Without
// hinting, glyphs are not fitted to the pixel grid, which keeps the drawn text close to the
// fractional metrics used for the boxes.
QFont Font(const QString& family, int pixelSize, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Draws lines and remembers where their glyphs went.
class Canvas {
public:
    Canvas(const QString& name, int width, int height, const QColor& background = Qt::white)
        : m_image(width, height, QImage::Format_RGB32), m_name(name) {
        // A new QImage has undefined pixels, so it is filled before anything is painted.
        m_image.fill(background);
        m_painter.begin(&m_image);
        m_painter.setRenderHint(QPainter::TextAntialiasing);
        m_painter.setRenderHint(QPainter::Antialiasing);
    }

    // For shapes that belong behind the text. Text and VerticalText set their own pen and font, so
    // changes made here do not colour the lines.
    QPainter& Painter() { return m_painter; }

    // A horizontal line whose text box starts at (x, top).
    void Text(const QString& text, qreal x, qreal top, const QFont& font, int paragraph, const QColor& colour = Qt::black) {
        const QFontMetricsF metrics(font);
        // drawText takes the baseline, not the top, so the ascent is added: top 30 with an ascent
        // of 19 draws at 49.
        const qreal baseline = top + metrics.ascent();
        m_painter.setFont(font);
        m_painter.setPen(colour);
        m_painter.drawText(QPointF(x, baseline), text);
        RenderedLine line{text, {}, paragraph, false, {}, {}};
        QRectF word;
        QString wordText;
        for (int i = 0; i < text.size(); ++i) {
            // A space ends the current word and gets no glyph box, but it still counts in the
            // prefix widths measured below.
            if (text[i] == u' ') {
                FlushWord(line, wordText, word);
                continue;
            }
            // Measures the text before and up to this character instead of adding up single
            // widths, so kerning is included and errors do not pile up. In "ab", the box of "b"
            // runs from the width of "a" to the width of "ab".
            const qreal left = x + metrics.horizontalAdvance(text.left(i));
            const qreal right = x + metrics.horizontalAdvance(text.left(i + 1));
            // The box covers the advance width and the font's full height, not just the ink, so
            // all glyphs of a line share one top and bottom.
            const QRectF glyph(left, top, right - left, metrics.height());
            line.Glyphs.push_back(glyph);
            word = word.isNull() ? glyph : word.united(glyph);
            wordText += text[i];
        }
        // The last word has no space after it to flush it.
        FlushWord(line, wordText, word);
        for (const QRectF& g : line.Glyphs) line.Box = line.Box.isNull() ? g : line.Box.united(g);
        m_lines.push_back(std::move(line));
    }

    // A line centred on `centreX`.
    void CentredText(const QString& text, qreal centreX, qreal top, const QFont& font, int paragraph) {
        // Starts half the text's width left of the centre: a width of 200 centred on 380 begins at
        // 280.
        Text(text, centreX - QFontMetricsF(font).horizontalAdvance(text) / 2, top, font, paragraph);
    }

    // A top-to-bottom column of CJK characters whose centre line is `centreX`.
    void VerticalText(const QString& text, qreal centreX, qreal top, const QFont& font, int paragraph) {
        const QFontMetricsF metrics(font);
        m_painter.setFont(font);
        m_painter.setPen(Qt::black);
        // Leaves a gap of 5 percent of the font height between characters: a height of 40 gives
        // steps of 42.
        const qreal step = metrics.height() * 1.05;
        RenderedLine line{text, {}, paragraph, true, {}, {}};
        for (int i = 0; i < text.size(); ++i) {
            // Each character is centred by its own width, so narrow ones stay on the column's
            // centre line.
            const qreal advance = metrics.horizontalAdvance(text[i]);
            const qreal y = top + i * step;
            m_painter.drawText(QPointF(centreX - advance / 2, y + metrics.ascent()), QString(text[i]));
            line.Glyphs.emplace_back(centreX - advance / 2, y, advance, metrics.height());
        }
        for (const QRectF& g : line.Glyphs) line.Box = line.Box.isNull() ? g : line.Box.united(g);
        // The whole column counts as one word; unlike Text, this method does not split at spaces.
        line.Words.push_back({text, line.Box});
        m_lines.push_back(std::move(line));
    }

    // Call once, as the last step: the recorded lines are moved out. The painter is ended first so
    // that painting is complete before the pixels are read.
    RenderedScreen Finish() {
        m_painter.end();
        // Wraps the QImage's own memory without copying, hence the explicit row length. cvtColor
        // then writes into newly allocated memory, so the returned picture does not depend on the
        // Canvas.
        cv::Mat bgra(m_image.height(), m_image.width(), CV_8UC4, m_image.bits(), m_image.bytesPerLine());
        RenderedScreen screen{m_name, {}, std::move(m_lines)};
        cv::cvtColor(bgra, screen.Image, cv::COLOR_BGRA2BGR);
        return screen;
    }

private:
    // Stores the word, if there is one, and resets both arguments for the next. The empty check
    // keeps repeated or trailing spaces from adding empty words.
    static void FlushWord(RenderedLine& line, QString& text, QRectF& box) {
        if (!text.isEmpty()) line.Words.push_back({text, box});
        text.clear();
        box = QRectF();
    }

    // Must be declared before the painter: members are destroyed in reverse order, and a painter
    // must not outlive the image it paints on.
    QImage m_image;
    QPainter m_painter;
    QString m_name;
    std::vector<RenderedLine> m_lines;
};

}  // namespace

RenderedScreen ScreenRenderer::Prose() {
    Canvas c(QStringLiteral("prose"), 760, 330);
    const QFont font = Font(kLatin, 20);
    const QStringList first{QStringLiteral("The river was wide and slow in the summer, and the"),
                            QStringLiteral("children spent whole afternoons on its banks, building"),
                            QStringLiteral("small boats from bark and watching them drift away.")};
    const QStringList second{QStringLiteral("When the autumn rains came, the water rose quickly"),
                             QStringLiteral("and the old bridge was closed for several weeks.")};
    // A line height of 1.4 keeps the lines of a paragraph within one cluster around a pointer.
    qreal y = 30;
    // Passes the value y had before the step, so the lines start at 30, 58 and 86. After the extra
    // 34 the second paragraph starts at 148, a step of 62 instead of 28.
    for (const QString& line : first) c.Text(line, 30, (y += 28) - 28, font, 0);
    y += 34;
    for (const QString& line : second) c.Text(line, 30, (y += 28) - 28, font, 1);
    return c.Finish();
}

RenderedScreen ScreenRenderer::BulletedList() {
    Canvas c(QStringLiteral("bullets"), 640, 300);
    const QFont font = Font(kLatin, 20);
    c.Text(QStringLiteral("Things to pack for the trip:"), 30, 30, font, 0);
    const QStringList items{QStringLiteral("• Warm socks and a rain jacket"), QStringLiteral("• Two maps of the valley"),
                            QStringLiteral("• A torch with spare batteries"), QStringLiteral("• Bread, cheese and apples")};
    // Tops run 72, 104, 136, 168. Each item is a paragraph of its own, 1 to 4, after the heading's
    // 0.
    for (int i = 0; i < items.size(); ++i) c.Text(items[i], 50, 72 + i * 32, font, 1 + i);
    return c.Finish();
}

RenderedScreen ScreenRenderer::SpeechBubbles() {
    Canvas c(QStringLiteral("bubbles"), 800, 340);
    QPainter& p = c.Painter();
    p.setPen(QPen(Qt::black, 3));
    p.setBrush(Qt::white);
    // Drawn before the text, because the white fill would cover it. The centres lie at 30 + 170 =
    // 200 and 420 + 170 = 590, the values the text is centred on.
    p.drawEllipse(QRectF(30, 40, 340, 240));
    p.drawEllipse(QRectF(420, 40, 340, 240));
    const QFont font = Font(kCjk, 24);
    c.CentredText(QStringLiteral("你今天去哪里了？"), 200, 110, font, 0);
    c.CentredText(QStringLiteral("我一直在等你。"), 200, 150, font, 0);
    // Same heights as the left bubble's lines, so only the horizontal gap tells the two paragraphs
    // apart.
    c.CentredText(QStringLiteral("对不起，我在"), 590, 110, font, 1);
    c.CentredText(QStringLiteral("图书馆看书。"), 590, 150, font, 1);
    return c.Finish();
}

RenderedScreen ScreenRenderer::LabelRows() {
    Canvas c(QStringLiteral("labels"), 560, 220);
    const QFont font = Font(kLatin, 20);
    const QStringList rows{QStringLiteral("Name: Alice Walker"), QStringLiteral("Room: 214 North"),
                           QStringLiteral("Phone: 555 0137"), QStringLiteral("Status: Available")};
    // Evenly spaced rows with a common left edge, yet each is its own paragraph.
    for (int i = 0; i < rows.size(); ++i) c.Text(rows[i], 30, 30 + i * 36, font, i);
    return c.Finish();
}

RenderedScreen ScreenRenderer::CentredCaption() {
    Canvas c(QStringLiteral("caption"), 760, 220);
    const QFont font = Font(kLatin, 20);
    c.CentredText(QStringLiteral("A quiet evening on the shore of the lake,"), 380, 50, font, 0);
    c.CentredText(QStringLiteral("with the hills mirrored in still water"), 380, 82, font, 0);
    c.CentredText(QStringLiteral("and one boat far out."), 380, 114, font, 0);
    return c.Finish();
}

RenderedScreen ScreenRenderer::VerticalColumns() {
    Canvas c(QStringLiteral("vertical"), 300, 420);
    const QFont font = Font(kCjk, 28);
    // The right column is added first, which keeps the recorded lines in reading order.
    c.VerticalText(QStringLiteral("春眠不觉晓处处"), 210, 40, font, 0);
    c.VerticalText(QStringLiteral("闻啼鸟夜来风雨"), 150, 40, font, 0);
    return c.Finish();
}

RenderedScreen ScreenRenderer::HeadingAndBody() {
    Canvas c(QStringLiteral("heading"), 760, 260);
    c.Text(QStringLiteral("Harbour News"), 30, 30, Font(kLatin, 44, true), 0);
    const QFont body = Font(kLatin, 18);
    c.Text(QStringLiteral("The new ferry will start its service in the spring and"), 30, 100, body, 1);
    c.Text(QStringLiteral("connect the two islands twice a day."), 30, 128, body, 1);
    return c.Finish();
}

RenderedScreen ScreenRenderer::DarkBackground() {
    Canvas c(QStringLiteral("dark"), 640, 200, QColor(25, 35, 60));
    const QFont font = Font(kLatin, 22);
    c.Text(QStringLiteral("Press Start to continue"), 40, 50, font, 0, QColor(235, 235, 220));
    c.Text(QStringLiteral("按开始键继续游戏"), 40, 110, Font(kCjk, 24), 1, QColor(235, 235, 220));
    return c.Finish();
}

RenderedScreen ScreenRenderer::SingleLine(const QString& text, int pixelSize) {
    const QFont font = Font(kCjk, pixelSize);
    // The width is measured before the Canvas exists, leaving 40 pixels on both sides. Size 28
    // gives a height of 84 with the text box starting at 28.
    const int width = static_cast<int>(QFontMetricsF(font).horizontalAdvance(text)) + 80;
    Canvas c(QStringLiteral("line"), width, pixelSize * 3);
    c.Text(text, 40, pixelSize, font, 0);
    return c.Finish();
}

RenderedScreen ScreenRenderer::TextLine(const QString& text, const QString& family, int pixelSize, bool dark) {
    const QFont font = Font(family, pixelSize);
    // Margins grow with the font: pixelSize + 20 on both sides. At size 20 that is 40, with a
    // height of 80 and the text box starting at 28.
    const int width = static_cast<int>(QFontMetricsF(font).horizontalAdvance(text)) + 2 * pixelSize + 40;
    const QColor background = dark ? QColor(30, 34, 48) : QColor(250, 250, 246);
    Canvas c(QStringLiteral("line"), width, pixelSize * 4, background);
    c.Text(text, pixelSize + 20, pixelSize * 1.4, font, 0, dark ? QColor(228, 228, 218) : QColor(20, 20, 20));
    return c.Finish();
}

RenderedScreen ScreenRenderer::MixedScreen() {
    Canvas c(QStringLiteral("mixed"), 1920, 1080);
    c.Text(QStringLiteral("Weekly Report 每周报告"), 120, 60, Font(kCjk, 40, true), 0);
    const QStringList lines{
        QStringLiteral("今天的会议讨论了新产品的发布计划和市场策略。"),
        QStringLiteral("The launch is planned for the second week of March."),
        QStringLiteral("我们需要在二月底之前完成所有的测试工作。"),
        QStringLiteral("Please send your feedback to the design team by Friday."),
        QStringLiteral("销售部门希望增加三个新的城市作为试点。"),
        QStringLiteral("Beijing, Shanghai and Shenzhen were proposed as pilots."),
        QStringLiteral("用户调查显示，大多数人喜欢更简单的界面。"),
        QStringLiteral("Battery life improved by 18 percent in the latest build."),
        QStringLiteral("下一次会议定于星期四下午三点举行。"),
        QStringLiteral("Remember to book the large meeting room on the 4th floor."),
        QStringLiteral("财务报告将在月底前提交给管理层审核。"),
        QStringLiteral("Travel expenses must be approved before the trip."),
        QStringLiteral("新员工培训从下周一开始，为期两天。"),
        QStringLiteral("The training covers security, tools and code review."),
        QStringLiteral("如果有任何问题，请随时联系项目经理。"),
        QStringLiteral("Thank you all for your hard work this quarter."),
    };
    // The title is paragraph 0 and the lines are 1 to 16. The last one starts at 150 + 15 * 54 =
    // 960, inside the height of 1080.
    for (int i = 0; i < lines.size(); ++i) c.Text(lines[i], 120, 150 + i * 54, Font(kCjk, 28), 1 + i);
    return c.Finish();
}

// Holds the screens with fixed content; SingleLine and TextLine need arguments and are left to
// their callers. Each call renders everything again.
std::vector<RenderedScreen> ScreenRenderer::All() {
    return {Prose(), BulletedList(), SpeechBubbles(), LabelRows(), CentredCaption(),
            VerticalColumns(), HeadingAndBody(), DarkBackground(), MixedScreen()};
}

}  // namespace Lexiwand::Tools
