#pragma once
// Turns an open lookup card into a saved-word card: the word and its context, the source program,
// what the vendor dictionary and the translator answered, and a picture of the captured screen
// with the looked-up word highlighted.
//
// Threads: LanguageTagFor and IsInOwnScript are pure. The drawing and the picture run on a pool
// thread, on a private copy of the frame; the shared frame is only read.

#include "Core/SavedWords/Models/Card.h"
#include "Lookups/Models/CaptureContext.h"
#include "Lookups/Models/DictionaryData.h"
#include "Lookups/Models/LexinookData.h"
#include "OCR/Models/OcrWordContext.h"
#include "OCR/Models/WordAnalysis.h"
#include "Platform/CancellationToken.h"
#include "Platform/Task.h"

#include <QString>
#include <opencv2/core/mat.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace Lexiwand::Lookups::Logic {

class CardFactory {
public:
    // What the card takes of one dictionary entry of the lookup card (read on the UI thread).
    struct Entry {
        Models::DictionaryDataPtr Data;
        QString Explanation;  // the AI explanation shown in the vendor entry, "" when none
        std::optional<Core::SavedWords::Models::Resource> HeadwordAudio;
    };

    // A new card from the lookup: the fields are filled on the calling thread, the picture is made
    // on the pool (none when `capture` is null or its frame is gone). Throws OperationCanceled when
    // `token` is cancelled before the picture, and what the picture throws.
    static Platform::Task<Core::SavedWords::Models::CardPtr> BuildFromLookup(
        QString originalWord, OCR::Models::OcrWordContext wordContext,
        std::shared_ptr<const Models::CaptureContext> capture, std::vector<Entry> entries,
        Platform::CancellationToken token);
    // The screenshot resource: the frame with the word highlighted, written to the temporary
    // folder. Blocking (a pool thread); throws on an image or file failure.
    static Core::SavedWords::Models::Resource CreateImageResource(const cv::Mat& frame, const QString& languageTag,
                                                                  const OCR::Models::OcrWordContext& wordContext,
                                                                  double scale);
    // The vendor answer's language tag when it has one; else the analysis's language when the
    // word is written in that language's script; else the OCR language's written tag ("en" for
    // "en-US", "sr-Latn" for "sr-LATN-RS") unless it is Japanese, Chinese or Korean and the word
    // is not in its script; else "und". Either pointer may be null, `ocrLanguageTag` empty.
    static QString LanguageTagFor(const Models::LexinookData* vendor, const OCR::Models::WordAnalysis* analysis,
                                  const QString& word = {}, const QString& ocrLanguageTag = {});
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
