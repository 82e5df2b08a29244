#pragma once
// Turns an open lookup card into a saved-word card: the word and its context, the source program,
// what the vendor dictionary and the translator answered, and a picture of the captured screen
// with the looked-up word highlighted.
//
// Threads: LanguageTagFor and IsInOwnScript are pure. The drawing and the picture run on a pool
// thread, on a private copy of the frame; the shared frame is only read.

#include "Lookups/Models/LexinookData.h"
#include "OCR/Models/WordAnalysis.h"

#include <QString>
#include <opencv2/core/mat.hpp>

namespace Lexiwand::Lookups::Logic {

class CardFactory {
public:
    // The vendor answer's language tag when it has one; else the analysis's language when the
    // word is written in that language's script; else "und". Either argument may be null.
    static QString LanguageTagFor(const Models::LexinookData* vendor, const OCR::Models::WordAnalysis* analysis);
    // True when a UTF-16 unit of `word` lies in the script of `language` ("ja": kana or CJK
    // ideographs, "zh": CJK ideographs, "ko": Hangul syllables); false for any other language.
    static bool IsInOwnScript(const QString& word, const QString& language);

    // The word's view-box rectangle in pixels of the captured image: each value times `scale`,
    // truncated, saturated to int, NaN as 0.
    static cv::Rect HighlightRect(const cv::Rect2f& viewBox, double scale);
    // Marks the rectangle (clipped to the image) in place: a dark region gets a dim yellow glow
    // (red and green +100, saturated), a light one is multiplied by yellow like a highlighter.
    // Nothing is drawn when the clipped rectangle is empty. 8-bit images with 3 or 4 channels.
    static void DrawHighlight(cv::Mat& image, const cv::Rect& rect);
    // Fills a rectangle with rounded corners; a rectangle too thin for its corner radius (a side
    // of 1 pixel) is filled plain.
    static void DrawRoundedRectangle(cv::Mat& image, const cv::Rect& rect, const cv::Scalar& colour);

    // Draws the highlight on a copy of `frame` and writes it as a JPEG named "temp_" + a new GUID
    // + ".jpg" into `folder` (through a ".part" sibling, renamed when complete). Returns the file
    // name. Throws on an encoding or file failure; nothing is left behind then.
    static QString WriteHighlightedScreenshot(const cv::Mat& frame, const cv::Rect& highlight, const QString& folder);
};

}  // namespace Lexiwand::Lookups::Logic
