#pragma once
// Test screens for the OCR engine, rendered with Qt from Debian's Noto CJK and DejaVu fonts, with
// the ground truth of every line: its text, box, glyph boxes, word boxes and which paragraph it
// belongs to. Needs a QGuiApplication (the offscreen platform is enough).

#include <QRectF>
#include <QString>
#include <opencv2/core/mat.hpp>

#include <vector>

namespace Lexiwand::Tools {

struct RenderedWord {
    QString Text;
    QRectF Box;
};

struct RenderedLine {
    QString Text;
    QRectF Box;                   // ink extent of the whole line
    int Paragraph = 0;            // lines with the same number form one paragraph
    bool Vertical = false;        // a top-to-bottom column
    std::vector<QRectF> Glyphs;   // one per non-space character, in text order
    std::vector<RenderedWord> Words;  // the space-separated parts
};

struct RenderedScreen {
    QString Name;
    cv::Mat Image;  // 8-bit BGR
    std::vector<RenderedLine> Lines;
};

class ScreenRenderer {
public:
    static RenderedScreen Prose();           // two left-aligned paragraphs
    static RenderedScreen BulletedList();    // a heading ending in ':' and four bullet items
    static RenderedScreen SpeechBubbles();   // two outlined bubbles side by side
    static RenderedScreen LabelRows();       // "Label: value" rows
    static RenderedScreen CentredCaption();  // three centred lines of different lengths
    static RenderedScreen VerticalColumns(); // two Chinese columns, read right to left
    static RenderedScreen HeadingAndBody();  // a large heading above small body text
    static RenderedScreen DarkBackground();  // light text on a dark panel
    static RenderedScreen SingleLine(const QString& text, int pixelSize = 28);
    // One line of text in `family`, dark on light, or light on a dark panel.
    static RenderedScreen TextLine(const QString& text, const QString& family, int pixelSize, bool dark = false);
    // 1920 × 1080: a title and 16 lines of mixed Chinese and English.
    static RenderedScreen MixedScreen();

    static std::vector<RenderedScreen> All();
};

}  // namespace Lexiwand::Tools
